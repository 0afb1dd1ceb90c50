// The line form: amounts rounded at each step, Latvian decimals, catalogue
// prefill, units, the VAT reference rules, credit lines and the formset.
#include "invoices/pages/invoice_line_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "invoices/arithmetic_cases.h"
#include "invoices/invoice_db.h"
#include "invoices/pages/invoice_editor_data.h"
#include "invoices/pages/invoice_line_formset.h"
#include "invoices/pages/line_vat_options.h"
#include "invoices/quantity_format.h"

namespace tarvelo::testing {
namespace {

using invoices::InvoiceLineForm;
using invoices::InvoiceLineFormSet;
using invoices::LineFormContext;
using ::testing::ElementsAre;

// Builds on the InvoiceDb fixture, which supplies company_id, make_invoice and make_line, and adds
// helpers for form contexts, bound forms, catalogue items and original lines to credit.
class LineFormTest : public InvoiceDb {
 protected:
  // Makes a fresh context for the fixture's company; with an invoice it becomes a credit context
  // against that original, and load() runs only after those fields are set.
  std::shared_ptr<LineFormContext> context(const invoices::Invoice* credited = nullptr) {
    auto ctx = std::make_shared<LineFormContext>();
    ctx->company_id = company_id();
    if (credited) ctx->credit_original_invoice = *credited;
    ctx->load();
    return ctx;
  }

  // One bound form "lines-0" with `fields` posted.
  std::unique_ptr<InvoiceLineForm> bound(std::shared_ptr<const LineFormContext> ctx,
                                         std::map<std::string, std::string> fields) {
    // Every form made here points at the one data_ member, which is reset on each call, so each
    // test checks a form before it binds the next.
    data_ = framework::QueryDict();
    // Posted names carry the "lines-0-" prefix so that they match the form's prefix.
    for (const auto& [name, value] : fields) data_.set("lines-0-" + name, value);
    // The form gets no existing line (nullopt) and no initial values, so all it knows comes from
    // the posted data.
    return std::make_unique<InvoiceLineForm>("lines-0", ctx, std::nullopt,
                                             std::map<std::string, std::string>{}, &data_);
  }

  // Inserts an active catalogue item for the company, with unit "gab." and code H87 and the given
  // default price, rate and category.
  products::ProductService make_item(const std::string& name, const char* price,
                                     const char* rate = "21", std::string category = "standard",
                                     bool active = true) {
    products::ProductService item;
    item.company_profile = company_id();
    item.name = name;
    item.unit = "gab.";
    item.unit_code = "H87";
    item.default_unit_price = dec(price);
    item.default_vat_rate = dec(rate);
    item.default_vat_category = category;
    item.is_active = active;
    products::product_service_model().insert(item);
    return item;
  }

  // A final invoice with one line of `quantity` at `price`, 21 %.
  std::pair<invoices::Invoice, invoices::InvoiceLine> original(const char* quantity,
                                                               const char* price) {
    // The original line's net is money(quantity × price), for example 3 × 10,00 = 30,00, and its
    // VAT and gross come from line_amounts at 21 %.
    invoices::Invoice invoice = make_invoice("REK-250131/1");
    invoices::InvoiceLine line;
    line.invoice = invoice.id;
    line.description = "Krēsls";
    line.quantity = dec(quantity);
    line.unit = "gab.";
    line.unit_code = "H87";
    line.unit_price = dec(price);
    line.line_subtotal = invoices::money(dec(quantity) * dec(price));
    auto amounts = invoices::line_amounts(dec(quantity), dec(price), dec("21"));
    line.line_vat = amounts.vat;
    line.line_total = amounts.gross;
    invoices::invoice_line_model().insert(line);
    return {invoice, line};
  }

  // Holds the posted fields; forms keep its address, so it must outlive every form bound from it.
  framework::QueryDict data_;
};

// The cases the page script's test runs as well.
TEST(LineArithmetic, EachStepRoundsHalfUp) {
  // Each line_amounts case gives net, VAT and gross as strings, one rounding per step, exactly as
  // the case file states them.
  for (const nlohmann::json& c : arithmetic_cases().at("line_amounts")) {
    SCOPED_TRACE(c.dump());
    auto a = invoices::line_amounts(case_dec(c["quantity"]), case_dec(c["unit_price"]),
                                    case_dec(c["rate"]));
    EXPECT_EQ(a.net.to_string(), c["net"]);
    EXPECT_EQ(a.vat.to_string(), c["vat"]);
    EXPECT_EQ(a.gross.to_string(), c["gross"]);
  }
  // A discount's net comes from credit_discount_net on the original net and percent, and its VAT
  // from amounts_from_net at the case's rate.
  for (const nlohmann::json& c : arithmetic_cases().at("discounts")) {
    SCOPED_TRACE(c.dump());
    const support::Decimal net =
        invoices::credit_discount_net(case_dec(c["original_net"]), case_dec(c["percent"]));
    EXPECT_EQ(net.to_string(), c["net"]);
    EXPECT_EQ(invoices::amounts_from_net(net, case_dec(c["rate"])).vat.to_string(), c["vat"]);
  }
}

TEST(LineArithmetic, AnOptionGivesTheLineItsRateAndCategory) {
  // A case without an item passes nullptr, so the option alone decides the rate and category.
  for (const nlohmann::json& c : arithmetic_cases().at("vat_options")) {
    SCOPED_TRACE(c.dump());
    products::ProductService item;
    if (c.contains("item")) {
      item.default_vat_rate = case_dec(c["item"]["vat_rate"]);
      item.default_vat_category = c["item"]["vat_category"];
    }
    const invoices::VatOptionMeaning meaning = invoices::line_vat_meaning(
        c["option"].get<std::string>(), c.contains("item") ? &item : nullptr);
    EXPECT_EQ(meaning.rate, case_dec(c["rate"]));
    EXPECT_EQ(meaning.category, c["category"]);
  }
}

// The script groups lines by the references' meanings the page gives it;
// its test reads the same table from the case file.
TEST(LineArithmetic, ThePageGetsTheReferenceMeaningsOfTheCaseTable) {
  // The payload is JSON text; parsed, it must equal the case file's vat_references table exactly.
  EXPECT_EQ(nlohmann::json::parse(invoices::vat_reference_meanings_payload()),
            arithmetic_cases().at("vat_references"));
}

// decimal_option drops trailing zeros (21,00 gives "21", 9,50 gives "9.5") and turns empty text
// into "0"; line_vat_option gives the category for exempt and the rate text for standard;
// format_quantity trims zeros the same way and gives "" when there is no quantity.
TEST(LineArithmetic, OptionTextsOfRates) {
  EXPECT_EQ(invoices::decimal_option(dec("21.00")), "21");
  EXPECT_EQ(invoices::decimal_option(dec("9.50")), "9.5");
  EXPECT_EQ(invoices::decimal_option(dec("0")), "0");
  EXPECT_EQ(invoices::decimal_option(std::string_view("")), "0");
  EXPECT_EQ(invoices::line_vat_option("exempt", dec("0")), "exempt");
  EXPECT_EQ(invoices::line_vat_option("standard", dec("20.00")), "20");
  EXPECT_EQ(invoices::format_quantity(std::optional(dec("3.000"))), "3");
  EXPECT_EQ(invoices::format_quantity(std::optional(dec("0.125"))), "0.125");
  EXPECT_EQ(invoices::format_quantity(std::optional<support::Decimal>()), "");
}

// Decimal commas are read: 2,5 × 3,33 = 8,325 gives a net of 8,33; 21 % of that is 1,7493, giving
// 1,75; the total is 10,08. An empty option gives 21 %, and "gab" becomes "gab." with code H87.
TEST_F(LineFormTest, OrdinaryLineAmountsAndLatvianDecimals) {
  auto form = bound(context(), {{"description", "Darbs"},
                                {"quantity", "2,5"},
                                {"unit", "gab"},
                                {"unit_price", "3,33"},
                                {"vat_option", ""}});
  ASSERT_TRUE(form->is_valid());
  const auto& line = form->cleaned_line();
  EXPECT_EQ(line.line_subtotal.to_string(), "8.33");
  EXPECT_EQ(line.line_vat.to_string(), "1.75");
  EXPECT_EQ(line.line_total.to_string(), "10.08");
  EXPECT_EQ(line.vat_rate, dec("21"));
  EXPECT_EQ(line.unit, "gab.");
  EXPECT_EQ(line.unit_code, "H87");

  // A space as thousands separator is accepted: "1 234,5" is stored as 1234.50.
  auto spaced = bound(context(), {{"description", "Darbs"},
                                  {"quantity", "1"},
                                  {"unit", "gab."},
                                  {"unit_price", "1 234,5"},
                                  {"vat_option", "21"}});
  ASSERT_TRUE(spaced->is_valid());
  EXPECT_EQ(spaced->cleaned_line().unit_price.to_string(), "1234.50");

  // A unit price with three decimals is refused on its own field.
  auto places = bound(
      context(),
      {{"description", "Darbs"}, {"quantity", "1"}, {"unit", "gab."}, {"unit_price", "12,345"}});
  EXPECT_FALSE(places->is_valid());
  EXPECT_FALSE(places->form().errors("unit_price").empty());
}

TEST_F(LineFormTest, OrdinaryLineMessages) {
  // Quantity 0, an unknown unit and a missing description and price each get their own Latvian
  // message.
  auto empty = bound(context(), {{"quantity", "0"}, {"unit", "kaste-x"}});
  EXPECT_FALSE(empty->is_valid());
  EXPECT_EQ(empty->form().errors("description").at(0), "Norādi nosaukumu.");
  EXPECT_EQ(empty->form().errors("unit").at(0), "Izvēlies derīgu mērvienību no saraksta.");
  EXPECT_EQ(empty->form().errors("unit_price").at(0), "Norādi cenu.");
  EXPECT_EQ(empty->form().errors("quantity").at(0), "Daudzumam jābūt lielākam par 0.");
  // A unit left out gets a different message from one that is not in the list.
  auto no_unit = bound(context(), {{"description", "A"}, {"quantity", "1"}, {"unit_price", "1"}});
  EXPECT_FALSE(no_unit->is_valid());
  EXPECT_EQ(no_unit->form().errors("unit").at(0), "Norādi mērvienību.");
}

// With only the item and a quantity posted, the item fills description, unit, price and its 12 %
// reduced VAT, replacing the posted option "21"; the line records the item's id.
TEST_F(LineFormTest, CatalogueItemFillsBlanksAndItsVatOption) {
  auto item = make_item("Galds", "50.00", "12", "reduced");
  auto filled = bound(
      context(),
      {{"product_service", std::to_string(item.id)}, {"quantity", "2"}, {"vat_option", "21"}});
  ASSERT_TRUE(filled->is_valid());
  const auto& line = filled->cleaned_line();
  EXPECT_EQ(line.description, "Galds");
  EXPECT_EQ(line.unit, "gab.");
  EXPECT_EQ(line.unit_price, dec("50"));
  EXPECT_EQ(line.vat_rate, dec("12"));
  EXPECT_EQ(line.vat_category, "reduced");
  EXPECT_EQ(line.product_service, item.id);

  // Once description, unit and price are the line's own, the posted option "21" stands and the own
  // description is kept.
  auto own = bound(context(), {{"product_service", std::to_string(item.id)},
                               {"quantity", "1"},
                               {"description", "Mans"},
                               {"unit", "h"},
                               {"unit_price", "5"},
                               {"vat_option", "21"}});
  ASSERT_TRUE(own->is_valid());
  EXPECT_EQ(own->cleaned_line().vat_rate, dec("21"));
  EXPECT_EQ(own->cleaned_line().description, "Mans");

  // An inactive item is not offered unless it is the line's own.
  auto old = make_item("Vecs", "1.00", "21", "standard", false);
  // An id that names no item is refused.
  auto refused = bound(context(), {{"product_service", "999999"}, {"quantity", "1"}});
  EXPECT_FALSE(refused->is_valid());
  auto kept = bound(context(), {{"product_service", std::to_string(old.id)}, {"quantity", "1"}});
  EXPECT_TRUE(kept->is_valid());
}

// An item's rate that is not in the usual list, 9,5 %, still shows among an unbound form's choices
// with value "9.5" and label "9.5%".
TEST_F(LineFormTest, ItemRateOutsideTheListIsOffered) {
  make_item("Grāmata", "9.00", "9.5", "reduced");
  auto form = std::make_unique<InvoiceLineForm>("lines-0", context(), std::nullopt);
  auto data = form->to_template();
  const auto* options = data.find("vat_option")->find("choices");
  bool found = false;
  for (const auto& choice : options->items())
    found = found || (choice.find("value")->as_string() == "9.5" &&
                      choice.find("label")->as_string() == "9.5%");
  EXPECT_TRUE(found);
}

// error_field names the field expected to carry the refusal, and stored_reference the reference an
// accepted line keeps.
TEST_F(LineFormTest, VatReferenceRules) {
  struct Case {
    const char *option, *reference, *custom;
    const char* error_field;  // "" when accepted
    const char* stored_reference;
  };
  // Exempt with "custom" but no text is refused on the reference; 21 % keeps no reference even
  // with custom text; export at 21 % is refused on the option; a custom text at 0 % and service_eu
  // at 0 % are refused; eu_supply at 0 % and education when exempt are stored.
  for (const Case& c : {
           Case{"exempt", "custom", "", "vat_reference", ""},
           Case{"21", "custom", "Kāds teksts", "", ""},
           Case{"21", "export", "", "vat_option", ""},
           Case{"0", "custom", "Brīvs teksts", "vat_reference", ""},
           Case{"0", "eu_supply", "", "", "eu_supply"},
           Case{"exempt", "education", "", "", "education"},
           Case{"0", "service_eu", "", "vat_reference", ""},
       }) {
    auto form = bound(context(), {{"description", "A"},
                                  {"quantity", "1"},
                                  {"unit", "gab."},
                                  {"unit_price", "10"},
                                  {"vat_option", c.option},
                                  {"vat_reference", c.reference},
                                  {"vat_reference_custom", c.custom}});
    const bool valid = form->is_valid();
    // The label tags each failure with its option and reference, as the loop's cases share one
    // assertion site.
    const std::string label = std::string(c.option) + "/" + c.reference;
    if (std::string(c.error_field).empty()) {
      ASSERT_TRUE(valid) << label;
      EXPECT_EQ(form->cleaned_line().vat_reference, c.stored_reference) << label;
    } else {
      EXPECT_FALSE(valid) << label;
      EXPECT_FALSE(form->form().errors(c.error_field).empty()) << label;
    }
  }
}

// In a credit context against an original of 3 × 10,00 at 21 %, returning 1 gives 10,00 net, 2,10
// VAT and 12,10 total; the unit is copied, and the summary shows the original in Latvian format.
TEST_F(LineFormTest, CreditLinesByQuantityAndDiscount) {
  auto [invoice, line] = original("3", "10.00");
  auto ctx = context(&invoice);
  const std::string id = std::to_string(line.id);

  auto one = bound(ctx, {{"original_line", id},
                         {"credit_correction_type", "quantity"},
                         {"credit_return_quantity", "1"}});
  ASSERT_TRUE(one->is_valid());
  EXPECT_EQ(one->cleaned_line().quantity, dec("1"));
  EXPECT_EQ(one->cleaned_line().line_subtotal.to_string(), "10.00");
  EXPECT_EQ(one->cleaned_line().line_vat.to_string(), "2.10");
  EXPECT_EQ(one->cleaned_line().line_total.to_string(), "12.10");
  EXPECT_EQ(one->cleaned_line().unit, "gab.");
  EXPECT_EQ(one->credit_original_summary(), "Oriģināls: 3 gab. × 10,00");

  // With no correction type posted, returning all 3 is still valid; 3,5 is above the original and
  // refused.
  auto all = bound(ctx, {{"original_line", id}, {"credit_return_quantity", "3"}});
  EXPECT_TRUE(all->is_valid());
  auto above = bound(ctx, {{"original_line", id}, {"credit_return_quantity", "3,5"}});
  EXPECT_FALSE(above->is_valid());
  EXPECT_EQ(above->form().errors("credit_return_quantity").at(0),
            "Atgrieztais daudzums nedrīkst pārsniegt oriģinālo daudzumu.");

  // A return of 0 is valid, but the line is flagged to be ignored rather than stored.
  auto ignored = bound(ctx, {{"original_line", id}, {"credit_return_quantity", "0"}});
  ASSERT_TRUE(ignored->is_valid());
  EXPECT_TRUE(ignored->credit_line_ignored());

  // A 10 % price correction of the 30,00 net becomes one "korekcija" unit at 3,00, with 21 % VAT
  // of 0,63.
  auto discount = bound(ctx, {{"original_line", id},
                              {"credit_correction_type", "price"},
                              {"credit_discount_percent", "10"}});
  ASSERT_TRUE(discount->is_valid());
  EXPECT_EQ(discount->cleaned_line().quantity, dec("1"));
  EXPECT_EQ(discount->cleaned_line().unit, "korekcija");
  EXPECT_EQ(discount->cleaned_line().unit_price.to_string(), "3.00");
  EXPECT_EQ(discount->cleaned_line().line_vat.to_string(), "0.63");

  // A credit line that names no original line is refused on original_line.
  auto none = bound(ctx, {{"credit_return_quantity", "1"}});
  EXPECT_FALSE(none->is_valid());
  EXPECT_FALSE(none->form().errors("original_line").empty());
}

TEST_F(LineFormTest, TinyDiscountAndOtherInvoicesLinesAreRefused) {
  auto [invoice, line] = original("1", "10.00");
  auto ctx = context(&invoice);
  // A 0,01 % discount of a 10,00 line is 0,001; it is refused through the quantity message, not a
  // discount one.
  auto tiny = bound(ctx, {{"original_line", std::to_string(line.id)},
                          {"credit_correction_type", "price"},
                          {"credit_discount_percent", "0,01"}});
  EXPECT_FALSE(tiny->is_valid());
  EXPECT_EQ(tiny->form().errors("quantity").at(0), "Daudzumam jābūt lielākam par 0.");

  // A line of another invoice than the credited one is refused as not matching it.
  auto other = make_invoice("REK-250131/9");
  auto foreign = make_line(other.id);
  auto wrong =
      bound(ctx, {{"original_line", std::to_string(foreign.id)}, {"credit_return_quantity", "1"}});
  EXPECT_FALSE(wrong->is_valid());
  EXPECT_EQ(wrong->form().errors("original_line").at(0),
            "Kredītrēķina rinda neatbilst izvēlētajam oriģinālajam rēķinam.");
}

TEST_F(LineFormTest, EarlierCreditsLimitTheReturnedQuantity) {
  auto [invoice, line] = original("3", "10.00");
  // The earlier credit is tied to the original by updating original_invoice after it is made.
  invoices::Invoice credit = make_invoice("KRE-250131/1-1", "credit");
  credit.original_invoice = invoice.id;
  invoices::invoice_model().update(credit, {"original_invoice"});
  // The earlier return is a copy of the original line with id 0, so it is inserted as a new row on
  // the credit, linked back through original_line, returning 2.
  invoices::InvoiceLine returned = line;
  returned.id = 0;
  returned.invoice = credit.id;
  returned.original_line = line.id;
  returned.quantity = dec("2");
  returned.credit_return_quantity = dec("2");
  invoices::invoice_line_model().insert(returned);

  // The context is loaded after that insert, so only 1 of 3 remains; 2 is refused with a message
  // naming what is left.
  auto ctx = context(&invoice);
  auto two =
      bound(ctx, {{"original_line", std::to_string(line.id)}, {"credit_return_quantity", "2"}});
  EXPECT_FALSE(two->is_valid());
  EXPECT_EQ(two->form().errors("credit_return_quantity").at(0),
            "Atgrieztais daudzums nedrīkst pārsniegt vēl nekreditēto daudzumu 1 gab.");
  auto one =
      bound(ctx, {{"original_line", std::to_string(line.id)}, {"credit_return_quantity", "1"}});
  EXPECT_TRUE(one->is_valid());

  // The credit invoice being edited does not count against itself.
  ctx = std::make_shared<LineFormContext>(*ctx);
  ctx->editing_credit_invoice = credit.id;
  ctx->load();
  auto again =
      bound(ctx, {{"original_line", std::to_string(line.id)}, {"credit_return_quantity", "3"}});
  EXPECT_TRUE(again->is_valid());
}

// A return's net is cumulative over the line's earlier returns, and the page
// is given what they returned; an edit that keeps a stored return keeps its
// net.
TEST_F(LineFormTest, AReturnTakesItsShareOfTheLinesRounding) {
  // The original is 1,5 × 0,33 = 0,495, stored as 0,50; an earlier credit returned 0,5 with a
  // stored net of 0,17.
  auto [invoice, line] = original("1.5", "0.33");  // 0,50
  invoices::Invoice credit = make_invoice("KRE-250131/1-1", "credit");
  credit.original_invoice = invoice.id;
  invoices::invoice_model().update(credit, {"original_invoice"});
  invoices::InvoiceLine first = line;
  first.id = 0;
  first.invoice = credit.id;
  first.original_line = line.id;
  first.quantity = dec("0.5");
  first.credit_return_quantity = dec("0.5");
  first.line_subtotal = dec("0.17");
  invoices::invoice_line_model().insert(first);

  const std::string id = std::to_string(line.id);
  auto ctx = context(&invoice);
  // A second 0,5 brings the returned total to 1,0, worth 1 × 0,33 = 0,33; less the earlier 0,17,
  // it gets 0,16, and the page is told 0,5 went before.
  auto second = bound(ctx, {{"original_line", id}, {"credit_return_quantity", "0,5"}});
  ASSERT_TRUE(second->is_valid());
  EXPECT_EQ(second->cleaned_line().line_subtotal.to_string(), "0.16");
  EXPECT_EQ(second->to_template().find("returned_before")->as_string(), "0.5");
  // Returning the remaining 1 brings the total to 1,5, the line's whole 0,50; less 0,17, that
  // gives 0,33.
  auto rest = bound(ctx, {{"original_line", id}, {"credit_return_quantity", "1"}});
  ASSERT_TRUE(rest->is_valid());
  EXPECT_EQ(rest->cleaned_line().line_subtotal.to_string(), "0.33");

  // A later credit returned 0,5 too: the first, edited as it was, keeps 0,17.
  invoices::Invoice later = make_invoice("KRE-250131/1-2", "credit");
  later.original_invoice = invoice.id;
  invoices::invoice_model().update(later, {"original_invoice"});
  // The later credit's copy returns 0,5 with a net of 0,16, so both credits now hold returns of
  // this line.
  invoices::InvoiceLine next = first;
  next.id = 0;
  next.invoice = later.id;
  next.line_subtotal = dec("0.16");
  invoices::invoice_line_model().insert(next);
  ctx = std::make_shared<LineFormContext>(*ctx);
  ctx->editing_credit_invoice = credit.id;
  ctx->load();
  data_ = framework::QueryDict();
  data_.set("lines-0-original_line", id);
  data_.set("lines-0-credit_return_quantity", "0,5");
  // Built with the stored line first as its instance and the same quantity 0,5 posted, the form
  // keeps the stored 0,17 and gives it to the page as kept_return_net.
  InvoiceLineForm kept("lines-0", ctx, first, {}, &data_);
  ASSERT_TRUE(kept.is_valid());
  EXPECT_EQ(kept.cleaned_line().line_subtotal.to_string(), "0.17");
  EXPECT_EQ(kept.to_template().find("kept_return_net")->as_string(), "0.17");
  // With the quantity changed to 1 the net is worked out again, giving 0,33 rather than the kept
  // figure.
  data_.set("lines-0-credit_return_quantity", "1");
  InvoiceLineForm changed("lines-0", ctx, first, {}, &data_);
  ASSERT_TRUE(changed.is_valid());
  EXPECT_EQ(changed.cleaned_line().line_subtotal.to_string(), "0.33");
}

TEST_F(LineFormTest, FormsetNeedsOneLineAndItsOwnIds) {
  auto ctx = context();
  // The only form is marked DELETE, so no line is left; an invoice and a credit get different
  // messages.
  framework::QueryDict none{
      {"lines-TOTAL_FORMS", "1"}, {"lines-INITIAL_FORMS", "0"}, {"lines-0-DELETE", "on"}};
  InvoiceLineFormSet empty(ctx, 0, &none);
  EXPECT_FALSE(empty.is_valid());
  EXPECT_THAT(empty.non_form_errors(), ElementsAre("Rēķinā jābūt vismaz vienai rindai."));
  const invoices::Invoice original = make_invoice("REK-9");
  InvoiceLineFormSet empty_credit(context(&original), 0, &none);
  EXPECT_FALSE(empty_credit.is_valid());
  EXPECT_THAT(empty_credit.non_form_errors(),
              ElementsAre("Kredītrēķinā jābūt vismaz vienai rindai."));

  // Posting the id of another invoice's line on own_invoice's formset is refused.
  auto foreign = make_line(make_invoice("REK-1").id);
  auto own_invoice = make_invoice("REK-2");
  framework::QueryDict stolen{{"lines-TOTAL_FORMS", "1"},
                              {"lines-INITIAL_FORMS", "1"},
                              {"lines-0-id", std::to_string(foreign.id)},
                              {"lines-0-description", "X"},
                              {"lines-0-quantity", "1"},
                              {"lines-0-unit", "h"},
                              {"lines-0-unit_price", "1"}};
  InvoiceLineFormSet other(ctx, own_invoice.id, &stolen);
  EXPECT_FALSE(other.is_valid());
}

TEST_F(LineFormTest, CreditFormsetNamesAnOriginalLineOnce) {
  auto [invoice, line] = original("3", "10.00");
  auto ctx = context(&invoice);
  const std::string id = std::to_string(line.id);
  // Two forms name the same original line; the error falls on the second form's original_line.
  framework::QueryDict twice{
      {"lines-TOTAL_FORMS", "2"},    {"lines-INITIAL_FORMS", "0"},
      {"lines-0-original_line", id}, {"lines-0-credit_return_quantity", "2"},
      {"lines-1-original_line", id}, {"lines-1-credit_return_quantity", "2"}};
  InvoiceLineFormSet formset(ctx, 0, &twice, 1);
  EXPECT_FALSE(formset.is_valid());
  EXPECT_FALSE(formset.form(1).form().errors("original_line").empty());
}

}  // namespace
}  // namespace tarvelo::testing
