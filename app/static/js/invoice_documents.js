// The detail page's document buttons: the PDF and XML are produced by a
// background request whose JSON answer is shown on the page; in a browser a
// produced PDF is then downloaded from its address. In the desktop window the
// copy in the documents folder is the download: the answer names it and offers
// to open it or its folder through the window's bridge, and nothing is saved a
// second time elsewhere. Without this script the buttons are plain links that
// answer with the file.
(function () {
  'use strict';

  // The labels of the XML states the answers carry, as the page shows them.
  var XML_STATUS_LABELS = { not_generated: 'Nav ģenerēts', valid: 'Derīgs', invalid: 'Nederīgs' };

  function csrfToken() {
    var input = document.querySelector('input[name="csrfmiddlewaretoken"]');
    return input ? input.value : '';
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
    var saved = answer.success && name && answer.folder_path ? savedPath(answer.folder_path, name) : '';
    if (answer.success && name) {
      var file = document.createElement('div');
      file.className = 'small';
      file.id = 'document-action-file';
      file.textContent = 'Fails: ' + (inWindow() && saved ? saved : name);
      box.appendChild(file);
    }
    if (answer.folder_path) {
      var folder = document.createElement('div');
      folder.className = 'small';
      folder.textContent = 'Mape: ' + answer.folder_path;
      box.appendChild(folder);
    }
    if (saved && inWindow()) box.appendChild(openButtons(saved));
  }

  // The desktop window's bridge, when the page is shown in the window.
  function inWindow() {
    var bridge = window.tarveloDesktop;
    return !!bridge && typeof bridge.open_document_file === 'function' &&
      typeof bridge.open_document_folder === 'function';
  }

  // The copy's full path: the documents folder and the file's name.
  function savedPath(folder, name) {
    var separator = folder.indexOf('\\') >= 0 && folder.indexOf('/') < 0 ? '\\' : '/';
    return folder.replace(/[\\/]+$/, '') + separator + name;
  }

  // "Atvērt failu" and "Atvērt mapi": the window opens them on the desktop.
  function openButtons(path) {
    var row = document.createElement('div');
    row.className = 'd-flex flex-wrap align-items-center gap-2 mt-2';
    var problem = document.createElement('span');
    problem.className = 'small text-danger';
    problem.id = 'open-document-problem';
    function button(id, text, open) {
      var element = document.createElement('button');
      element.type = 'button';
      element.className = 'btn btn-sm btn-outline-secondary';
      element.id = id;
      element.textContent = text;
      element.addEventListener('click', function () {
        problem.textContent = '';
        Promise.resolve().then(open).then(function (answer) {
          if (!answer || !answer.success) problem.textContent = (answer && answer.error) || 'Neizdevās atvērt.';
        }, function () {
          problem.textContent = 'Neizdevās atvērt.';
        });
      });
      return element;
    }
    row.appendChild(button('open-document-file', 'Atvērt failu', function () {
      return window.tarveloDesktop.open_document_file(path);
    }));
    row.appendChild(button('open-document-folder', 'Atvērt mapi', function () {
      return window.tarveloDesktop.open_document_folder();
    }));
    row.appendChild(problem);
    return row;
  }

  document.addEventListener('DOMContentLoaded', function () {
    var box = document.getElementById('document-action-result');
    document.querySelectorAll('[data-document-action]').forEach(function (link) {
      link.addEventListener('click', function (event) {
        if (!window.fetch || !box) return;
        event.preventDefault();
        link.classList.add('disabled');
        fetch(link.href, {
          method: 'GET',
          credentials: 'same-origin',
          headers: { 'X-Requested-With': 'XMLHttpRequest', 'X-CSRFToken': csrfToken() }
        }).then(function (response) {
          return response.json();
        }).then(function (answer) {
          show(box, answer);
          // The window keeps the documents-folder copy as the download.
          if (answer.success && answer.download_url && !inWindow()) window.location.href = answer.download_url;
          // A file made again is current: its out-of-date button goes.
          var stale = document.getElementById('document-files-out-of-date');
          if (answer.success && stale && stale.contains(link)) {
            link.remove();
            if (!stale.querySelector('[data-document-action]')) stale.classList.add('d-none');
          }
          var status = document.getElementById('xml-status-label');
          if (status && answer.document_type === 'xml' && answer.xml_status) {
            status.textContent = XML_STATUS_LABELS[answer.xml_status] || answer.xml_status;
          }
        }).catch(function () {
          show(box, { success: false, message: 'Neizdevās sazināties ar serveri.' });
        }).then(function () {
          link.classList.remove('disabled');
        });
      });
    });
  });
})();
