// The invoice editor's arithmetic, the same rules the server saves with: a
// line's amounts and VAT, a credit line's discount and cumulative return
// net, a document's VAT groups (category, rate and exemption reason) with
// each line's share of its group's VAT, and the VAT a credit takes of its
// original's groups. The server's rules are line_vat_options.h,
// vat_breakdown.h, line_vat_allocation.h and credit_vat.h; this file and
// they run one table of cases (tests/invoices/arithmetic_cases.json), so a
// rule changed on one side only fails a test.
//
// Amounts go in and come out as decimal texts with a point ("8.33"); inside
// they are exact decimals (BigInt), rounded to cents with halves away from
// zero at each step, never floating point. No page access: a plain script
// that the page reads as window.TarveloArithmetic and node loads with
// require().
(function (root) {
  'use strict';

  var WORD_OPTIONS = ['exempt', 'reverse_charge', 'non_taxable'];
  var REDUCED_RATES = ['5', '10', '12', '18'];
  // The e-invoice categories whose groups carry an exemption reason.
  var CATEGORIES_WITH_REASON = ['E', 'G', 'K', 'O', 'AE'];

  // ---- exact decimals: {n: BigInt, s: places}, value n / 10^s ----

  // A decimal text ("12", "-0.5", "3.330") or a decimal; null for anything
  // else (also for an empty text).
  function dec(value) {
    if (value !== null && typeof value === 'object') return value;
    var match = /^([+-]?)(\d*)(?:\.(\d*))?$/.exec(String(value === undefined ? '' : value).trim());
    if (!match || (match[2] === '' && !match[3])) return null;
    var fraction = match[3] || '';
    var n = BigInt((match[2] || '0') + fraction);
    return { n: match[1] === '-' ? -n : n, s: fraction.length };
  }

  function at(d, places) { return d.n * 10n ** BigInt(places - d.s); }
  function add(a, b) { var s = Math.max(a.s, b.s); return { n: at(a, s) + at(b, s), s: s }; }
  function sub(a, b) { return add(a, { n: -b.n, s: b.s }); }
  function mul(a, b) { return { n: a.n * b.n, s: a.s + b.s }; }
  // a x rate / 100, exact.
  function percent(a, rate) { var p = mul(a, rate); return { n: p.n, s: p.s + 2 }; }
  function compare(a, b) {
    var s = Math.max(a.s, b.s), x = at(a, s), y = at(b, s);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  function isZero(d) { return d.n === 0n; }

  // Rounded to `places`, halves away from zero.
  function round(d, places) {
    if (d.s <= places) return { n: at(d, places), s: places };
    var unit = 10n ** BigInt(d.s - places);
    var abs = d.n < 0n ? -d.n : d.n;
    var q = (2n * abs + unit) / (2n * unit);
    return { n: d.n < 0n ? -q : q, s: places };
  }
  function money(value) { return round(dec(value), 2); }
  var ZERO = { n: 0n, s: 2 };

  function text(d) {
    var digits = (d.n < 0n ? -d.n : d.n).toString();
    while (digits.length <= d.s) digits = '0' + digits;
    var whole = digits.slice(0, digits.length - d.s);
    return (d.n < 0n ? '-' : '') + whole + (d.s ? '.' + digits.slice(digits.length - d.s) : '');
  }

  // ---- a line's VAT option and amounts ----

  // The category of a numeric rate: 0 zero; 5, 10, 12, 18 reduced; any other
  // standard.
  function rateCategory(rate) {
    if (isZero(rate)) return 'zero';
    for (var i = 0; i < REDUCED_RATES.length; i++)
      if (compare(rate, dec(REDUCED_RATES[i])) === 0) return 'reduced';
    return 'standard';
  }

  // What a line's VAT option means, as the line form takes it: {rate,
  // category}. An empty option counts as "21", a word gives rate 0 and its
  // category, and an unreadable option is taken as "21". With a catalogue
  // item ({vat_rate, vat_category}) whose rate the option keeps, the item's
  // category.
  function lineVat(option, item) {
    var value = String(option === undefined || option === null ? '' : option).trim();
    if (value === '') value = '21';
    if (WORD_OPTIONS.indexOf(value) >= 0) return { rate: '0.00', category: value };
    var rate = dec(value);
    if (rate === null || rate.n < 0n) return lineVat('21', item);
    var category = rateCategory(rate);
    var itemRate = item ? dec(item.vat_rate) : null;
    if (itemRate !== null && item.vat_category && compare(rate, itemRate) === 0)
      category = item.vat_category;
    return { rate: text(rate), category: category };
  }

  // An ordinary line: net = money(quantity x price), VAT = money(net x rate /
  // 100) from the rounded net, gross = money(net + VAT).
  function amountsFromNet(net, rate) {
    var n = money(net);
    var vat = round(percent(n, dec(rate)), 2);
    return { net: text(n), vat: text(vat), gross: text(money(add(n, vat))) };
  }
  function lineAmounts(quantity, unitPrice, rate) {
    return amountsFromNet(mul(dec(quantity), dec(unitPrice)), rate);
  }

  // A credit line's discount: money(original net x percent / 100).
  function discountNet(originalNet, discountPercent) {
    return text(round(percent(dec(originalNet), dec(discountPercent)), 2));
  }

  // The net of returning `returned` of a line of `unitPrice` after earlier
  // credits returned `before` of it: cumulative, money((before + returned) x
  // price) - money(before x price), so the return that completes the line
  // takes exactly what is left of its net.
  function returnNet(unitPrice, before, returned) {
    var price = dec(unitPrice), earlier = dec(before);
    return text(sub(round(mul(add(earlier, dec(returned)), price), 2), round(mul(earlier, price), 2)));
  }

  // ---- VAT groups ----

  function collapse(value) { return String(value || '').replace(/\s+/g, ' ').trim(); }

  // What a line's reference pair means, as the server normalises it:
  // {category, reason}. `references` maps each listed reference key to
  // {category, reason} (empty category: no structured basis, the wording is
  // the user's); any other text is a free-text basis.
  function referenceMeaning(reference, custom, references) {
    var key = String(reference || '').trim();
    var own = collapse(custom);
    var listed = references && Object.prototype.hasOwnProperty.call(references, key)
      ? references[key] : null;
    if (listed) return listed.category
      ? { category: listed.category, reason: listed.reason }
      : { category: '', reason: own || key };
    if (key === 'custom' || key === '') return { category: '', reason: own };
    return { category: '', reason: own || collapse(key) };
  }

  // The e-invoice category of a line: a structured basis decides it, then
  // the line's category; a 0 % rate is Z.
  function einvoiceCategory(rate, category, meaning) {
    if (meaning.category) return meaning.category;
    if (category === 'reverse_charge') return 'AE';
    if (category === 'non_taxable') return 'O';
    if (category === 'exempt') return 'E';
    if (isZero(dec(rate) || ZERO) || category === 'zero') return 'Z';
    return 'S';
  }

  // The group a line ({rate, category, reference, custom}) belongs to:
  // {category, rate (two places), reason (only for the categories that carry
  // one), key (one text per group)}.
  function vatGroupKey(line, references) {
    var meaning = referenceMeaning(line.reference, line.custom, references);
    var category = einvoiceCategory(line.rate, line.category, meaning);
    var reason = CATEGORIES_WITH_REASON.indexOf(category) >= 0 ? meaning.reason : '';
    var rate = text(money(dec(line.rate) || ZERO));
    return { category: category, rate: rate, reason: reason, key: keyOf(category, rate, reason) };
  }

  // One text per group: lines with equal texts share a group.
  function keyOf(category, rate, reason) {
    return category + '|' + text(money(dec(rate) || ZERO)) + '|' + (reason || '');
  }

  // A group's VAT over its lines: each line's own rounded VAT, the
  // difference to the group's VAT in cents to the lines with the largest
  // rounding remainders (short of VAT: rounded down the most; over: rounded
  // up the most), ties to the earlier line, round again while the
  // difference is left; a line's share never crosses 0,00 against its own
  // VAT (the cent goes to the next line that has one).
  function shareGroup(items, target) {
    var sum = ZERO;
    items.forEach(function (item) {
      item.exact = percent(item.net, item.rate);
      item.vat = round(item.exact, 2);
      sum = add(sum, item.vat);
    });
    var difference = at(target, 2) - at(sum, 2);
    if (difference === 0n) return;
    var up = difference > 0n;
    var rest = items.map(function (item) { return sub(item.exact, item.vat); });
    var order = items.map(function (item, index) { return index; });
    order.sort(function (a, b) {
      return (up ? compare(rest[b], rest[a]) : compare(rest[a], rest[b])) || a - b;
    });
    var cent = { n: up ? 1n : -1n, s: 2 };
    for (var step = 0, skipped = 0; difference !== 0n && skipped < order.length; ++step) {
      var item = items[order[step % order.length]];
      var shared = add(item.vat, cent);
      var negative = compare(item.exact, ZERO) < 0;
      if (negative ? compare(shared, ZERO) > 0 : compare(shared, ZERO) < 0) {
        ++skipped;
        continue;
      }
      skipped = 0;
      item.vat = shared;
      difference -= cent.n;
    }
  }

  // A document's figures from its lines ({net, rate, key}; key from
  // vatGroupKey, or the server's credit group): the groups in the order of
  // their first lines, each line's VAT and total, and the document's net,
  // VAT and total. Without `groupVat` each group's VAT is its taxable amount
  // x rate / 100, rounded once; with it (key -> VAT) a group takes the VAT it
  // names, a group it does not name the sum of its lines' own VAT.
  function documentFigures(lines, groupVat) {
    var groups = [], byKey = {};
    var items = lines.map(function (line) {
      var item = { net: money(line.net), rate: dec(line.rate) || ZERO };
      var group = byKey[line.key];
      if (!group) {
        group = byKey[line.key] = { key: line.key, rate: text(money(item.rate)), taxable: ZERO,
                                    items: [] };
        groups.push(group);
      }
      group.taxable = add(group.taxable, item.net);
      group.items.push(item);
      return item;
    });
    var subtotal = ZERO, vat = ZERO;
    var figures = groups.map(function (group) {
      var target;
      if (!groupVat) {
        target = round(percent(group.taxable, dec(group.rate)), 2);
      } else if (Object.prototype.hasOwnProperty.call(groupVat, group.key)) {
        target = money(groupVat[group.key]);
      } else {
        target = ZERO;
        group.items.forEach(function (item) { target = add(target, round(percent(item.net, item.rate), 2)); });
      }
      shareGroup(group.items, target);
      subtotal = add(subtotal, group.taxable);
      vat = add(vat, target);
      return { key: group.key, rate: group.rate, taxable: text(group.taxable), vat: text(target) };
    });
    return {
      groups: figures,
      lines: items.map(function (item) {
        return { net: text(item.net), vat: text(item.vat), total: text(add(item.net, item.vat)) };
      }),
      subtotal: text(subtotal), vat: text(vat), total: text(add(subtotal, vat))
    };
  }

  // The VAT a credit takes of one group of its original, whose balance is
  // {taxable_left, vat_left, credited_taxable, credited_vat}, for `taxable`
  // at `rate`: cumulative, money((credited + taxable) x rate / 100) less
  // what earlier credits took; all that is left of the group's VAT when it
  // returns all that is left of its taxable amount; never below 0,00 nor
  // above what is left.
  function creditGroupVat(balance, taxable, rate) {
    var left = dec(balance.vat_left);
    if (left.n < 0n) left = ZERO;
    var amount = dec(taxable);
    if (compare(amount, dec(balance.taxable_left)) >= 0) return text(money(left));
    var cumulative = round(percent(add(dec(balance.credited_taxable), amount), dec(rate)), 2);
    var vat = sub(cumulative, dec(balance.credited_vat));
    if (vat.n < 0n) vat = ZERO;
    if (compare(vat, left) > 0) vat = left;
    return text(money(vat));
  }

  // A credit's figures: its lines ({net, rate, key}) grouped, each group
  // with a balance in `balances` (key -> balance) taking creditGroupVat,
  // any other the sum of its lines' own VAT.
  function creditFigures(lines, balances) {
    var taxable = {}, rates = {}, keys = [];
    lines.forEach(function (line) {
      if (!Object.prototype.hasOwnProperty.call(taxable, line.key)) {
        taxable[line.key] = ZERO;
        rates[line.key] = line.rate;
        keys.push(line.key);
      }
      taxable[line.key] = add(taxable[line.key], money(line.net));
    });
    var groupVat = {};
    keys.forEach(function (key) {
      if (balances && Object.prototype.hasOwnProperty.call(balances, key))
        groupVat[key] = creditGroupVat(balances[key], text(taxable[key]), rates[key]);
    });
    return documentFigures(lines, groupVat);
  }

  var api = {
    lineVat: lineVat,
    lineAmounts: lineAmounts,
    amountsFromNet: amountsFromNet,
    discountNet: discountNet,
    returnNet: returnNet,
    vatGroupKey: vatGroupKey,
    documentFigures: documentFigures,
    creditGroupVat: creditGroupVat,
    creditFigures: creditFigures,
    keyOf: keyOf,
    // Whether two decimal texts are the same value ("1.50" and "1.5").
    equal: function (a, b) {
      var x = dec(a), y = dec(b);
      return x !== null && y !== null && compare(x, y) === 0;
    },
    money: function (value) { return text(money(value)); }
  };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  else root.TarveloArithmetic = api;
})(typeof window !== 'undefined' ? window : this);
