// The invoice form's client picker and its lines' item pickers: a press on
// the select (or a key that would open it, or a letter typed on it) opens a
// search field and the select's entries, below the select where they fit,
// else above it, never past the window. Typed words find an entry by any
// word of its name, its registration number or code (and the rest of the
// server's search text), in any case and with or without accents; a pick
// sets the select and tells the form, as a choice in the select itself does.
// The native list finds only by the start of a name, so the pickers stand in
// for it in the window and in browsers alike.
(function () {
  'use strict';

  var S = window.TarveloSearch;
  // Each picker: its selects, its list's id and words, and the block of
  // search texts the server prepared for its entries (by value).
  var PICKERS = [
    { selects: 'select[name="client"]', id: 'client-list', data: 'client-search',
      placeholder: 'Meklēt klientu (nosaukums vai reģ. nr.)' },
    { selects: 'select[name$="-product_service"]', id: 'item-list', data: 'product-service-search',
      placeholder: 'Meklēt katalogā' }
  ];
  var GAP = 2;  // px between the select and its list
  var open = null;  // { select, panel, search, options, texts }

  function readJson(id) {
    var node = document.getElementById(id);
    if (!node) return {};
    try { return JSON.parse(node.textContent || '{}'); } catch (e) { return {}; }
  }

  function pickerOf(target) {
    for (var i = 0; i < PICKERS.length; i++) {
      var select = target && target.closest && target.closest(PICKERS[i].selects);
      if (select) return { picker: PICKERS[i], select: select };
    }
    return null;
  }

  function visibleOptions() {
    return Array.prototype.filter.call(open.options.children, function (b) { return !b.hidden; });
  }

  function mark(button) {
    Array.prototype.forEach.call(open.options.children, function (b) {
      b.classList.toggle('active', b === button);
      b.setAttribute('aria-selected', b === button ? 'true' : 'false');
    });
    if (button) button.scrollIntoView({ block: 'nearest' });
  }

  function close(refocus) {
    if (!open) return;
    var select = open.select;
    open.panel.remove();
    open = null;
    if (refocus) select.focus();
  }

  function pick(value) {
    var select = open.select;
    close(true);
    if (select.value === value) return;
    select.value = value;
    select.dispatchEvent(new Event('input', { bubbles: true }));
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }

  // Below the select where the list fits, else on the side with more room;
  // the items scroll inside the list when neither side holds them all.
  function place(panel, select) {
    var box = select.getBoundingClientRect();
    panel.style.left = box.left + 'px';
    panel.style.minWidth = box.width + 'px';
    var below = window.innerHeight - box.bottom - 2 * GAP;
    var above = box.top - 2 * GAP;
    var height = panel.offsetHeight;
    if (height <= below || below >= above) {
      panel.style.top = box.bottom + GAP + 'px';
      panel.style.maxHeight = below + 'px';
    } else {
      panel.style.maxHeight = above + 'px';
      panel.style.top = Math.max(GAP, box.top - GAP - Math.min(height, above)) + 'px';
    }
  }

  // The entries that hold every typed word; the first of them marked.
  function filter() {
    var matches = S.matcher(open.search.value);
    var buttons = open.options.children;
    for (var i = 0; i < buttons.length; i++) buttons[i].hidden = !matches(open.texts[i]);
    mark(visibleOptions()[0] || null);
  }

  // The list of `select` with `typed` already in its search field. An entry
  // the server gave no search text (the empty choice) is found by its label.
  function show(picker, select, typed) {
    close(false);
    if (!picker.texts) picker.texts = readJson(picker.data);
    var panel = document.createElement('div');
    panel.className = 'item-list-panel card shadow';
    panel.id = picker.id;
    var search = document.createElement('input');
    search.type = 'search';
    search.className = 'form-control form-control-sm';
    search.placeholder = picker.placeholder;
    search.setAttribute('aria-label', picker.placeholder);
    var options = document.createElement('div');
    options.className = 'item-list-options list-group list-group-flush';
    options.setAttribute('role', 'listbox');
    var texts = [];
    var buttons = document.createDocumentFragment();
    Array.prototype.forEach.call(select.options, function (option) {
      var button = document.createElement('button');
      button.type = 'button';
      button.className = 'list-group-item list-group-item-action py-1';
      button.setAttribute('role', 'option');
      button.dataset.value = option.value;
      button.textContent = option.textContent;
      buttons.appendChild(button);
      var text = Object.prototype.hasOwnProperty.call(picker.texts, option.value)
        ? picker.texts[option.value] : null;
      texts.push(typeof text === 'string' ? text : S.fold(option.textContent));
    });
    options.appendChild(buttons);
    panel.appendChild(search);
    panel.appendChild(options);
    document.body.appendChild(panel);
    open = { select: select, panel: panel, search: search, options: options, texts: texts };
    if (typed) {
      search.value = typed;
      filter();
    } else {
      mark(Array.prototype.find.call(options.children, function (b) {
        return b.dataset.value === select.value;
      }) || null);
    }
    place(panel, select);

    options.addEventListener('click', function (event) {
      var button = event.target.closest('button');
      if (button) pick(button.dataset.value);
    });
    search.addEventListener('input', filter);
    search.addEventListener('keydown', function (event) {
      var shown = visibleOptions();
      var at = shown.indexOf(options.querySelector('.active'));
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        var next = at + (event.key === 'ArrowDown' ? 1 : -1);
        if (shown.length) mark(shown[Math.min(Math.max(next, 0), shown.length - 1)]);
      } else if (event.key === 'Enter') {
        event.preventDefault();
        if (at >= 0) pick(shown[at].dataset.value);
      } else if (event.key === 'Escape' || event.key === 'Tab') {
        event.preventDefault();
        close(true);
      }
    });
    search.focus();
  }

  function opensList(event) {
    return event.key === ' ' || event.key === 'Enter' || event.key === 'F4' ||
      (event.altKey && event.key === 'ArrowDown');
  }

  // A letter or digit typed on the select itself: the search starts with it.
  function typedKey(event) {
    return event.key && event.key.length === 1 && event.key !== ' ' &&
      !event.ctrlKey && !event.metaKey && !event.altKey ? event.key : '';
  }

  document.addEventListener('DOMContentLoaded', function () {
    var form = document.getElementById('invoice-form');
    if (!form || !S) return;
    form.addEventListener('mousedown', function (event) {
      var found = pickerOf(event.target);
      if (!found || found.select.disabled || event.button !== 0) return;
      event.preventDefault();
      if (open && open.select === found.select) close(true);
      else show(found.picker, found.select, '');
    }, true);
    form.addEventListener('keydown', function (event) {
      var found = pickerOf(event.target);
      if (!found || found.select.disabled || event.target !== found.select) return;
      var typed = typedKey(event);
      if (!typed && !opensList(event)) return;
      event.preventDefault();
      show(found.picker, found.select, typed);
    }, true);
    // A press elsewhere, or the page moving under the list, closes it.
    document.addEventListener('mousedown', function (event) {
      if (open && !open.panel.contains(event.target) && !open.select.contains(event.target)) close(false);
    });
    window.addEventListener('scroll', function () { close(false); }, { passive: true });
    window.addEventListener('resize', function () { close(false); });
  });
})();
