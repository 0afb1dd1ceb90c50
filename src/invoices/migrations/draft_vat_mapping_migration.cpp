// Drafts brought over to the zero-rated export and the intra-Community
// supply of goods.
#include "invoices/migrations/draft_vat_mapping_migration.h"

#include <cstdint>
#include <set>
#include <string>

#include "db/connection.h"
#include "db/migrations.h"
#include "invoices/codes/einvoice_vat_references.h"
#include "invoices/codes/invoice_choices.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

namespace {

// The lines a remap may touch: ordinary lines (not credit lines) of final and
// advance invoices in draft that were never issued, for clients whose VAT
// treatment is the export or the EU reverse charge. Read with plain SQL over
// the columns as they stand at this step, not through the models, so a later
// column does not change what this step reads.
constexpr const char* kCandidateLines = R"sql(
SELECT l.id, l.invoice_id, l.vat_rate, l.line_vat, l.vat_category, l.vat_reference,
       l.vat_reference_custom, c.transaction_vat_type, c.vat_validation_status,
       COALESCE(p.item_type = 'goods', 0)
  FROM invoices_invoiceline l
  JOIN invoices_invoice i ON i.id = l.invoice_id
  JOIN clients_client c ON c.id = i.client_id
  LEFT JOIN products_productservice p ON p.id = l.product_service_id
 WHERE i.status = 'draft' AND i.document_type IN ('invoice', 'proforma')
   AND i.paid_at IS NULL
   AND NOT EXISTS (SELECT 1 FROM invoices_invoiceparties k WHERE k.invoice_id = i.id)
   AND l.original_line_id IS NULL
   AND c.transaction_vat_type IN ('export_outside_eu', 'eu_b2b_reverse_charge')
 ORDER BY l.id
)sql";

// What a line of the earlier treatment becomes: its reference, or empty to
// leave the line as it is.
std::string_view new_reference(const db::Row& line) {
  const support::Decimal rate = support::Decimal::from_minor(line.get_int(2), 2);
  if (!rate.is_zero() || line.get_int(3) != 0) return {};
  const std::string category = line.get_text(4);
  const std::string reference = line.get_text(5);
  const std::string custom = line.get_text(6);
  const std::string client_type = line.get_text(7);
  const std::string xml_category = resolve_xml_vat_category(rate, category, reference, custom);
  const NormalizedVatReference normalized = normalize_vat_reference(reference, custom);
  if (client_type == "export_outside_eu" && xml_category == "O") {
    // The reason the export clients' lines were given ("Outside scope /
    // export outside EU"); a basis of the user's own stays.
    const VatReference* named = find_vat_reference(normalized.reason_text);
    if (named && named->key == VAT_REFERENCE_EXPORT) return VAT_REFERENCE_EXPORT;
    return {};
  }
  const bool goods = line.get_int(9) != 0;
  if (client_type == "eu_b2b_reverse_charge" && line.get_text(8) == "valid" && goods &&
      xml_category == "AE" && normalized.key == VAT_REFERENCE_REVERSE_CHARGE)
    return VAT_REFERENCE_EU_SUPPLY;
  return {};
}

}  // namespace

void remap_draft_line_vat(db::Connection& conn) {
  std::set<std::int64_t> documents;
  for (const db::Row& line : conn.query(kCandidateLines)) {
    const std::string_view reference = new_reference(line);
    if (reference.empty()) continue;
    conn.execute(
        "UPDATE invoices_invoiceline SET vat_rate = 0, vat_category = ?, vat_reference = ?, "
        "vat_reference_custom = '' WHERE id = ?",
        std::string(VAT_CATEGORY_ZERO), std::string(reference), line.get_int(0));
    documents.insert(line.get_int(1));
  }
  // The stored files show the earlier treatment.
  for (std::int64_t id : documents)
    conn.execute(
        "UPDATE invoices_invoice "
        "SET pdf_out_of_date = CASE WHEN pdf_file <> '' THEN 1 ELSE pdf_out_of_date END, "
        "xml_out_of_date = CASE WHEN xml_file <> '' THEN 1 ELSE xml_out_of_date END "
        "WHERE id = ?",
        id);
}

void register_invoices_draft_vat_mapping_migration(db::MigrationRegistry& registry) {
  db::Migration remap;
  remap.app = "invoices";
  remap.name = "0043_draft_lines_export_and_eu_goods_vat";
  remap.run = remap_draft_line_vat;
  registry.add(std::move(remap));
}

}  // namespace tarvelo::invoices
