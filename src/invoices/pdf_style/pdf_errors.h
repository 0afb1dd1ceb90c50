// The error of invoice PDF generation: a document that cannot be rendered
// (missing fonts, a refused document). Its message is Latvian and is shown to
// the user unchanged.
#pragma once

#include <stdexcept>

namespace tarvelo::invoices {

class InvoicePdfValidationError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace tarvelo::invoices
