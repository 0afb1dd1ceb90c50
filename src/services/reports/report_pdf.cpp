// The financial report PDF: the header, key figures and summary blocks, the
// footer, and writing the file.
#include "services/reports/report_pdf.h"

#include <fmt/format.h>

#include "companies/company_profile.h"
#include "core/document_storage.h"
#include "invoices/pdf_style/pdf_fonts.h"
#include "services/reports/financial_report_data.h"
#include "services/reports/product_sales_report.h"
#include "services/reports/report_format.h"
#include "services/reports/report_pdf_charts.h"
#include "services/reports/report_pdf_format.h"
#include "services/reports/report_pdf_sections.h"
#include "services/reports/report_pdf_styles.h"
#include "support/clock.h"

namespace tarvelo::services {

namespace {

using pdf::mm;
using support::Decimal;

// Builds a two-column table: the title, intro, period and creation time on the left, and the
// company details on the right, or just the name when no company profile exists.
pdf::Block header_block(const ReportPeriod& period, const support::LocalDateTime& generated,
                        const std::optional<companies::CompanyProfile>& company) {
  std::string intro =
      "Rēķinu, apmaksu, kredītrēķinu un klientu parādu kopsavilkums par izvēlēto periodu.";
  // A whole-year period puts its year number in front of the generic intro sentence.
  if (period.is_year()) intro = std::to_string(period.year()) + ". gada finanšu pārskats. " + intro;
  std::vector<pdf::Block> left = {
      text_paragraph("Tarvelo atskaite", "LvTitle"),
      pdf::spacer(mm(1)),
      text_paragraph(intro, "LvNormal"),
      pdf::spacer(mm(1)),
      text_paragraph("Periods: " + period.period_title(), "LvBold"),
      text_paragraph(fmt::format("Izveides datums: {} {:02d}:{:02d}", fmt_date(generated.date),
                                 generated.hour, generated.minute),
                     "LvSmall")};
  std::vector<pdf::Block> right;
  if (company) {
    // The company name is escaped because markup_paragraph reads tags; plain text_paragraph calls
    // take the other fields as they are.
    right.push_back(markup_paragraph("<b>" + pdf::escape_text(company->name) + "</b>", "LvSmall"));
    right.push_back(text_paragraph("Reģ. Nr. " + company->registration_number, "LvSmall"));
    right.push_back(text_paragraph(company->legal_address, "LvSmall"));
    right.push_back(text_paragraph(company->email, "LvSmall"));
    if (!company->phone.empty()) right.push_back(text_paragraph(company->phone, "LvSmall"));
  } else {
    right.push_back(markup_paragraph("<b>Tarvelo</b>", "LvSmall"));
  }
  pdf::TableSpec spec;
  // 118 + 68 = 186 mm, the same width as the 4 × 46.5 mm key-figure grid below.
  spec.column_widths = {mm(118), mm(68)};
  spec.rows = {{pdf::Cell(std::move(left)), pdf::Cell(std::move(right))}};
  spec.style.padding(pdf::CellRange::all(), {8, 8, 7, 7});
  spec.style.valign(pdf::CellRange::all(), pdf::VAlign::top);
  spec.style.background(pdf::CellRange::all(), pdf::Color::hex("#f8fafc"));
  spec.style.box(pdf::CellRange::all(), 0.4, pdf::Color::hex("#dbe4f0"));
  return pdf::table(std::move(spec));
}

struct Kpi {
  std::string label, value, hint, accent;
};

// One card is a one-column, three-row table of label, value and hint. The accent colour tints the
// label and the border.
pdf::Block kpi_card(const Kpi& kpi) {
  pdf::TableSpec card;
  card.column_widths = {mm(44.5)};
  card.row_heights = {mm(7.3), mm(7.6), mm(6.5)};
  card.rows = {{pdf::Cell(markup_paragraph("<font color=\"" + kpi.accent + "\"><b>" +
                                               pdf::escape_text(kpi.label) + "</b></font>",
                                           "LvKpiLabel"))},
               {pdf::Cell(text_paragraph(kpi.value, "LvKpiValue"))},
               {pdf::Cell(text_paragraph(kpi.hint, "LvKpiHint"))}};
  card.style.padding(pdf::CellRange::all(), {5, 5, 2, 1});
  card.style.valign(pdf::CellRange::all(), pdf::VAlign::middle);
  card.style.background(pdf::CellRange::all(), pdf::kWhite);
  card.style.box(pdf::CellRange::all(), 0.45, pdf::Color::hex(kpi.accent));
  return pdf::table(std::move(card));
}

pdf::Block key_figures(const FinancialReportData& d) {
  const auto finals = [](std::size_t n) {
    return pluralize_lv(static_cast<std::int64_t>(n), "gala rēķins", "gala rēķini");
  };
  const auto documents = [](std::size_t n) {
    return pluralize_lv(static_cast<std::int64_t>(n), "dokuments", "dokumenti");
  };
  // The collection rate is 0.0 unless issued net is above zero. For example, 500.00 paid of
  // 2000.00 issued gives 25.0.
  const Decimal rate = d.issued_net_total > Decimal()
                           ? percentage(d.paid_net_total, d.issued_net_total)
                           : Decimal::from_minor(0, 1);
  // The grid below reads exactly eight cards by index r × 4 + c, so adding or removing a card
  // means changing the grid's shape too.
  const Kpi kpis[] = {
      {"Izrakstīts bruto", fmt_money(d.issued_gross_total),
       finals(static_cast<std::size_t>(d.invoice_count)), "#2563eb"},
      {"Izrakstīts neto", fmt_money(d.issued_net_total), "bruto mīnus kredītrēķini", "#0f766e"},
      {"Apmaksāts neto", fmt_money(d.paid_net_total), "apmaksāts mīnus KRE", "#16a34a"},
      {"Gaida apmaksu", fmt_money(d.waiting_total),
       finals(static_cast<std::size_t>(d.waiting_count)), "#f59e0b"},
      {"Kavēts", fmt_money(d.overdue_total), finals(static_cast<std::size_t>(d.overdue_count)),
       "#dc2626"},
      {"Aktīvie avansi", fmt_money(d.active_advance_total), documents(d.active_advances.size()),
       "#6366f1"},
      {"Kredītrēķini", fmt_money(d.credit_notes_total), documents(d.credit_notes.size()),
       "#7c3aed"},
      {"Iekasēšanas līmenis", fmt_percent(rate), "apmaksāts pret neto", "#334155"},
  };
  pdf::TableSpec grid;
  grid.column_widths = std::vector<double>(4, mm(46.5));
  grid.row_heights = {mm(24), mm(24)};
  for (int r = 0; r < 2; ++r) {
    pdf::TableRow row;
    for (int c = 0; c < 4; ++c) row.emplace_back(kpi_card(kpis[r * 4 + c]));
    grid.rows.push_back(std::move(row));
  }
  grid.style.padding(pdf::CellRange::all(), {0, 0, 0, 0});
  grid.style.align(pdf::CellRange::all(), pdf::HAlign::left);
  grid.style.valign(pdf::CellRange::all(), pdf::VAlign::top);
  return pdf::table(std::move(grid));
}

// The lines of the documents in other currencies: every amount above is in
// EUR and leaves them out, so they are shown apart, per currency.
std::vector<std::string> other_currency_lines(const FinancialReportData& d) {
  std::vector<std::string> lines;
  // One sentence per other currency, with every amount suffixed by that currency's code, since
  // these amounts are excluded from the EUR totals.
  for (const auto& [currency, f] : d.other_currencies) {
    const auto amount = [&](const Decimal& value) { return fmt_amount(value) + " " + currency; };
    lines.push_back(currency + ": " + pluralize_lv(f.invoice_count, "gala rēķins", "gala rēķini") +
                    ", izrakstīts bruto " + amount(f.issued) + ", neto " + amount(f.issued_net) +
                    ", gaida apmaksu " + amount(f.waiting) + ", kavēts " + amount(f.overdue) +
                    ", aktīvie avansi " + amount(f.active_advances) + ".");
  }
  return lines;
}

pdf::Block other_currencies_block(const std::vector<std::string>& lines) {
  std::vector<pdf::Block> blocks = {
      text_paragraph("Citās valūtās (EUR summās nav iekļauti):", "LvBold")};
  for (const std::string& line : lines) blocks.push_back(text_paragraph(line, "LvSmall"));
  // keep_together holds the heading and its currency lines on the same page.
  return pdf::keep_together(std::move(blocks));
}

pdf::Block executive_summary(const FinancialReportData& d) {
  // The order and colours follow STATUS_VISUALS, so the PDF summary matches the pages' status
  // summaries.
  const std::vector<StatusCount> counts = {
      {"Apmaksāti", d.paid_count, "#16a34a"},
      {"Gaida apmaksu", d.waiting_count, "#f59e0b"},
      {"Kavēti", d.overdue_count, "#dc2626"},
      {"Kredītrēķini", static_cast<std::int64_t>(d.credit_notes.size()), "#7c3aed"},
  };
  // A single-month period gets its own title; any other period uses the shared monthly chart
  // title.
  const std::string title =
      d.period.is_month() ? "Izvēlētā mēneša kopsavilkums" : MONTHLY_CHART_TITLE;
  pdf::TableSpec spec;
  spec.column_widths = {mm(80), mm(106)};
  // The widths passed to the card (76) and the chart (106) fit inside their 80 mm and 106 mm
  // columns.
  spec.rows = {{pdf::Cell(status_summary_card(counts, 76)),
                pdf::Cell(monthly_chart_block(d.monthly_rows, title, 106))}};
  spec.style.padding(pdf::CellRange::all(), {0, 0, 0, 0});
  spec.style.valign(pdf::CellRange::all(), pdf::VAlign::top);
  return pdf::keep_together({pdf::table(std::move(spec))});
}

// The company name is captured by value, so the hook keeps its own copy for every page it draws.
pdf::PageHook footer(std::string company_name) {
  return [company_name](const pdf::PageInfo& page, pdf::Drawing& canvas) {
    const pdf::TextStyle style{std::string(PDF_FONT_REGULAR), 6.5, pdf::Color::hex("#5f6f86")};
    // The footer has two lines at each edge: the upper line sits 8 points above a baseline 9 mm
    // from the page edge. Right-hand text is anchored at its end, so it ends at the right margin.
    const double base = mm(9), left = page.margins.left, right = page.width - page.margins.right;
    canvas.text(left, base + 8, "Pārskats sagatavots no lokālās Tarvelo datubāzes.", style);
    canvas.text(left, base, "Summas ir informatīvas un balstītas uz dokumentu statusiem.", style);
    canvas.text(right, base + 8, company_name, style, pdf::TextAnchor::end);
    canvas.text(right, base, "Lapa " + std::to_string(page.number), style, pdf::TextAnchor::end);
  };
}

}  // namespace

std::filesystem::path build_financial_report_pdf(const ReportPeriod& period) {
  // Fonts are registered before any style that names them is used in writing.
  invoices::register_fonts();
  const auto now = support::now_utc();
  // Both the creation time and the data's today come from one instant, so the header and the
  // figures agree even around midnight.
  const support::LocalDateTime generated = support::riga_local_time(now);
  const auto today = support::riga_date(now);
  const std::filesystem::path target = core::document_path(period.filename());

  const FinancialReportData data = build_financial_report_data(period, today);
  // The PDF always sorts products by quantity and caps the list at the PDF top limit, whatever
  // sort the page uses.
  const ProductSalesReport products =
      build_product_sales_report(period, SORT_BY_QUANTITY, PRODUCT_SALES_PDF_TOP_LIMIT);
  const std::optional<companies::CompanyProfile> company = companies::current_company_profile();

  const auto gap = [] { return pdf::spacer(mm(4)); };
  pdf::Story story = {header_block(period, generated, company), gap(), key_figures(data),
                      pdf::spacer(mm(5))};
  // The other-currency block appears only when some other currency has figures.
  if (const auto lines = other_currency_lines(data); !lines.empty())
    story.insert(story.end(), {other_currencies_block(lines), pdf::spacer(mm(4))});
  story.insert(story.end(), {executive_summary(data), gap(), monthly_table_section(data), gap(),
                             overdue_section(data), gap(), unpaid_section(data), gap(),
                             credit_summary_section(data), gap()});
  // The credit reason and credit detail sections are added only when the period has credit notes,
  // so an empty period prints no empty credit tables.
  if (!data.credit_notes.empty()) story.insert(story.end(), {credit_reason_section(data), gap()});
  story.insert(story.end(), {top_clients_section(data), gap()});
  if (!data.credit_notes.empty()) {
    for (pdf::Block& b : credit_detail_section(data)) story.push_back(std::move(b));
    story.push_back(gap());
  }
  story.push_back(product_sales_section(products));

  pdf::DocumentSpec spec;
  spec.first_page.margins = {mm(12), mm(12), mm(12), mm(18)};
  spec.first_page.on_page = footer(company ? company->name : "Tarvelo");
  spec.info.title = "Tarvelo atskaite — " + period.period_title();
  spec.info.author = "Tarvelo";
  pdf::write_pdf(target, spec, story);
  // The path is returned through ensure_saved_file after writing, and reports_pdf reads the file
  // from that path.
  return core::ensure_saved_file(target);
}

}  // namespace tarvelo::services
