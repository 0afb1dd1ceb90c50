/*
 * Tests two renderings of a ValidationResult built from five sections, in which XSD failed,
 * EN16931 was not run and Peppol is unconfigured. xml_validation_status_text lists each label with
 * its status label, then the merged errors and warnings under their own headings.
 * log_validation_result writes a section's errors as WARNING lines and its warnings as INFO lines,
 * keyed by invoice id and level key.
 */
#include "validation/validation_log.h"

#include <gtest/gtest.h>

#include "log_capture.h"

namespace tarvelo::validation {
namespace {

ValidationResult sample() {
  return result_from_sections({
      make_section("Pamata validācija", true, true, {}, {}),
      make_section("XML syntax", true, true, {}, {}),
      make_section("UBL 2.1 XSD", true, false, {"e1", "e2"}, {}),
      not_run_section("EN16931", "UBL 2.1 XSD validācija neizdevās."),
      not_configured_section("Peppol BIS Billing 3.0 pre-check"),
  });
}

TEST(ValidationLogTest, StatusTextListsStatusesErrorsAndWarnings) {
  ValidationResult r = sample();
  // One invalid configured section is enough for the status "invalid".
  EXPECT_EQ(xml_validation_status_of(r), "invalid");
  EXPECT_EQ(xml_validation_status_text(r),
            "Validācijas statusi:\n"
            "Pamata validācija: OK\n"
            "XML syntax: OK\n"
            "UBL 2.1 XSD: Kļūda\n"
            "EN16931: Brīdinājums\n"
            "Peppol BIS Billing 3.0 pre-check: Nav konfigurēts\n"
            "Kļūdas:\ne1\ne2\n"
            "Brīdinājumi:\n"
            "EN16931 validācija netika veikta: UBL 2.1 XSD validācija neizdevās.\n"
            "Peppol BIS Billing 3.0 pre-check validācija nav konfigurēta.");
  // A default result marked valid has no sections, errors or warnings, and renders as empty text.
  ValidationResult empty;
  empty.overall_valid = true;
  EXPECT_EQ(xml_validation_status_of(empty), "valid");
  EXPECT_EQ(xml_validation_status_text(empty), "");
}

TEST(ValidationLogTest, EachLevelLogsItsErrorsAsWarningsAndItsWarningsAsInfo) {
  testing::XmlLogCapture log;
  ValidationResult r = sample();
  r.basic.reset();  // an empty record logs nothing
  // Passing sections have no errors or warnings, so only xsd, en16931 and peppol produce lines, in
  // level order.
  log_validation_result(42, r);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "WARNING invoice_id=42 validation_level=xsd error=e1",
                "WARNING invoice_id=42 validation_level=xsd error=e2",
                "INFO invoice_id=42 validation_level=en16931 warning=EN16931 validācija netika "
                "veikta: UBL 2.1 XSD validācija neizdevās.",
                "INFO invoice_id=42 validation_level=peppol warning=Peppol BIS Billing 3.0 "
                "pre-check validācija nav konfigurēta."}));
}

}  // namespace
}  // namespace tarvelo::validation
