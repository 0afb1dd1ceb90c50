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

}  // namespace
}  // namespace tarvelo::invoices
