// The invoice checks the XML export runs besides the validation levels: the
// pre-generation checks (named check records, before anything is built) and
// the data checks of the basic level (mandatory e-invoice fields, then the
// business rules). They belong to the invoice rules, which install them once
// at start-up; until then both find nothing, and the document levels alone
// decide.
//
// Threads: install before serving requests; reading is then safe from any
// thread (each reader gets its own copy).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "validation/services.h"

namespace tarvelo::invoices {
struct Invoice;
}

namespace tarvelo::documents {

inline constexpr std::string_view CHECK_SUCCESS = "success";
inline constexpr std::string_view CHECK_ERROR = "error";

// One pre-generation check.
struct XmlCheck {
  std::string name;     // a Latvian caption; may be empty
  std::string status;   // CHECK_SUCCESS or CHECK_ERROR
  std::string message;  // "OK" for a success unless another text is given
};

struct XmlPreGenerationResult {
  bool is_valid = true;
  std::vector<std::string> errors;  // each once
  std::vector<std::string> warnings;
  std::vector<XmlCheck> checks;  // in the order run
};

struct XmlExportRules {
  // The pre-generation checks of a document (re-reading its lines).
  std::function<XmlPreGenerationResult(const invoices::Invoice&)> pre_generation_checks;
  // The basic level's data checks of a document.
  std::function<validation::InvoiceFindings(const invoices::Invoice&)> data_checks;
};

// `rules` with each missing function replaced by one that finds nothing.
XmlExportRules with_defaults(XmlExportRules rules);

void install_xml_export_rules(XmlExportRules rules);
// The installed rules; a missing function is replaced by one that finds nothing.
XmlExportRules xml_export_rules();

}  // namespace tarvelo::documents
