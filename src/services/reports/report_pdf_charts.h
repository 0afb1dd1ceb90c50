// The report PDF's charts: the status donut with its legend card and the
// monthly grouped bar chart, drawn through the PDF layer's drawings.
//
// Pure functions of their inputs; the blocks they return are immutable.
// A chart that cannot be drawn is replaced by a one-line message (the
// rest of the report is still built).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/pdf.h"
#include "services/reports/revenue_summaries.h"

namespace tarvelo::services {

struct StatusCount {
  std::string label;
  std::int64_t count = 0;
  std::string color;
};

// The donut drawing, `width_mm` wide and 46 mm high.
pdf::Drawing status_donut_drawing(const std::vector<StatusCount>& counts, double width_mm);
// Title, framed donut and legend (status, count, share).
std::vector<pdf::Block> status_summary_card(const std::vector<StatusCount>& counts,
                                            double width_mm);

// The grouped bars of the monthly rows (issued, paid, pending, overdue),
// `width_mm` wide and 58 mm high, with axis and legend.
pdf::Drawing monthly_bar_chart(const std::vector<MonthlyRow>& rows, double width_mm);
// Title and the framed chart (or "Diagrammu neizdevās ģenerēt.").
std::vector<pdf::Block> monthly_chart_block(const std::vector<MonthlyRow>& rows,
                                            const std::string& title, double width_mm);

}  // namespace tarvelo::services
