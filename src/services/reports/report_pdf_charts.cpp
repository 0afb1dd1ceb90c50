// The report PDF's donut and bar charts.
#include "services/reports/report_pdf_charts.h"

#include <algorithm>

#include "services/reports/report_format.h"
#include "services/reports/report_pdf_format.h"
#include "services/reports/report_pdf_styles.h"

namespace tarvelo::services {

namespace {

using pdf::Color;
using pdf::mm;

// One series of the monthly chart: its legend label, the MonthlyRow member read through
// `row.*field`, and its colour as hex text.
struct SeriesSpec {
  const char* label;
  support::Decimal MonthlyRow::*field;
  const char* color;
};
// MONTHLY_CHART_SPECS: label, monthly-row field, colour.
const SeriesSpec kSeries[] = {
    {"Izrakstīts bruto", &MonthlyRow::issued, "#2563eb"},
    {"Apmaksāts pēc korekcijām", &MonthlyRow::paid, "#16a34a"},
    {"Gaida apmaksu", &MonthlyRow::pending, "#f59e0b"},
    {"Kavēts", &MonthlyRow::overdue, "#dc2626"},
};

// Converts through the decimal's text and std::stod, so any exception stod throws reaches the
// caller; monthly_chart_block catches it and shows its message instead of the chart.
double as_double(const support::Decimal& value) { return std::stod(value.to_string()); }

}  // namespace

// The total is the sum of all counts, so an empty list and an all-zero list both draw the grey
// "Nav datu" disc. Otherwise each entry is one ring segment, in list order and sized by its count.
// The white inner circle drawn afterwards turns the ring into a donut, with the total above the
// centre and "dokumenti" below it; y grows upward, as the bar chart's legend sitting under its
// plot shows.
pdf::Drawing status_donut_drawing(const std::vector<StatusCount>& counts, double width_mm) {
  pdf::Drawing d(mm(width_mm), mm(46));
  const double cx = mm(width_mm) / 2, cy = mm(25), outer = mm(17), inner = mm(10.5);
  std::int64_t total = 0;
  for (const auto& c : counts) total += c.count;
  const Color muted = Color::hex("#64748b");
  if (total <= 0) {
    d.circle(cx, cy, outer, {Color::hex("#e2e8f0"), std::nullopt, 0});
    d.circle(cx, cy, inner, {pdf::kWhite, std::nullopt, 0});
    d.text(cx, cy - mm(1.8), "Nav datu", {std::string(PDF_FONT_BOLD), 7, muted},
           pdf::TextAnchor::middle);
    return d;
  }
  pdf::RingChart ring;
  ring.cx = cx;
  ring.cy = cy;
  ring.radius = outer;
  for (const auto& c : counts) {
    ring.values.push_back(static_cast<double>(c.count));
    ring.colors.push_back(Color::hex(c.color));
  }
  ring.stroke = pdf::kWhite;
  ring.stroke_width = 0.8;
  pdf::draw_ring_chart(d, ring);
  d.circle(cx, cy, inner, {pdf::kWhite, Color::hex("#e2e8f0"), 0.3});
  d.text(cx, cy + mm(1.3), std::to_string(total),
         {std::string(PDF_FONT_BOLD), 10, Color::hex("#111827")}, pdf::TextAnchor::middle);
  d.text(cx, cy - mm(4.1), "dokumenti", {std::string(PDF_FONT_REGULAR), 5.8, muted},
         pdf::TextAnchor::middle);
  return d;
}

// The legend is 10 pt narrower than the card, matching the first two 5 pt values of row 1's
// padding. Its columns take 48, 22 and 30 percent of that width.
std::vector<pdf::Block> status_summary_card(const std::vector<StatusCount>& counts,
                                            double width_mm) {
  std::int64_t total = 0;
  for (const auto& c : counts) total += c.count;
  const double legend_mm = width_mm - 10 / pdf::kPointsPerMm;
  ReportTable legend;
  legend.headers = {"Statuss", "Skaits", "Īpatsvars"};
  legend.widths_mm = {legend_mm * 0.48, legend_mm * 0.22, legend_mm * 0.30};
  legend.number_columns = {1, 2};
  legend.has_total_row = false;
  // Column 0 is passed as markup so the coloured ■ font tag renders; the label inside it was
  // escaped above.
  legend.markup_columns = {0};
  for (const auto& c : counts)
    legend.rows.push_back({"<font color=\"" + c.color + "\">■</font> " + pdf::escape_text(c.label),
                           std::to_string(c.count), fmt_percent(percentage(c.count, total))});
  // A one-column card: row 0 is the donut at full width with no padding, row 1 the legend. One
  // white background and one outer box cover both.
  pdf::TableSpec card;
  card.column_widths = {mm(width_mm)};
  card.rows = {{pdf::Cell(pdf::drawing(status_donut_drawing(counts, width_mm)))},
               {pdf::Cell(build_table(legend))}};
  card.style.padding(pdf::CellRange::all(), {0, 0, 0, 0});
  card.style.padding(pdf::CellRange::row(1), {5, 5, 0, 5});
  card.style.background(pdf::CellRange::all(), pdf::kWhite);
  card.style.box(pdf::CellRange::all(), 0.35, Color::hex("#dbe4f0"));
  return {section_title("Pārskata kopsavilkums", width_mm), pdf::spacer(mm(2)),
          pdf::table(std::move(card))};
}

// The plot starts 11 mm from the left to leave room for value labels, and 19 mm up to leave room
// for month labels and the two-row legend beneath. Its height is always 27 mm here, since 58 − 31
// mm exceeds the 23 mm floor.
pdf::Drawing monthly_bar_chart(const std::vector<MonthlyRow>& rows, double width_mm) {
  pdf::Drawing d(mm(width_mm), mm(58));
  pdf::BarChart chart;
  chart.x = mm(11);
  chart.y = mm(19);
  chart.width = mm(width_mm) - mm(14);
  chart.height = std::max(mm(58) - mm(31), mm(23));
  // Largest value over every series and month, starting from 0, so no rows or only negative
  // amounts give a scale of 1. Example: a largest value of 3 500 gives an axis up to 5 000 in four
  // steps of 1 250.
  double largest = 0;
  for (const auto& spec : kSeries) {
    pdf::BarSeries series;
    series.color = Color::hex(spec.color);
    for (const auto& row : rows) {
      series.values.push_back(as_double(row.*spec.field));
      largest = std::max(largest, series.values.back());
    }
    chart.series.push_back(std::move(series));
  }
  for (const auto& row : rows) chart.categories.push_back(first_letters(row.name, 3));
  chart.value_min = 0;
  chart.value_max = rounded_chart_scale(largest);
  chart.value_steps = 4;
  // Months apart by more than a bar, with a faint rule between them: with
  // tighter groups a month whose last bars are zero lent its overdue bar to
  // the next month's group.
  chart.bar_spacing = 0.2;
  chart.group_spacing = 12;
  chart.group_separator_color = Color::hex("#e5edf6");
  chart.group_separator_width = 0.35;
  chart.bar_stroke = pdf::kWhite;
  chart.bar_stroke_width = 0.2;
  chart.grid_color = Color::hex("#e5edf6");
  chart.axis_color = Color::hex("#cbd5e1");
  // Axis labels use the short form, e.g. 1 250 prints as "1,25 tūkst.".
  chart.value_label = [](double v) { return fmt_compact_amount(v); };
  chart.value_label_style = {std::string(PDF_FONT_REGULAR), 5, Color::hex("#475569")};
  chart.category_label_style = {std::string(PDF_FONT_REGULAR), 5.3, Color::hex("#475569")};
  chart.category_label_gap = 2;
  pdf::draw_bar_chart(d, chart);

  // The legend is a 2×2 grid: series 0 and 1 on the upper row at 9 mm, series 2 and 3 on the lower
  // row at 4 mm. Odd indices are shifted right by half the width less 15 mm.
  const double column = (mm(width_mm) - mm(15)) / 2;
  for (std::size_t i = 0; i < std::size(kSeries); ++i) {
    const double x = mm(11) + column * static_cast<double>(i % 2);
    const double y = i < 2 ? mm(9) : mm(4);
    d.rect(x, y, mm(2.6), mm(2.6), {Color::hex(kSeries[i].color), Color::hex("#475569"), 0.2});
    d.text(x + mm(3.8), y + mm(0.4), kSeries[i].label,
           {std::string(PDF_FONT_REGULAR), 5.1, Color::hex("#475569")});
  }
  return d;
}

std::vector<pdf::Block> monthly_chart_block(const std::vector<MonthlyRow>& rows,
                                            const std::string& title, double width_mm) {
  // Starts as the failure message and is replaced only if the chart draws without throwing. The
  // chart is drawn 2 mm narrower than its frame.
  pdf::Block content = text_paragraph("Diagrammu neizdevās ģenerēt.", "LvSmall");
  try {
    content = pdf::drawing(monthly_bar_chart(rows, width_mm - 2));
  } catch (const std::exception&) {
    // Whatever stops the chart, the report keeps its other blocks.
  }
  return {section_title(title, width_mm), pdf::spacer(mm(2)),
          framed({content}, width_mm, 0.35, "#dbe4f0", "#ffffff", {0, 0, 2, 2})};
}

}  // namespace tarvelo::services
