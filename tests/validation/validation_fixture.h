// Documents and option sets for the validation tests: the rule files beside
// the checkout (never copied into the project), an invoice and a credit note
// shaped as the exporter writes them, and small edits of them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "test_dirs.h"
#include "validation/validation_options.h"

namespace tarvelo::validation::testing {

inline const std::filesystem::path kRules = TARVELO_SHARED_DIR "/validation";
inline const std::filesystem::path kData = TARVELO_TEST_SOURCE_DIR "/tests/validation/data";

// Every rule file in place.
inline ValidationOptions shipped_rules() {
  ValidationOptions options;
  options.rule_files = {
      kRules / "xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd",
      kRules / "xsd/ubl21/maindoc/UBL-CreditNote-2.1.xsd",
      kRules / "schematron/en16931/xslt/EN16931-UBL-validation.xslt",
      kRules / "schematron/peppol_bis_billing_3/rules/sch/PEPPOL-EN16931-UBL.sch"};
  return options;
}

// Rule files that are not there.
inline ValidationOptions absent_rules() {
  ValidationOptions options;
  const std::filesystem::path none = "/nonexistent/validation";
  options.rule_files = {none / "invoice.xsd", none / "credit.xsd", none / "en.xslt",
                        none / "peppol.sch"};
  return options;
}

inline std::string invoice_xml() { return tarvelo::testing::read_file(kData / "invoice.xml"); }
inline std::string credit_note_xml() {
  return tarvelo::testing::read_file(kData / "credit_note.xml");
}

// `text` with the first `from` replaced by `to` (the test fails when absent).
inline std::string edited(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace tarvelo::validation::testing
