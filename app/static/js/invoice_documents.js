// The detail page's document buttons: the PDF and XML are produced by a
// background request whose JSON answer is shown on the page; a produced PDF
// is then downloaded from its address. Without this script the buttons are
// plain links that answer with the file.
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
    if (answer.success && name) {
      var file = document.createElement('div');
      file.className = 'small';
      file.id = 'document-action-file';
      file.textContent = 'Fails: ' + name;
      box.appendChild(file);
    }
    if (answer.folder_path) {
      var folder = document.createElement('div');
      folder.className = 'small';
      folder.textContent = 'Mape: ' + answer.folder_path;
      box.appendChild(folder);
    }
    if (answer.success && answer.folder_path && window.tarveloDesktop) box.appendChild(openFolderForm());
  }

  // In the desktop window the saved file's folder opens through the settings
  // page's open-folder action, which then returns here.
  function openFolderForm() {
    var form = document.createElement('form');
    form.method = 'post';
    form.action = '/settings/';
    form.className = 'mt-2';
    [['csrfmiddlewaretoken', csrfToken()], ['action', 'open_document_folder'],
     ['next', window.location.pathname]].forEach(function (pair) {
      var input = document.createElement('input');
      input.type = 'hidden';
      input.name = pair[0];
      input.value = pair[1];
      form.appendChild(input);
    });
    var button = document.createElement('button');
    button.type = 'submit';
    button.className = 'btn btn-sm btn-outline-secondary';
    button.id = 'open-document-folder';
    button.textContent = 'Atvērt mapi';
    form.appendChild(button);
    return form;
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
          if (answer.success && answer.download_url) window.location.href = answer.download_url;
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
