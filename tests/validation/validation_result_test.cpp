/*
 * Tests the section and result model. make_section derives status, label and CSS class; the helper
 * sections carry fixed texts; result_from_sections merges five sections in level order; to_json
 * and parse_validation_result store a result and read it back. The sample has errors and warnings
 * repeated across sections, and an unconfigured section holding an error, so merging and the
 * verdict rules can be checked.
 */
#include "validation/validation_result.h"

#include <gtest/gtest.h>

#include "validation/validation_result_json.h"

namespace tarvelo::validation {
namespace {

// Rules apply in order. Not configured wins over everything, then a false verdict gives invalid,
// then any warning or a missing verdict gives warning, and otherwise the section is valid. For
// example, configured, valid and warned gives "warning" with "badge-due-soon".
TEST(ValidationResultTest, SectionStatusFollowsTheFirstRuleThatApplies) {
  struct Case {
    bool configured;
    std::optional<bool> valid;
    bool warned;
    const char* status;
    const char* label;
    const char* css;
  };
  const Case cases[] = {
      {false, false, true, "not_configured", "Nav konfigurēts", "badge-draft"},
      {true, false, true, "invalid", "Kļūda", "badge-cancelled"},
      {true, true, true, "warning", "Brīdinājums", "badge-due-soon"},
      {true, true, false, "valid", "OK", "badge-paid"},
      {true, std::nullopt, false, "warning", "Brīdinājums", "badge-due-soon"},
  };
  for (const Case& c : cases) {
    ValidationSection s =
        make_section("X", c.configured, c.valid, {},
                     c.warned ? std::vector<std::string>{"w"} : std::vector<std::string>{});
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(s.status_label, c.label);
    EXPECT_EQ(s.css_class, c.css);
  }
}

// not_run_section without a reason uses the "XML not yet generated" text, and a crash section is
// invalid with a generic error asking to retry.
TEST(ValidationResultTest, SpecialSectionsCarryTheirTexts) {
  ValidationSection off = not_configured_section("UBL 2.1 XSD");
  EXPECT_FALSE(off.configured);
  EXPECT_EQ(off.valid, std::nullopt);
  EXPECT_EQ(off.warnings, std::vector<std::string>{"UBL 2.1 XSD validācija nav konfigurēta."});

  ValidationSection skipped = not_run_section("XML syntax");
  EXPECT_TRUE(skipped.configured);
  EXPECT_EQ(skipped.status, "warning");
  EXPECT_EQ(skipped.warnings,
            std::vector<std::string>{
                "XML syntax validācija netika veikta: XML saturs vēl nav ģenerēts."});

  ValidationSection crashed = crash_section("EN16931");
  EXPECT_EQ(crashed.status, "invalid");
  EXPECT_EQ(crashed.errors,
            std::vector<std::string>{"EN16931 validācija neizdevās. Lūdzu, "
                                     "pārbaudiet rēķina datus vai mēģiniet vēlreiz."});
}

ValidationResult sample() {
  return result_from_sections({
      make_section("Pamata validācija", true, false, {"a", "b"}, {"w"}),
      make_section("XML syntax", true, false, {"b"}, {}),
      not_configured_section("UBL 2.1 XSD"),
      make_section("EN16931", true, true, {}, {"w"}),
      make_section("Peppol BIS Billing 3.0 pre-check", false, false, {"c"}, {}),
  });
}

// Lists merge in section order with each text kept once, so "b" and "w" appear once each. The
// unconfigured Peppol section still adds "c", but its false verdict is not counted. The XSD
// not-configured text joins the warnings.
TEST(ValidationResultTest, ResultMergesListsOnceAndCountsOnlyConfiguredVerdicts) {
  ValidationResult r = sample();
  EXPECT_FALSE(r.overall_valid);
  EXPECT_EQ(r.errors, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"w", "UBL 2.1 XSD validācija nav konfigurēta."}));
  ASSERT_EQ(r.ui_statuses.size(), 5u);
  EXPECT_EQ(r.ui_statuses[2].key, "xsd");
  EXPECT_EQ(r.ui_statuses[2].status_label, "Nav konfigurēts");
  EXPECT_EQ(r.ui_statuses[3].css_class, "badge-due-soon");

  // An unconfigured level never makes the result invalid.
  ValidationResult only_unconfigured = result_from_sections(
      {make_section("Pamata validācija", true, true, {}, {}),
       make_section("XML syntax", true, true, {}, {}), not_configured_section("UBL 2.1 XSD"),
       make_section("EN16931", false, false, {"x"}, {}),
       not_configured_section("Peppol BIS Billing 3.0 pre-check")});
  // is_valid mirrors overall_valid here.
  EXPECT_TRUE(only_unconfigured.overall_valid);
  EXPECT_TRUE(only_unconfigured.is_valid);
}

// Keys follow the record order. A reset section writes an empty object, an unset css_class is left
// out, and a missing verdict writes null. system_error and external appear only when set, as the
// plain sample checked below shows.
TEST(ValidationResultTest, JsonKeepsTheRecordOrderAndReadsBack) {
  ValidationResult r = sample();
  r.basic->css_class.reset();
  r.xsd.reset();  // an empty record
  r.system_error = true;
  r.external = ExternalValidation{false, "skipped", "m"};
  nlohmann::ordered_json j = to_json(r);
  std::vector<std::string> keys;
  for (const auto& item : j.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"overall_valid", "is_valid", "basic", "syntax", "xsd",
                                            "en16931", "peppol", "errors", "warnings",
                                            "ui_statuses", "system_error", "external"}));
  EXPECT_EQ(j["xsd"], nlohmann::ordered_json::object());
  EXPECT_FALSE(j["basic"].contains("css_class"));
  EXPECT_EQ(j["en16931"].dump(),
            R"({"label":"EN16931","configured":true,"valid":true,"status":"warning",)"
            R"("status_label":"Brīdinājums","css_class":"badge-due-soon","errors":[],)"
            R"("warnings":["w"]})");
  EXPECT_EQ(j["syntax"]["valid"], false);
  EXPECT_TRUE(to_json(not_configured_section("EN16931"))["valid"].is_null());

  // Writing the parsed result again yields the same JSON. The empty xsd object reads back as no
  // section, not as a default one.
  ValidationResult back = parse_validation_result(j.dump());
  EXPECT_EQ(to_json(back), j);
  EXPECT_FALSE(back.xsd.has_value());

  nlohmann::ordered_json plain = to_json(sample());
  EXPECT_FALSE(plain.contains("system_error"));
  EXPECT_FALSE(plain.contains("external"));
}

// Non-object input, and fields of the wrong type, throw std::invalid_argument. Absent fields take
// defaults, and is_valid follows overall_valid.
TEST(ValidationResultTest, UnreadableStoredResultsAreRefused) {
  for (const char* text :
       {"", "[1]", "{\"errors\": \"x\"}", "{\"basic\": 3}", "{\"ui_statuses\": [1]}"}) {
    EXPECT_THROW(parse_validation_result(text), std::invalid_argument) << text;
  }
  // An older or partial record reads with defaults.
  ValidationResult partial = parse_validation_result("{\"overall_valid\": true}");
  EXPECT_TRUE(partial.is_valid);
  EXPECT_FALSE(partial.basic.has_value());
}

}  // namespace
}  // namespace tarvelo::validation
