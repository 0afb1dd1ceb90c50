// Lookups in the invoice value lists.
#include "invoices/codes/invoice_choices.h"

namespace tarvelo::invoices {

// Linear search where the first match wins. A value missing from the list is shown as itself
// rather than as an empty label.
std::string choice_label(const ChoiceList& choices, std::string_view value) {
  for (const auto& choice : choices)
    if (choice.value == value) return choice.label;
  return std::string(value);
}

bool has_choice(const ChoiceList& choices, std::string_view value) {
  for (const auto& choice : choices)
    if (choice.value == value) return true;
  return false;
}

}  // namespace tarvelo::invoices
