// The folding a search compares with: what a user types and what is searched
// are both folded, so that case and accents never decide a match.
//
// The rule, the same as the page scripts' (app/static/js/search_fold.js; the
// two are tied by a table of cases both test suites read): compatibility
// decomposition (NFKD), lower case as the root locale maps it, every mark
// (general category M) dropped, then "ß" as "ss" and the final sigma as
// sigma. search_fold("SIA Bērziņš & Ko") == "sia berzins & ko",
// search_fold("Šķūnis") == "skunis", search_fold("ﬁrma") == "firma".
//
// Pure and thread-safe; invalid UTF-8 comes out with U+FFFD in place of the
// bad bytes.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tarvelo::support {

std::string search_fold(std::string_view utf8);

// The text a record is found by: its non-empty `parts` joined by single
// blanks, folded. {"SIA Bērziņš", "", "40003012345"} gives
// "sia berzins 40003012345".
std::string search_text(std::initializer_list<std::string_view> parts);

}  // namespace tarvelo::support
