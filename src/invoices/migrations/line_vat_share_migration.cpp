// Stored line VAT brought to add up to the documents' VAT totals.
#include "invoices/migrations/line_vat_share_migration.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/document_storage.h"
#include "core/profile_storage.h"
#include "db/connection.h"
#include "db/migrations.h"
#include "invoices/financial_status.h"
#include "invoices/migrations/frozen_line_vat.h"
#include "support/clock.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

namespace {

using support::Decimal;

// Read with plain SQL over the columns as they stand at this step, not
// through the models, so a later column does not change what this step reads.
constexpr const char* kDocuments = R"sql(
SELECT i.id, i.vat_total
  FROM invoices_invoice i
 WHERE EXISTS (SELECT 1 FROM invoices_invoiceline l WHERE l.invoice_id = i.id)
   AND i.vat_total <> (SELECT SUM(l.line_vat) FROM invoices_invoiceline l
                        WHERE l.invoice_id = i.id)
 ORDER BY i.id
)sql";

constexpr const char* kLines = R"sql(
SELECT id, line_subtotal, line_vat, line_total, vat_rate, vat_category, vat_reference,
       vat_reference_custom
  FROM invoices_invoiceline WHERE invoice_id = ? ORDER BY id
)sql";

// What the handed-out rule reads of a document, as the row stands.
std::optional<Invoice> stored_document(db::Connection& conn, std::int64_t id) {
  const auto row = conn.query_one(
      "SELECT id, document_type, status, paid_at, pdf_file, xml_file, invoice_number, "
      "issue_date, original_invoice_id FROM invoices_invoice WHERE id = ?",
      id);
  if (!row) return std::nullopt;
  Invoice document;
  document.id = row->get_int(0);
  document.document_type = row->get_text(1);
  document.status = row->get_text(2);
  document.paid_at = row->get_optional_text(3);
  document.pdf_file = row->get_text(4);
  document.xml_file = row->get_text(5);
  document.invoice_number = row->get_text(6);
  if (auto date = support::parse_iso_date(row->get_text(7))) document.issue_date = *date;
  document.original_invoice = row->is_null(8) ? 0 : row->get_int(8);
  return document;
}

bool has_active_delivery_note(db::Connection& conn, std::int64_t invoice_id) {
  // The delivery notes come with their own migrations; before those ran
  // there is no note.
  if (!conn.query_one("SELECT 1 FROM sqlite_master WHERE type = 'table' "
                      "AND name = 'delivery_notes_deliverynote'"))
    return false;
  return conn
      .query_one(
          "SELECT 1 FROM delivery_notes_deliverynote WHERE related_invoice_id = ? "
          "AND status IN ('draft', 'issued', 'signed')",
          invoice_id)
      .has_value();
}

// The number as the PDF writer put it into a file name when these steps
// first ran: every run of characters other than ASCII letters, digits, '.',
// '_' and '-' one hyphen, none at either end.
std::string file_name_number(std::string_view number) {
  const auto plain = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  };
  std::string out;
  for (char c : number) {
    if (plain(c)) {
      out += c;
    } else if (out.empty() || out.back() != '-') {
      out += '-';
    }
  }
  const auto first = out.find_first_not_of('-');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of('-') - first + 1);
}

// Where the PDF writer of that time put the document's PDF, in both
// languages: the export folder of its issue date, then the documents folder
// (the data home's paths come from core, which owns them).
std::vector<std::filesystem::path> pdf_files_then(const Invoice& document) {
  std::vector<std::filesystem::path> files;
  if (!document.issue_date.ok()) return files;
  std::string prefix;
  if (document.is_credit_note()) prefix = "kreditrekins_";
  if (document.is_proforma()) prefix = "avansa_rekins_";
  std::string stem =
      core::safe_document_filename(file_name_number(document.invoice_number), "invoice");
  // A language mark the number itself ends with gives way to the file's own.
  if (stem.ends_with("_LV") || stem.ends_with("_EN")) stem.resize(stem.size() - 3);
  const std::string names[] = {prefix + stem + "_LV.pdf", prefix + stem + "_EN.pdf"};
  for (const std::string& name : names) {
    try {
      files.push_back(core::profile_path_for_relative(core::managed_invoice_pdf_relative_name(
          document.document_type, name, document.issue_date)));
    } catch (const std::exception&) {
      // No profile to look in: nothing written there either.
    }
  }
  for (const std::string& name : names) {
    try {
      files.push_back(core::document_path(name));
    } catch (const std::exception&) {
      // No documents folder (or an unusable one): no copy went there.
    }
  }
  return files;
}

// Issued as the rule stood when these steps first ran: a PDF or XML made
// counted, named by the row or lying where the writer puts it. Kept as it
// was, so the steps do to a home migrated now what they did to earlier ones.
bool issued_when_shares_began(const Invoice& document) {
  const std::string& status = document.status;
  if (status == STATUS_PAID || status == STATUS_CONVERTED || status == STATUS_PARTIALLY_CREDITED ||
      status == STATUS_CREDITED || document.paid_at.has_value() || !document.pdf_file.empty() ||
      !document.xml_file.empty())
    return true;
  if (status == STATUS_SENT && !document.is_proforma()) return true;
  if (status == STATUS_CANCELLED && !document.is_credit_note()) return true;
  for (const std::filesystem::path& file : pdf_files_then(document)) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) return true;
  }
  return false;
}

}  // namespace

bool line_vat_kept_as_stored(db::Connection& conn, std::int64_t document_id) {
  const std::optional<Invoice> document = stored_document(conn, document_id);
  if (!document) return false;
  if (issued_when_shares_began(*document)) return true;
  if (document->is_credit_note() && document->original_invoice) {
    const std::optional<Invoice> original = stored_document(conn, document->original_invoice);
    if (original && issued_when_shares_began(*original)) return true;
  }
  return has_active_delivery_note(conn, document_id);
}

std::vector<InvoiceLine> stored_line_amounts(db::Connection& conn, std::int64_t document_id) {
  std::vector<InvoiceLine> lines;
  for (const db::Row& row : conn.query(kLines, document_id)) {
    InvoiceLine line;
    line.id = row.get_int(0);
    line.line_subtotal = Decimal::from_minor(row.get_int(1), 2);
    line.line_vat = Decimal::from_minor(row.get_int(2), 2);
    line.line_total = Decimal::from_minor(row.get_int(3), 2);
    line.vat_rate = Decimal::from_minor(row.get_int(4), 2);
    line.vat_category = row.get_text(5);
    line.vat_reference = row.get_text(6);
    line.vat_reference_custom = row.get_text(7);
    lines.push_back(std::move(line));
  }
  return lines;
}

void share_stored_line_vat(db::Connection& conn) {
  for (const db::Row& document : conn.query(kDocuments)) {
    const std::int64_t id = document.get_int(0);
    if (line_vat_kept_as_stored(conn, id)) continue;
    const Decimal vat_total = Decimal::from_minor(document.get_int(1), 2);
    std::vector<InvoiceLine> lines = stored_line_amounts(conn, id);
    if (frozen::document_vat_total(lines) != vat_total) continue;
    const std::vector<InvoiceLine> before = lines;
    frozen::share_line_vat(lines);
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].line_vat != before[i].line_vat || lines[i].line_total != before[i].line_total)
        conn.execute("UPDATE invoices_invoiceline SET line_vat = ?, line_total = ? WHERE id = ?",
                     lines[i].line_vat.to_minor(2), lines[i].line_total.to_minor(2), lines[i].id);
  }
}

bool restore_own_line_vat(db::Connection& conn, std::int64_t document_id,
                          const support::Decimal& vat_total) {
  const auto same_amounts = [](const std::vector<InvoiceLine>& a,
                               const std::vector<InvoiceLine>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].line_vat != b[i].line_vat || a[i].line_total != b[i].line_total) return false;
    return true;
  };
  const std::vector<InvoiceLine> now = stored_line_amounts(conn, document_id);
  std::vector<InvoiceLine> own = now;
  for (InvoiceLine& line : own) {
    line.line_vat = frozen::own_line_vat(line);
    line.line_total = line.line_subtotal + line.line_vat;
  }
  if (same_amounts(own, now) || frozen::document_vat_total(own) != vat_total) return false;
  std::vector<InvoiceLine> shared = own;
  frozen::share_line_vat(shared);
  if (!same_amounts(shared, now)) return false;
  for (const InvoiceLine& line : own)
    conn.execute("UPDATE invoices_invoiceline SET line_vat = ?, line_total = ? WHERE id = ?",
                 line.line_vat.to_minor(2), line.line_total.to_minor(2), line.id);
  return true;
}

void register_invoices_line_vat_share_migration(db::MigrationRegistry& registry) {
  db::Migration step;
  step.app = "invoices";
  step.name = "0046_line_vat_shares_of_group_vat";
  step.run = share_stored_line_vat;
  registry.add(std::move(step));
}

}  // namespace tarvelo::invoices
