// The template form of the shared summaries.
#include "services/reports/summary_template_data.h"

#include "services/reports/report_format.h"

namespace tarvelo::services {

using framework::TemplateData;

// Both amount and amount_display carry the same page display string, and so do total_amount and
// its display. The raw percentage goes out as its decimal string beside the formatted one.
TemplateData overdue_summary_data(const OverdueSummary& summary) {
  TemplateData buckets = TemplateData::list();
  for (const OverdueBucket& b : summary.buckets)
    buckets.push_back(TemplateData{{"label", b.label},
                                   {"count", b.count},
                                   {"amount", page_money_display(b.amount)},
                                   {"amount_display", page_money_display(b.amount)},
                                   {"percentage", b.percentage.to_string()},
                                   {"percentage_display", page_percentage_display(b.percentage)}});
  return TemplateData{{"total_count", summary.total_count},
                      {"total_amount", page_money_display(summary.total_amount)},
                      {"total_amount_display", page_money_display(summary.total_amount)},
                      {"buckets", std::move(buckets)}};
}

// The total is the sum of the four counts, and each item's percentage is its count against that
// total.
TemplateData status_summary_data(const std::array<std::int64_t, 4>& counts) {
  std::int64_t total = 0;
  for (auto c : counts) total += c;
  TemplateData items = TemplateData::list();
  std::vector<DonutItem> donut;
  // Visual i pairs with counts[i], so the items follow STATUS_VISUALS order.
  for (std::size_t i = 0; i < STATUS_VISUALS.size(); ++i) {
    const StatusVisual& v = STATUS_VISUALS[i];
    items.push_back(
        TemplateData{{"label", v.label},
                     {"count", counts[i]},
                     {"percentage", percentage(counts[i], total).to_string()},
                     {"percentage_display", page_percentage_display(percentage(counts[i], total))},
                     {"tone", v.tone},
                     {"color", v.color}});
    // The donut gets the same counts and colours in the same order, for build_status_donut_style
    // to turn into its style.
    donut.push_back({counts[i], std::string(v.color)});
  }
  return TemplateData{{"total", total},
                      {"items", std::move(items)},
                      {"donut_style", build_status_donut_style(donut)}};
}

}  // namespace tarvelo::services
