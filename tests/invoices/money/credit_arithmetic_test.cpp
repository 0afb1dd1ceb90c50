// Crediting through the document service, as the credit page saves: invoices
// whose VAT rounds half a cent per line, credited at once, line by line and
// in random partial quantities, always end credited with nothing owed, and
// every document's lines add up to its totals.
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>

#include "invoices/arithmetic_cases.h"
#include "invoices/invoice_rules_db.h"
#include "invoices/lifecycle/credit_order.h"
#include "invoices/lifecycle/document_service.h"
#include "invoices/lifecycle/invoice_validators.h"
#include "invoices/lifecycle/status_service.h"
#include "invoices/money/credit_vat.h"
#include "invoices/money/line_vat_allocation.h"
#include "invoices/money/vat_breakdown.h"

namespace tarvelo::invoices {
namespace {
using namespace tarvelo::testing;
using support::Decimal;

Decimal cents(const Decimal& value) { return value.quantize(2, support::Rounding::HalfUp); }
Decimal zero() { return Decimal::from_minor(0, 2); }

struct LineSpec {
  LineSpec(int whole, const char* price, const char* rate)
      : quantity(Decimal::from_int(whole).quantize(3, support::Rounding::HalfUp)),
        price(price),
        rate(rate) {}
  LineSpec(Decimal quantity, const char* price, const char* rate)
      : quantity(quantity.quantize(3, support::Rounding::HalfUp)), price(price), rate(rate) {}
  Decimal quantity;
  const char* price;
  const char* rate;
};

class CreditArithmeticTest : public InvoiceRulesDb {
 protected:
  // A final invoice in sent, saved by the service from lines as the line
  // form makes them.
  Invoice original(const std::vector<LineSpec>& specs) {
    DocumentDraft d;
    d.header.company_profile = company_id();
    d.header.client = client_id();
    d.header.document_type = std::string(DOCUMENT_TYPE_INVOICE);
    d.header.issue_date = ymd(2026, 12, 10);
    d.header.due_date = ymd(2026, 12, 24);
    d.header.currency = "EUR";
    for (const LineSpec& spec : specs) {
      InvoiceLine line;
      line.description = "Prece";
      line.unit = "gab.";
      line.quantity = spec.quantity;
      line.unit_price = dec(spec.price);
      line.vat_rate = dec(spec.rate);
      line.vat_category = line.vat_rate.is_zero() ? "zero" : "standard";
      line.line_subtotal = cents(line.quantity * line.unit_price);
      line.line_vat = own_line_vat(line);
      line.line_total = line.line_subtotal + line.line_vat;
      d.lines.kept.push_back(line);
    }
    const DocumentSaveResult made = create_document(std::move(d));
    EXPECT_TRUE(made.saved) << ::testing::PrintToString(made.refusals);
    Invoice invoice = made.document;
    invoice.status = "sent";
    invoice_model().update(invoice, {"status"});
    expect_lines_add_up(invoice);
    EXPECT_THAT(validate_invoice_totals(invoice), ::testing::IsEmpty());
    return invoice;
  }

  // A credit line returning `quantity` of `original`, as the line form
  // computes it: its net cumulative over what the original's credits
  // already returned of the line.
  static InvoiceLine returned(const InvoiceLine& original, int quantity) {
    return returned(original, Decimal::from_int(quantity));
  }
  // `editing`: the credit being edited, whose own returns are not earlier.
  static InvoiceLine returned(const InvoiceLine& original, const Decimal& quantity,
                              std::int64_t editing = 0) {
    Decimal before = Decimal::from_minor(0, 3);
    for (const InvoiceLine& earlier :
         invoice_line_model().list(framework::Query().where("original_line", original.id)))
      if (earlier.credit_correction_type == "quantity" && earlier.invoice != editing &&
          invoice_model().get(earlier.invoice)->status != STATUS_CANCELLED)
        before += earlier.credit_return_quantity;
    InvoiceLine line;
    line.original_line = original.id;
    line.description = original.description;
    line.unit = original.unit;
    line.unit_price = original.unit_price;
    line.vat_rate = original.vat_rate;
    line.vat_category = original.vat_category;
    line.credit_correction_type = "quantity";
    line.quantity = quantity.quantize(3, support::Rounding::HalfUp);
    line.credit_return_quantity = line.quantity;
    line.line_subtotal = quantity_return_net(original, before, line.quantity);
    line.line_vat = own_line_vat(line);
    line.line_total = line.line_subtotal + line.line_vat;
    return line;
  }

  // A discount of `percent` of the original line's net, as the line form
  // makes it.
  static InvoiceLine discounted(const InvoiceLine& original, const char* percent) {
    InvoiceLine line = returned(original, Decimal::from_minor(0, 3));
    line.credit_correction_type = "price";
    line.credit_return_quantity = Decimal::from_minor(0, 3);
    line.credit_discount_percent = dec(percent);
    line.line_subtotal = cents((original.line_subtotal * dec(percent))
                                   .divide(Decimal::from_int(100), 4, support::Rounding::HalfUp));
    line.quantity = Decimal::from_minor(1000, 3);
    line.unit = "korekcija";
    line.unit_price = line.line_subtotal;
    line.line_vat = own_line_vat(line);
    line.line_total = line.line_subtotal + line.line_vat;
    return line;
  }

  // The original's credits, oldest first.
  static std::vector<Invoice> credits_of(const Invoice& invoice) {
    return invoice_model().list(
        framework::Query().where("original_invoice", invoice.id).order_by({"id"}));
  }

  // Saves `lines` over the stored credit `stored` as its edit page posts
  // them: a line of the same original line keeps its stored id, the rest go.
  static DocumentSaveResult edit_credit(const Invoice& stored, std::vector<InvoiceLine> lines) {
    DocumentDraft d;
    d.header = *invoice_model().get(stored.id);
    std::vector<InvoiceLine> before = lines_of(stored.id);
    for (InvoiceLine& line : lines)
      for (auto it = before.begin(); it != before.end(); ++it)
        if (it->original_line == line.original_line) {
          line.id = it->id;
          before.erase(it);
          break;
        }
    for (const InvoiceLine& gone : before) d.lines.removed.push_back(gone.id);
    d.lines.kept = std::move(lines);
    return edit_document(stored.id, std::move(d));
  }

  // What every order of events keeps: the original's counting credits add
  // up, VAT group by VAT group, to the rounding of what they return, and
  // each line's returns to the rounding of the quantity returned; what is
  // left to credit is what is left to pay.
  static void expect_credits_add_up(const Invoice& invoice) {
    const Invoice original = *invoice_model().get(invoice.id);
    std::vector<InvoiceLine> credited;
    for (const Invoice& c : credits_of(original))
      if (c.status != STATUS_CANCELLED)
        for (const InvoiceLine& line : lines_of(c.id)) credited.push_back(line);
    for (const VatBreakdownGroup& group : vat_breakdown(credited, true))
      EXPECT_EQ(
          group.vat,
          (group.taxable * group.rate).divide(Decimal::from_int(100), 2, support::Rounding::HalfUp))
          << original.invoice_number << " at " << group.rate.to_string();
    for (const InvoiceLine& line : lines_of(original.id)) {
      Decimal quantity = Decimal::from_minor(0, 3), net = zero();
      bool discounted = false;
      for (const InvoiceLine& c : credited) {
        if (c.original_line != line.id) continue;
        discounted = discounted || c.credit_correction_type == "price";
        quantity += c.credit_return_quantity;
        net += c.line_subtotal;
      }
      if (!discounted) {
        EXPECT_EQ(net, cents(quantity * line.unit_price)) << original.invoice_number;
      }
    }
    EXPECT_EQ(credit_left(original).left, open_amount(original)) << original.invoice_number;
  }

  // Saves one credit; every credit the tests make is valid.
  void credit(const Invoice& invoice, std::vector<InvoiceLine> lines) {
    DocumentDraft d;
    d.header.issue_date = ymd(2026, 12, 11);
    d.header.credit_reason = "return";
    d.lines.kept = std::move(lines);
    const DocumentSaveResult saved = credit_document(invoice.id, std::move(d));
    ASSERT_TRUE(saved.saved) << ::testing::PrintToString(saved.refusals);
    expect_lines_add_up(saved.document);
    expect_credits_add_up(invoice);
    // What is left to credit, in all, is what the lists and reports count
    // as left to pay: the two readings of "what is left" agree.
    const Invoice after = *invoice_model().get(invoice.id);
    EXPECT_EQ(credit_left(after).left, open_amount(after)) << after.invoice_number;
    // The stored figures pass the exact-totals check the PDF gate runs.
    EXPECT_THAT(validate_invoice_totals(saved.document), ::testing::IsEmpty());
    // Each group's VAT is within a cent of its own rounding.
    for (const VatBreakdownGroup& group : vat_breakdown(lines_of(saved.document.id), true)) {
      const Decimal own =
          (group.taxable * group.rate).divide(Decimal::from_int(100), 2, support::Rounding::HalfUp);
      EXPECT_LE((group.vat - own).abs(), Decimal::from_minor(1, 2))
          << group.taxable.to_string() << " at " << group.rate.to_string();
    }
  }

  // The stored document's line VAT sums to its VAT total, its line totals
  // to its total, and the total is its net plus its VAT.
  static void expect_lines_add_up(const Invoice& document) {
    const Invoice stored = *invoice_model().get(document.id);
    Decimal vat = zero(), total = zero(), net = zero();
    for (const InvoiceLine& line : lines_of(stored.id)) {
      vat += line.line_vat;
      total += line.line_total;
      net += line.line_subtotal;
      EXPECT_EQ(line.line_total, line.line_subtotal + line.line_vat);
    }
    EXPECT_EQ(vat, stored.vat_total) << stored.invoice_number;
    EXPECT_EQ(total, stored.total) << stored.invoice_number;
    EXPECT_EQ(net + vat, stored.total) << stored.invoice_number;
  }

  // Credited in full, nothing owed, the credits summing to the total.
  static void expect_settled(const Invoice& invoice) {
    const Invoice stored = *invoice_model().get(invoice.id);
    EXPECT_EQ(stored.status, "credited");
    EXPECT_EQ(open_amount(stored), zero());
    EXPECT_EQ(credited_total_for_invoice(stored), stored.total);
  }

  void credit_at_once(const Invoice& invoice) {
    std::vector<InvoiceLine> lines;
    for (const InvoiceLine& line : lines_of(invoice.id))
      lines.push_back(returned(line, line.quantity));
    credit(invoice, lines);
    expect_settled(invoice);
  }

  // Each credit returns the next `per_credit` lines whole.
  void credit_line_by_line(const Invoice& invoice, std::size_t per_credit = 1) {
    const std::vector<InvoiceLine> lines = lines_of(invoice.id);
    for (std::size_t first = 0; first < lines.size(); first += per_credit) {
      if (::testing::Test::HasFailure()) return;
      std::vector<InvoiceLine> step;
      for (std::size_t i = first; i < std::min(lines.size(), first + per_credit); ++i)
        step.push_back(returned(lines[i], lines[i].quantity));
      credit(invoice, step);
    }
    expect_settled(invoice);
  }

  // Random quantities of random lines in each credit until nothing is left:
  // whole units of a whole quantity, thousandths of a fractional one.
  void credit_in_parts(const Invoice& invoice, std::mt19937& random) {
    const std::vector<InvoiceLine> lines = lines_of(invoice.id);
    std::vector<std::int64_t> left, unit;
    for (const InvoiceLine& line : lines) {
      left.push_back(line.quantity.to_minor(3));
      unit.push_back(left.back() % 1000 == 0 ? 1000 : 1);
    }
    // The last thousandths of a line may have no net of their own: once
    // nothing is owed the invoice is credited and takes no more credits.
    while (std::any_of(left.begin(), left.end(), [](std::int64_t n) { return n > 0; }) &&
           invoice_model().get(invoice.id)->status != "credited") {
      if (::testing::Test::HasFailure()) return;
      std::vector<InvoiceLine> step;
      std::vector<std::int64_t> taken = left;
      bool has_net = false;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (taken[i] == 0 || random() % 3 != 0) continue;
        const std::int64_t units = taken[i] / unit[i];
        const std::int64_t quantity =
            unit[i] * (1 + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(units)));
        taken[i] -= quantity;
        step.push_back(returned(lines[i], Decimal::from_minor(quantity, 3)));
        has_net = has_net || !step.back().line_subtotal.is_zero();
      }
      // A credit of nothing but 0,00 is refused: such thousandths go with a
      // later credit.
      if (!has_net) continue;
      left = taken;
      credit(invoice, step);
    }
    expect_settled(invoice);
  }
};

std::vector<LineSpec> repeated(int count, LineSpec spec) {
  return std::vector<LineSpec>(static_cast<std::size_t>(count), spec);
}

// The lines of a case of the table ("times" and "repeat" written out); the
// texts point into the table, which lives as long as the program.
std::vector<LineSpec> specs_of(const nlohmann::json& c) {
  std::vector<LineSpec> once;
  for (const nlohmann::json& line : c["lines"])
    for (int i = 0; i < line.value("times", 1); ++i)
      once.push_back({case_dec(line["quantity"]),
                      line["unit_price"].get_ref<const std::string&>().c_str(),
                      line["rate"].get_ref<const std::string&>().c_str()});
  std::vector<LineSpec> specs;
  for (int i = 0; i < c.value("repeat", 1); ++i)
    specs.insert(specs.end(), once.begin(), once.end());
  return specs;
}

// The cases the page script's test credits as well.
TEST_F(CreditArithmeticTest, HalfCentInvoicesCreditedAtOnceOrLineByLineEndCreditedToTheCent) {
  for (const nlohmann::json& c : arithmetic_cases().at("credited_invoices")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const std::vector<LineSpec> lines = specs_of(c);
    const Invoice at_once = original(lines);
    EXPECT_EQ(at_once.total.to_string(), c["total"]);
    credit_at_once(at_once);
    credit_line_by_line(original(lines), c.value("lines_per_credit", std::size_t{1}));
  }
}

TEST_F(CreditArithmeticTest, RandomInvoicesCreditedInAnyStepsAreNeverRefusedAndEndAtNothingOwed) {
  std::mt19937 random(20261217);
  const std::vector<const char*> rates = {"21.00", "12.00", "5.00", "0.00"};
  const std::vector<const char*> prices = {"2.50", "12.50", "0.32", "0.45", "0.10", "1.05"};
  std::vector<std::string> own_prices;
  for (int n = 0; n < 30 && !HasFailure(); ++n) {
    SCOPED_TRACE("invoice " + std::to_string(n));
    std::vector<LineSpec> specs;
    own_prices.clear();
    own_prices.reserve(30);
    const int count = 1 + static_cast<int>(random() % 30);
    for (int i = 0; i < count; ++i) {
      const char* price = prices[random() % prices.size()];
      if (random() % 2 == 0) {
        own_prices.push_back(Decimal::from_minor(1 + random() % 9999, 2).to_string());
        price = own_prices.back().c_str();
      }
      const char* rate = rates[random() % rates.size()];
      // Every other line of a fractional quantity, up to 5 with three decimals
      // (and a net of a cent at least).
      const Decimal fractional = Decimal::from_minor(1 + random() % 5000, 3);
      if (random() % 2 == 0 && !cents(fractional * dec(price)).is_zero())
        specs.push_back({fractional, price, rate});
      else
        specs.push_back({1 + static_cast<int>(random() % 5), price, rate});
    }
    credit_at_once(original(specs));
    credit_line_by_line(original(specs));
    credit_in_parts(original(specs), random);
  }
}

// Fractional quantities returned in parts: each part's net is its share of
// the line's rounding, so the return that completes the line takes exactly
// what is left (three returns of 0,5 x 0,33 rounded each would be 0,51 of a
// 0,50 line and the last refused). The page script's test runs these too.
TEST_F(CreditArithmeticTest, FractionalQuantitiesReturnedInPartsEndCreditedToTheCent) {
  for (const nlohmann::json& c : arithmetic_cases().at("returns")) {
    SCOPED_TRACE(c.dump());
    const Invoice invoice =
        original({{case_dec(c["quantity"]), c["unit_price"].get_ref<const std::string&>().c_str(),
                   c["rate"].get_ref<const std::string&>().c_str()}});
    const InvoiceLine line = lines_of(invoice.id).front();
    for (std::size_t i = 0; i < c["parts"].size() && !HasFailure(); ++i) {
      const InvoiceLine part = returned(line, case_dec(c["parts"][i]));
      EXPECT_EQ(part.line_subtotal.to_string(), c["nets"][i]) << c["parts"][i];
      credit(invoice, {part});
    }
    expect_settled(invoice);
  }
}

// Each line returned in thirds by three credits (the last returning half of
// its third), then one credit edited: the first or the middle one keeps its
// figures (a later credit builds on them) and says so, naming the newest
// credit; the last one takes a lower return, a higher one or a discount
// (then a return again). The rest returned, every invoice ends credited
// with nothing owed, and after every step the credits add up.
TEST_F(CreditArithmeticTest, CreditsEditedInAnyPositionAddUpAndEndAtNothingOwed) {
  std::mt19937 random(20261218);
  const std::vector<const char*> rates = {"5.00", "12.00", "21.00"};
  std::vector<std::string> prices;
  for (int n = 0; n < 70 && !HasFailure(); ++n) {
    SCOPED_TRACE("invoice " + std::to_string(n));
    const int count = 1 + static_cast<int>(random() % 4);
    prices.clear();
    prices.reserve(4);
    std::vector<LineSpec> specs;
    for (int i = 0; i < count; ++i) {
      prices.push_back(Decimal::from_minor(20 + random() % 9980, 2).to_string());
      specs.push_back({Decimal::from_minor(300 + random() % 9700, 3), prices.back().c_str(),
                       rates[random() % rates.size()]});
    }
    const Invoice invoice = original(specs);
    const std::vector<InvoiceLine> lines = lines_of(invoice.id);
    // Thousandths returned of each line by each credit.
    std::vector<std::array<std::int64_t, 3>> parts;
    for (const InvoiceLine& line : lines) {
      const std::int64_t q = line.quantity.to_minor(3), third = q / 3;
      parts.push_back({third, third, (q - 2 * third) / 2});
    }
    const auto part = [&](std::size_t i, int k) { return Decimal::from_minor(parts[i][k], 3); };
    for (int k = 0; k < 3 && !HasFailure(); ++k) {
      std::vector<InvoiceLine> step;
      for (std::size_t i = 0; i < lines.size(); ++i) step.push_back(returned(lines[i], part(i, k)));
      credit(invoice, step);
    }
    std::vector<Invoice> credits = credits_of(invoice);
    ASSERT_EQ(credits.size(), 3u);
    const int position = n % 3, kind = (n / 3) % 3;
    const Invoice& edited = credits[static_cast<std::size_t>(position)];
    std::vector<InvoiceLine> change;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::int64_t was = parts[i][position];
      const std::int64_t left =
          lines[i].quantity.to_minor(3) - parts[i][0] - parts[i][1] - parts[i][2];
      std::int64_t now = kind == 0 ? std::max<std::int64_t>(1, was / 2) : was + left / 2;
      if (kind == 2 && i == 0) {
        change.push_back(discounted(lines[i], "10"));
        continue;
      }
      change.push_back(returned(lines[i], Decimal::from_minor(now, 3), edited.id));
      if (position == 2) parts[i][2] = now;
    }
    const Decimal total_before = edited.total;
    const DocumentSaveResult saved = edit_credit(edited, change);
    if (position < 2) {
      EXPECT_FALSE(saved.saved);
      EXPECT_THAT(saved.refusals, ::testing::ElementsAre(later_credit_edit_refusal(credits[2])));
      EXPECT_EQ(invoice_model().get(edited.id)->total, total_before);
    } else {
      ASSERT_TRUE(saved.saved) << ::testing::PrintToString(saved.refusals);
      expect_lines_add_up(edited);
      EXPECT_THAT(validate_invoice_totals(*invoice_model().get(edited.id)), ::testing::IsEmpty());
      if (kind == 2) {
        // The discount taken back: the first line's return again.
        std::vector<InvoiceLine> back = change;
        back[0] = returned(lines[0], part(0, 2), edited.id);
        ASSERT_TRUE(edit_credit(edited, back).saved);
      }
    }
    expect_credits_add_up(invoice);
    // The rest returned.
    std::vector<InvoiceLine> rest;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::int64_t left =
          lines[i].quantity.to_minor(3) - parts[i][0] - parts[i][1] - parts[i][2];
      if (left > 0) rest.push_back(returned(lines[i], Decimal::from_minor(left, 3)));
    }
    credit(invoice, rest);
    expect_settled(invoice);
  }
}

// 0,33 kg x 0,45 and 3,024 kg x 1,64 at 5 %, returned in three credits of
// 0,110 + 1,008 kg: the middle one edited to 0,055 + 0,504 kg is refused
// with what can be done, and the same edit of the last one saves.
TEST_F(CreditArithmeticTest, AMiddleCreditKeepsItsFiguresAndTheLastOneTakesTheEdit) {
  const Invoice invoice = original({{dec("0.33"), "0.45", "5.00"}, {dec("3.024"), "1.64", "5.00"}});
  const std::vector<InvoiceLine> lines = lines_of(invoice.id);
  for (int k = 0; k < 3; ++k)
    credit(invoice, {returned(lines[0], dec("0.110")), returned(lines[1], dec("1.008"))});
  const std::vector<Invoice> credits = credits_of(invoice);
  ASSERT_EQ(credits.size(), 3u);
  for (const Invoice& edited : {credits[1], credits[2]}) {
    const DocumentSaveResult saved = edit_credit(
        edited,
        {returned(lines[0], dec("0.055"), edited.id), returned(lines[1], dec("0.504"), edited.id)});
    if (edited.id == credits[1].id) {
      EXPECT_THAT(saved.refusals, ::testing::ElementsAre(later_credit_edit_refusal(credits[2])));
      EXPECT_THAT(saved.refusals[0], ::testing::HasSubstr(credits[2].invoice_number));
    } else {
      ASSERT_TRUE(saved.saved) << ::testing::PrintToString(saved.refusals);
    }
    expect_credits_add_up(invoice);
  }
  credit(invoice, {returned(lines[0], dec("0.055")), returned(lines[1], dec("0.504"))});
  expect_settled(invoice);
}

// A credit's VAT of one group of its original, cumulative and bounded by
// what is left; the page script's test runs the same cases.
TEST(CreditVat, ACreditTakesWhatItsGroupComesToLessEarlierCredits) {
  for (const nlohmann::json& c : arithmetic_cases().at("credit_groups")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const nlohmann::json& b = c["balance"];
    CreditGroupBalance balance;
    balance.original.category = "S";
    balance.original.rate = case_dec(c["rate"]).quantize(2, support::Rounding::HalfUp);
    balance.credited_taxable = case_dec(b["credited_taxable"]);
    balance.credited_vat = case_dec(b["credited_vat"]);
    balance.original.taxable = case_dec(b["taxable_left"]) + balance.credited_taxable;
    balance.original.vat = case_dec(b["vat_left"]) + balance.credited_vat;
    InvoiceLine line;
    line.vat_rate = case_dec(c["rate"]);
    line.vat_category = "standard";
    line.line_subtotal = case_dec(c["taxable"]);
    line.line_vat = own_line_vat(line);
    const std::vector<VatBreakdownGroup> groups = credit_vat_groups({balance}, {line});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].vat.to_string(), c["vat"]);
  }
}

// An over-credit of a group is refused with what is left of it, on the same
// page as before; after partial credits the rest goes through.
TEST_F(CreditArithmeticTest, ACreditAboveWhatIsLeftOfAGroupIsRefusedWithWhatIsLeft) {
  const Invoice invoice = original({{2, "2.50", "21.00"}, {1, "10.00", "5.00"}});  // 6.05 + 10.50
  const std::vector<InvoiceLine> lines = lines_of(invoice.id);
  credit(invoice, {returned(lines[0], 1)});  // 2.50 + 0.53
  DocumentDraft over;
  over.header.issue_date = ymd(2026, 12, 11);
  over.lines.kept = {returned(lines[0], 2)};
  EXPECT_THAT(
      credit_document(invoice.id, std::move(over)).refusals,
      ::testing::ElementsAre(credit_group_over_limit_refusal(dec("21.00"), dec("3.02"), "EUR")));
  credit(invoice, {returned(lines[0], 1), returned(lines[1], 1)});
  expect_settled(invoice);
  const auto balance = credit_balance(invoice);
  ASSERT_EQ(balance.size(), 2u);
  EXPECT_EQ(balance[0].taxable_left(), zero());
  EXPECT_EQ(balance[0].vat_left(), zero());
}

// A credit stored before its VAT was cumulative (its own rounding) keeps its
// figures when an edit leaves its lines as they are.
// A document an earlier release stored is credited by the VAT table it
// states: what is left of each group before and after a credit, and a
// credit of all that is left takes each group's stated VAT to the cent.
TEST_F(CreditArithmeticTest, AnEarlierReleasesDocumentIsCreditedByTheVatItStates) {
  int n = 0;
  for (const nlohmann::json& c : arithmetic_cases().at("stored_documents")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    Invoice invoice = make_invoice("REK-250315/" + std::to_string(++n));
    for (const nlohmann::json& spec : case_lines(c)) {
      InvoiceLine line = case_line(spec);
      line.invoice = invoice.id;
      line.description = "Prece";
      line.unit = "gab.";
      line.quantity = Decimal::from_minor(1000, 3);
      line.unit_price = line.line_subtotal;
      line.line_vat = case_dec(spec["vat"]);
      line.line_total = line.line_subtotal + line.line_vat;
      invoice_line_model().insert(line);
      invoice.subtotal += line.line_subtotal;
    }
    invoice.vat_total = case_dec(c["vat_total"]);
    invoice.total = invoice.subtotal + invoice.vat_total;
    invoice.status = "sent";
    invoice.due_date = ymd(2025, 2, 14);
    invoice_model().update(invoice);
    const std::vector<std::string> stated = c["groups"].get<std::vector<std::string>>();
    const auto vat_left = [&] {
      std::vector<std::string> out;
      for (const CreditGroupBalance& group : credit_balance(invoice))
        out.push_back(group.vat_left().to_string(2));
      return out;
    };
    EXPECT_EQ(vat_left(), stated);

    // The first line of each group, then all that is left.
    const std::vector<InvoiceLine> lines = lines_of(invoice.id);
    std::vector<InvoiceLine> first, rest;
    std::vector<VatGroupKey> seen;
    for (const InvoiceLine& line : lines) {
      const bool new_group = std::find(seen.begin(), seen.end(), vat_group_key(line)) == seen.end();
      if (new_group) seen.push_back(vat_group_key(line));
      (new_group ? first : rest).push_back(returned(line, 1));
    }
    for (std::vector<InvoiceLine>* step : {&first, &rest}) {
      if (step->empty()) continue;
      DocumentDraft d;
      d.header.issue_date = ymd(2025, 2, 1);
      d.header.credit_reason = "return";
      d.lines.kept = *step;
      const DocumentSaveResult saved = credit_document(invoice.id, std::move(d));
      ASSERT_TRUE(saved.saved) << ::testing::PrintToString(saved.refusals);
      expect_lines_add_up(saved.document);
      // What is left of each group: the stated VAT less what the credits took.
      std::vector<Decimal> taken(stated.size(), zero());
      for (const Invoice& credit : credits_of(*invoice_model().get(invoice.id)))
        for (const VatBreakdownGroup& group : vat_breakdown(lines_of(credit.id), true))
          for (std::size_t g = 0; g < seen.size(); ++g)
            if (vat_group_key(group) == seen[g]) taken[g] += group.vat;
      std::vector<std::string> expected;
      for (std::size_t g = 0; g < stated.size(); ++g)
        expected.push_back((dec(stated[g].c_str()) - taken[g]).to_string(2));
      EXPECT_EQ(vat_left(), expected);
    }
    EXPECT_EQ(vat_left(), std::vector<std::string>(stated.size(), "0.00"));
    expect_settled(invoice);
  }
}

TEST_F(CreditArithmeticTest, AnEditThatLeavesTheLinesKeepsTheStoredLineVat) {
  const Invoice invoice = original(repeated(2, {1, "2.50", "21.00"}));
  const std::vector<InvoiceLine> lines = lines_of(invoice.id);
  credit(invoice, {returned(lines[0], 1)});
  credit(invoice, {returned(lines[1], 1)});
  const std::vector<Invoice> credits = invoice_model().list(
      framework::Query().where("original_invoice", invoice.id).order_by({"id"}));
  ASSERT_EQ(credits.size(), 2u);
  // The second as the last round stored it: 0,53 of its own 2,50.
  InvoiceLine own = lines_of(credits[1].id).front();
  own.line_vat = dec("0.53");
  own.line_total = dec("3.03");
  invoice_line_model().update(own);
  Invoice legacy = credits[1];
  legacy.vat_total = dec("0.53");
  legacy.total = dec("3.03");
  invoice_model().update(legacy, {"vat_total", "total"});

  for (const Invoice& stored : credits) {
    DocumentDraft unchanged;
    unchanged.header = *invoice_model().get(stored.id);
    unchanged.header.notes = "Pārbaudīts";
    unchanged.lines.kept = {returned(lines[stored.id == credits[0].id ? 0 : 1], 1)};
    unchanged.lines.kept.front().id = lines_of(stored.id).front().id;
    const DocumentSaveResult saved = edit_document(stored.id, std::move(unchanged));
    ASSERT_TRUE(saved.saved) << ::testing::PrintToString(saved.refusals);
    EXPECT_EQ(invoice_model().get(stored.id)->total.to_string(), "3.03");
    expect_lines_add_up(stored);
  }
}

// Saves one credit of the rest (DocumentDraft::credit_rest): its lines are
// the save's.
DocumentSaveResult credit_rest(const Invoice& invoice) {
  DocumentDraft d;
  d.header.issue_date = ymd(2026, 12, 12);
  d.header.credit_reason = "discount";
  d.credit_rest = true;
  return credit_document(invoice.id, std::move(d));
}

// 40,68 x 34,67 at 0 % and 0,14 x 0,50 at 12 %, 12,31 % off line 1, then
// every quantity that fits returned: 0,01 is left, which neither a return
// of 0,001 (0,03) nor a discount of 0,01 % (0,14) can take. One credit of
// the rest takes it, and the invoice is credited.
TEST_F(CreditArithmeticTest, TheCentsOfADiscountedPartlyReturnedLineAreCreditedInOne) {
  const Invoice invoice =
      original({{dec("40.68"), "34.67", "0.00"}, {dec("0.14"), "0.50", "12.00"}});
  const std::vector<InvoiceLine> lines = lines_of(invoice.id);
  credit(invoice, {discounted(lines[0], "12.31")});
  credit(invoice, {returned(lines[0], dec("35.672")), returned(lines[1], dec("0.14"))});
  EXPECT_EQ(credit_left(*invoice_model().get(invoice.id)).left.to_string(), "0.01");
  DocumentDraft tiny;
  tiny.header.issue_date = ymd(2026, 12, 12);
  tiny.lines.kept = {returned(lines[0], dec("0.001"))};
  EXPECT_FALSE(credit_document(invoice.id, std::move(tiny)).saved);

  const DocumentSaveResult rest = credit_rest(invoice);
  ASSERT_TRUE(rest.saved) << ::testing::PrintToString(rest.refusals);
  EXPECT_EQ(rest.document.total.to_string(), "0.01");
  expect_lines_add_up(rest.document);
  expect_settled(invoice);
  // Nothing is left for a second one.
  EXPECT_THAT(credit_rest(invoice).refusals, ::testing::ElementsAre(NOT_CREDITABLE));
}

// Random invoices of one to six lines credited by a random mix of partial
// returns and discounts of the same lines, the last credit edited: after
// every accepted step the documents and the credits add up, and whatever
// is left then, one credit of the rest closes the invoice at 0,00.
TEST_F(CreditArithmeticTest, ReturnsAndDiscountsInAnyMixCloseWithOneCreditOfTheRest) {
  std::mt19937 random(20261217);
  const std::vector<const char*> rates = {"0.00", "5.00", "12.00", "21.00"};
  std::vector<std::string> prices;
  int accepted = 0, refused = 0;
  for (int n = 0; n < 60 && !HasFailure(); ++n) {
    SCOPED_TRACE("invoice " + std::to_string(n));
    const int count = 1 + static_cast<int>(random() % 6);
    prices.clear();
    prices.reserve(6);
    std::vector<LineSpec> specs;
    for (int i = 0; i < count; ++i) {
      prices.push_back(Decimal::from_minor(1 + random() % 9999, 2).to_string());
      Decimal quantity = Decimal::from_minor(1 + random() % 60000, 3);
      if (cents(quantity * dec(prices.back().c_str())).is_zero()) quantity = Decimal::from_int(1);
      specs.push_back({quantity, prices.back().c_str(), rates[random() % rates.size()]});
    }
    const Invoice invoice = original(specs);
    const std::vector<InvoiceLine> lines = lines_of(invoice.id);
    std::vector<std::int64_t> left;
    for (const InvoiceLine& line : lines) left.push_back(line.quantity.to_minor(3));

    const int steps = 1 + static_cast<int>(random() % 5);
    for (int k = 0; k < steps && !HasFailure(); ++k) {
      std::vector<InvoiceLine> step;
      std::vector<std::int64_t> taken = left;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (random() % 2 != 0) continue;
        if (random() % 3 == 0) {
          const std::string percent = Decimal::from_minor(1 + random() % 3000, 2).to_string();
          step.push_back(discounted(lines[i], percent.c_str()));
        } else if (taken[i] > 0) {
          const std::int64_t q =
              1 + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(taken[i]));
          taken[i] -= q;
          step.push_back(returned(lines[i], Decimal::from_minor(q, 3)));
        }
      }
      if (step.empty()) continue;
      DocumentDraft d;
      d.header.issue_date = ymd(2026, 12, 11);
      d.header.credit_reason = "return";
      d.lines.kept = step;
      const DocumentSaveResult saved = credit_document(invoice.id, std::move(d));
      // Beyond what is left once discounts took their share: refused with
      // what is left, and nothing stored.
      if (!saved.saved) {
        ++refused;
        EXPECT_THAT(saved.refusals, ::testing::SizeIs(1));
        continue;
      }
      ++accepted;
      left = taken;
      expect_lines_add_up(saved.document);
      expect_credits_add_up(invoice);
    }
    // The last credit edited: its first line's return halved, or in its
    // place a discount of 1 %.
    std::vector<Invoice> credits = credits_of(invoice);
    if (!credits.empty()) {
      const Invoice& last = credits.back();
      std::vector<InvoiceLine> change;
      for (const InvoiceLine& line : lines_of(last.id)) {
        const InvoiceLine& source =
            *std::find_if(lines.begin(), lines.end(),
                          [&](const InvoiceLine& l) { return l.id == line.original_line; });
        if (!change.empty() || line.credit_correction_type != "quantity")
          change.push_back(
              line.credit_correction_type == "quantity"
                  ? returned(source, line.credit_return_quantity, last.id)
                  : discounted(source, line.credit_discount_percent->to_string().c_str()));
        else if (line.credit_return_quantity.to_minor(3) >= 2)
          change.push_back(
              returned(source, Decimal::from_minor(line.credit_return_quantity.to_minor(3) / 2, 3),
                       last.id));
        else
          change.push_back(discounted(source, "1.00"));
      }
      const DocumentSaveResult edited = edit_credit(last, change);
      if (edited.saved) expect_lines_add_up(edited.document);
      expect_credits_add_up(invoice);
    }
    // One credit of whatever is left closes it.
    if (credit_left(*invoice_model().get(invoice.id)).left > zero()) {
      const DocumentSaveResult rest = credit_rest(invoice);
      ASSERT_TRUE(rest.saved) << ::testing::PrintToString(rest.refusals);
      expect_lines_add_up(rest.document);
    }
    expect_credits_add_up(invoice);
    expect_settled(invoice);
  }
  // The mix reached both answers.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

// Three credits of each line's thirds, the middle one with a discount of
// the first line beside its return, then one cancelled by hand, first,
// middle or last: the later ones go with it unless one of them was sent,
// when nothing changes; the earlier ones stay as they are. After every
// step the credits that count add up, and returning what is left (and one
// credit of the rest) ends every invoice at nothing owed.
TEST_F(CreditArithmeticTest, ACreditCancelledInAnyPositionTakesTheLaterOnesAndTheRestCloses) {
  std::mt19937 random(20261219);
  const std::vector<const char*> rates = {"0.00", "5.00", "12.00", "21.00"};
  std::vector<std::string> prices;
  for (int n = 0; n < 30 && !HasFailure(); ++n) {
    SCOPED_TRACE("invoice " + std::to_string(n));
    const int count = 1 + static_cast<int>(random() % 4);
    prices.clear();
    prices.reserve(4);
    std::vector<LineSpec> specs;
    for (int i = 0; i < count; ++i) {
      prices.push_back(Decimal::from_minor(20 + random() % 9980, 2).to_string());
      specs.push_back({Decimal::from_minor(3000 + random() % 9000, 3), prices.back().c_str(),
                       rates[random() % rates.size()]});
    }
    const Invoice invoice = original(specs);
    const std::vector<InvoiceLine> lines = lines_of(invoice.id);
    for (int k = 0; k < 3 && !HasFailure(); ++k) {
      std::vector<InvoiceLine> step;
      for (const InvoiceLine& line : lines)
        step.push_back(returned(line, Decimal::from_minor(line.quantity.to_minor(3) / 4, 3)));
      if (k == 1) step.push_back(discounted(lines[0], "5.00"));
      credit(invoice, step);
    }
    const std::vector<Invoice> credits = credits_of(invoice);
    ASSERT_EQ(credits.size(), 3u);
    const std::size_t position = static_cast<std::size_t>(n % 3);
    // Every other round the credit after it (or, for the last, itself) is
    // with the buyer.
    const bool sent = (n / 3) % 2 == 1;
    const std::size_t held = std::min<std::size_t>(position + 1, 2);
    if (sent) {
      Invoice out = credits[held];
      out.status = std::string(STATUS_SENT);
      invoice_model().update(out, {"status"});
    }
    StatusChangeRequest cancel;
    cancel.status = std::string(STATUS_CANCELLED);
    const StatusChangeResult result = change_document_status(credits[position].id, cancel);
    if (sent) {
      EXPECT_FALSE(result.changed);
      ASSERT_THAT(result.refusals, ::testing::SizeIs(1));
      if (held != position) {
        EXPECT_EQ(result.refusals[0], later_handed_out_cancel_refusal(credits[held]));
      }
      for (const Invoice& c : credits_of(invoice)) EXPECT_NE(c.status, STATUS_CANCELLED);
    } else {
      ASSERT_TRUE(result.changed) << ::testing::PrintToString(result.refusals);
      std::vector<std::string> later;
      for (std::size_t i = position + 1; i < 3; ++i) later.push_back(credits[i].invoice_number);
      EXPECT_EQ(result.cancelled_credits, later);
      const std::vector<Invoice> after = credits_of(invoice);
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(after[i].status == STATUS_CANCELLED, i >= position) << i;
        EXPECT_EQ(after[i].total, credits[i].total) << i;
      }
    }
    expect_credits_add_up(invoice);
    // What is left returned line by line, then whatever rounding is left.
    std::vector<InvoiceLine> rest;
    for (const InvoiceLine& line : lines) {
      Decimal back = Decimal::from_minor(0, 3);
      for (const Invoice& c : credits_of(invoice))
        if (c.status != STATUS_CANCELLED)
          for (const InvoiceLine& l : lines_of(c.id))
            if (l.original_line == line.id) back += l.credit_return_quantity;
      if (back < line.quantity) rest.push_back(returned(line, line.quantity - back));
    }
    DocumentDraft d;
    d.header.issue_date = ymd(2026, 12, 12);
    d.header.credit_reason = "return";
    d.lines.kept = rest;
    const DocumentSaveResult returned_rest = credit_document(invoice.id, std::move(d));
    if (returned_rest.saved) expect_credits_add_up(invoice);
    if (credit_left(*invoice_model().get(invoice.id)).left > zero()) {
      ASSERT_TRUE(credit_rest(invoice).saved);
    }
    expect_credits_add_up(invoice);
    expect_settled(invoice);
  }
}

}  // namespace
}  // namespace tarvelo::invoices
