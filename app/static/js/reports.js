// Dashboard and reports: values the pages carry in data- attributes become
// styles here (the Content-Security-Policy allows no inline style), and the
// year selector submits itself.
(function () {
  "use strict";

  function apply() {
    document.querySelectorAll("[data-donut-style]").forEach(function (el) {
      el.style.background = el.getAttribute("data-donut-style");
    });
    document.querySelectorAll("[data-height-percent]").forEach(function (el) {
      el.style.height = parseFloat(el.getAttribute("data-height-percent")) + "%";
    });
    document.querySelectorAll("[data-width-percent]").forEach(function (el) {
      el.style.width = parseFloat(el.getAttribute("data-width-percent")) + "%";
    });
    document.querySelectorAll("select[data-auto-submit]").forEach(function (el) {
      el.addEventListener("change", function () { el.form.submit(); });
    });
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", apply);
  } else {
    apply();
  }
})();
