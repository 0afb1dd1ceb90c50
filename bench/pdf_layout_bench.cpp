// Benchmark of the PDF layout layer: builds and renders a one-page invoice
// and a 2,000-row table of about 40 pages, several times each, and prints
// the median time per page and what the thread keeps of shaped text
// afterwards (bounded by its budget, however many texts it shaped). Usage: pdf_layout_bench OUT_DIR (writes
// OUT_DIR/invoice.pdf, OUT_DIR/long.pdf and the logo it uses).
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/errors.h"
#include "pdf/fonts.h"
#include "pdf/image.h"
#include "pdf/keep_together.h"
#include "pdf/markup.h"
#include "pdf/paragraph.h"
#include "pdf/spacer.h"
#include "pdf/table.h"
#include "pdf/text_engine.h"

namespace pdf = tarvelo::pdf;
using pdf::CellRange;
using pdf::Color;
using pdf::mm;

namespace {

// Bundles every paragraph style the two stories use, so make_styles runs once in main and both
// stories share the same styles.
struct Styles {
  pdf::ParagraphStyle normal, small, tiny, bold, title, meta, right, right_bold, center_small;
};

// Each style is built with designated initializers, so fields left unnamed keep the ParagraphStyle
// defaults.
Styles make_styles() {
  Styles s;
  s.normal = {.name = "LvNormal", .font_size = 8.2, .leading = 11};
  s.small = {.name = "LvSmall", .font_size = 6.9, .leading = 9};
  s.tiny = {.name = "LvTiny", .font_size = 6.6, .leading = 8};
  s.bold = {.name = "LvBold", .font = std::string(pdf::kFontBold), .font_size = 8.2, .leading = 11};
  s.title = {.name = "HeaderInvoiceTitle",
             .font = std::string(pdf::kFontBold),
             .font_size = 21,
             .leading = 29,
             .color = Color::hex("#111111"),
             .alignment = pdf::HAlign::right};
  s.meta = {.name = "HeaderMeta",
            .font_size = 8.5,
            .leading = 13,
            .color = Color::hex("#4b5563"),
            .alignment = pdf::HAlign::right};
  // right starts as a copy of normal, so it keeps normal's 8.2 size and 11 leading, and only its
  // name and alignment change.
  s.right = s.normal;
  s.right.name = "LvRight";
  s.right.alignment = pdf::HAlign::right;
  s.right_bold = {.name = "LvRightBold",
                  .font = std::string(pdf::kFontBold),
                  .font_size = 9,
                  .leading = 11,
                  .alignment = pdf::HAlign::right};
  s.center_small = {
      .name = "LvCenterSmall", .font_size = 7, .leading = 9, .alignment = pdf::HAlign::center};
  return s;
}

// Passes markup through unchanged; callers use it only for literal text and markup written in this
// file.
pdf::Block p(const std::string& markup, const pdf::ParagraphStyle& style) {
  return pdf::paragraph(markup, style);
}

// Stored text goes through escape_text before it meets markup.
pdf::Block user(const std::string& text, const pdf::ParagraphStyle& style) {
  // Any tags or ampersands in the stored text come out as visible characters, not formatting.
  return pdf::paragraph(pdf::escape_text(text), style);
}

// Colours shared by the invoice's tables: grid lines, light strips, header rows, the totals row
// and the alternate band of the lines table.
const Color kGrid = Color::hex("#4b5563");
const Color kStrip = Color::hex("#f3f4f6");
const Color kHeaderBg = Color::hex("#e5e7eb");
const Color kTotalsBg = Color::hex("#d1d5db");
const Color kBand = Color::hex("#f9fafb");

// Builds a fresh story on every call, so the timed renders in main measure building the story as
// well as laying it out.
pdf::Story invoice_story(const Styles& s, const std::filesystem::path& logo_file) {
  pdf::Story story;
  // Reads the PNG that write_logo wrote into the output folder; main writes it before any story is
  // built.
  auto logo = pdf::ImageSource::from_file(logo_file);

  pdf::TableSpec header;
  // Two 88 mm columns give 176 mm, the same width as the nine columns of the lines table below.
  header.column_widths = {mm(88), mm(88)};
  header.rows = {
      {pdf::image_in_box(logo, mm(42), mm(18)), p("RĒĶINS", s.title)},
      {p("<b>Dokumenta Nr.:</b> " + pdf::escape_text("REK-2024/001"), s.normal),
       p("<b>Izrakstīšanas datums:</b> 05.03.2024", s.right)},
      {p("<b>Dokumenta tips:</b> Rēķins", s.normal),
       p("<b>Apmaksas termiņš:</b> 19.03.2024", s.right)},
  };
  // The style calls chain on one object, each adding a rule for a cell range.
  header.style.box(CellRange::all(), 0.55, kGrid)
      .line_below(CellRange::row(0), 0.55, kGrid)
      .background(CellRange::rows(1, 2), kStrip)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {7, 7, 6, 6});
  story.push_back(pdf::table(std::move(header)));
  story.push_back(pdf::spacer(mm(6)));

  pdf::TableSpec parties;
  parties.column_widths = {mm(88), mm(88)};
  parties.rows = {
      {p("Nosūtītājs", s.bold), p("Maksātājs", s.bold)},
      {p("<b>" + pdf::escape_text("SIA \"Ziemeļu Būvniecība & Ko\"") +
             "</b><br/>Reģ. Nr. 40003123456"
             "<br/>PVN Nr. LV40003123456<br/>Rīga, Brīvības iela 21-4, LV-1010"
             "<br/>IBAN: LV80HABA0551000000001",
         s.normal),
       p("<b>" + pdf::escape_text("Ķekavas ūdens <serviss> SIA") +
             "</b><br/>Reģ. Nr. 50103987654"
             "<br/>PVN Nr. LV50103987654<br/>Ķekava, Gaismas iela 3, LV-2123",
         s.normal)},
  };
  parties.style.background(CellRange::row(0), kHeaderBg)
      .grid(CellRange::all(), 0.45, kGrid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {7, 7, 6, 6});
  story.push_back(pdf::table(std::move(parties)));
  story.push_back(pdf::spacer(mm(7)));

  static const char* kItems[] = {
      "Ūdens sildītāja apkope un pārbaude",   "Cauruļu nomaiņa virtuvē (ķēdes tips)",
      "Žāvētāja ventilācijas tīrīšana",       "Ģeneratora jaudas mērījumi",
      "Čuguna radiatoru krāsošana",           "Ļoti steidzams izsaukums naktī",
      "Ņemšanas un nodošanas akts",           "Šķidruma noplūdes meklēšana",
      "Īpašā filtra uzstādīšana (ēka Nr. 2)", "Konsultācija par siltumsūkņiem"};
  pdf::TableSpec lines;
  // 8 + 44 + 14 + 14 + 20 + 15 + 21 + 19 + 21 = 176 mm, matching the two-column tables above.
  lines.column_widths = {mm(8), mm(44), mm(14), mm(14), mm(20), mm(15), mm(21), mm(19), mm(21)};
  // Set to the single heading row pushed just below.
  lines.repeat_rows = 1;
  lines.rows.push_back({p("Nr.", s.bold), p("Apraksts", s.bold), p("Daudz.", s.bold),
                        p("Mērv.", s.bold), p("Cena", s.bold), p("PVN", s.bold),
                        p("Summa bez PVN", s.bold), p("PVN summa", s.bold), p("Kopā", s.bold)});
  // Worked example for i = 6: qty = 1 + 6 % 4 = 3, price = 25.5 + 7.25 * 6 = 69.00, net = 207.00,
  // vat = 43.47, total 250.47, and this row alone gets the two-line VAT cell.
  for (int i = 0; i < 10; ++i) {
    double qty = 1 + i % 4;
    double price = 25.5 + 7.25 * i;
    double net = qty * price;
    double vat = net * 0.21;
    // Five 32-byte buffers for the quantity with three decimals and four amounts with two;
    // snprintf truncates rather than overruns.
    char buf[5][32];
    std::snprintf(buf[0], sizeof buf[0], "%.3f", qty);
    std::snprintf(buf[1], sizeof buf[1], "%.2f", price);
    std::snprintf(buf[2], sizeof buf[2], "%.2f", net);
    std::snprintf(buf[3], sizeof buf[3], "%.2f", vat);
    std::snprintf(buf[4], sizeof buf[4], "%.2f", net + vat);
    std::string vat_text = i == 6 ? "0.00%<br/>0% PVN" : "21.00%";
    // Item names and units go through user() and the numbers through p(), so the row exercises
    // both the escaped and the raw markup paths.
    lines.rows.push_back({p(std::to_string(i + 1) + ".", s.tiny), user(kItems[i], s.tiny),
                          p(buf[0], s.tiny), user(i % 3 == 0 ? "st." : "gab.", s.tiny),
                          p(buf[1], s.tiny), p(vat_text, s.tiny), p(buf[2], s.tiny),
                          p(buf[3], s.tiny), p(buf[4], s.tiny)});
  }
  // From row 1 onward, rows alternate between white and kBand; the heading row keeps kHeaderBg.
  lines.style.background(CellRange::row(0), kHeaderBg)
      .row_backgrounds(CellRange::rows(1, -1), {pdf::kWhite, kBand})
      .grid(CellRange::all(), 0.25, kGrid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {4, 4, 5, 5});
  story.push_back(pdf::table(std::move(lines)));
  story.push_back(pdf::spacer(mm(6)));

  pdf::TableSpec totals;
  totals.column_widths = {mm(47), mm(47)};
  // The 94 mm totals table is right-aligned within the frame.
  totals.align = pdf::HAlign::right;
  // These amounts are fixed text; nothing in this function computes them.
  totals.rows = {
      {p("Summa bez PVN", s.normal), p("1 139.75 EUR", s.right_bold)},
      {p("PVN kopā", s.normal), p("223.13 EUR", s.right_bold)},
      {p("Summa apmaksai", s.bold), p("1 362.88 EUR", s.right_bold)},
  };
  totals.style.background(CellRange::row(2), kTotalsBg)
      .grid(CellRange::all(), 0.25, kGrid)
      .padding(CellRange::all(), {7, 7, 6, 6});
  // Wrapping the totals table in keep_together makes it one group for page breaking.
  story.push_back(pdf::keep_together({pdf::table(std::move(totals))}));
  story.push_back(pdf::spacer(mm(7)));

  pdf::TableSpec details;
  details.column_widths = {mm(56), mm(120)};
  details.rows = {
      {p("Pakalpojuma datums", s.bold), p("05.03.2024", s.normal)},
      {p("Apmaksas noteikumi", s.bold),
       p("Lūdzam apmaksāt rēķinu līdz <b>19.03.2024</b>, norādot rēķina numuru.", s.normal)},
  };
  details.style.background(CellRange::column(0), kStrip)
      .grid(CellRange::all(), 0.45, kGrid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {6, 6, 5, 5});
  story.push_back(pdf::table(std::move(details)));

  story.push_back(pdf::spacer(mm(7)));
  story.push_back(p("PVN piemērošanas pamatojums:", s.bold));
  // The escaped clause sits between literal markup: an entity bullet, a line break and a font tag
  // that changes size and colour for the second item.
  story.push_back(p("&#8226; " + pdf::escape_text("PVN likuma 43. panta ceturtās daļas 2. punkts") +
                        "<br/>&#8226; <font size=\"7\" color=\"#9a3412\">Apgrieztā maksāšana: "
                        "ģeodēzija, ķīmija, čaumalas, ļaudis, ņiprs, šūpoles, ūdens, žogi</font>",
                    s.normal));
  story.push_back(pdf::spacer(mm(7)));
  story.push_back(p("Rēķina piezīmes", s.bold));
  // Because user() escapes this text, the <b> tags and the ampersand are printed as characters
  // rather than read as markup.
  story.push_back(
      user("Darbi veikti pēc klienta pieprasījuma: <b>steidzami</b> & kvalitatīvi.\n"
           "Garantija 24 mēneši no nodošanas dienas.",
           s.normal));
  story.push_back(pdf::spacer(mm(8)));
  story.push_back(p("Rēķins sagatavots elektroniski un derīgs bez paraksta.", s.normal));
  return story;
}

// frame_height is the usable page height; the spacer arithmetic at the end depends on it, on the
// 14-point row height and on the title's 29-point leading.
pdf::Story long_story(const Styles& s, int rows, double frame_height) {
  pdf::Story story;
  story.push_back(p("Preču un pakalpojumu saraksts", s.title));
  story.push_back(pdf::spacer(mm(4)));

  const double row_height = 14;
  pdf::TableSpec t;
  t.column_widths = {mm(16), mm(96), mm(24), mm(40)};
  t.repeat_rows = 1;
  t.rows.reserve(rows + 1);
  t.rows.push_back(
      {p("Nr.", s.bold), p("Prece", s.bold), p("Daudz.", s.bold), p("Summa, EUR", s.bold)});
  static const char* kNames[] = {
      "Cementa java M-100",  "Ķieģelis sarkanais", "Ūdens sūknis", "Šķūnis koka",
      "Ģipškartons 12.5 mm", "Žogs metāla",        "Čaula",        "Ļoti liela skrūve",
      "Ņiprs urbis",         "Īsā līste"};
  // Names cycle through the ten entries by i % 10, and quantities run from 1 to 7 by i % 7.
  for (int i = 1; i <= rows; ++i) {
    char qty[16], sum[16];
    std::snprintf(qty, sizeof qty, "%d", 1 + i % 7);
    // For i = 1: qty = 2, the whole part is 2 * (3 + 1) = 8 and the cents are 7, giving "8.07".
    std::snprintf(sum, sizeof sum, "%d.%02d", (1 + i % 7) * (3 + i % 50), (i * 7) % 100);
    t.rows.push_back({p(std::to_string(i) + ".", s.tiny), user(kNames[i % 10], s.tiny),
                      p(qty, s.tiny), p(sum, s.tiny)});
  }
  // Every row, the heading included, is fixed at 14 points, so the page arithmetic below can count
  // rows exactly.
  t.row_heights.assign(rows + 1, row_height);
  t.style.background(CellRange::row(0), kHeaderBg)
      .grid(CellRange::all(), 0.25, kGrid)
      .valign(CellRange::all(), pdf::VAlign::top)
      .padding(CellRange::all(), {4, 4, 3, 3});
  story.push_back(pdf::table(std::move(t)));

  // Leave about 40 points on the table's last page, so that the group after
  // it does not fit and moves whole to the next page.
  double title = 29 + mm(4);
  // Rows that fit on the first page beside the title and the repeated heading row.
  double first_page_rows = std::floor((frame_height - title - row_height) / row_height);
  // Later pages hold only the repeated heading row and body rows.
  double per_page = std::floor((frame_height - row_height) / row_height);
  double left = rows - first_page_rows;
  // Using left - 1 makes a full last page count as per_page rather than 0. Example with per_page
  // 50: for 1,960 left, floor(1959 / 50) * 50 = 1,950, so 10 rows; for 2,000 left, floor(1999 /
  // 50) * 50 = 1,950, so 50 rows.
  double last_rows = left - std::floor((left - 1) / per_page) * per_page;
  // The + 1 is the heading row repeated on that last page.
  double room = frame_height - row_height * (last_rows + 1);
  // When 40 points or less are already left, no spacer is added and the group lands wherever it
  // fits.
  if (room > 40) story.push_back(pdf::spacer(room - 40));
  // Five paragraphs kept whole are taller than the 40 points left, so this group starts the next
  // page.
  story.push_back(pdf::keep_together(
      {p("Kopsavilkums", s.bold),
       p("Kopā " + std::to_string(rows) + " rindas; visas cenas norādītas eiro bez PVN.", s.normal),
       p("Pieņēma: ____________________", s.normal), p("Nodeva: ____________________", s.normal),
       p("Datums: ____________________", s.normal)}));
  return story;
}

pdf::DocumentSpec spec(const std::string& title) {
  pdf::DocumentSpec d;
  // main takes mm(28), twice mm(14), off kA4Height as the frame height, so a margin change here
  // must be matched there.
  d.first_page.margins = {mm(17), mm(17), mm(14), mm(14)};
  d.info.title = title;
  d.info.author = "Tarvelo";
  d.info.subject = "classic_latvian";
  d.info.keywords = "rēķins, PVN, Tarvelo";
  d.info.creator = "Tarvelo";
  return d;
}

void write_logo(const std::filesystem::path& file) {
  // Draws a 240 by 90 ARGB image: a square with a circle over it (6.283 radians is one full turn)
  // and two bars beside it.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 240, 90);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.07, 0.19, 0.37);
  cairo_rectangle(cr, 0, 10, 70, 70);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.97, 0.45, 0.09);
  cairo_arc(cr, 35, 45, 22, 0, 6.283);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.07, 0.19, 0.37);
  cairo_rectangle(cr, 84, 30, 150, 12);
  cairo_rectangle(cr, 84, 52, 110, 8);
  cairo_fill(cr);
  // The drawing context is released first; the surface stays alive until the PNG is written.
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, file.c_str());
  cairo_surface_destroy(s);
}

// runs must be at least 1, or times[0] would read an empty vector; with 21 runs the median is
// times[10]. Each render result is discarded.
template <typename F>
double median_ms(int runs, F&& render) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    render();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    // A wrong argument count exits 2, while a failure during the work exits 1 through the catch
    // below.
    return 2;
  }
  try {
    std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    // The font folder comes from the TARVELO_SOURCE_APP_DIR build definition, not from OUT_DIR.
    pdf::register_fonts(std::filesystem::path(TARVELO_SOURCE_APP_DIR) / "static" / "fonts");
    Styles styles = make_styles();
    std::filesystem::path logo = out / "logo.png";
    write_logo(logo);

    auto invoice_spec = spec("Rēķins REK-2024/001");
    auto render_invoice = [&] {
      return pdf::render_pdf(invoice_spec, invoice_story(styles, logo));
    };
    auto long_spec = spec("Preču saraksts");
    double frame = pdf::kA4Height - mm(28);
    auto render_long = [&] { return pdf::render_pdf(long_spec, long_story(styles, 2000, frame)); };

    render_invoice();  // warm-up: the thread's fonts
    double invoice_ms = median_ms(21, render_invoice);
    // This untimed long render supplies the page count and also warms the cache for the long
    // table's texts.
    int long_pages = render_long().page_count;
    double long_ms = median_ms(7, render_long);

    // write_pdf's return value is used as the invoice's page count; long.pdf's count was already
    // taken from the render above.
    int invoice_pages =
        pdf::write_pdf(out / "invoice.pdf", invoice_spec, invoice_story(styles, logo));
    pdf::write_pdf(out / "long.pdf", long_spec, long_story(styles, 2000, frame));
    std::printf("invoice_pages=%d\n", invoice_pages);
    std::printf("long_pages=%d\n", long_pages);
    std::printf("invoice_ms_per_page=%.3f\n", invoice_ms / invoice_pages);
    std::printf("long_ms_per_page=%.3f\n", long_ms / long_pages);
    // All the renders ran on this thread, so its engine's shaped_bytes covers every text they
    // shaped, reported next to its budget.
    const pdf::TextEngine& engine = pdf::TextEngine::for_this_thread();
    std::printf("shaped_text_kb=%zu\n", engine.shaped_bytes() / 1024);
    std::printf("shaped_text_budget_kb=%zu\n", engine.shape_budget() / 1024);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pdf_layout_bench: %s\n", e.what());
    return 1;
  }
}
