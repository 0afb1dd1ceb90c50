// Migration 0042 over drafts and issued documents of export and EU business
// clients: only the draft lines of the earlier treatment change, and a
// remapped draft's stored files are marked out of date.
#include "invoices/migrations/draft_vat_mapping_migration.h"

#include <gtest/gtest.h>

#include "invoices/codes/einvoice_vat_references.h"
#include "invoices/invoice_db.h"
#include "invoices/lifecycle/issued_parties.h"
#include "products/product_service.h"

namespace tarvelo::invoices {
namespace {

constexpr const char* kExportReason = "Outside scope / export outside EU";

// Fixture that stores clients, items, documents and 0 % lines in the shape they had before the
// migration, then reads each line's VAT fields back along with the XML code they resolve to.
class DraftVatMappingMigrationTest : public testing::InvoiceDb {
 protected:
  // The database stops at step 0041, so the lines below can be written in their earlier shape
  // before `migrate()` runs the later steps.
  DraftVatMappingMigrationTest() {
    migrate_to_app_ = "invoices";
    migrate_to_name_ = "0041_applicable_credit_index";
  }
  // Runs every pending step up to and including 0043.
  void migrate() {
    db::MigrationRunner(db::connection(), registry_)
        .migrate("invoices", "0043_draft_lines_export_and_eu_goods_vat");
  }
  // A client as its last save stored its VAT treatment.
  std::int64_t client(const std::string& name, const char* country, const char* vat_type,
                      const char* vies_status) {
    // `clients_` counts up from 0, so the first client gets "40001", the second "40002", and so
    // on; each client's number stays distinct.
    clients::Client c = make_client(company_id(), name, "4000" + std::to_string(++clients_));
    c.country_code = country;
    c.transaction_vat_type = vat_type;
    c.vat_validation_status = vies_status;
    clients::client_model().update(c);
    return c.id;
  }
  // The item type matters only for EU reverse-charge lines: in the cases below, a goods item
  // becomes eu_supply, while a service item, or a line with no item, keeps reverse charge.
  std::int64_t item(std::string_view type) {
    products::ProductService i;
    i.company_profile = company_id();
    i.item_type = std::string(type);
    i.name = std::string(type);
    i.unit = "gab.";
    i.unit_code = "H87";
    products::product_service_model().insert(i);
    return i.id;
  }
  // `files` decides whether the document has stored files, which is what the out-of-date checks at
  // the end look at.
  Invoice document(std::int64_t client, const std::string& number, const std::string& status,
                   bool files = false) {
    return stored_document(number, "invoice", status, files, client);
  }
  // A 0 % line without VAT as the earlier forms stored it.
  std::int64_t line(const Invoice& invoice, const char* category, const char* reference,
                    const char* custom, std::int64_t product = 0) {
    // Each line has a net of 100,00 and VAT of 0,00. The rate is then set to 0,00 along with the
    // category and reference fields the earlier forms wrote. A `product` of 0 leaves the line
    // without an item.
    InvoiceLine l = make_line(invoice.id, "1.000", "100.00", "0.00");
    l.vat_rate = testing::dec("0.00");
    l.vat_category = category;
    l.vat_reference = reference;
    l.vat_reference_custom = custom;
    l.product_service = product;
    invoice_line_model().update(l);
    return l.id;
  }
  // Gives, for example, "zero 0.00 export  -> G". The double space comes from the empty custom
  // reference, and the code after the arrow is what `resolve_xml_vat_category` makes of the four
  // fields.
  static std::string vat_of(std::int64_t line_id) {
    const InvoiceLine l = invoice_line_model().get(line_id).value();
    return l.vat_category + " " + l.vat_rate.to_string() + " " + l.vat_reference + " " +
           l.vat_reference_custom + " -> " +
           resolve_xml_vat_category(l.vat_rate, l.vat_category, l.vat_reference,
                                    l.vat_reference_custom);
  }
  int clients_ = 0;
};

TEST_F(DraftVatMappingMigrationTest, OnlyDraftLinesOfTheEarlierTreatmentTakeTheNewOne) {
  const std::int64_t goods = item(products::ITEM_TYPE_GOODS);
  const std::int64_t service = item(products::ITEM_TYPE_SERVICE);
  const std::int64_t exporter = client("Export Inc", "US", "export_outside_eu", "not_required");
  const std::int64_t eu = client("EU GmbH", "DE", "eu_b2b_reverse_charge", "valid");
  const std::int64_t manual = client("Manual GmbH", "DE", "manual", "valid");

  const Invoice draft = document(exporter, "REK-1", "draft", true);
  const Invoice sent = document(exporter, "REK-2", "sent", true);
  keep_issued_parties(sent);
  const Invoice eu_draft = document(eu, "REK-3", "draft");
  const Invoice eu_sent = document(eu, "REK-4", "sent");
  keep_issued_parties(eu_sent);
  const Invoice manual_draft = document(manual, "REK-5", "draft");

  struct Case {
    const char* label;
    std::int64_t line;
    std::string expected;
  };
  // These are the prefixes of an untouched line. In the cases below, every sent document's line,
  // every manual client's line and every line with an own basis keeps them.
  const std::string export_before = "non_taxable 0.00 custom " + std::string(kExportReason);
  const std::string reverse_before = "reverse_charge 0.00 reverse_charge ";
  const Case cases[] = {
      {"export draft", line(draft, "non_taxable", "custom", kExportReason),
       "zero 0.00 export  -> G"},
      {"export draft, own basis", line(draft, "non_taxable", "custom", "Nav PVN objekts"),
       "non_taxable 0.00 custom Nav PVN objekts -> O"},
      {"export sent", line(sent, "non_taxable", "custom", kExportReason), export_before + " -> O"},
      {"EU goods draft", line(eu_draft, "reverse_charge", "reverse_charge", "", goods),
       "zero 0.00 eu_supply  -> K"},
      {"EU service draft", line(eu_draft, "reverse_charge", "reverse_charge", "", service),
       reverse_before + " -> AE"},
      {"EU line without an item", line(eu_draft, "reverse_charge", "reverse_charge", ""),
       reverse_before + " -> AE"},
      {"EU goods sent", line(eu_sent, "reverse_charge", "reverse_charge", "", goods),
       reverse_before + " -> AE"},
      {"manual client's goods", line(manual_draft, "reverse_charge", "reverse_charge", "", goods),
       reverse_before + " -> AE"},
  };
  // Runs only after all lines exist, so each case sees the migration's effect on data that was
  // already stored.
  migrate();
  for (const Case& c : cases) EXPECT_EQ(vat_of(c.line), c.expected) << c.label;

  // The remapped draft's files no longer show it; the sent one's still do.
  EXPECT_TRUE(invoice_model().get(draft.id)->pdf_out_of_date);
  EXPECT_TRUE(invoice_model().get(draft.id)->xml_out_of_date);
  // The sent document has files too, but none of its lines were remapped, so its files stay
  // current.
  EXPECT_FALSE(invoice_model().get(sent.id)->pdf_out_of_date);
  EXPECT_FALSE(invoice_model().get(eu_draft.id)->pdf_out_of_date);  // it had none
}

}  // namespace
}  // namespace tarvelo::invoices
