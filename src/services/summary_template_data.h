// The template form of the summaries the dashboard and the reports page
// share (the overdue buckets). Pure functions.
#pragma once

#include "framework/template_data.h"
#include "services/revenue_summaries.h"

namespace tarvelo::services {

// `total_count`, `total_amount(_display)`, `buckets` (label, count,
// amount(_display), percentage).
framework::TemplateData overdue_summary_data(const OverdueSummary& summary);

}  // namespace tarvelo::services
