// What the invoice form fills in after the user: a catalogue pick on a line
// without a quantity gets quantity 1; a new issue date moves the due date by
// the same payment term and asks the server for the number that date would
// get (the number itself is drawn on save).
(function () {
  'use strict';

  var DAY = 24 * 60 * 60 * 1000;

  // YYYY-MM-DD as a UTC day count, or null.
  function days(text) {
    var match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(text || ''));
    if (!match) return null;
    var time = Date.UTC(+match[1], +match[2] - 1, +match[3]);
    return isNaN(time) ? null : Math.round(time / DAY);
  }

  function isoOf(dayCount) {
    return new Date(dayCount * DAY).toISOString().slice(0, 10);
  }

  function followCataloguePick(form) {
    form.addEventListener('change', function (event) {
      var select = event.target;
      if (!select.name || !/-product_service$/.test(select.name) || !select.value) return;
      var quantity = form.querySelector('[name="' + select.name.replace(/product_service$/, 'quantity') + '"]');
      if (!quantity || quantity.value.trim()) return;
      quantity.value = '1';
      quantity.dispatchEvent(new Event('input', { bubbles: true }));
    });
  }

  function followIssueDate(form) {
    var issue = form.querySelector('[name="issue_date"]');
    var due = form.querySelector('[name="due_date"]');
    var number = form.querySelector('[name="invoice_number"]');
    var previewUrl = form.dataset.numberPreviewUrl;
    if (!issue) return;
    var term = null;
    var remember = function () {
      var from = days(issue.value), to = days(due && due.value);
      term = from !== null && to !== null ? to - from : null;
    };
    remember();
    if (due) due.addEventListener('change', remember);
    issue.addEventListener('change', function () {
      var from = days(issue.value);
      if (from === null) return;
      if (due && term !== null) due.value = isoOf(from + term);
      if (!number || !previewUrl || !window.fetch) return;
      var asked = issue.value;
      fetch(previewUrl + '&issue_date=' + encodeURIComponent(asked), {
        credentials: 'same-origin',
        headers: { 'X-Requested-With': 'XMLHttpRequest' }
      }).then(function (response) {
        return response.json().catch(function () { return null; });
      }).then(function (answer) {
        // A later date's answer may come first: only the current date counts.
        // A refused date has no number: the form says why on save.
        if (answer && issue.value === asked) number.value = answer.invoice_number || '';
      }).catch(function () { /* the number is drawn on save anyway */ });
    });
  }

  document.addEventListener('DOMContentLoaded', function () {
    var form = document.querySelector('[data-invoice-form]');
    if (!form) return;
    followCataloguePick(form);
    followIssueDate(form);
  });
})();
