// The pickers' search in the page script over 1,000 clients: what one
// keystroke costs the matching (fold the typed text, test every entry),
// typed letter by letter (goal: within 2 ms a keystroke, median). The
// list's own redraw is the browser's and is not measured here.
//
// Run as: node bench/picker_search_bench.js
'use strict';

const path = require('node:path');
const S = require(path.join(__dirname, '..', 'app', 'static', 'js', 'search_fold.js'));

const words = ['Kalns', 'Bērzs', 'Ozols', 'Liepa', 'Egle', 'Ābele', 'Šķūnis'];
const texts = [];
for (let i = 0; i < 1000; i++) {
  texts.push(S.fold('SIA ' + words[i % words.length] + ' Būvniecība ' + i + ' ' +
                    (40003000000 + i) + ' LV' + (40003000000 + i) + ' birojs' + i + '@example.lv'));
}
const typed = 'sia šķūnis būvniecība 615';
const times = [];
let found = 0;
for (let run = 0; run < 200; run++) {
  for (let n = 1; n <= typed.length; n++) {
    const start = process.hrtime.bigint();
    const matches = S.matcher(typed.slice(0, n));
    found = 0;
    for (const text of texts) if (matches(text)) found += 1;
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`picker search, 1000 clients: ${median.toFixed(3)} ms a keystroke (median), ` +
            `p99 ${times[Math.floor(times.length * 0.99)].toFixed(3)} ms; the last finds ${found}`);
console.log(`goal (<= 2 ms a keystroke): ${median <= 2 ? 'met' : 'NOT met'}`);
