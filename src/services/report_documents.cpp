// The documents loader of the dashboard and the reports.
#include "services/report_documents.h"

#include "db/database.h"
#include "support/clock.h"

namespace tarvelo::services {

namespace {

// run() reads these columns by position 0 to 17, and kWithName appends c.name as column 18, so
// reordering here means changing every get_* index in run().
constexpr std::string_view kColumns =
    "SELECT i.id, i.company_profile_id, i.client_id, i.invoice_number, i.document_type, "
    "i.issue_date, i.due_date, i.currency, i.status, i.subtotal, i.vat_total, i.total, "
    "i.created_at, i.original_invoice_id, i.converted_invoice_id, i.credit_reason, "
    "i.credit_reason_other, i.xml_validation_status";
// The LEFT JOIN keeps documents whose client row is missing. Both pieces end with a space, so
// `tail` is appended directly.
constexpr std::string_view kWithName =
    ", c.name FROM invoices_invoice i LEFT JOIN clients_client c ON c.id = i.client_id ";
constexpr std::string_view kWithoutName = " FROM invoices_invoice i ";

// std::visit hands the variant's current alternative to the matching bind overload. Statement
// indexes start at 1.
void bind_value(db::Statement& stmt, int index, const db::Value& value) {
  std::visit([&](const auto& v) { stmt.bind(index, v); }, value);
}

// Money is stored as whole cents, so a stored 12345 becomes 123.45.
support::Decimal money_at(const db::Statement& stmt, int column) {
  return support::Decimal::from_minor(stmt.get_int(column), 2);
}

std::vector<invoices::Invoice> run(std::string_view tail, const std::vector<db::Value>& params,
                                   ClientNames* names) {
  std::string sql(kColumns);
  // A non-null `names` selects the joined column list, and it also makes the loop collect names
  // from column 18.
  sql += names ? kWithName : kWithoutName;
  sql += tail;
  db::Statement stmt = db::connection().prepare(sql);
  for (std::size_t i = 0; i < params.size(); ++i)
    bind_value(stmt, static_cast<int>(i + 1), params[i]);
  std::vector<invoices::Invoice> out;
  // The reserve is only a capacity hint; any number of rows is still read.
  out.reserve(256);
  while (stmt.step()) {
    invoices::Invoice& d = out.emplace_back();
    d.id = stmt.get_int(0);
    d.company_profile = stmt.get_int(1);
    d.client = stmt.get_int(2);
    d.invoice_number = stmt.get_text(3);
    d.document_type = stmt.get_text(4);
    // An issue date that does not parse becomes a default year_month_day instead of failing the
    // load.
    d.issue_date =
        support::parse_iso_date(stmt.get_text(5)).value_or(std::chrono::year_month_day{});
    // A NULL due date leaves due_date empty, and unparsable text does the same.
    if (!stmt.is_null(6)) d.due_date = support::parse_iso_date(stmt.get_text(6));
    d.currency = stmt.get_text(7);
    d.status = stmt.get_text(8);
    d.subtotal = money_at(stmt, 9);
    d.vat_total = money_at(stmt, 10);
    d.total = money_at(stmt, 11);
    d.created_at = stmt.get_text(12);
    d.original_invoice = stmt.get_int(13);
    d.converted_invoice = stmt.get_int(14);
    d.credit_reason = stmt.get_text(15);
    d.credit_reason_other = stmt.get_text(16);
    d.xml_validation_status = stmt.get_text(17);
    // The first name seen for a client is kept, so names already in the map are never replaced.
    if (names && names->find(d.client) == names->end()) names->emplace(d.client, stmt.get_text(18));
  }
  return out;
}

}  // namespace

std::vector<invoices::Invoice> select_documents(std::string_view tail,
                                                const std::vector<db::Value>& params,
                                                ClientNames& names) {
  return run(tail, params, &names);
}

std::vector<invoices::Invoice> select_documents(std::string_view tail,
                                                const std::vector<db::Value>& params) {
  return run(tail, params, nullptr);
}

void add_client_names(const std::vector<invoices::Invoice>& documents, ClientNames& names) {
  // The ids of clients that `names` lacks are gathered as JSON, e.g. clients 3 and 7 give "[3,7]".
  // A client shared by several documents is listed again, which the IN condition tolerates.
  std::string ids = "[";
  for (const auto& d : documents)
    if (names.find(d.client) == names.end()) {
      if (ids.size() > 1) ids += ',';
      ids += std::to_string(d.client);
    }
  // A size of 1 means only "[" was written: every name is known, so no query is run.
  if (ids.size() == 1) return;
  ids += ']';
  // The ids travel as one bound JSON array.
  db::Statement stmt = db::connection().prepare(
      "SELECT id, name FROM clients_client WHERE id IN (SELECT value FROM json_each(?))");
  stmt.bind(1, ids);
  while (stmt.step()) names.emplace(stmt.get_int(0), stmt.get_text(1));
}

// The result is date text ready to bind as a `?` parameter in a tail.
std::string iso(std::chrono::year_month_day date) { return support::format_iso_date(date); }

}  // namespace tarvelo::services
