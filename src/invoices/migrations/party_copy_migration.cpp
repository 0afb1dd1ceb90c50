// The party-copy steps, each with the statements it ran.
#include "invoices/migrations/party_copy_migration.h"

#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace tarvelo::invoices {

namespace {

// The documents 0028 took as issued, as it ran then (a file made counted).
constexpr const char* kIssuedWhenCopiesBegan =
    "(i.status IN ('paid', 'converted', 'partially_credited', 'credited')"
    " OR i.paid_at IS NOT NULL OR i.pdf_file <> '' OR i.xml_file <> ''"
    " OR (i.document_type <> 'proforma' AND i.status = 'sent')"
    " OR (i.document_type <> 'credit' AND i.status = 'cancelled'))";

// Copies the parties of the documents `which` selects (over alias i) that
// have none yet; `id`, when given, is bound to its one parameter.
void copy_parties(db::Connection& conn, const std::string& which,
                  std::optional<std::int64_t> id = std::nullopt) {
  const std::string sql =
      "INSERT INTO invoices_invoiceparties (invoice_id, company_data, client_data, taken_at) "
      "SELECT i.id, (SELECT " +
      row_as_json(conn, "companies_companyprofile", "c") +
      " FROM companies_companyprofile c WHERE c.id = i.company_profile_id), (SELECT " +
      row_as_json(conn, "clients_client", "k") +
      " FROM clients_client k WHERE k.id = i.client_id), strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
      "FROM invoices_invoice i WHERE " +
      which + " AND NOT EXISTS (SELECT 1 FROM invoices_invoiceparties p WHERE p.invoice_id = i.id)";
  if (id) {
    conn.execute(sql, *id);
  } else {
    conn.execute(sql);
  }
}

}  // namespace

void keep_parties_as_recorded(db::Connection& conn, std::int64_t invoice_id) {
  copy_parties(conn, "i.id = ?", invoice_id);
}

void copy_credit_parties_from_originals(db::Connection& conn) {
  // A credit with a current PDF or XML printed the records as they stand (a
  // change of them since would have marked the file): it keeps those, the
  // parties its files carry.
  copy_parties(conn,
               "i.document_type = 'credit' AND ((i.pdf_file <> '' AND i.pdf_out_of_date = 0) "
               "OR (i.xml_file <> '' AND i.xml_out_of_date = 0))");
  conn.execute(
      "INSERT INTO invoices_invoiceparties (invoice_id, company_data, client_data, taken_at) "
      "SELECT c.id, p.company_data, p.client_data, p.taken_at FROM invoices_invoice c "
      "JOIN invoices_invoiceparties p ON p.invoice_id = c.original_invoice_id "
      "WHERE c.document_type = 'credit' "
      "AND NOT EXISTS (SELECT 1 FROM invoices_invoiceparties k WHERE k.invoice_id = c.id)");
}

void create_issued_parties(db::Connection& conn) {
  conn.execute_script(R"sql(
CREATE TABLE invoices_invoiceparties (
  invoice_id INTEGER PRIMARY KEY REFERENCES invoices_invoice (id) ON DELETE CASCADE,
  company_data TEXT NULL CHECK (company_data IS NULL OR json_valid(company_data)),
  client_data TEXT NULL CHECK (client_data IS NULL OR json_valid(client_data)),
  taken_at TEXT NOT NULL
);
-- A document that still follows the records: its stored files no longer
-- show the party once the party changes.
CREATE TRIGGER invoices_client_change_marks_files AFTER UPDATE ON clients_client
BEGIN
  UPDATE invoices_invoice
     SET pdf_out_of_date = CASE WHEN pdf_file <> '' THEN 1 ELSE pdf_out_of_date END,
         xml_out_of_date = CASE WHEN xml_file <> '' THEN 1 ELSE xml_out_of_date END
   WHERE client_id = new.id AND (pdf_file <> '' OR xml_file <> '')
     AND id NOT IN (SELECT invoice_id FROM invoices_invoiceparties);
END;
CREATE TRIGGER invoices_company_change_marks_files AFTER UPDATE ON companies_companyprofile
BEGIN
  UPDATE invoices_invoice
     SET pdf_out_of_date = CASE WHEN pdf_file <> '' THEN 1 ELSE pdf_out_of_date END,
         xml_out_of_date = CASE WHEN xml_file <> '' THEN 1 ELSE xml_out_of_date END
   WHERE company_profile_id = new.id AND (pdf_file <> '' OR xml_file <> '')
     AND id NOT IN (SELECT invoice_id FROM invoices_invoiceparties);
END;
)sql");
  // Documents issued before the copies existed keep the parties as they
  // stand now: the nearest the database can tell.
  copy_parties(conn, kIssuedWhenCopiesBegan);
}

std::string row_as_json(db::Connection& conn, const std::string& table, const std::string& alias) {
  std::string expr = "json_object(";
  bool first = true;
  for (const db::Row& column : conn.query("SELECT name FROM pragma_table_info(?)", table)) {
    const std::string name = column.get_text(0);
    if (!first) expr += ", ";
    first = false;
    expr += "'" + name + "', " + alias + ".\"" + name + "\"";
  }
  return expr + ")";
}

void mark_files_out_of_date_with_notice(db::Connection& conn, std::int64_t invoice_id,
                                        const char* notice) {
  conn.execute(
      "UPDATE invoices_invoice "
      "SET pdf_out_of_date = CASE WHEN pdf_file <> '' THEN 1 ELSE pdf_out_of_date END, "
      "    xml_out_of_date = CASE WHEN xml_file <> '' THEN 1 ELSE xml_out_of_date END "
      "WHERE id = ?",
      invoice_id);
  conn.execute(
      "INSERT OR REPLACE INTO invoices_invoicefilenotice (invoice_id, reason, noted_at) "
      "VALUES (?, ?, strftime('%Y-%m-%d %H:%M:%S', 'now'))",
      invoice_id, notice);
}

}  // namespace tarvelo::invoices
