// The save's check that a document adds up: shared lines with their totals
// pass, and each figure moved by a cent is named.
#include "invoices/money/totals_check.h"

#include <gmock/gmock.h>

#include "invoices/invoice_db.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/money/line_vat_allocation.h"

namespace tarvelo::invoices {
namespace {

using testing::dec;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Lines of 10,00 and 20,00 at 21 % and 0,33 at 0 %, shared and totalled as
// a save does: 30,33 net, 6,30 VAT, 36,63.
struct Shared {
  Invoice document;
  std::vector<InvoiceLine> lines;
};
Shared shared_document() {
  Shared out;
  for (const auto& [net, rate] : {std::pair{"10.00", "21.00"}, {"20.00", "21.00"}, {"0.33", "0"}}) {
    InvoiceLine line;
    line.description = std::string("Rinda ") + net;
    line.line_subtotal = dec(net);
    line.vat_rate = dec(rate);
    line.vat_category = dec(rate).is_zero() ? "zero" : "standard";
    out.lines.push_back(line);
  }
  allocate_line_vat(out.lines);
  set_totals_from_lines(out.document, out.lines);
  out.document.invoice_number = "REK-261217/1";
  return out;
}

TEST(TotalsCheck, ASharedDocumentAddsUpAndEveryFigureOffByACentIsNamed) {
  const Shared ok = shared_document();
  EXPECT_EQ(ok.document.total, dec("36.63"));
  EXPECT_THAT(totals_faults(ok.document, ok.lines, vat_breakdown(ok.lines)), IsEmpty());

  const support::Decimal cent = dec("0.01");
  struct Case {
    const char* named;
    void (*spoil)(Shared&, const support::Decimal&);
  };
  const Case cases[] = {
      {"the net 30.34 is not 30.33", [](Shared& s, const auto& c) { s.document.subtotal += c; }},
      {"the VAT total 6.31 is not 6.30",
       [](Shared& s, const auto& c) { s.document.vat_total += c; }},
      {"the total against its lines 36.64 is not 36.63",
       [](Shared& s, const auto& c) { s.document.total += c; }},
      // A line's VAT moved with its total: the line adds up, its group not.
      {"the VAT of group S 21.00 its lines carry 6.31 is not 6.30",
       [](Shared& s, const auto& c) {
         s.lines[0].line_vat += c;
         s.lines[0].line_total += c;
       }},
      {"the total of line 'Rinda 20.00' 24.21 is not 24.20",
       [](Shared& s, const auto& c) { s.lines[1].line_total += c; }},
  };
  for (const Case& c : cases) {
    Shared spoilt = shared_document();
    c.spoil(spoilt, cent);
    EXPECT_THAT(::testing::PrintToString(
                    totals_faults(spoilt.document, spoilt.lines, vat_breakdown(ok.lines))),
                HasSubstr(c.named));
  }
}

TEST(TotalsCheck, AFaultIsAnErrorThatNamesTheDocument) {
  Shared spoilt = shared_document();
  spoilt.document.total += dec("0.01");
  try {
    check_totals_add_up(spoilt.document, spoilt.lines, vat_breakdown(spoilt.lines));
    ADD_FAILURE() << "no error";
  } catch (const DocumentTotalsError& e) {
    EXPECT_THAT(e.what(), HasSubstr("REK-261217/1 does not add up"));
  }
  // A group the save did not work out is a fault too.
  const Shared ok = shared_document();
  EXPECT_THAT(::testing::PrintToString(totals_faults(ok.document, ok.lines, {})),
              HasSubstr("was not worked out"));
}

// Documents as earlier versions stored them: each line's VAT rounded on its
// own, the VAT total rounded once per group (or, earlier still, the lines'
// sum). Read as stored, each adds up to its own stored VAT; the groups are
// what the PDF and the e-invoice state.
TEST(TotalsCheck, AStoredDocumentIsReadAndCheckedByItsOwnGroups) {
  struct Case {
    const char* name;
    int lines;
    const char* net;  // each line's
    const char* rate;
    const char* line_vat;  // each line's, as stored
    bool credit;
    const char* stored_vat;
    const char* groups;  // stored_vat_breakdown's VAT, or "" when nothing adds up
  } cases[] = {
      {"ten lines of 12,50: 26,25 once, 26,30 as lines", 10, "12.50", "21.00", "2.63", false,
       "26.25", "26.25"},
      {"a credit of three of them, rounded once", 3, "12.50", "21.00", "2.63", true, "7.88",
       "7.88"},
      {"a credit that took its lines' VAT", 3, "12.50", "21.00", "2.63", true, "7.89", "7.89"},
      {"the lines' sum, stored before groups were rounded once", 2, "0.10", "5.00", "0.01", false,
       "0.02", "0.02"},
      {"figures that add up in no reading", 10, "12.50", "21.00", "2.63", false, "26.00", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Invoice document;
    document.invoice_number = "REK-250315/2";
    if (c.credit) document.document_type = DOCUMENT_TYPE_CREDIT;
    std::vector<InvoiceLine> lines;
    for (int i = 0; i < c.lines; ++i) {
      InvoiceLine line;
      line.description = "Galds";
      line.line_subtotal = dec(c.net);
      line.vat_rate = dec(c.rate);
      line.line_vat = dec(c.line_vat);
      line.line_total = line.line_subtotal + line.line_vat;
      lines.push_back(line);
      document.subtotal += line.line_subtotal;
    }
    document.vat_total = dec(c.stored_vat);
    document.total = document.subtotal + document.vat_total;
    const auto groups = stored_vat_breakdown(lines, c.credit, document.vat_total);
    ASSERT_EQ(groups.size(), 1u);
    if (*c.groups) {
      EXPECT_EQ(groups[0].vat.to_string(2), c.groups);
      EXPECT_THAT(stored_totals_faults(document, lines), IsEmpty());
    } else {
      EXPECT_THAT(::testing::PrintToString(stored_totals_faults(document, lines)),
                  HasSubstr("the VAT total 26.00"));
    }
  }
}

}  // namespace
}  // namespace tarvelo::invoices
