// What a report period issued, net of its credits.
#include "services/reports/issued_totals.h"

#include "db/database.h"
#include "invoices/financial_status.h"
#include "services/reports/report_documents.h"

namespace tarvelo::services {

IssuedTotals period_issued_totals(const ReportPeriod& period) {
  // By type and issue date, as invoices_invoicefigure_key orders them: the
  // period's groups alone, however long the history.
  db::Statement s = db::connection().prepare_cached(
      "SELECT COALESCE(SUM(CASE WHEN document_type = 'invoice' "
      "AND status NOT IN ('draft', 'cancelled') THEN total ELSE 0 END), 0), "
      "COALESCE(SUM(CASE WHEN document_type = 'credit' AND " +
      invoices::applicable_credit_status_sql("") +
      " "
      "THEN total ELSE 0 END), 0) "
      "FROM invoices_invoicefigure WHERE document_type IN ('credit', 'invoice') "
      "AND issue_date >= ? AND issue_date < ? AND currency = ?");
  s.bind_all(iso(period.start_date()), iso(period.end_date_exclusive()),
             std::string(invoices::HOME_CURRENCY));
  IssuedTotals out{support::Decimal::from_minor(0, 2), support::Decimal::from_minor(0, 2),
                   support::Decimal::from_minor(0, 2)};
  if (s.step()) {
    out.issued = support::Decimal::from_minor(s.get_int(0), 2);
    out.credit_notes = support::Decimal::from_minor(s.get_int(1), 2);
  }
  out.net = out.issued - out.credit_notes;
  return out;
}

}  // namespace tarvelo::services
