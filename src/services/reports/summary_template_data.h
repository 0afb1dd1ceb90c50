// The template form of the summaries the dashboard and the reports page
// share (the overdue buckets). Pure functions.
#pragma once

#include <array>
#include <cstdint>

#include "framework/template_data.h"
#include "services/reports/revenue_summaries.h"

namespace tarvelo::services {

// `total_count`, `total_amount(_display)`, `buckets` (label, count,
// amount(_display), percentage).
framework::TemplateData overdue_summary_data(const OverdueSummary& summary);

// `total`, `items` (label, count, percentage, tone, color in the order of
// STATUS_VISUALS) and `donut_style`, from the four counts in that order.
framework::TemplateData status_summary_data(const std::array<std::int64_t, 4>& counts);

}  // namespace tarvelo::services
