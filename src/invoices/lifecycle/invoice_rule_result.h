// The answer of the e-invoice rules: errors and warnings in the order the
// checks ran and, for the pre-generation checks, one record per check.
// Plain values.
#pragma once

#include <string>
#include <vector>

namespace tarvelo::invoices {

// One named pre-generation check: status "success" or "error"; the message is
// "OK" for a success unless another text is given.
struct XmlCheck {
  std::string name;
  std::string status;
  std::string message;
  bool operator==(const XmlCheck&) const = default;
};

struct InvoiceRuleResult {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;  // never make the result invalid
  std::vector<XmlCheck> checks;       // the pre-generation checks only

  bool is_valid() const { return errors.empty(); }
};

}  // namespace tarvelo::invoices
