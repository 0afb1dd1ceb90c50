// The data beside the checkout that the repository does not hold (its
// publishers' own): the e-invoice rule files and the VIES service
// description. A test that needs one of them skips itself when it is absent,
// saying what is missing and where it goes; ctest reports such a test as
// skipped, not passed. CI configures with TARVELO_REQUIRE_RULE_FILES=1, so
// there the files are always present and nothing is skipped for them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef TARVELO_SHARED_DIR
#error "TARVELO_SHARED_DIR must be defined by the test build"
#endif

namespace tarvelo::testing {

inline const std::filesystem::path kSharedDir = TARVELO_SHARED_DIR;
inline const std::filesystem::path kRuleFilesDir = kSharedDir / "validation";

// Whether every rule file the e-invoice levels start from is in place.
inline bool rule_files_present() {
  for (const char* file :
       {"xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd", "xsd/ubl21/maindoc/UBL-CreditNote-2.1.xsd",
        "schematron/en16931/xslt/EN16931-UBL-validation.xslt",
        "schematron/peppol_bis_billing_3/rules/sch/PEPPOL-EN16931-UBL.sch",
        "examples/peppol/base-example.xml"})
    if (!std::filesystem::exists(kRuleFilesDir / file)) return false;
  return true;
}

inline bool vies_description_present() {
  return std::filesystem::exists(kSharedDir / "vies/checkVatService.wsdl");
}

}  // namespace tarvelo::testing

// At the start of a test (or its fixture's SetUp): skip it when the rule
// files are absent.
#define TARVELO_SKIP_WITHOUT_RULE_FILES()                             \
  if (!::tarvelo::testing::rule_files_present())                      \
  GTEST_SKIP() << "needs the e-invoice rule files, which are not in " \
               << ::tarvelo::testing::kRuleFilesDir.string()          \
               << " (see the README: they are their publishers' data, kept beside the checkout)"

// The same for the VIES service description.
#define TARVELO_SKIP_WITHOUT_VIES_DESCRIPTION()                          \
  if (!::tarvelo::testing::vies_description_present())                   \
  GTEST_SKIP() << "needs the VIES service description, which is not in " \
               << (::tarvelo::testing::kSharedDir / "vies").string()
