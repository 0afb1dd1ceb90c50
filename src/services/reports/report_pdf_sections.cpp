// The report PDF's table sections.
#include "services/reports/report_pdf_sections.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "invoices/quantity_format.h"
#include "services/reports/report_format.h"
#include "services/reports/report_pdf.h"
#include "services/reports/report_pdf_format.h"
#include "services/reports/report_pdf_styles.h"
#include "support/text.h"

namespace tarvelo::services {

namespace {

using pdf::mm;
using support::Decimal;

// Title, a 2 mm gap and the body go into one keep_together block, so the section is not split
// across pages; credit_detail_section is built without it.
pdf::Block kept(std::string_view title, std::vector<pdf::Block> body) {
  std::vector<pdf::Block> blocks = {section_title(title), pdf::spacer(mm(2))};
  for (auto& b : body) blocks.push_back(std::move(b));
  return pdf::keep_together(std::move(blocks));
}

std::string count_text(std::size_t n) { return std::to_string(n); }

}  // namespace

// Six columns totalling 186 mm. The Kopā row takes the issued, waiting, overdue and advance totals
// from the data, but its paid figure is summed here from rows rounded by report_money, so it
// equals the sum of the printed cells.
pdf::Block monthly_table_section(const FinancialReportData& data) {
  ReportTable t;
  t.headers = {"Mēnesis",       "Izrakstīts bruto", "Apmaksāts pēc korekcijām",
               "Gaida apmaksu", "Kavēts",           "Aktīvie avansi"};
  t.widths_mm = {31, 32, 32, 31, 28, 32};
  t.number_columns = {1, 2, 3, 4, 5};
  Decimal paid = zero_money();
  for (const MonthlyRow& row : data.monthly_rows) {
    t.rows.push_back({row.name, fmt_amount(row.issued), fmt_amount(row.paid),
                      fmt_amount(row.pending), fmt_amount(row.overdue),
                      fmt_amount(row.active_advance_pending)});
    paid += report_money(row.paid);
  }
  t.rows.push_back({"Kopā", fmt_amount(data.issued_total), fmt_amount(paid),
                    fmt_amount(data.waiting_total), fmt_amount(data.overdue_total),
                    fmt_amount(data.active_advance_total)});
  return kept(data.period.is_month() ? "Izvēlētā mēneša kopsavilkums" : "Mēnešu dinamika",
              {build_table(t)});
}

// With no overdue final invoices, only a sentence is shown. Otherwise there is one row per bucket
// and a Kopā row whose share always prints as 100,0%.
pdf::Block overdue_section(const FinancialReportData& data) {
  const OverdueSummary& s = data.overdue_summary;
  if (s.total_count < 1)
    return kept("Kavēto rēķinu analīze", {text_paragraph("Nav kavētu gala rēķinu.", "LvSmall")});
  ReportTable t;
  t.headers = {"Kavējums", "Dokumenti", "Summa, EUR", "Īpatsvars"};
  t.widths_mm = {65, 35, 52, 34};
  t.number_columns = {1, 2, 3};
  for (const OverdueBucket& b : s.buckets)
    t.rows.push_back(
        {b.label, std::to_string(b.count), fmt_amount(b.amount), fmt_percent(b.percentage)});
  t.rows.push_back({"Kopā", std::to_string(s.total_count), fmt_amount(s.total_amount),
                    fmt_percent(Decimal::from_int(100))});
  return kept("Kavēto rēķinu analīze", {build_table(t)});
}

pdf::Block unpaid_section(const FinancialReportData& data) {
  // Guarantees the data holds at least as many unpaid rows as this list may show.
  static_assert(UNPAID_DOCUMENT_PDF_LIMIT <= UNPAID_DOCUMENT_LIMIT,
                "the report data holds the rows of UNPAID_DOCUMENT_LIMIT at most");
  const UnpaidSummary totals = unpaid_summary(data);
  ReportTable summary;
  summary.headers = {"Neapmaksāti dokumenti", "Kopējā summa, EUR", "Kavēti dokumenti",
                     "Kavētā summa, EUR"};
  // Four equal 46.5 mm columns, all right-aligned; with has_total_row off, the single row is not
  // bolded.
  summary.widths_mm = {46.5, 46.5, 46.5, 46.5};
  summary.number_columns = {0, 1, 2, 3};
  summary.has_total_row = false;
  summary.rows = {{count_text(totals.count), fmt_amount(totals.total),
                   count_text(totals.overdue_count), fmt_amount(totals.overdue_total)}};

  const auto pressing = most_pressing_unpaid(data, UNPAID_DOCUMENT_PDF_LIMIT);
  ReportTable list;
  list.headers = {"Numurs",           "Tips",       "Klients", "Izrakstīts",
                  "Apmaksas termiņš", "Summa, EUR", "Statuss", "Kavējums"};
  list.widths_mm = {23, 19, 38, 21, 23, 23, 22, 17};
  list.number_columns = {5};
  // When there are more unpaid documents than the list shows, the total row reads "Kopā (visi)",
  // because its amount is data.unpaid_documents_total rather than the sum of the listed rows. A
  // note after the table then gives the shown and full counts.
  const bool cut = totals.count > UNPAID_DOCUMENT_PDF_LIMIT;
  std::vector<pdf::Block> body = {build_table(summary), pdf::spacer(mm(3))};
  // Row 0 holds only the message; build_table fills the other cells with empty strings and spans
  // it across all eight columns. The total row still prints the data's unpaid total.
  if (pressing.empty()) {
    list.rows = {{"Nav neapmaksātu dokumentu."},
                 {"Kopā", "", "", "", "", fmt_amount(data.unpaid_documents_total), "", ""}};
    list.spanned_rows = {0};
  } else {
    for (const UnpaidDocumentRow* row : pressing) {
      const UnpaidDocumentRow& r = *row;
      // Overdue days are pluralized, e.g. "1 diena" or "11 dienas"; zero or fewer print as "-".
      list.rows.push_back(
          {r.number, r.type, r.client, fmt_date(r.issue_date), fmt_date(r.due_date),
           fmt_amount(r.total), r.status,
           r.overdue_days > 0 ? pluralize_lv(r.overdue_days, "diena", "dienas") : "-"});
    }
    list.rows.push_back({cut ? "Kopā (visi)" : "Kopā", "", "", "", "",
                         fmt_amount(data.unpaid_documents_total), "", ""});
  }
  body.push_back(build_table(list));
  if (cut)
    body.push_back(text_paragraph("Rādīti " + std::to_string(UNPAID_DOCUMENT_PDF_LIMIT) +
                                      " nozīmīgākie neapmaksātie dokumenti no kopā " +
                                      std::to_string(totals.count) +
                                      ". Pilns saraksts pieejams aplikācijas sadaļā Rēķini.",
                                  "LvSmall"));
  return kept("Neapmaksāto dokumentu kopsavilkums", std::move(body));
}

// One pass finds the latest issue date (compared as sys_days) and the largest total. With no
// notes, the date prints as "-" and the largest as 0,00 EUR.
pdf::Block credit_summary_section(const FinancialReportData& data) {
  std::optional<std::chrono::year_month_day> latest;
  Decimal largest = zero_money();
  for (const auto& c : data.credit_notes) {
    if (!latest || std::chrono::sys_days(c.issue_date) > std::chrono::sys_days(*latest))
      latest = c.issue_date;
    largest = std::max(largest, c.total);
  }
  // Share of credit notes in the gross issued amount; a gross of zero or less gives 0,0 instead of
  // dividing by it.
  const Decimal share = data.issued_gross_total > Decimal()
                            ? percentage(data.credit_notes_total, data.issued_gross_total)
                            : Decimal::from_minor(0, 1);
  ReportTable t;
  // Two label–value pairs per row over 48+45+48+45 = 186 mm; the last row leaves its second pair
  // blank.
  t.headers = {"Rādītājs", "Vērtība", "Rādītājs", "Vērtība"};
  t.widths_mm = {48, 45, 48, 45};
  t.number_columns = {1, 3};
  t.has_total_row = false;
  t.rows = {{"Kredītrēķinu skaits", count_text(data.credit_notes.size()), "Kopējā summa",
             fmt_money(data.credit_notes_total)},
            {"Pēdējā kredītrēķina datums", fmt_date(latest), "Lielākais kredītrēķins",
             fmt_money(largest)},
            {"Izrakstīts neto", fmt_money(data.issued_net_total), "Apmaksāts neto",
             fmt_money(data.paid_net_total)},
            {"Īpatsvars pret izrakstīto bruto", fmt_percent(share), "", ""}};
  std::vector<pdf::Block> body = {build_table(t)};
  // The table still prints for a period without credit notes, followed by a sentence saying so.
  if (data.credit_notes.empty()) {
    body.push_back(pdf::spacer(mm(2)));
    body.push_back(text_paragraph("Šajā periodā kredītrēķini nav izrakstīti.", "LvSmall"));
  }
  return kept("Kredītrēķinu kopsavilkums", std::move(body));
}

pdf::Block credit_reason_section(const FinancialReportData& data) {
  struct Group {
    std::string reason;
    std::int64_t count = 0;
    Decimal sum = zero_money();
  };
  // Groups by the exact reason text, with empty and "-" merged into "Cits". Reasons that differ
  // only in case stay separate groups; the casefolded form serves only as a sort key.
  std::map<std::string, Group> groups;
  for (const auto& c : data.credit_notes) {
    const std::string reason = c.reason.empty() || c.reason == "-" ? "Cits" : c.reason;
    Group& g = groups.try_emplace(reason, Group{reason}).first->second;
    ++g.count;
    g.sum += c.total;
  }
  std::vector<std::pair<std::string, Group>> sorted;
  for (auto& [reason, g] : groups) sorted.emplace_back(support::casefold(reason), g);
  // Largest sum first, and equal sums ordered by casefolded reason; stable_sort keeps map order
  // when those match too. Example: A 50, b 50 and C 80 are ordered C, A, b.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    if (a.second.sum != b.second.sum) return a.second.sum > b.second.sum;
    return a.first < b.first;
  });
  ReportTable t;
  t.headers = {"Iemesls", "Skaits", "Summa, EUR"};
  t.widths_mm = {106, 30, 50};
  t.number_columns = {1, 2};
  for (const auto& [key, g] : sorted)
    t.rows.push_back({g.reason, std::to_string(g.count), fmt_amount(g.sum)});
  // The total row counts and sums all credit notes from the data, not from the groups.
  t.rows.push_back(
      {"Kopā", count_text(data.credit_notes.size()), fmt_amount(data.credit_notes_total)});
  return kept("Kredītrēķini pēc iemesla", {build_table(t)});
}

// Seven columns in a smaller 6.4 pt font with 7.6 pt leading so they fit 186 mm; build_table
// repeats the header on each page.
std::vector<pdf::Block> credit_detail_section(const FinancialReportData& data) {
  ReportTable t;
  t.headers = {"Numurs", "Oriģinālais rēķins", "Klients", "Iemesls",
               "Datums", "Summa, EUR",         "Statuss"};
  t.widths_mm = {25, 30, 39, 32, 18, 24, 18};
  t.number_columns = {5};
  t.font_size = 6.4;
  t.leading = 7.6;
  for (const auto& c : data.credit_notes)
    t.rows.push_back({c.number, c.original_number, c.client, c.reason, fmt_date(c.issue_date),
                      fmt_amount(c.total), c.status});
  t.rows.push_back({"Kopā", "", "", "", "", fmt_amount(data.credit_notes_total), ""});
  // Not kept together: this table may run over several pages.
  return {section_title("Kredītrēķinu detalizācija"), pdf::spacer(mm(2)), build_table(t)};
}

pdf::Block top_clients_section(const FinancialReportData& data) {
  ReportTable t;
  t.headers = {"Klients", "Rēķini", "Apgrozījums, EUR"};
  t.widths_mm = {95, 25, 66};
  t.number_columns = {1, 2};
  std::int64_t count = 0;
  Decimal sum = zero_money();
  // Count and sum cover only the listed top clients, not every client of the period.
  for (const auto& row : data.top_clients) {
    t.rows.push_back(
        {row.client__name, std::to_string(row.invoice_count), fmt_amount(row.total_sum)});
    count += row.invoice_count;
    sum += row.total_sum;
  }
  // With no clients, a placeholder row of zeros comes before the zero Kopā row.
  if (data.top_clients.empty()) t.rows.push_back({"Nav datu", "0", "0,00"});
  t.rows.push_back({"Kopā", std::to_string(count), fmt_amount(sum)});
  return kept("Top klienti pēc apgrozījuma", {build_table(t)});
}

namespace {

// Built without build_table. Widths of 10, 78, 28, 32 and 38 mm make 186. Row 0 is the title
// spanning all five columns and row 1 holds the headers; repeat_rows = 2 carries both onto a
// following page.
pdf::Block top_table(const std::string& title, const std::vector<ProductSalesRow>& rows) {
  const std::vector<double> widths = {10, 78, 28, 32, 186 - 148};
  pdf::ParagraphStyle cell = report_style("LvTableCell");
  cell.font_size = 6.7;
  cell.leading = 8;
  pdf::ParagraphStyle bold = cell;
  bold.font = std::string(PDF_FONT_BOLD);
  bold.color = pdf::Color::hex("#23314a");
  pdf::ParagraphStyle number = cell;
  number.alignment = pdf::HAlign::right;
  pdf::ParagraphStyle bold_number = bold;
  bold_number.alignment = pdf::HAlign::right;
  const auto p = [](const std::string& text, const pdf::ParagraphStyle& s) {
    return pdf::Cell(pdf::paragraph(pdf::escape_text(text), s));
  };

  pdf::TableSpec spec;
  for (double w : widths) spec.column_widths.push_back(mm(w));
  spec.rows.push_back({p(title, bold), {}, {}, {}, {}});
  spec.rows.push_back({p("Nr.", bold), p("Nosaukums", bold), p("Tips", bold),
                       p("Pārdots", bold_number), p("Summa", bold_number)});
  // Shows at most PRODUCT_SALES_PDF_TOP_LIMIT rows, numbered from 1. The sold column is
  // quantity_display of the net quantity, plus the unit when there is one.
  for (std::size_t i = 0; i < rows.size() && i < PRODUCT_SALES_PDF_TOP_LIMIT; ++i) {
    const ProductSalesRow& r = rows[i];
    std::string sold = r.quantity_display(r.net_quantity);
    if (!r.unit.empty()) sold += " " + r.unit;
    spec.rows.push_back({p(std::to_string(i + 1), cell), p(r.name, cell), p(r.type, cell),
                         p(sold, number), p(fmt_money(r.net_amount), number)});
  }
  const bool empty = rows.empty();
  // An empty list gets one "Nav datu" row at index 2, spanned like the title; the empty cells hold
  // the places of the spanned columns.
  if (empty) spec.rows.push_back({p("Nav datu", cell), {}, {}, {}, {}});
  spec.repeat_rows = 2;
  pdf::TableStyle& st = spec.style;
  st.padding(pdf::CellRange::all(), {4, 4, 2.6, 2.6});
  st.valign(pdf::CellRange::all(), pdf::VAlign::top);
  st.span(pdf::CellRange::row(0));
  if (empty) st.span(pdf::CellRange::row(2));
  st.background(pdf::CellRange::row(0), pdf::Color::hex("#eaf2fb"));
  st.background(pdf::CellRange::row(1), pdf::Color::hex("#f7fafc"));
  // Grid lines run from the header row down; the title row gets only a line below it, and the
  // whole table one box.
  st.inner_grid(pdf::CellRange::rows(1, -1), 0.2, pdf::Color::hex("#d9e2ef"));
  st.line_below(pdf::CellRange::row(0), 0.2, pdf::Color::hex("#d9e2ef"));
  st.box(pdf::CellRange::all(), 0.35, pdf::Color::hex("#d4deec"));
  return pdf::table(std::move(spec));
}

}  // namespace

pdf::Block product_sales_section(const ProductSalesReport& report) {
  const ProductSalesSummary& s = report.summary;
  // The summary line is escaped first and then passed as markup, so it prints literally in the
  // table-header style.
  std::vector<pdf::Block> box = {markup_paragraph(
      pdf::escape_text("Unikālie ieraksti: " + std::to_string(s.row_count) +
                       " | Reālā pārdošanas summa: " + fmt_money(s.net_sales_total)),
      "LvTableHeader")};
  // Shown only when non-zero, and printed negated: a stored 120 reads "-120,00 EUR".
  if (!s.unallocated_credit_adjustments.is_zero()) {
    box.push_back(text_paragraph(
        "Nepiesaistītas kredītrēķinu korekcijas: " + fmt_money(-s.unallocated_credit_adjustments),
        "LvTableCell"));
    box.push_back(
        text_paragraph("Korekcija samazina kopējo pārdošanas rezultātu, bet nav "
                       "piesaistīta konkrētai preces vai pakalpojuma pozīcijai.",
                       "LvTiny"));
  }
  // Sales in other currencies: apart, with their own codes.
  for (const CurrencySales& c : report.other_currencies) {
    // These amounts carry their own currency code and are kept out of the EUR totals.
    const auto amount = [&](const Decimal& value) { return fmt_amount(value) + " " + c.currency; };
    box.push_back(text_paragraph("Citās valūtās (EUR summās nav iekļauti): " + c.currency + ": " +
                                     pluralize_lv(c.line_count, "rinda", "rindas") +
                                     ", izrakstīts " + amount(c.issued_amount) + ", kreditēts " +
                                     amount(c.credited_amount) + ", neto " + amount(c.net_amount) +
                                     ".",
                                 "LvTableCell"));
  }
  // Period, explanatory note, the framed 186 mm summary box, then the quantity and amount top
  // lists, with small spacers between them.
  std::vector<pdf::Block> body = {
      text_paragraph(
          "Periods: " + report.period.date_from_display() + " - " + report.period.date_to_display(),
          "LvSmall"),
      text_paragraph("Kopsavilkumā rādīts reālais pārdošanas rezultāts pēc kredītrēķinu "
                     "korekcijām.",
                     "LvSmall"),
      pdf::spacer(mm(1.5)),
      framed(std::move(box), 186, 0.35, "#d4deec", "#f8fafc", {6, 6, 4, 4}),
      pdf::spacer(mm(2.4)),
      top_table("Top 10 pēc pārdotā daudzuma", report.top_by_quantity),
      pdf::spacer(mm(2.4)),
      top_table("Top 10 pēc pārdošanas summas", report.top_by_amount)};
  // The note on manual rows is added only when the summary flags any.
  if (s.has_manual_rows) {
    body.push_back(pdf::spacer(mm(1.5)));
    body.push_back(
        text_paragraph("Piezīme: manuāli ievadītas rindas Top 10 sarakstos ir "
                       "marķētas kā \"Manuāla rinda\".",
                       "LvTiny"));
  }
  return kept("Preču un pakalpojumu kopsavilkums", std::move(body));
}

}  // namespace tarvelo::services
