// The documents loader of the dashboard and the reports.
#include "services/report_documents.h"

#include "db/database.h"
#include "support/clock.h"

namespace tarvelo::services {

namespace {

constexpr std::string_view kColumns =
    "SELECT i.id, i.company_profile_id, i.client_id, i.invoice_number, i.document_type, "
    "i.issue_date, i.due_date, i.currency, i.status, i.subtotal, i.vat_total, i.total, "
    "i.created_at, i.original_invoice_id, i.converted_invoice_id, i.credit_reason, "
    "i.credit_reason_other, i.xml_validation_status, c.name "
    "FROM invoices_invoice i LEFT JOIN clients_client c ON c.id = i.client_id ";

void bind_value(db::Statement& stmt, int index, const db::Value& value) {
  std::visit([&](const auto& v) { stmt.bind(index, v); }, value);
}

support::Decimal money_at(const db::Statement& stmt, int column) {
  return support::Decimal::from_minor(stmt.get_int(column), 2);
}

}  // namespace

std::vector<invoices::Invoice> select_documents(std::string_view tail,
                                                const std::vector<db::Value>& params,
                                                ClientNames& names) {
  std::string sql(kColumns);
  sql += tail;
  db::Statement stmt = db::connection().prepare(sql);
  for (std::size_t i = 0; i < params.size(); ++i)
    bind_value(stmt, static_cast<int>(i + 1), params[i]);
  std::vector<invoices::Invoice> out;
  while (stmt.step()) {
    invoices::Invoice& d = out.emplace_back();
    d.id = stmt.get_int(0);
    d.company_profile = stmt.get_int(1);
    d.client = stmt.get_int(2);
    d.invoice_number = stmt.get_text(3);
    d.document_type = stmt.get_text(4);
    d.issue_date =
        support::parse_iso_date(stmt.get_text(5)).value_or(std::chrono::year_month_day{});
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
    if (!names.count(d.client)) names.emplace(d.client, stmt.get_text(18));
  }
  return out;
}

std::string iso(std::chrono::year_month_day date) { return support::format_iso_date(date); }

}  // namespace tarvelo::services
