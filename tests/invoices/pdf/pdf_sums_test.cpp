// Every printed sum of the invoice PDFs can be checked by the reader, in all
// ten layouts, in both languages, for final invoices and the credit view:
// the VAT breakdown rows (taxable amount and VAT per rate and basis) add up
// to "Summa bez PVN", "PVN kopā" and the payable total, each taxed row's VAT
// is its rate of its taxable amount, and the printed line columns add up to
// the totals. The documents are saved through the document service: a fixed
// invoice whose line VAT rounds away from the VAT per rate (2,50 at 21 %,
// 1,29 at 12 %, 0,30 at 5 %, twice each, and an exempt line), its credit,
// and seeded random ones. Read back with pdftotext -layout. A cancelled
// document's sums add up as well, while it says it is cancelled and asks for
// no payment.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <regex>
#include <sstream>

#include "companies/bank_account.h"
#include "invoice_pdf_home.h"
#include "invoices/lifecycle/document_service.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/lifecycle/status_service.h"
#include "invoices/money/credit_vat.h"
#include "invoices/money/vat_breakdown.h"
#include "invoices/pdf/pdf_generation.h"
#include "invoices/template_registry.h"
#include "pdf/pdf_tools.h"

namespace tarvelo::invoices {
namespace {

namespace pt = pdf::testing;
using support::Decimal;
using support::Rounding;
using testing::InvoicePdfHome;
using testing::ymd;

using Cents = std::int64_t;

Cents cents_of(const std::string& text) {
  const bool minus = !text.empty() && text[0] == '-';
  const std::string digits = minus ? text.substr(1) : text;
  const std::size_t point = digits.find('.');
  const Cents value =
      std::stoll(digits.substr(0, point)) * 100 + std::stoll(digits.substr(point + 1));
  return minus ? -value : value;
}
Cents cents_of(const Decimal& amount) {
  return cents_of(amount.quantize(2, Rounding::HalfUp).to_string());
}

struct Group {
  Cents rate, taxable, vat;
};

// What one PDF prints, read from its text.
struct Printed {
  std::vector<Group> groups;
  std::vector<Cents> subtotal, vat_total, total;  // every place each is printed
  int lines = 0;
  Cents line_net = 0, line_vat = 0, line_total = 0;
};

std::vector<std::string> all_matches(const std::string& text, const std::regex& re) {
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    out.push_back((*it)[1].str());
  return out;
}

Printed read_printed(const std::filesystem::path& pdf, std::string_view language) {
  const std::string text = pt::layout_text(pdf);
  const bool lv = language == "lv";
  const std::string money = R"((-?\d+\.\d\d))";
  Printed p;
  // "PVN 21.00% no 5.00     1.05 EUR": the caption's last line and its VAT.
  const std::regex group_re(std::string(lv ? "PVN " : "VAT ") + R"((\d+\.\d\d)% )" +
                            (lv ? "no " : "on ") + money + " +" + money + " EUR");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), group_re);
       it != std::sregex_iterator(); ++it)
    p.groups.push_back(
        {cents_of((*it)[1].str()), cents_of((*it)[2].str()), cents_of((*it)[3].str())});
  auto amounts = [&](const std::string& captions) {
    std::vector<Cents> out;
    for (const std::string& m :
         all_matches(text, std::regex("(?:" + captions + ") +" + money + " EUR")))
      out.push_back(cents_of(m));
    return out;
  };
  p.subtotal = amounts(lv ? "Summa bez PVN" : "Amount excl. VAT");
  p.vat_total = amounts(lv ? "PVN kopā" : "Total VAT");
  p.total = amounts(lv ? "Summa apmaksai|SUMMA APMAKSAI|Kopā|KOPĀ"
                       : "Total payable|TOTAL PAYABLE|Total|TOTAL");
  // A line row: its number, then its last three amounts are the net, the VAT
  // and the total (rates end in "%", quantities have three places).
  const std::regex row_re(R"(^\s*\d+\.\s)");
  const std::regex amount_re(R"((-?\d+\.\d\d)(?![\d%]))");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_search(line, row_re)) continue;
    const std::vector<std::string> found = all_matches(line, amount_re);
    if (found.size() < 4) continue;
    ++p.lines;
    p.line_net += cents_of(found[found.size() - 3]);
    p.line_vat += cents_of(found[found.size() - 2]);
    p.line_total += cents_of(found[found.size() - 1]);
  }
  return p;
}

// A cleaned line as the forms make it.
InvoiceLine form_line(const std::string& description, const char* quantity, const Decimal& price,
                      const char* rate) {
  InvoiceLine line;
  line.description = description;
  line.quantity = Decimal::parse(quantity);
  line.unit = "gab.";
  line.unit_code = "H87";
  line.unit_price = price;
  line.vat_rate = Decimal::parse(rate);
  line.credit_correction_type = "quantity";
  const Decimal r = line.vat_rate;
  if (r.is_zero()) {
    line.vat_category = "exempt";
    line.vat_reference = "education";
  } else {
    line.vat_category = r < Decimal::parse("21") ? "reduced" : "standard";
  }
  line.line_subtotal = (line.quantity * line.unit_price).quantize(2, Rounding::HalfUp);
  line.line_vat =
      (line.line_subtotal * line.vat_rate).divide(Decimal::from_int(100), 2, Rounding::HalfUp);
  line.line_total = line.line_subtotal + line.line_vat;
  return line;
}

class InvoicePdfSumsTest : public InvoicePdfHome,
                           public ::testing::WithParamInterface<std::string> {
 protected:
  DocumentDraft draft(std::vector<InvoiceLine> lines) {
    company();
    DocumentDraft d;
    d.header.company_profile = company_.id;
    d.header.client = client_.id;
    d.header.document_type = std::string(DOCUMENT_TYPE_INVOICE);
    d.header.issue_date = ymd(2026, 12, 10);
    d.header.due_date = ymd(2026, 12, 24);
    d.header.currency = "EUR";
    d.header.selected_template = GetParam();
    d.lines.kept = std::move(lines);
    return d;
  }

  Invoice saved(const DocumentSaveResult& result) {
    EXPECT_TRUE(result.saved) << ::testing::PrintToString(result.refusals);
    Invoice doc = *invoice_model().get(result.document.id);
    // Issued, as a document is when it is printed for the client.
    if (!doc.is_credit_note()) {
      doc.status = "sent";
      invoice_model().update(doc, {"status"});
    }
    return doc;
  }

  Invoice create(std::vector<InvoiceLine> lines, std::string_view type = DOCUMENT_TYPE_INVOICE) {
    DocumentDraft d = draft(std::move(lines));
    d.header.document_type = std::string(type);
    return saved(create_document(std::move(d)));
  }

  // A credit of (line index, returned quantity) of `original`, each net
  // cumulative over the line's earlier returns as the line form takes it.
  Invoice credit(const Invoice& original, const std::vector<std::pair<int, const char*>>& which,
                 const char* reason = "return") {
    const std::vector<InvoiceLine> lines = lines_of(original.id);
    DocumentDraft d;
    d.header.issue_date = ymd(2026, 12, 11);
    d.header.credit_reason = reason;
    for (const auto& [index, quantity] : which) {
      const InvoiceLine& o = lines[index];
      InvoiceLine l =
          form_line(o.description, quantity, o.unit_price, o.vat_rate.to_string().c_str());
      l.vat_category = o.vat_category;
      l.vat_reference = o.vat_reference;
      l.original_line = o.id;
      l.credit_return_quantity = Decimal::parse(quantity);
      Decimal before = Decimal::from_minor(0, 3);
      for (const InvoiceLine& earlier :
           invoice_line_model().list(framework::Query().where("original_line", o.id)))
        before += earlier.credit_return_quantity;
      l.line_subtotal = quantity_return_net(o, before, l.credit_return_quantity);
      l.line_vat =
          (l.line_subtotal * l.vat_rate).divide(Decimal::from_int(100), 2, Rounding::HalfUp);
      l.line_total = l.line_subtotal + l.line_vat;
      d.lines.kept.push_back(l);
    }
    return saved(credit_document(original.id, std::move(d)));
  }

  // Renders `doc` and checks every printed sum against the others and the
  // stored document.
  void expect_sums_add_up(Invoice& doc, std::string_view language, std::size_t printed_lines) {
    expect_printed_sums(doc, build_invoice_pdf(doc, language), language, printed_lines);
  }
  // The same for `file`, a PDF of `doc` in `language`.
  void expect_printed_sums(const Invoice& doc, const std::filesystem::path& file,
                           std::string_view language, std::size_t printed_lines) {
    const std::string where = GetParam() + " " + std::string(language) + " " + doc.invoice_number;
    SCOPED_TRACE(where);
    const bool is_credit = doc.is_credit_note();
    const std::vector<InvoiceLine> lines = lines_of(doc.id);
    const Printed p = read_printed(file, language);
    const Cents sign = is_credit ? -1 : 1;
    const Cents subtotal = sign * std::abs(cents_of(doc.subtotal));
    const Cents vat_total = sign * std::abs(cents_of(doc.vat_total));
    const Cents total = sign * std::abs(cents_of(doc.total));

    // The totals as stored, wherever the layout prints them.
    ASSERT_FALSE(p.subtotal.empty());
    ASSERT_FALSE(p.vat_total.empty());
    ASSERT_FALSE(p.total.empty());
    for (Cents c : p.subtotal) EXPECT_EQ(c, subtotal);
    for (Cents c : p.vat_total) EXPECT_EQ(c, vat_total);
    for (Cents c : p.total) EXPECT_EQ(c, total);
    EXPECT_EQ(subtotal + vat_total, total);

    // One breakdown row per VAT group, adding up to the totals.
    ASSERT_EQ(p.groups.size(), vat_breakdown(lines, is_credit).size());
    Cents taxable_sum = 0, vat_sum = 0;
    for (const Group& g : p.groups) {
      taxable_sum += g.taxable;
      vat_sum += g.vat;
      // The reader's check of a row: its rate of its taxable amount.
      if (!is_credit) {
        const Cents expected =
            cents_of((Decimal::from_minor(g.taxable, 2) * Decimal::from_minor(g.rate, 2))
                         .divide(Decimal::from_int(100), 2, Rounding::HalfUp));
        EXPECT_EQ(g.vat, expected) << "rate " << g.rate;
      }
    }
    EXPECT_EQ(taxable_sum, subtotal);
    EXPECT_EQ(vat_sum, vat_total);

    // The line columns: the net always adds up to "Summa bez PVN".
    EXPECT_EQ(p.lines, static_cast<int>(printed_lines));
    EXPECT_EQ(p.line_net, subtotal);
    // The stored line VAT is each line's share of its group's VAT, so the
    // VAT and total columns add up too.
    EXPECT_EQ(p.line_vat, vat_total);
    EXPECT_EQ(p.line_total, total);
  }
};

TEST_P(InvoicePdfSumsTest, HalfCentVatPerRateAndItsCredit) {
  // 21 %: 5.00 -> 1.05 (lines 0.53 + 0.52); 12 %: 2.58 -> 0.31 (0.16 + 0.15);
  // 5 %: 0.60 -> 0.03 (0.02 + 0.02); exempt 42.56. 50.74 + 1.39 = 52.13.
  Invoice invoice = create({form_line("Projektēšana", "1", Decimal::parse("2.50"), "21.00"),
                            form_line("Uzraudzība", "1", Decimal::parse("2.50"), "21.00"),
                            form_line("Grāmata", "1", Decimal::parse("1.29"), "12.00"),
                            form_line("Žurnāls", "1", Decimal::parse("1.29"), "12.00"),
                            form_line("Zāles", "1", Decimal::parse("0.30"), "5.00"),
                            form_line("Vitamīni", "1", Decimal::parse("0.30"), "5.00"),
                            form_line("Kursi", "1", Decimal::parse("42.56"), "0.00")});
  ASSERT_EQ(invoice.total.to_string(), "52.13");
  // All but one 12 % line back: 21 % and 5 % still round away per rate.
  Invoice returned = credit(invoice, {{0, "1"}, {1, "1"}, {2, "1"}, {4, "1"}, {5, "1"}, {6, "1"}});
  for (const char* language : {"lv", "en"}) {
    expect_sums_add_up(invoice, language, 7);
    expect_sums_add_up(returned, language, 7);
  }
  // The exempt row names its basis in the document's language.
  EXPECT_NE(pt::layout_text(build_invoice_pdf(invoice, "lv")).find("Atbrīvots no PVN\n"),
            std::string::npos);
  EXPECT_NE(pt::layout_text(build_invoice_pdf(invoice, "en")).find("VAT exempt\n"),
            std::string::npos);
}

// 1,5 x 0,33 (0,50) returned in three parts of 0,5: the middle credit's line
// prints 0,16, its share of the line, and every credit's sums add up (a
// credit prints each line of its original).
TEST_P(InvoicePdfSumsTest, ReturnsOfAFractionalQuantity) {
  Invoice invoice = create({form_line("Kafija", "1.5", Decimal::parse("0.33"), "21.00"),
                            form_line("Tēja", "1", Decimal::parse("2.50"), "21.00")});
  std::vector<std::string> nets;
  for (int n = 0; n < 3; ++n) {
    Invoice returned = credit(invoice, {{0, "0.5"}});
    nets.push_back(returned.subtotal.to_string());
    expect_sums_add_up(returned, n % 2 ? "en" : "lv", 2);
  }
  EXPECT_EQ(nets, (std::vector<std::string>{"0.17", "0.16", "0.17"}));
}

TEST_P(InvoicePdfSumsTest, AOnePageInvoiceStaysOnOnePage) {
  // Three lines at two rates and an exempt one: the breakdown of three rows
  // keeps the document on its page.
  Invoice invoice = create({form_line("Projektēšana", "8", Decimal::parse("100.00"), "21.00"),
                            form_line("Grāmata", "4", Decimal::parse("50.00"), "12.00"),
                            form_line("Kursi", "1", Decimal::parse("42.56"), "0.00")});
  for (const char* language : {"lv", "en"})
    EXPECT_EQ(pt::pdf_info(build_invoice_pdf(invoice, language), "Pages"), "1") << language;
}

TEST_P(InvoicePdfSumsTest, RandomInvoicesAndCredits) {
  const std::string layout = GetParam();
  std::seed_seq seed(layout.begin(), layout.end());
  std::mt19937 random(seed);
  const char* rates[] = {"21.00", "12.00", "5.00", "0.00"};
  for (int n = 0; n < 2; ++n) {
    std::vector<InvoiceLine> lines;
    const int count = 3 + static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) {
      const Decimal price = Decimal::from_minor(5 + static_cast<std::int64_t>(random() % 9995), 2);
      const std::string quantity = std::to_string(1 + random() % 4);
      lines.push_back(form_line("Pozīcija " + std::to_string(i + 1), quantity.c_str(), price,
                                rates[random() % 4]));
    }
    Invoice invoice = create(lines);
    // Every other line back, at its full quantity.
    std::vector<std::pair<int, const char*>> back;
    for (int i = 0; i < count; i += 2) back.push_back({i, "1"});
    Invoice returned = credit(invoice, back);
    const char* language = n % 2 ? "en" : "lv";
    expect_sums_add_up(invoice, language, lines.size());
    expect_sums_add_up(returned, language, lines.size());
  }
}

// pdftotext's text with every run of blanks and line ends as one blank.
std::string flat_text(const std::filesystem::path& pdf) {
  return std::regex_replace(pt::layout_text(pdf), std::regex(R"(\s+)"), " ");
}

// An invoice, its credit (cancelled with it) and an advance invoice, each
// cancelled: the PDF made afterwards says so at the top and in its header,
// and nothing in it asks to be paid, refunded or set off, or names the due
// date; the sums are those of the document.
TEST_P(InvoicePdfSumsTest, CancelledDocumentsSayItAndAskForNothing) {
  const std::vector<InvoiceLine> lines = {
      form_line("Projektēšana", "2", Decimal::parse("2.50"), "21.00"),
      form_line("Kursi", "1", Decimal::parse("42.56"), "0.00")};
  Invoice invoice = create(lines);
  Invoice returned = credit(invoice, {{0, "1"}});
  Invoice advance = create(lines, DOCUMENT_TYPE_PROFORMA);
  for (const Invoice* doc : {&invoice, &advance}) {
    const StatusChangeResult cancel = change_document_status(doc->id, {"cancelled"});
    ASSERT_TRUE(cancel.changed) << ::testing::PrintToString(cancel.refusals);
  }
  invoice = *invoice_model().get(invoice.id);
  returned = *invoice_model().get(returned.id);
  advance = *invoice_model().get(advance.id);
  ASSERT_EQ(returned.status, STATUS_CANCELLED);

  struct Language {
    const char* code;
    const char* notice;
    std::vector<const char*> asking;  // any of these asks for payment
  };
  const Language languages[] = {
      {"lv",
       "Atcelts: šis dokuments ir atcelts un vairs nav spēkā.",
       {"Apmaksāt", "Summa apmaksai", "SUMMA APMAKSAI", "Apmaksas termiņš", "APMAKSAS TERMIŅŠ",
        "Atmaksājamā vai ieskaitāmā summa", "Apmaksājamā summa", "24.12.2026"}},
      {"en",
       "Cancelled: this document has been cancelled and is no longer valid.",
       {"Pay by", "Total payable", "TOTAL PAYABLE", "Payment due date", "PAYMENT DUE DATE",
        "Amount to be refunded", "Amount due", "24.12.2026"}},
  };
  for (const Language& language : languages) {
    for (Invoice* doc : {&invoice, &returned, &advance}) {
      const std::filesystem::path file = build_invoice_pdf(*doc, language.code);
      expect_printed_sums(*doc, file, language.code, lines.size());
      const std::string text = flat_text(file);
      SCOPED_TRACE(doc->invoice_number + " " + language.code + ": " + text);
      EXPECT_NE(text.find(language.notice), std::string::npos);
      // The header's status beside the title, besides the notice.
      const std::string mark = language.code == std::string("lv") ? "Atcelts" : "Cancelled";
      EXPECT_GE(pt::count(text, mark), 2);
      for (const char* asking : language.asking)
        EXPECT_EQ(text.find(asking), std::string::npos) << asking;
    }
  }
}

// Seeded random invoices credited in full for "Darījuma atcelšana", in one
// credit or in two: once the last credit is made, the PDF says so at the top
// and where the due date stood, names no due date, asks for no payment and
// prints the document's sums; credited in part, it still asks.
TEST_P(InvoicePdfSumsTest, AnInvoiceCreditedInFullSaysItAndAsksForNothing) {
  const std::string layout = GetParam();
  std::seed_seq seed(layout.begin(), layout.end());
  std::mt19937 random(seed);
  const char* rates[] = {"21.00", "12.00", "5.00", "0.00"};
  const char* quantities[] = {"1", "2", "3", "4"};
  struct Language {
    const char* code;
    const char* notice;
    const char* mark;                 // the header's status
    std::vector<const char*> asking;  // any of these asks for payment
  };
  const Language languages[] = {
      {"lv",
       "Kreditēts: šis rēķins ir pilnībā kreditēts, apmaksa nav jāveic.",
       "Kreditēts",
       {"Apmaksāt", "Summa apmaksai", "SUMMA APMAKSAI", "Apmaksas termiņš", "APMAKSAS TERMIŅŠ",
        "24.12.2026"}},
      {"en",
       "Credited: this invoice has been credited in full; no payment is due.",
       "Credited",
       {"Pay by", "Total payable", "TOTAL PAYABLE", "Payment due date", "PAYMENT DUE DATE",
        "24.12.2026"}},
  };
  for (int n = 0; n < 2; ++n) {
    std::vector<InvoiceLine> lines;
    std::vector<std::pair<int, const char*>> all;
    const int count = 2 + static_cast<int>(random() % 5);
    for (int i = 0; i < count; ++i) {
      const Decimal price = Decimal::from_minor(5 + static_cast<std::int64_t>(random() % 9995), 2);
      const char* quantity = quantities[random() % 4];
      lines.push_back(
          form_line("Pozīcija " + std::to_string(i + 1), quantity, price, rates[random() % 4]));
      all.push_back({i, quantity});
    }
    Invoice invoice = create(lines);
    const bool in_two = n == 1;
    if (in_two) {
      credit(invoice, {all.front()}, "cancelled");
      invoice = *invoice_model().get(invoice.id);
      ASSERT_EQ(invoice.status, STATUS_PARTIALLY_CREDITED);
      const std::string text = flat_text(build_invoice_pdf(invoice, "lv"));
      EXPECT_EQ(text.find("Kreditēts"), std::string::npos) << text;
      EXPECT_NE(text.find("24.12.2026"), std::string::npos) << text;
      all.erase(all.begin());
    }
    credit(invoice, all, "cancelled");
    invoice = *invoice_model().get(invoice.id);
    ASSERT_EQ(invoice.status, STATUS_CREDITED);
    for (const Language& language : languages) {
      const std::filesystem::path file = build_invoice_pdf(invoice, language.code);
      expect_printed_sums(invoice, file, language.code, lines.size());
      const std::string text = flat_text(file);
      SCOPED_TRACE(invoice.invoice_number + " " + language.code + ": " + text);
      EXPECT_NE(text.find(language.notice), std::string::npos);
      EXPECT_GE(pt::count(text, language.mark), 2);
      for (const char* asking : language.asking)
        EXPECT_EQ(text.find(asking), std::string::npos) << asking;
    }
  }
}

std::vector<std::string> layout_ids() {
  std::vector<std::string> ids;
  for (const LayoutDescriptor& layout : INVOICE_TEMPLATES()) ids.push_back(layout.id);
  return ids;
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, InvoicePdfSumsTest, ::testing::ValuesIn(layout_ids()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tarvelo::invoices
