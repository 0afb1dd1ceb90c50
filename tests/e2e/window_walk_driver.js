// The page side of the window walk (launcher_window_walk_test.cpp): run by the
// desktop window in every page of the server, it works the pages as a user
// would, one step a page, and writes what it measured into the documents
// folder through the window's own bridge (save_download of "<name>.xml").
// The test puts `const WALK = {...}` (passwords, folders) in front of it, and
// presses a reload key once the walk reports "press-f5" or "press-ctrl-r".
(function () {
  'use strict';
  var bridge = window.tarveloDesktop;
  if (!bridge) return;
  var KEY = 'window-walk-step';

  function report(name, value) {
    var text = JSON.stringify(value);
    return bridge.save_download(name + '.xml', btoa(unescape(encodeURIComponent(text))));
  }
  function $(selector) { return document.querySelector(selector); }
  function set(selector, value) {
    var element = $(selector);
    if (!element) throw new Error('no ' + selector);
    element.value = value;
    element.dispatchEvent(new Event('input', { bubbles: true }));
    element.dispatchEvent(new Event('change', { bubbles: true }));
  }
  function choose(selector, label) {
    var element = $(selector);
    if (!element) throw new Error('no ' + selector);
    var option = Array.prototype.find.call(element.options, function (o) {
      return o.textContent.trim() === label;
    });
    if (!option) throw new Error('no option ' + label + ' in ' + selector);
    set(selector, option.value);
  }
  function button(text) {
    return Array.prototype.find.call(document.querySelectorAll('button'), function (b) {
      return b.textContent.trim() === text;
    });
  }
  // Runs `then` once `ready` holds, checking at each frame (at most ~30 s).
  function when(ready, then, what) {
    var frames = 0;
    (function check() {
      if (ready()) return then();
      if (++frames > 1800) return report('error', { step: what, path: location.pathname });
      requestAnimationFrame(check);
    })();
  }
  // The window's page area as the user's maximised window has it.
  function atWindowSize() { return window.innerWidth === WALK.width && window.innerHeight === WALK.height; }
  function overlaps(a, b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  }
  function intersection(a, b) {
    return { left: Math.max(a.left, b.left), top: Math.max(a.top, b.top),
             right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom) };
  }
  function box(element) {
    var r = element.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  }

  function fillCompany() {
    set('#id_name', 'SIA Logs Demo');
    set('#id_registration_number', '40003000001');
    set('#id_vat_number', 'LV40003000001');
    set('#id_address_line1', 'Brīvības iela 1');
    set('#id_postal_code', 'LV-1010');
    set('#id_city', 'Rīga');
    set('#id_email', 'birojs@example.lv');
    set('#id_bank_accounts-0-label', 'Swedbank EUR');
    set('#id_bank_accounts-0-bank_name', 'Swedbank AS');
    set('#id_bank_accounts-0-iban', 'LV44HABA0551000000001');
    button('Saglabāt uzņēmuma datus').click();
  }
  function fillClient(fields) {
    Object.keys(fields).forEach(function (id) {
      if (id === '#id_country_code' || id === '#id_transaction_vat_type') set(id, fields[id]);
    });
    Object.keys(fields).forEach(function (id) {
      if (id !== '#id_country_code' && id !== '#id_transaction_vat_type') set(id, fields[id]);
    });
    button('Saglabāt klientu').click();
  }
  function fillItem(name, unit, price) {
    set('#id_name', name);
    set('#id_unit', unit);
    set('#id_default_unit_price', price);
    button('Saglabāt').click();
  }

  // The first run refused (passwords that differ), measured, then done right.
  function firstRunRefused() {
    set('#id_username', 'anna');
    set('#id_password1', WALK.password);
    set('#id_password2', WALK.password + '-x');
    set('#id_documents_folder', WALK.typedFolder);
    button('Izveidot administratoru').click();
  }
  function firstRunMeasured(done) {
    when(atWindowSize, function () {
      var submit = button('Izveidot administratoru');
      report('first-run', {
        folder: $('#id_documents_folder').value,
        username: $('#id_username').value,
        password1: $('#id_password1').value,
        submitBottom: submit.getBoundingClientRect().bottom,
        scrollY: window.scrollY,
        innerWidth: window.innerWidth,
        innerHeight: window.innerHeight,
      }).then(function () {
        set('#id_password1', WALK.password);
        set('#id_password2', WALK.password);
        set('#id_documents_folder', WALK.documentsFolder);
        done();
        submit.click();
      });
    }, 'first run');
  }
  function login() {
    set('#id_username', 'anna');
    set('#id_password', WALK.password);
    button('Pieslēgties').click();
  }

  // A line's item list opened as a press on its select opens it, searched
  // for `words` and the one item found picked; what it showed.
  var itemList = null;
  function pickFromItemList(selector, words) {
    var select = $(selector);
    select.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0 }));
    var list = $('#item-list');
    if (!list) return { shown: false };
    var seen = box(list);
    var entries = list.querySelectorAll('[role="option"]').length;
    set('#item-list input', words);
    var found = Array.prototype.filter.call(list.querySelectorAll('[role="option"]'), function (b) {
      return !b.hidden;
    });
    if (found.length) found[0].click();
    return { shown: true, top: seen.top, bottom: seen.bottom, entries: entries,
             found: found.map(function (b) { return b.textContent; }),
             picked: select.options[select.selectedIndex].textContent,
             closed: !$('#item-list') };
  }

  // An EU client (reverse charge) and three catalogue lines at the window's size.
  function invoiceForm(done) {
    choose('#id_client', 'Nord Reverse OÜ');
    choose('#id_lines-0-product_service', 'Rakstāmgalds 140x70');
    $('#add-line-button').click();
    when(function () { return $('#id_lines-1-product_service'); }, function () {
      itemList = pickFromItemList('#id_lines-1-product_service', 'kons');
      $('#add-line-button').click();
      when(function () { return $('#id_lines-2-product_service'); }, function () {
        choose('#id_lines-2-product_service', 'Kabelis');
        when(function () {
          return atWindowSize() && $('#id_lines-2-description').value !== '' &&
            $('#id_lines-0-vat_reference').value !== '';
        }, function () { measureForm(done); }, 'three lines');
      }, 'third line');
    }, 'second line');
  }
  function measureForm(done) {
    var add = $('#add-line-button');
    var addBox = box(add);
    var barTop = $('.invoice-form-actions').getBoundingClientRect().top;
    // The part of the page above the sticky save bar: what lies under the bar
    // is scrolled out of view as below the window's edge.
    var open = { left: 0, top: 0, right: window.innerWidth, bottom: barTop };
    var covered = [];
    document.querySelectorAll('#invoice-form input, #invoice-form select, #invoice-form textarea')
      .forEach(function (field) {
        if (field.type === 'hidden' || field.offsetParent === null || add.contains(field)) return;
        var f = box(field);
        if (overlaps(addBox, f) && overlaps(intersection(addBox, f), open)) {
          covered.push(field.id || field.name);
        }
      });
    var middle = document.elementFromPoint((addBox.left + addBox.right) / 2, (addBox.top + addBox.bottom) / 2);
    var table = $('#invoice-lines');
    var holder = table.parentElement;
    var cut = [];
    document.querySelectorAll('#invoice-lines select, #invoice-lines input').forEach(function (field) {
      if (field.type === 'hidden' || field.offsetParent === null) return;
      var cell = field.closest('td').getBoundingClientRect();
      var r = field.getBoundingClientRect();
      if (r.right > cell.right + 0.5 || r.left < cell.left - 0.5) cut.push(field.id);
    });
    report('invoice-form', {
      coveredByAddLine: covered,
      addLineInView: addBox.top >= 0 && addBox.bottom <= window.innerHeight &&
        (middle === add || add.contains(middle)),
      tableWidth: table.getBoundingClientRect().width,
      holderWidth: holder.clientWidth,
      holderScrollWidth: holder.scrollWidth,
      pageScrollWidth: document.documentElement.scrollWidth,
      fieldsOutsideTheirCells: cut,
      referenceShown: $('#id_lines-0-vat_reference').offsetParent !== null,
      innerWidth: window.innerWidth,
      innerHeight: window.innerHeight,
      itemList: itemList,
    }).then(function () { if (WALK.pause) return;
      // A Latvian client for the saved invoice: its PDF needs no VIES check.
      // The notice of the lines it changed moves no line.
      var rows = function () {
        return Array.prototype.map.call(document.querySelectorAll('#invoice-lines tr[data-line-row]'),
          function (row) { return row.getBoundingClientRect().top; });
      };
      var before = rows();
      choose('#id_client', 'SIA Ābols');
      when(function () { return $('#id_lines-0-vat_option').value === '21'; }, function () {
        var notice = $('#client-vat-lines-notice');
        var after = rows();
        report('notice', {
          shown: !!notice && notice.offsetParent !== null,
          text: notice ? notice.textContent : '',
          whole: !!notice && notice.scrollHeight <= notice.clientHeight + 1,
          noticeBottom: notice ? notice.getBoundingClientRect().bottom : null,
          barTop: $('.invoice-form-actions').getBoundingClientRect().top,
          moved: after.map(function (top, i) { return top - before[i]; }),
        }).then(function () {
          done();
          $('#save-button').click();
        });
      }, 'domestic lines');
    });
  }

  // The key task as a user does it, every action on something in view with
  // no scroll, and not under the invoice form's save bar: the dashboard's
  // new invoice, the preselected layout, the client, the first item, a
  // second line, its item, the save and the PDF. Each action is noted in
  // the session (the task runs over four pages).
  var TASK = 'window-walk-key-task';
  function taskNotes() { return JSON.parse(sessionStorage.getItem(TASK) || '[]'); }
  function seenWhole(element) {
    var r = box(element);
    var bar = document.querySelector('.invoice-form-actions');
    var bottom = bar && !bar.contains(element) ? bar.getBoundingClientRect().top : window.innerHeight;
    var hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return r.top >= 0 && r.left >= 0 && r.right <= window.innerWidth && r.bottom <= bottom &&
      window.scrollY === 0 && (hit === element || element.contains(hit));
  }
  function act(element, what, action) {
    if (!element) throw new Error('no ' + what);
    var notes = taskNotes();
    notes.push({ what: what, seen: seenWhole(element), scrollY: window.scrollY });
    sessionStorage.setItem(TASK, JSON.stringify(notes));
    action(element);
  }
  function press(element, what) { act(element, what, function (e) { e.click(); }); }
  function pick(selector, label, what) { act($(selector), what, function () { choose(selector, label); }); }
  function keyTaskForm(done) {
    when(atWindowSize, function () {
      pick('#id_client', 'SIA Ābols', 'the client');
      pick('#id_lines-0-product_service', 'Konsultācija (S-01)', 'the first item');
      press($('#add-line-button'), 'the line button');
      when(function () { return $('#id_lines-1-product_service'); }, function () {
        pick('#id_lines-1-product_service', 'Kabelis', 'the second item');
        when(function () { return $('#id_lines-1-unit_price').value !== ''; }, function () {
          var second = ['#id_lines-1-product_service', '#id_lines-1-unit_price'].map(function (id) {
            return { id: id, whole: seenWhole($(id)) };
          });
          sessionStorage.setItem(TASK + '-second', JSON.stringify(second));
          if (WALK.pause === 'key') return;
          done();
          press($('#save-button'), 'the save button');
        }, 'the second line filled');
      }, 'the second line');
    }, 'the key task form');
  }
  // The PDF's answer beside its button, over the page: nothing moves.
  function keyTaskPdf(done) {
    var trigger = $('#invoice-pdf-lv');
    var content = document.querySelectorAll('.app-page-header, .card, #document-action-result');
    var before = Array.prototype.map.call(content, function (e) { return box(e).top; });
    var result = $('#document-action-result');
    act(trigger, 'the PDF', function () {});
    result.classList.add('d-none');
    trigger.click();
    when(function () { return !result.classList.contains('d-none'); }, function () {
      var moved = Array.prototype.map.call(content, function (e, i) {
        return e === result ? 0 : box(e).top - before[i];
      });
      report('key-task', {
        actions: taskNotes(),
        second: JSON.parse(sessionStorage.getItem(TASK + '-second') || '[]'),
        answer: answerPlace(trigger, result),
        moved: moved.filter(function (d) { return d !== 0; }),
        success: result.classList.contains('alert-success'),
        file: $('#document-action-file') ? $('#document-action-file').textContent : '',
      }).then(function () {
        done();
        // The test presses F5 in the window once it sees this.
        report('press-f5', {});
      });
    }, 'the key task pdf');
  }
  // What a reload key did: the page loaded again, where it was.
  function reloaded(name, then) {
    var entry = performance.getEntriesByType && performance.getEntriesByType('navigation')[0];
    var type = entry ? entry.type : (performance.navigation.type === 1 ? 'reload' : 'other');
    report(name, { type: type, path: location.pathname }).then(then);
  }
  // Where an answer box lies against its trigger: in the window, touching it
  // from below or above (within a few pixels), across from it sideways.
  function answerPlace(trigger, result) {
    var t = box(trigger), r = box(result);
    var below = r.top - t.bottom, above = t.top - r.bottom;
    return {
      inView: r.top >= 0 && r.bottom <= window.innerHeight && r.left >= 0 && r.right <= window.innerWidth,
      beside: ((below >= 0 && below <= 12) || (above >= 0 && above <= 12)) &&
        r.left < t.right && t.left < r.right,
    };
  }

  // Clicks `trigger` and, once its answer box (the one it names, else the
  // page's) shows an answer, calls `then` with what it says, whether the
  // page stayed and how far the trigger moved meanwhile.
  function download(trigger, what, then) {
    if (!trigger) throw new Error('no trigger for ' + what);
    var own = trigger.getAttribute('data-document-result');
    var result = (own && $(own)) || $('#document-action-result');
    // Where a user sees it: scrolled to first when it lies below the window's edge.
    trigger.scrollIntoView({ block: 'nearest', behavior: 'instant' });
    var start = location.href;
    var top = trigger.getBoundingClientRect().top;
    var content = document.querySelectorAll('.app-page-header, .card, table');
    var before = Array.prototype.map.call(content, function (e) { return box(e).top; });
    result.classList.add('d-none');
    trigger.click();
    when(function () { return !result.classList.contains('d-none'); }, function () {
      var file = $('#document-action-file');
      var shifted = Array.prototype.map.call(content, function (e, i) { return box(e).top - before[i]; })
        .filter(function (d) { return d !== 0; });
      then({
        place: answerPlace(trigger, result),
        shifted: shifted,
        message: result.innerText,
        file: file ? file.textContent : '',
        stayed: location.href === start,
        success: result.classList.contains('alert-success'),
        moved: trigger.getBoundingClientRect().top - top,
      });
    }, what);
  }
  function link(text) {
    return Array.prototype.find.call(document.querySelectorAll('a'), function (a) {
      return a.textContent.trim() === text;
    });
  }

  function pdfDownload(done) {
    download($('#invoice-pdf-lv'), 'pdf answer', function (answer) {
      // The bridge answers its calls in order: the file is opened before the
      // report is written.
      $('#open-document-file').click();
      report('pdf', answer).then(function () {
        // The XML made in the background, then the page again for the
        // stored files it now offers.
        download(link('XML e-rēķins'), 'xml answer', function (xml) {
          report('xml', xml).then(function () { done(); location.reload(); });
        });
      });
    });
  }
  function storedFiles(done) {
    download(link('Saglabātais PDF'), 'stored pdf', function (pdf) {
      report('stored-pdf', pdf).then(function () {
        download(link('Saglabātais XML'), 'stored xml', function (xml) {
          report('stored-xml', xml).then(function () {
            done();
            button('Izveidot pavadzīmi').click();
          });
        });
      });
    });
  }
  function notePdf(done) {
    download(button('Lejupielādēt PDF'), 'delivery-note pdf', function (answer) {
      answer.state = $('#delivery-note-pdf-state').textContent;
      report('note-pdf', answer).then(function () { done(); location.href = '/reports/'; });
    });
  }
  function reportPdf(done) {
    download(link('Lejupielādēt PDF'), 'report pdf', function (answer) {
      report('report-pdf', answer).then(function () { done(); location.href = WALK.clientPage; });
    });
  }
  function viesCheck(done) {
    done();
    button('Pārbaudīt PVN numuru VIES').click();
  }
  function evidencePdf(done) {
    var pdf = $('[data-vat-evidence] a[data-document-download="pdf"]');
    download(pdf, 'evidence pdf', function (answer) {
      report('evidence-pdf', answer).then(function () { done(); location.href = '/backups/'; });
    });
  }
  function backupMade(done) {
    done();
    button('Izveidot rezerves kopiju').click();
  }
  // The folder button: through the bridge where the window offers it, else
  // the page's own answer, which names the folder.
  function backupFolder(done) {
    var through = typeof bridge.open_backup_folder === 'function';
    var shown = { latest: $('#latest-backup-path').textContent, folder: $('#backup-folder').textContent,
                  throughBridge: through };
    if (!through) {
      report('backup', shown).then(function () { done(); button('Atvērt rezerves kopiju mapi').click(); });
      return;
    }
    download(button('Atvērt rezerves kopiju mapi'), 'backup folder', function (answer) {
      shown.answer = answer;
      report('backup', shown).then(function () { done(); location.href = '/backups/'; });
    });
  }
  function backupFolderNamed() {
    var shown = Array.prototype.filter.call(document.querySelectorAll('.alert'), function (a) {
      return a.offsetParent !== null;
    });
    var messages = shown.map(function (a) {
      return { text: a.textContent.trim(), danger: a.classList.contains('alert-danger') };
    });
    report('backup-folder', { messages: messages }).then(function () { bridge.close_for_update(); });
  }

  // Each step: the page it runs on, and what it does there. A step that sends
  // the page on moves the walk to the next step first.
  var steps = [
    { path: '/', run: function (next) { next(); firstRunRefused(); } },
    { path: '/', run: function (next) { firstRunMeasured(next); } },
    { path: '/password-recovery/code/', run: function (next) { next(); location.href = '/'; } },
    { path: '/', run: function (next) { next(); login(); } },
    { path: '/company/', run: function (next) { next(); fillCompany(); } },
    { path: '/clients/add/', run: function (next) {
      next();
      fillClient({ '#id_name': 'SIA Ābols', '#id_registration_number': '40003999999',
                   '#id_vat_number': 'LV40003999999', '#id_address_line1': 'Lāčplēša iela 2',
                   '#id_postal_code': 'LV-1011', '#id_city': 'Rīga' });
    } },
    { path: '/clients/add/', run: function (next) {
      next();
      fillClient({ '#id_name': 'Nord Reverse OÜ', '#id_registration_number': 'EE-2001',
                   '#id_vat_number': 'EE123456789', '#id_address_line1': 'Narva mnt 5',
                   '#id_city': 'Tallinn', '#id_country_code': 'EE',
                   '#id_transaction_vat_type': 'manual', '#id_default_vat_rate': '0',
                   '#id_default_vat_category': 'AE', '#id_default_vat_reference': 'Reverse charge' });
    } },
    { path: '/produkti-pakalpojumi/add/?type=goods', run: function (next) { next(); fillItem('Rakstāmgalds 140x70', 'gab.', '250'); } },
    { path: '/produkti-pakalpojumi/add/?type=service', run: function (next) { next(); fillItem('Konsultācija (S-01)', 'h', '100'); } },
    { path: '/produkti-pakalpojumi/add/?type=goods', run: function (next) { next(); fillItem('Kabelis', 'gab.', '25,50'); } },
    // Six catalogue items in all: a line's item list as long as a small catalogue's.
    { path: '/produkti-pakalpojumi/add/?type=goods', run: function (next) { next(); fillItem('Skrūves 4x40', 'gab.', '0,12'); } },
    { path: '/produkti-pakalpojumi/add/?type=service', run: function (next) { next(); fillItem('Piegāde', 'h', '30'); } },
    { path: '/produkti-pakalpojumi/add/?type=service', run: function (next) { next(); fillItem('Uzstādīšana', 'h', '45'); } },
    { path: '/dashboard/', run: function (next) {
      when(atWindowSize, function () {
        sessionStorage.removeItem(TASK);
        next();
        press(link('Jauns rēķins'), 'the dashboard action');
      }, 'the dashboard');
    } },
    { path: '/invoices/template-select/', run: function (next) {
      next();
      press($('#template-continue'), 'the preselected layout');
    } },
    { path: '/invoices/add/?template=classic_latvian', run: function (next) { keyTaskForm(next); } },
    { path: null, run: function (next) { keyTaskPdf(next); } },  // the saved invoice's page
    { path: null, run: function (next) {
      next();
      reloaded('reload-f5', function () { report('press-ctrl-r', {}); });
    } },
    { path: null, run: function (next) {
      next();
      reloaded('reload-ctrl-r', function () { location.href = '/invoices/add/?template=classic_latvian'; });
    } },
    { path: '/invoices/add/?template=classic_latvian', run: function (next) { invoiceForm(next); } },
    { path: null, run: function (next) { pdfDownload(next); } },  // the saved invoice's page
    { path: null, run: function (next) { storedFiles(next); } },
    { path: null, run: function (next) { notePdf(next); } },  // the new delivery note's page
    { path: '/reports/', run: function (next) { reportPdf(next); } },
    { path: null, run: function (next) { viesCheck(next); } },  // the client's page
    { path: null, run: function (next) { evidencePdf(next); } },
    { path: '/backups/', run: function (next) { backupMade(next); } },
    { path: '/backups/', run: function (next) { backupFolder(next); } },
    { path: '/backups/', run: function () { backupFolderNamed(); } },
  ];

  function go() {
    var index = Number(sessionStorage.getItem(KEY) || '0');
    var step = steps[index];
    if (!step) return;
    var next = function () { sessionStorage.setItem(KEY, String(index + 1)); };
    if (step.path !== null && location.pathname + location.search !== step.path) {
      // A step's page that another page sent us past (a redirect after saving).
      location.href = step.path;
      return;
    }
    try {
      step.run(next);
    } catch (error) {
      report('error', { step: index, path: location.pathname, error: String(error) });
    }
  }
  if (document.readyState === 'complete') setTimeout(go, 0);
  else window.addEventListener('load', function () { setTimeout(go, 0); });
})();
