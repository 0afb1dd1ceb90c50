// Copies of an issued document's seller and buyer, and reading them back.
#include "invoices/lifecycle/issued_parties.h"

#include <optional>
#include <string>

#include "db/database.h"
#include "db/transaction.h"
#include "framework/model.h"
#include "invoices/lifecycle/issued_documents.h"

namespace tarvelo::invoices {

namespace {

// json_object('col', t.col, ...) over every column the table has now, so a
// column added later is copied without touching this code.
std::string row_as_json(db::Connection& conn, const std::string& table, const char* alias) {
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

// Copies the parties of the documents `where` selects (over alias i; the
// issued ones only unless `any_status`) that have
// none yet; `id`, when given, is bound to its one parameter.
void copy_parties(db::Connection& conn, std::string_view where, std::optional<std::int64_t> id,
                  bool any_status = false) {
  const std::string sql =
      "INSERT INTO invoices_invoiceparties (invoice_id, company_data, client_data, taken_at) "
      "SELECT i.id, (SELECT " +
      row_as_json(conn, "companies_companyprofile", "c") +
      " FROM companies_companyprofile c WHERE c.id = i.company_profile_id), (SELECT " +
      row_as_json(conn, "clients_client", "k") +
      " FROM clients_client k WHERE k.id = i.client_id), strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
      "FROM invoices_invoice i WHERE " +
      (any_status ? std::string("1") : ISSUED_DOCUMENT_SQL) + " " + std::string(where) +
      " AND NOT EXISTS (SELECT 1 FROM invoices_invoiceparties p WHERE p.invoice_id = i.id)";
  if (id) {
    conn.execute(sql, *id);
  } else {
    conn.execute(sql);
  }
}

db::Value json_value(const db::Row& row) {
  const std::string type = row.get_text(1);
  if (type == "null") return nullptr;
  if (type == "integer" || type == "true" || type == "false") return row.get_int(2);
  if (type == "real") return row.get_double(2);
  return row.get_text(2);
}

template <class T>
void overlay(db::Connection& conn, const framework::Model<T>& model,
             const std::optional<std::string>& data, std::int64_t named_id,
             std::optional<T>& record) {
  if (!data) return;
  const db::Rows fields = conn.query(
      "SELECT key, type, CASE type WHEN 'true' THEN 1 WHEN 'false' THEN 0 ELSE value END "
      "FROM json_each(?)",
      *data);
  framework::RowData row = model.to_row(record ? *record : T{});
  for (const db::Row& field : fields) {
    std::string name = field.get_text(0);
    if (name == "id" && field.get_int(2) != named_id) return;
    // The record names a reference without the table's "_id".
    if (!row.has(name) && name.ends_with("_id")) name.resize(name.size() - 3);
    if (row.has(name)) row.set(name, json_value(field));
  }
  record = model.from_row(row);
}

}  // namespace

void keep_issued_parties(const Invoice& document) {
  if (document.id == 0) return;
  db::Connection& conn = db::connection();
  db::write_transaction(conn, [&] { copy_parties(conn, "AND i.id = ?", document.id); });
}

void keep_issued_parties_after(db::Connection& conn, std::int64_t after_id) {
  db::write_transaction(conn, [&] { copy_parties(conn, "AND i.id > ?", after_id); });
}

void keep_credit_parties(const Invoice& credit, const Invoice& original) {
  if (credit.id == 0 || original.id == 0) return;
  db::Connection& conn = db::connection();
  db::write_transaction(conn, [&] {
    // An original still in prepared is being corrected, so it is out: it
    // keeps its parties now, and its credit the same ones.
    copy_parties(conn, "AND i.id = ?", original.id, /*any_status=*/true);
    conn.execute(
        "INSERT INTO invoices_invoiceparties (invoice_id, company_data, client_data, taken_at) "
        "SELECT ?, company_data, client_data, taken_at FROM invoices_invoiceparties "
        "WHERE invoice_id = ? "
        "AND NOT EXISTS (SELECT 1 FROM invoices_invoiceparties p WHERE p.invoice_id = ?)",
        credit.id, original.id, credit.id);
  });
}

bool forget_kept_parties(const Invoice& document) {
  if (document.id == 0) return false;
  db::Connection& conn = db::connection();
  conn.execute("DELETE FROM invoices_invoiceparties WHERE invoice_id = ?", document.id);
  return conn.changes() > 0;
}

void apply_issued_parties(const Invoice& document,
                          std::optional<companies::CompanyProfile>& company,
                          std::optional<clients::Client>& client) {
  if (document.id == 0) return;
  db::Connection& conn = db::connection();
  const auto kept = conn.query_one(
      "SELECT company_data, client_data FROM invoices_invoiceparties WHERE invoice_id = ?",
      document.id);
  if (!kept) return;
  overlay(conn, companies::company_profile_model(), kept->get_optional_text(0),
          document.company_profile, company);
  overlay(conn, clients::client_model(), kept->get_optional_text(1), document.client, client);
}

}  // namespace tarvelo::invoices
