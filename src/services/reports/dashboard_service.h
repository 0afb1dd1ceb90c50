// The dashboard's figures, computed from the whole database for each
// request: counts and sums of final invoices by payment state, advance
// invoices, the newest documents, the most urgent unpaid invoices, the
// status donut, the monthly revenue of a chosen year, the overdue buckets,
// the best customers, a few system facts and the latest backup.
//
// Every figure is a count, a sum or a grouped sum done by the database and
// every list is cut by the database, so the cost does not grow with what
// the page shows. "Neapmaksāti" is the unpaid set of
// invoices/unpaid_set.h (prepared, sent and partially credited final
// invoices that still owe something), "Gaida apmaksu" and "Kavēti" its two
// parts; the card, the unpaid list, the donut and the overdue buckets count
// it alike. Unpaid and overdue amounts are what is still owed (the
// total less its applicable credits; an invoice its credits settle is
// neither unpaid nor overdue); revenue is net of the credits issued in each
// month, as the reports count it. Money is the home currency's (EUR); other
// currencies are summed apart and shown beside it. Amounts are texts in the
// pages' comma form (page_money_display). Today is the Riga date unless
// given.
//
// Uses this thread's database connection; database errors pass through.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "framework/query_dict.h"
#include "framework/template_data.h"
#include "invoices/financial_status.h"

namespace tarvelo::services {

inline constexpr std::size_t RECENT_DOCUMENT_LIMIT = 5;
inline constexpr std::size_t UNPAID_INVOICE_LIMIT = 4;
inline constexpr std::size_t TOP_CUSTOMER_LIMIT = 5;
inline constexpr std::size_t LATEST_PROFORMA_LIMIT = 5;

// Final-invoice statuses left out of the dashboard's revenue (its unpaid set
// is that of invoices/unpaid_set.h).
inline const invoices::StatusSet REVENUE_EXCLUDED_STATUSES = {"draft", "cancelled"};

// "REK", "PRO", "KRE", else "DOC".
std::string document_type_prefix(std::string_view document_type);

// The Latvian short month labels of the dashboard's revenue chart (those of
// the reports page).
extern const std::vector<std::string> YEARLY_REVENUE_MONTH_LABELS;

// The years offered, ascending: those of the final invoices (by due date,
// else issue date) with 2025, 2026, 2027 and the current year.
std::vector<int> dashboard_year_choices(std::chrono::year_month_day today);
// The year of the year-dependent figures: `year` when it is a whole number
// among `choices`, else `current_year`.
int selected_dashboard_year(const std::optional<std::string>& year, int current_year,
                            const std::vector<int>& choices);

// The whole template context of the dashboard for the query parameter `year`.
framework::TemplateData dashboard_context(
    const framework::QueryDict& query,
    std::optional<std::chrono::year_month_day> today = std::nullopt);

}  // namespace tarvelo::services
