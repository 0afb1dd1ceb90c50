// The template form of the shared summaries.
#include "services/summary_template_data.h"

#include "services/report_format.h"

namespace tarvelo::services {

using framework::TemplateData;

// Builds one template map per bucket, in the order of summary.buckets, then the totals map. Money
// goes through money_display for both the plain key and the _display key, and percentage is passed
// as its to_string text.
TemplateData overdue_summary_data(const OverdueSummary& summary) {
  TemplateData buckets = TemplateData::list();
  for (const OverdueBucket& b : summary.buckets)
    buckets.push_back(TemplateData{{"label", b.label},
                                   {"count", b.count},
                                   {"amount", money_display(b.amount)},
                                   {"amount_display", money_display(b.amount)},
                                   {"percentage", b.percentage.to_string()}});
  // Counts stay numbers, while amounts arrive as display text that templates print without further
  // formatting.
  return TemplateData{{"total_count", summary.total_count},
                      {"total_amount", money_display(summary.total_amount)},
                      {"total_amount_display", money_display(summary.total_amount)},
                      {"buckets", std::move(buckets)}};
}

}  // namespace tarvelo::services
