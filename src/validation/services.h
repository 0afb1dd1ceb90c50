// The e-invoice validation pipeline: one invoice, with or without its UBL 2.1
// document, checked at five levels in a fixed order (basic, XML syntax, UBL
// 2.1 XSD, EN 16931, Peppol pre-check), each later level run only when the
// earlier ones let it, into one ValidationResult.
//
// The basic level is the invoice's own data checks, which the invoice model
// supplies through InvoiceToValidate::data_checks, plus the structure check
// of the document (structure_check.h).
//
// Storing a result as a run of the invoice is validation_runs.h (its own
// library, since it builds on the invoice model).
//
// Threads: the pipeline keeps no state besides the shared schema cache, so it
// may run on any number of request threads at once. Errors: it never throws
// for a failing level; any exception inside a level becomes that level's
// crash section and an error line in the XML log.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "validation/validation_options.h"
#include "validation/validation_result.h"

namespace tarvelo::validation {

struct InvoiceFindings {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

struct InvoiceToValidate {
  std::int64_t invoice_id = 0;  // names the invoice in the XML log
  // The invoice's data checks: the mandatory e-invoice fields, then the
  // business rules, their lists joined in that order. May throw; an empty
  // function finds nothing.
  std::function<InvoiceFindings()> data_checks;
};

// The checkers of the three document levels; tests may replace one.
struct LevelCheckers {
  using Checker = std::function<LevelAnswer(std::string_view, const ValidationOptions&)>;
  Checker xsd;
  Checker en16931;
  Checker peppol;
  LevelCheckers();
};

// Without a document the verdict rests on the basic level: syntax is "not
// run" (a warning), the three others are not configured. With one: syntax
// runs; XSD is not run after invalid syntax; EN 16931 is not run after
// invalid syntax or a configured, invalid XSD level; Peppol is not run after
// any of those or a configured, invalid EN 16931 level.
ValidationResult validate_invoice_xml(const InvoiceToValidate& invoice,
                                      std::optional<std::string_view> document,
                                      const ValidationOptions& options,
                                      const LevelCheckers& checkers = {});

// The same with the options of the installed settings (validation_options()).
ValidationResult validate_invoice_xml(const InvoiceToValidate& invoice,
                                      std::optional<std::string_view> document);

}  // namespace tarvelo::validation
