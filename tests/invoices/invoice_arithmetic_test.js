// The invoice editor's arithmetic (app/static/js/invoice_arithmetic.js)
// against the table of cases the C++ tests run (arithmetic_cases.json), and
// the credit rule over many invoices: credited at once, line by line or in
// random parts, each ends with nothing left of any VAT group.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const A = require(path.join(__dirname, '..', '..', 'app', 'static', 'js', 'invoice_arithmetic.js'));
const cases = JSON.parse(fs.readFileSync(path.join(__dirname, 'arithmetic_cases.json'), 'utf8'));
const references = cases.vat_references;

// A case's lines with "times" and "repeat" written out.
function expand(c) {
  const once = c.lines.flatMap((line) => Array(line.times || 1).fill(line));
  return Array(c.repeat || 1).fill(once).flat();
}

// A line of the table with its category as the C++ tests give it.
function withCategory(line) {
  return { ...line, category: line.category || (A.equal(line.rate, '0') ? 'zero' : 'standard') };
}

function keyed(line) {
  return { net: line.net, rate: line.rate, key: A.vatGroupKey(withCategory(line), references).key };
}

function shares(figures) {
  return figures.lines.map((line) => line.vat + '/' + line.total);
}

// Cents of a two-place text, for sums.
const cents = (text) => BigInt(text.replace('.', ''));
const sum = (texts) => texts.reduce((total, text) => total + cents(text), 0n);
const thousandths = (text) => BigInt(Math.round(Number(text) * 1000));
// n units of 10^-places as a decimal text.
function decimalText(n, places) {
  const digits = (n < 0n ? -n : n).toString().padStart(places + 1, '0');
  return (n < 0n ? '-' : '') + digits.slice(0, -places) + '.' + digits.slice(-places);
}

test('a line takes the rate and category of its VAT option', () => {
  for (const c of cases.vat_options) {
    const vat = A.lineVat(c.option, c.item || null);
    assert.ok(A.equal(vat.rate, c.rate), `${c.option}: rate ${vat.rate}`);
    assert.equal(vat.category, c.category, c.option);
  }
});

test('a line rounds its net, VAT and gross at each step', () => {
  for (const c of cases.line_amounts) {
    assert.deepEqual(A.lineAmounts(c.quantity, c.unit_price, c.rate),
      { net: c.net, vat: c.vat, gross: c.gross }, `${c.quantity} x ${c.unit_price}`);
  }
  for (const c of cases.discounts) {
    const net = A.discountNet(c.original_net, c.percent);
    assert.equal(net, c.net, `${c.percent} % of ${c.original_net}`);
    assert.equal(A.amountsFromNet(net, c.rate).vat, c.vat);
  }
});

test('returns in parts take their share of the line, ending at its net', () => {
  for (const c of cases.returns) {
    let before = 0n;
    const nets = c.parts.map((part) => {
      const net = A.returnNet(c.unit_price, decimalText(before, 3), part);
      before += thousandths(part);
      return net;
    });
    assert.deepEqual(nets, c.nets, `${c.quantity} x ${c.unit_price}`);
    assert.equal(sum(nets), cents(A.lineAmounts(c.quantity, c.unit_price, c.rate).net));
  }
});

test('lines group by e-invoice category, rate and exemption reason', () => {
  for (const c of cases.vat_groups) {
    const key = A.vatGroupKey(c.line, references);
    assert.deepEqual({ category: key.category, rate: key.rate, reason: key.reason }, c.key,
      JSON.stringify(c.line));
  }
});

test("each group's VAT is rounded once and shared over its lines", () => {
  for (const c of cases.documents) {
    const lines = expand(c);
    const keys = lines.map((line) => A.vatGroupKey(withCategory(line), references));
    const figures = A.documentFigures(lines.map(keyed));
    if (c.shares) assert.deepEqual(shares(figures), c.shares, c.name);
    if (c.groups) {
      const category = new Map(keys.map((key) => [key.key, key.category]));
      assert.deepEqual(figures.groups.map((g) => ({ category: category.get(g.key), rate: g.rate,
        taxable: g.taxable, vat: g.vat })), c.groups, c.name);
    }
    assert.deepEqual([figures.subtotal, figures.vat, figures.total], [c.subtotal, c.vat, c.total],
      c.name);
    assert.equal(sum(figures.lines.map((line) => line.vat)), cents(figures.vat), c.name);
    assert.equal(sum(figures.lines.map((line) => line.total)), cents(figures.total), c.name);
  }
  for (const c of cases.given_group_vat) {
    const groupVat = {};
    for (const g of c.group_vat) groupVat[A.keyOf(g.category, g.rate, g.reason)] = g.vat;
    assert.deepEqual(shares(A.documentFigures(expand(c).map(keyed), groupVat)), c.shares, c.name);
  }
});

test('a credit takes the VAT of what its groups come to, less earlier credits', () => {
  for (const c of cases.credit_groups)
    assert.equal(A.creditGroupVat(c.balance, c.taxable, c.rate), c.vat, c.name);
});

test('a credit of all of a stored document takes the VAT each group states', () => {
  // The balances the credit page receives for an earlier release's document:
  // each group's stated VAT, whatever its lines' own VAT adds up to.
  for (const c of cases.stored_documents) {
    const lines = expand(c).map(keyed);
    const keys = [...new Set(lines.map((line) => line.key))];
    const balances = {};
    keys.forEach((key, g) => {
      const taxable = sum(lines.filter((line) => line.key === key).map((line) => line.net));
      balances[key] = { taxable_left: decimalText(taxable, 2), vat_left: c.groups[g],
        credited_taxable: '0.00', credited_vat: '0.00' };
    });
    const figures = A.creditFigures(lines, balances);
    assert.deepEqual(figures.groups.map((g) => g.vat), c.groups, c.name);
    assert.equal(cents(figures.vat), sum(c.groups), c.name);
    assert.equal(sum(figures.lines.map((line) => line.vat)), cents(figures.vat), c.name);
  }
});

// An original invoice and its credits as the credit page computes them: each
// credit line's net cumulative over the line's earlier returns, each group's
// VAT cumulative over the earlier credits.
class CreditedInvoice {
  constructor(specs) {
    this.lines = specs.map((spec) => {
      const line = withCategory(spec);
      const net = A.lineAmounts(line.quantity, line.unit_price, line.rate).net;
      return { ...line, net, key: A.vatGroupKey(line, references).key, returned: 0n };
    });
    const figures = A.documentFigures(this.lines);
    this.total = figures.total;
    this.groups = new Map(figures.groups.map((g) => [g.key, {
      taxable: cents(g.taxable), vat: cents(g.vat), credited_taxable: 0n, credited_vat: 0n }]));
    this.credited = 0n;
  }

  // One credit returning thousandths of lines: [[line index, thousandths]].
  credit(parts) {
    const lines = parts.map(([index, quantity]) => {
      const line = this.lines[index];
      const net = A.returnNet(line.unit_price, decimalText(line.returned, 3), decimalText(quantity, 3));
      line.returned += quantity;
      return { net, rate: line.rate, key: line.key };
    });
    const balances = {};
    for (const [key, g] of this.groups) {
      balances[key] = { taxable_left: decimalText(g.taxable - g.credited_taxable, 2),
        vat_left: decimalText(g.vat - g.credited_vat, 2),
        credited_taxable: decimalText(g.credited_taxable, 2),
        credited_vat: decimalText(g.credited_vat, 2) };
    }
    const figures = A.creditFigures(lines, balances);
    assert.equal(sum(figures.lines.map((line) => line.total)), cents(figures.total));
    assert.equal(cents(figures.subtotal) + cents(figures.vat), cents(figures.total));
    for (const g of figures.groups) {
      const group = this.groups.get(g.key);
      group.credited_taxable += cents(g.taxable);
      group.credited_vat += cents(g.vat);
      // Within a cent of the group's own rounding.
      const own = cents(A.amountsFromNet(g.taxable, g.rate).vat);
      assert.ok(cents(g.vat) - own <= 1n && own - cents(g.vat) <= 1n, `${g.taxable} at ${g.rate}`);
    }
    this.credited += cents(figures.total);
  }

  assertSettled(name) {
    for (const g of this.groups.values())
      assert.deepEqual([g.credited_taxable, g.credited_vat], [g.taxable, g.vat], name);
    assert.equal(this.credited, cents(this.total), name);
  }
}

const whole = (line) => thousandths(line.quantity);

test('invoices credited at once or line by line end with nothing left', () => {
  for (const c of cases.credited_invoices) {
    const specs = expand(c);
    const atOnce = new CreditedInvoice(specs);
    assert.equal(atOnce.total, c.total, c.name);
    atOnce.credit(atOnce.lines.map((line, index) => [index, whole(line)]));
    atOnce.assertSettled(c.name);
    const byLines = new CreditedInvoice(specs);
    const step = c.lines_per_credit || 1;
    for (let first = 0; first < specs.length; first += step) {
      byLines.credit(byLines.lines.slice(first, first + step)
        .map((line, offset) => [first + offset, whole(line)]));
    }
    byLines.assertSettled(c.name);
  }
});

test('random invoices credited in random parts end with nothing left', () => {
  // A small seeded generator: the same invoices on every run.
  let seed = 20261217;
  const random = (n) => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return (seed >>> 8) % n;
  };
  const rates = ['21', '12', '5', '0'];
  const prices = ['2.50', '12.50', '0.32', '0.45', '0.10', '1.05'];
  for (let n = 0; n < 30; ++n) {
    const specs = [];
    for (let i = 0, count = 1 + random(30); i < count; ++i) {
      const price = random(2) ? prices[random(prices.length)]
        : (1 + random(9999)).toString().padStart(3, '0').replace(/(..)$/, '.$1');
      const fractional = 1 + random(5000);
      const quantity = random(2) ? String(fractional / 1000) : String(1 + random(5));
      specs.push({ quantity, unit_price: price, rate: rates[random(rates.length)] });
    }
    const invoice = new CreditedInvoice(specs);
    const left = invoice.lines.map(whole);
    while (left.some((q) => q > 0n)) {
      const parts = [];
      left.forEach((q, index) => {
        if (q === 0n || random(3) !== 0) return;
        const unit = whole(invoice.lines[index]) % 1000n === 0n ? 1000n : 1n;
        const taken = unit * (1n + BigInt(random(Number(q / unit))));
        left[index] -= taken;
        parts.push([index, taken]);
      });
      if (parts.length) invoice.credit(parts);
    }
    invoice.assertSettled('invoice ' + n);
  }
});
