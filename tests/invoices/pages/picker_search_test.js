// The pickers' search in the page script (app/static/js/search_fold.js)
// against the table of cases the C++ tests run (picker_search_cases.json):
// the script folds typed text as the server folds what is searched, and the
// typed words find the entries the table says, also among a thousand.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const S = require(path.join(__dirname, '..', '..', '..', 'app', 'static', 'js', 'search_fold.js'));
const cases = JSON.parse(fs.readFileSync(path.join(__dirname, 'picker_search_cases.json'), 'utf8'));

test('typed text is folded as the server folds search texts', () => {
  for (const [text, folded] of cases.fold) assert.equal(S.fold(text), folded, JSON.stringify(text));
});

test('typed words find the entries whose search text holds them all', () => {
  for (const query of cases.queries) {
    const matches = S.matcher(query.typed);
    const found = cases[query.of].filter((entry) => matches(entry.search)).map((e) => e.key);
    assert.deepEqual(found, query.finds, query.why + ': ' + JSON.stringify(query.typed));
  }
});

// A company of a thousand clients, most of them "SIA ...": a word in the
// middle of one name, or one registration number, finds that client alone.
test('among a thousand clients a middle word or a number finds one', () => {
  const words = ['Kalns', 'Bērzs', 'Ozols', 'Liepa', 'Egle'];
  const clients = [];
  for (let i = 0; i < 1000; i++) {
    const name = 'SIA ' + words[i % words.length] + ' ' + 'Būvnieks' + i + ' Grupa';
    const number = String(40003000000 + i);
    clients.push({ key: i, search: S.fold(name + ' ' + number) });
  }
  const find = (typed) => {
    const matches = S.matcher(typed);
    return clients.filter((c) => matches(c.search)).map((c) => c.key);
  };
  assert.deepEqual(find('BŪVNIEKS617'), [617]);
  assert.deepEqual(find('buvnieks617 grupa'), [617]);
  assert.deepEqual(find('40003000999'), [999]);
  assert.equal(find('sia').length, 1000);
  assert.equal(find('bērzs').length, 200);
  assert.deepEqual(find('kalns buvnieks615 '), [615]);
  assert.deepEqual(find('nav tāda'), []);
});
