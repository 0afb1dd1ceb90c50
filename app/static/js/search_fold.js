// The folding the pickers search with, the server's own rule
// (support/search_fold.h): the server folds what is searched, this folds
// what the user types, and a table of cases both test suites read ties the
// two (tests/invoices/pages/picker_search_cases.json).
(function (root) {
  'use strict';

  // Compatibility decomposition, lower case, no marks, "ß" as "ss", the
  // final sigma as sigma: "SIA Bērziņš" gives "sia berzins".
  function fold(text) {
    return String(text === undefined || text === null ? '' : text)
      .normalize('NFKD').toLowerCase().replace(/\p{M}/gu, '')
      .replace(/ß/g, 'ss').replace(/ς/g, 'σ');
  }

  // A test of folded search texts: true when the text holds every word of
  // `typed`, anywhere ("kaln" finds "sia kalns"; "sia kal" finds it too).
  // Nothing typed finds everything.
  function matcher(typed) {
    var words = fold(typed).split(/\s+/).filter(function (word) { return word !== ''; });
    return function (search) {
      for (var i = 0; i < words.length; i++) if (search.indexOf(words[i]) < 0) return false;
      return true;
    };
  }

  var api = { fold: fold, matcher: matcher };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  else root.TarveloSearch = api;
})(typeof window !== 'undefined' ? window : this);
