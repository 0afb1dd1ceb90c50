// What the pages say about a stored validation: which levels ran.
#include "invoices/xml/invoice_xml_status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "validation/validation_options.h"

namespace tarvelo::invoices {
namespace {

// A stored result whose five sections are given as JSON texts.
std::string stored(const char* basic, const char* syntax, const char* xsd, const char* en16931,
                   const char* peppol) {
  // Sets overall_valid to true and places the five sections in the order basic, syntax, xsd,
  // en16931, peppol; each argument is spliced in as raw JSON text, unquoted.
  return std::string("{\"overall_valid\": true, \"basic\": ") + basic + ", \"syntax\": " + syntax +
         ", \"xsd\": " + xsd + ", \"en16931\": " + en16931 + ", \"peppol\": " + peppol + "}";
}

TEST(ValidationLevelsText, NamesTheLevelsThatRanAndThoseThatDidNot) {
  // With no rule files given, a level stored as not configured stays reported as not configured.
  const validation::RuleFiles none;
  const char* ran = R"({"label": "L", "configured": true, "valid": true})";
  const char* failed = R"({"label": "L", "configured": true, "valid": false})";
  const char* absent = R"({"label": "EN16931", "configured": false, "valid": null})";
  // A configured level counts as checked even when it failed, so five configured sections give the
  // all-five sentence.
  EXPECT_EQ(validation_levels_text(stored(ran, ran, failed, ran, ran), none, false),
            "Pārbaudīti visi 5 validācijas līmeņi.");
  // Checked, not configured and skipped levels each get their own clause in section order, under
  // fixed level names rather than the stored labels; the empty peppol object lands in the last
  // clause, apart from the sections marked configured false.
  EXPECT_EQ(
      validation_levels_text(
          stored(R"({"label": "Pamata validācija", "configured": true, "valid": true})",
                 R"({"label": "XML syntax", "configured": true, "valid": true})",
                 R"({"label": "UBL 2.1 XSD", "configured": false, "valid": null})", absent, "{}"),
          none, false),
      "Pārbaudīti 2 no 5 validācijas līmeņiem: pamata pārbaude, XML sintakse. Nav "
      "konfigurēti: UBL 2.1 shēma, Eiropas e-rēķina standarts (EN 16931). Izlaisti pēc "
      "neizdevušās pārbaudes: Peppol priekšpārbaude.");
  // Text that is not JSON, or JSON without the sections, gives an empty text.
  EXPECT_EQ(validation_levels_text("not json", none, false), "");
  EXPECT_EQ(validation_levels_text("{}", none, false), "");
}

// A failed basic check stores the later levels as not configured (no document
// to check); those whose rule files exist were skipped, not missing.
TEST(ValidationLevelsText, LevelsSkippedAfterAFailedStepAreNotCalledUnconfigured) {
  // A per-process temporary folder holding three rule files; the peppol path is left pointing at a
  // file that does not exist.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("levels-text-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const char* name : {"invoice.xsd", "credit.xsd", "en16931.xsl"})
    std::ofstream(dir / name) << "x";
  validation::RuleFiles files{dir / "invoice.xsd", dir / "credit.xsd", dir / "en16931.xsl",
                              dir / "missing-peppol.xml"};
  const char* unconfigured = R"({"label": "X", "configured": false, "valid": null})";
  const std::string after_basic_failed =
      stored(R"({"label": "Pamata validācija", "configured": true, "valid": false})",
             R"({"label": "XML syntax", "configured": true, "valid": null})", unconfigured,
             unconfigured, unconfigured);
  // After a failed basic check, each later level whose rule file exists moves to the skipped
  // clause, and a syntax section with null validity is skipped as well; only peppol, whose file is
  // missing, stays not configured.
  EXPECT_EQ(validation_levels_text(after_basic_failed, files, false),
            "Pārbaudīti 1 no 5 validācijas līmeņiem: pamata pārbaude. Nav konfigurēti: Peppol "
            "priekšpārbaude. Izlaisti pēc neizdevušās pārbaudes: XML sintakse, UBL 2.1 shēma, "
            "Eiropas e-rēķina standarts (EN 16931).");
  // A credit note reads its own schema.
  std::filesystem::remove(dir / "credit.xsd");
  // For a credit note the schema level is judged by the credit schema file, so removing that file
  // puts the schema level back among the unconfigured ones.
  EXPECT_THAT(validation_levels_text(after_basic_failed, files, true),
              ::testing::HasSubstr("Nav konfigurēti: UBL 2.1 shēma, Peppol priekšpārbaude."));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarvelo::invoices
