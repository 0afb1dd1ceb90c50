// A value offered for choice with its label, and the longest free text a
// form takes: what record descriptions (models, code lists) need of forms
// without reaching the form and request types.
#pragma once

#include <cstddef>
#include <string>

namespace tarvelo::framework {

struct Choice {
  std::string value;
  std::string label;
};

// The longest free text (notes, addresses, descriptions) a form takes: a few
// pages of a document, so that no single PDF or request grows without bound.
inline constexpr std::size_t FREE_TEXT_MAX_LENGTH = 4000;

}  // namespace tarvelo::framework
