// Every VAT category the application offers, and credit notes, built from
// stored records and exported by the command: each passes the UBL 2.1 schema,
// the EN 16931 stylesheet and the Peppol pre-check (with only its standing
// warning).
#include <gtest/gtest.h>

#include <sstream>

#include "core/document_storage.h"
#include "documents/export_fixture.h"
#include "documents/external_xml_validator.h"
#include "invoices/xml/validate_invoice_xml_command.h"
#include "validation/peppol_precheck.h"
#include "validation/validation_result_json.h"

namespace tarvelo::documents {
namespace {

using testing::LineSpec;

struct Case {
  const char* name;
  const char* country;  // the buyer's
  LineSpec line;
  bool credit = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class XmlBuilderRulesTest : public testing::ExportDb, public ::testing::WithParamInterface<Case> {};

TEST_P(XmlBuilderRulesTest, PassesTheShippedRules) {
  const Case& c = GetParam();
  seller();
  buyer(company_->id, c.country);
  if (c.country == std::string("NO")) {
    // Outside the EU: no VAT number, the endpoint by organisation number.
    client_->vat_number = "";
    client_->endpoint_id = "987654321";
    client_->endpoint_scheme = "0192";
    clients::save_client(*client_);
  }
  invoices::Invoice invoice = final_invoice({c.line, LineSpec().qty("1.000")});
  if (c.line.category != "standard") {
    // Most categories allow no other category beside them.
    invoice = final_invoice({c.line}, "INV-250301/2");
  }
  const invoices::Invoice exported = c.credit ? credit_invoice(invoice, {c.line}) : invoice;
  std::ostringstream out;
  ASSERT_EQ(invoices::run_validate_invoice_xml(exported.id, out, export_settings(true)), 0);
  EXPECT_NE(out.str().find("- [OK] EN16931: OK\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Fails ir lejupielādējams: Jā\n\nXML e-rēķins ir sagatavots"),
            std::string::npos);
  const auto runs = runs_of(exported);
  ASSERT_EQ(runs.size(), 1u);
  const validation::ValidationResult r =
      validation::parse_validation_result(runs[0].validation_result);
  EXPECT_TRUE(r.overall_valid) << ::testing::PrintToString(r.errors) << "\n"
                               << tarvelo::testing::read_file(
                                      core::resolve_stored_document_path(runs[0].xml_file));
  EXPECT_EQ(r.warnings,
            (std::vector<std::string>{std::string(validation::PEPPOL_PRECHECK_WARNING),
                                      std::string(EXTERNAL_VALIDATION_SKIPPED_MESSAGE)}));
}

const Case kCases[] = {
    {"standard", "LV", LineSpec()},
    {"reduced", "LV", LineSpec().vat("12.00", "reduced")},
    {"zero", "LV", LineSpec().vat("0.00", "zero")},
    {"exempt", "LV", LineSpec().vat("0.00", "exempt", "education")},
    {"reverse_charge", "LV", LineSpec().vat("0.00", "reverse_charge", "reverse_charge")},
    {"intra_eu_supply", "DE", LineSpec().vat("0.00", "zero", "eu_supply")},
    {"export", "NO", LineSpec().vat("0.00", "zero", "export")},
    {"not_subject", "LV",
     LineSpec().vat("0.00", "non_taxable", "custom", "Nav PVN apliekams darījums")},
    {"credit_note", "LV", LineSpec().qty("2.000"), true},
    {"credit_note_intra_eu", "DE", LineSpec().vat("0.00", "zero", "eu_supply"), true},
};

INSTANTIATE_TEST_SUITE_P(Categories, XmlBuilderRulesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelo::documents
