// What a report period issued, net of its credits: the one source of
// "Izrakstīts bruto", "Izrakstīts neto" and the sales report's "Reālā
// pārdošanas summa", so figures a page shows twice are one figure. They are
// the documents' stored totals (VAT rounded once per rate), never sums of
// line totals, whose per-line rounding may differ from them by cents.
//
// Home currency (EUR) only. Reads this thread's database connection;
// errors: db::DatabaseError.
#pragma once

#include "services/reports/report_period.h"
#include "support/decimal.h"

namespace tarvelo::services {

struct IssuedTotals {
  // Final invoices issued in the period, neither draft nor cancelled.
  support::Decimal issued;
  // Credit invoices issued in the period, prepared or sent.
  support::Decimal credit_notes;
  // issued - credit_notes.
  support::Decimal net;
};

// From the sums the database keeps per issue date (one grouped query).
IssuedTotals period_issued_totals(const ReportPeriod& period);

}  // namespace tarvelo::services
