// The pages' document downloads, in a browser and in the desktop window.
//
// - [data-document-action] (the invoice's "PDF latviski", "XML e-rēķins"):
//   always a background request whose JSON answer is shown on the page; in a
//   browser a produced PDF is then downloaded from its address.
// - [data-document-download] (stored PDF and XML, the delivery-note PDF, the
//   report PDF, VIES evidence): a plain link or form button in a browser,
//   answered with the file. In the desktop window an attachment would land a
//   second time, unannounced, in the downloads folder; there the server's copy
//   in the documents folder is the download: a background request, whose
//   answer the page shows with the file's path and buttons that open the file
//   or its folder through the window's bridge.
// - [data-open-backup-folder] (a form, naming the newest backup): in the
//   window the bridge opens that backup's folder (the backups folder while
//   there is none); in a browser the form posts and the page names the folder.
//
// An element named by a trigger's data-document-state is told the document
// exists once the answer says so (its data-made-text and the file's name);
// in a browser such a trigger fetches its file itself, so that the page can
// say so once the file has come. The answer is shown in the element a
// trigger's data-document-result names (beside the trigger), else in the
// page's #document-action-result, placed beside the trigger pressed and over
// the page (see answerBeside), so that it is seen where the user looks and
// nothing on the page moves. Without this script every trigger is a plain
// link or form that answers with the file.
(function () {
  'use strict';

  // The labels of the XML states the answers carry, as the page shows them.
  var XML_STATUS_LABELS = { not_generated: 'Nav ģenerēts', valid: 'Derīgs', invalid: 'Nederīgs' };
  var NO_ANSWER = 'Neizdevās sazināties ar serveri.';
  // The kinds of file the window's bridge opens on the desktop.
  var OPENED_KINDS = /\.(pdf|xml|zip)$/i;

  function csrfToken() {
    var input = document.querySelector('input[name="csrfmiddlewaretoken"]');
    return input ? input.value : '';
  }

  // The desktop window's bridge, when the page is shown in the window.
  function inWindow() {
    var bridge = window.tarveloDesktop;
    return !!bridge && typeof bridge.open_document_file === 'function' &&
      typeof bridge.open_document_folder === 'function';
  }

  function resultBox(trigger) {
    var own = trigger && trigger.getAttribute('data-document-result');
    return (own && document.querySelector(own)) || document.getElementById('document-action-result');
  }

  // The copy's full path: its folder and the file's name.
  function savedPath(folder, name) {
    var separator = folder.indexOf('\\') >= 0 && folder.indexOf('/') < 0 ? '\\' : '/';
    return folder.replace(/[\\/]+$/, '') + separator + name;
  }

  function line(text, id) {
    var element = document.createElement('div');
    element.className = 'small';
    if (id) element.id = id;
    element.textContent = text;
    return element;
  }

  // What went wrong opening something: the bridge's own words (they name the
  // path), or a plain sentence when it gave none.
  function openProblem(answer) {
    return (answer && answer.error) || 'Neizdevās atvērt.';
  }

  // A button that asks the bridge to open something; its failure is written
  // into `problem`.
  function openButton(id, text, problem, open) {
    var element = document.createElement('button');
    element.type = 'button';
    element.className = 'btn btn-sm btn-outline-secondary';
    element.id = id;
    element.textContent = text;
    element.addEventListener('click', function () {
      problem.textContent = '';
      Promise.resolve().then(open).then(function (answer) {
        if (!answer || !answer.success) problem.textContent = openProblem(answer);
      }, function () {
        problem.textContent = 'Neizdevās atvērt.';
      });
    });
    return element;
  }

  // "Atvērt failu" (for the kinds the bridge opens) and "Atvērt mapi".
  function openButtons(path) {
    var row = document.createElement('div');
    row.className = 'd-flex flex-wrap align-items-center gap-2 mt-2';
    var problem = document.createElement('span');
    problem.className = 'small text-danger';
    problem.id = 'open-document-problem';
    if (OPENED_KINDS.test(path)) {
      row.appendChild(openButton('open-document-file', 'Atvērt failu', problem, function () {
        return window.tarveloDesktop.open_document_file(path);
      }));
    }
    row.appendChild(openButton('open-document-folder', 'Atvērt mapi', problem, function () {
      return window.tarveloDesktop.open_document_folder();
    }));
    row.appendChild(problem);
    return row;
  }

  function show(box, answer) {
    box.classList.remove('d-none', 'alert-success', 'alert-danger');
    box.classList.add(answer.success ? 'alert-success' : 'alert-danger');
    box.textContent = '';
    var headline = document.createElement('strong');
    headline.textContent = answer.message || '';
    box.appendChild(headline);
    var errors = answer.errors || [];
    if (errors.length) {
      var list = document.createElement('ul');
      list.className = 'mb-0';
      errors.forEach(function (text) {
        var item = document.createElement('li');
        item.textContent = text;
        list.appendChild(item);
      });
      box.appendChild(list);
    }
    var name = answer.filename || answer.file_name;
    // The answer names the file that was made (storage_path); an answer
    // without it names its folder and file apart.
    var saved = !answer.success || !name ? ''
      : answer.storage_path || (answer.folder_path ? savedPath(answer.folder_path, name) : '');
    if (answer.success && name) {
      box.appendChild(line('Fails: ' + (inWindow() && saved ? saved : name), 'document-action-file'));
    }
    if (answer.folder_path) box.appendChild(line('Mape: ' + answer.folder_path));
    if (saved && inWindow()) box.appendChild(openButtons(saved));
  }

  // The answer to `trigger`, shown beside it: under it (above it when the
  // window has no room below), its edge at the trigger's, inside the window.
  // It lies over the page, out of its flow, until it is closed or the next
  // answer comes, so nothing on the page moves.
  function answerBeside(trigger, answer, box) {
    box = box || resultBox(trigger);
    if (!box) return;
    show(box, answer);
    if (!trigger || !trigger.getBoundingClientRect) return;
    if (box.parentNode !== document.body) document.body.appendChild(box);
    box.classList.add('document-answer', 'alert-dismissible');
    var close = document.createElement('button');
    close.type = 'button';
    close.className = 'btn-close';
    close.setAttribute('aria-label', 'Aizvērt');
    close.addEventListener('click', function () { box.classList.add('d-none'); });
    box.appendChild(close);
    var margin = 8, gap = 6;
    var seen = trigger.getBoundingClientRect();
    var width = box.offsetWidth, height = box.offsetHeight;
    var left = seen.left + width <= window.innerWidth - margin ? seen.left : seen.right - width;
    left = Math.max(margin, Math.min(left, window.innerWidth - width - margin));
    var top = seen.bottom + gap;
    if (top + height > window.innerHeight && seen.top - gap - height >= 0) top = seen.top - gap - height;
    box.style.left = (left + window.scrollX) + 'px';
    box.style.top = (top + window.scrollY) + 'px';
  }

  // The trigger's own request, sent in the background: a link's address, or
  // the form of a submit button with the button's own action and value.
  function send(trigger, background) {
    var headers = { 'X-CSRFToken': csrfToken() };
    if (background !== false) headers['X-Requested-With'] = 'XMLHttpRequest';
    var form = trigger.form;
    if (!form) return fetch(trigger.href, { method: 'GET', credentials: 'same-origin', headers: headers });
    var action = trigger.getAttribute('formaction') || form.getAttribute('action') || location.href;
    var data = new FormData(form);
    if (trigger.name) data.append(trigger.name, trigger.value);
    if ((trigger.getAttribute('formmethod') || form.method || 'get').toLowerCase() !== 'post') {
      var url = new URL(action, location.href);
      data.forEach(function (value, key) { url.searchParams.append(key, value); });
      return fetch(url.href, { method: 'GET', credentials: 'same-origin', headers: headers });
    }
    return fetch(action, { method: 'POST', credentials: 'same-origin', headers: headers, body: data });
  }

  // The page's word on a document once it exists.
  function markMade(trigger, answer) {
    var selector = trigger.getAttribute('data-document-state');
    var state = selector ? document.querySelector(selector) : null;
    var name = answer.filename || answer.file_name;
    if (!state || !state.hasAttribute('data-made-text') || !answer.success || !name) return;
    state.classList.remove('text-body-secondary');
    state.textContent = state.getAttribute('data-made-text') + ' ' + name;
  }

  function handle(trigger, answer) {
    answerBeside(trigger, answer);
    markMade(trigger, answer);
    // The window keeps the documents-folder copy as the download.
    if (answer.success && answer.download_url && !inWindow()) window.location.href = answer.download_url;
    // A file made again is current: its out-of-date button goes.
    var stale = document.getElementById('document-files-out-of-date');
    if (answer.success && stale && stale.contains(trigger)) {
      trigger.remove();
      if (!stale.querySelector('[data-document-action]')) stale.classList.add('d-none');
    }
    var status = document.getElementById('xml-status-label');
    if (status && answer.document_type === 'xml' && answer.xml_status) {
      status.textContent = XML_STATUS_LABELS[answer.xml_status] || answer.xml_status;
    }
  }

  function backgroundOnClick(trigger) {
    trigger.addEventListener('click', function (event) {
      if (!window.fetch || !resultBox(trigger)) return;
      event.preventDefault();
      trigger.classList.add('disabled');
      send(trigger).then(function (response) {
        return response.json();
      }).then(function (answer) {
        handle(trigger, answer);
      }, function () {
        answerBeside(trigger, { success: false, message: NO_ANSWER });
      }).then(function () {
        trigger.classList.remove('disabled');
      });
    });
  }

  // The file's name in a Content-Disposition header (filename*= first).
  function attachmentName(disposition) {
    var encoded = /filename\*=UTF-8''([^;]+)/i.exec(disposition || '');
    if (encoded) {
      try { return decodeURIComponent(encoded[1]); } catch (e) { /* the plain name serves */ }
    }
    var plain = /filename="([^"]*)"/i.exec(disposition || '');
    return plain ? plain[1] : '';
  }

  // In a browser: the trigger's own request, its file handed to the browser
  // as a download, and the page told the document exists. A refusal comes
  // back as the page the server sends to, whose message it shows.
  function downloadOnClick(trigger) {
    trigger.addEventListener('click', function (event) {
      if (!window.fetch || !window.URL || !URL.createObjectURL) return;
      event.preventDefault();
      trigger.classList.add('disabled');
      send(trigger, false).then(function (response) {
        var type = response.headers.get('Content-Type') || '';
        if (response.ok && type.indexOf('application/pdf') === 0) {
          var name = attachmentName(response.headers.get('Content-Disposition')) || 'document.pdf';
          return response.blob().then(function (blob) {
            var link = document.createElement('a');
            link.href = URL.createObjectURL(blob);
            link.download = name;
            document.body.appendChild(link);
            link.click();
            link.remove();
            setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
            markMade(trigger, { success: true, filename: name });
          });
        }
        if (response.redirected) {
          window.location.href = response.url;
          return;
        }
        answerBeside(trigger, { success: false, message: 'PDF fails netika saņemts.' });
      }).catch(function () {
        answerBeside(trigger, { success: false, message: NO_ANSWER });
      }).then(function () {
        trigger.classList.remove('disabled');
      });
    });
  }

  // In the window "Atvērt rezerves kopiju mapi" asks the bridge; the answer
  // (its error names the folder) is shown on the page.
  function openBackupFolderThroughWindow(form) {
    var bridge = window.tarveloDesktop;
    if (!bridge || typeof bridge.open_backup_folder !== 'function') return;
    form.addEventListener('submit', function (event) {
      var box = resultBox();
      if (!box) return;
      event.preventDefault();
      var pressed = event.submitter || form.querySelector('[type="submit"]');
      Promise.resolve().then(function () {
        return bridge.open_backup_folder(form.getAttribute('data-open-backup-folder') || '');
      }).then(function (answer) {
        answerBeside(pressed, answer && answer.success
          ? { success: true, message: 'Rezerves kopiju mape atvērta.' }
          : { success: false, message: openProblem(answer) }, box);
      }, function () {
        answerBeside(pressed, { success: false, message: 'Neizdevās atvērt.' }, box);
      });
    });
  }

  document.addEventListener('DOMContentLoaded', function () {
    document.querySelectorAll('[data-document-action]').forEach(backgroundOnClick);
    if (inWindow()) {
      document.querySelectorAll('[data-document-download]').forEach(backgroundOnClick);
    } else {
      document.querySelectorAll('[data-document-download][data-document-state]').forEach(downloadOnClick);
    }
    document.querySelectorAll('form[data-open-backup-folder]').forEach(openBackupFolderThroughWindow);
  });
})();
