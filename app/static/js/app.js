// Page behaviour of Tarvelo: small progressive touches only; every page works
// without it. Loaded from a static file (the Content-Security-Policy allows
// no inline script).
(function () {
  "use strict";

  // "Kopēt" buttons: copy the text of the element named by data-copy-target.
  function setUpCopyButtons() {
    document.querySelectorAll("[data-copy-target]").forEach(function (button) {
      var target = document.querySelector(button.getAttribute("data-copy-target"));
      if (!target || !navigator.clipboard) {
        button.classList.add("d-none");
        return;
      }
      var label = button.textContent;
      button.addEventListener("click", function () {
        navigator.clipboard.writeText(target.textContent.trim()).then(function () {
          button.textContent = button.getAttribute("data-copied-text") || label;
          setTimeout(function () { button.textContent = label; }, 2000);
        });
      });
    });
  }

  // "Izvēlēties…" buttons: the desktop window's folder dialog fills the field.
  // Shown only inside the desktop window, which offers the bridge.
  function setUpFolderChoosers() {
    var bridge = window.tarveloDesktop;
    if (!bridge || typeof bridge.choose_document_folder !== "function") return;
    document.querySelectorAll("[data-choose-folder]").forEach(function (button) {
      var field = document.querySelector(button.getAttribute("data-choose-folder"));
      if (!field) return;
      button.classList.remove("d-none");
      button.addEventListener("click", function () {
        Promise.resolve(bridge.choose_document_folder()).then(function (answer) {
          if (answer && answer.success && answer.folder_path) {
            field.value = answer.folder_path;
            field.focus();
          }
        }).catch(function () {});
      });
    });
  }

  // The active section for assistive technology (the look comes from CSS).
  function markActiveNavigation() {
    var active = document.body.getAttribute("data-active-page");
    if (!active) return;
    document.querySelectorAll(".nav-link[data-nav]").forEach(function (link) {
      if (link.getAttribute("data-nav") === active) link.setAttribute("aria-current", "page");
    });
  }

  document.addEventListener("DOMContentLoaded", function () {
    setUpCopyButtons();
    setUpFolderChoosers();
    markActiveNavigation();
  });
})();
