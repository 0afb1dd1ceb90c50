// What the pages say about a stored validation: which levels ran.
#include "invoices/xml/invoice_xml_status.h"

#include <gtest/gtest.h>

namespace tarvelo::invoices {
namespace {

// A stored result whose five sections are given as JSON texts.
std::string stored(const char* basic, const char* syntax, const char* xsd, const char* en16931,
                   const char* peppol) {
  return std::string("{\"overall_valid\": true, \"basic\": ") + basic + ", \"syntax\": " + syntax +
         ", \"xsd\": " + xsd + ", \"en16931\": " + en16931 + ", \"peppol\": " + peppol + "}";
}

TEST(ValidationLevelsText, NamesTheLevelsThatRanAndThoseThatDidNot) {
  const char* ran = R"({"label": "L", "configured": true, "valid": true})";
  const char* failed = R"({"label": "L", "configured": true, "valid": false})";
  const char* absent = R"({"label": "EN16931", "configured": false, "valid": null})";
  EXPECT_EQ(validation_levels_text(stored(ran, ran, failed, ran, ran)),
            "Pārbaudīti visi 5 validācijas līmeņi.");
  EXPECT_EQ(validation_levels_text(stored(
                R"({"label": "Pamata validācija", "configured": true, "valid": true})",
                R"({"label": "XML syntax", "configured": true, "valid": true})",
                R"({"label": "UBL 2.1 XSD", "configured": false, "valid": null})", absent, "{}")),
            "Pārbaudīti 2 no 5 validācijas līmeņiem: Pamata validācija, XML syntax. Nav "
            "konfigurēti: UBL 2.1 XSD, EN16931. Netika veikti: Peppol BIS Billing 3.0 pre-check.");
  EXPECT_EQ(validation_levels_text("not json"), "");
  EXPECT_EQ(validation_levels_text("{}"), "");
}

}  // namespace
}  // namespace tarvelo::invoices
