// Update notices of Tarvelo: the start-up check that a commercial build's
// pages call after login (again after retry_after_seconds while the answer
// allows it), the notice's dismiss and remind-later buttons as background
// posts, and the installer hand-over page closing the desktop window.
(function () {
  "use strict";

  function post(url, token, body) {
    return fetch(url, {
      method: "POST",
      credentials: "same-origin",
      headers: {
        "X-CSRFToken": token,
        "X-Requested-With": "XMLHttpRequest",
        "Content-Type": "application/x-www-form-urlencoded"
      },
      body: body || ""
    }).then(function (response) { return response.json(); });
  }

  // The notice's forms post in the background and take the notice away;
  // without the script they post normally and come back to the page.
  function wireNoticeForms(root) {
    root.querySelectorAll("form[data-update-notice-action]").forEach(function (form) {
      var action = form.getAttribute("action");
      if (!action) return;
      form.addEventListener("submit", function (event) {
        event.preventDefault();
        var field = form.querySelector("input[name=csrfmiddlewaretoken]");
        var body = new URLSearchParams(new FormData(form)).toString();
        post(action, field ? field.value : "", body).then(function () {
          var notice = form.closest("[data-update-notice]");
          if (notice) notice.remove();
        }).catch(function () { form.submit(); });
      });
    });
  }

  function startupCheck(slot) {
    var url = slot.getAttribute("data-startup-update-check");
    // An empty address would post to the page itself: never guess one.
    if (!url) return;
    var token = slot.getAttribute("data-csrf-token") || "";
    var fallbackDelay = parseInt(slot.getAttribute("data-retry-seconds"), 10) || 30;
    post(url, token).then(function (answer) {
      if (answer.show_notification && answer.html) {
        slot.innerHTML = answer.html;
        wireNoticeForms(slot);
      }
      if (answer.retry_allowed) {
        var delay = answer.retry_after_seconds > 0 ? answer.retry_after_seconds : fallbackDelay;
        setTimeout(function () { startupCheck(slot); }, delay * 1000);
      }
    }).catch(function () {});
  }

  // The hand-over page: the window closes so the installer can replace the
  // application's files; the launcher then stops the server.
  function closeForUpdate() {
    if (!document.querySelector("[data-close-for-update]")) return;
    var bridge = window.tarveloDesktop;
    if (!bridge || typeof bridge.close_for_update !== "function") return;
    setTimeout(function () {
      Promise.resolve(bridge.close_for_update()).catch(function () {});
    }, 800);
  }

  document.addEventListener("DOMContentLoaded", function () {
    wireNoticeForms(document);
    document.querySelectorAll("[data-startup-update-check]").forEach(startupCheck);
    closeForUpdate();
  });
})();
