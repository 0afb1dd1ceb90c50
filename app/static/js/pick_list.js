// A line's catalogue item list in the desktop window: the window's engine
// opens a select's list downward only, past the screen's bottom edge for a
// line low in the window. There the item select opens this list instead: a
// search field and the items, below the select where they fit, else above
// it, never past the window. A pick sets the select and tells the form, as a
// choice in the select itself does. Browsers place their own lists: they
// keep the plain select.
(function () {
  'use strict';

  var ITEM_SELECT = 'select[name$="-product_service"]';
  var GAP = 2;  // px between the select and its list
  var open = null;  // { select, panel, search, options }

  // Lower case without diacritics: "kon" finds "Konsultācija", "abo" "Ābols".
  function folded(text) {
    return String(text).normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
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

  function filter() {
    var words = folded(open.search.value.trim());
    Array.prototype.forEach.call(open.options.children, function (b) {
      b.hidden = words !== '' && folded(b.textContent).indexOf(words) < 0;
    });
    mark(visibleOptions()[0] || null);
  }

  function show(select) {
    close(false);
    var panel = document.createElement('div');
    panel.className = 'item-list-panel card shadow';
    panel.id = 'item-list';
    var search = document.createElement('input');
    search.type = 'search';
    search.className = 'form-control form-control-sm';
    search.placeholder = 'Meklēt katalogā';
    search.setAttribute('aria-label', 'Meklēt katalogā');
    var options = document.createElement('div');
    options.className = 'item-list-options list-group list-group-flush';
    options.setAttribute('role', 'listbox');
    Array.prototype.forEach.call(select.options, function (option) {
      var button = document.createElement('button');
      button.type = 'button';
      button.className = 'list-group-item list-group-item-action py-1';
      button.setAttribute('role', 'option');
      button.dataset.value = option.value;
      button.textContent = option.textContent;
      options.appendChild(button);
    });
    panel.appendChild(search);
    panel.appendChild(options);
    document.body.appendChild(panel);
    open = { select: select, panel: panel, search: search, options: options };
    mark(Array.prototype.find.call(options.children, function (b) {
      return b.dataset.value === select.value;
    }) || null);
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

  document.addEventListener('DOMContentLoaded', function () {
    if (!window.tarveloDesktop) return;
    var form = document.getElementById('invoice-form');
    if (!form) return;
    form.addEventListener('mousedown', function (event) {
      var select = event.target.closest(ITEM_SELECT);
      if (!select || select.disabled || event.button !== 0) return;
      event.preventDefault();
      if (open && open.select === select) close(true);
      else show(select);
    }, true);
    form.addEventListener('keydown', function (event) {
      var select = event.target.closest(ITEM_SELECT);
      if (!select || select.disabled || !opensList(event)) return;
      event.preventDefault();
      show(select);
    }, true);
    // A press elsewhere, or the page moving under the list, closes it.
    document.addEventListener('mousedown', function (event) {
      if (open && !open.panel.contains(event.target) && !open.select.contains(event.target)) close(false);
    });
    window.addEventListener('scroll', function () { close(false); }, { passive: true });
    window.addEventListener('resize', function () { close(false); });
  });
})();
