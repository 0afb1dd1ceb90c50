// VAT options, the catalogue item's line defaults and the line arithmetic.
#include "invoices/pages/line_vat_options.h"

#include <algorithm>

#include "invoices/codes/einvoice_units.h"
#include "invoices/codes/einvoice_vat_references.h"
#include "invoices/quantity_format.h"
#include "products/product_service.h"
#include "support/text.h"

namespace tarvelo::invoices {
namespace {

using support::Decimal;

// The three word options that is_special_vat_option checks. Each also appears as a value in
// VAT_OPTION_CHOICES.
constexpr std::string_view kWordOptions[] = {"exempt", "reverse_charge", "non_taxable"};

}  // namespace

// The list is built once, on the first call; the function-local static makes that first build
// thread-safe. Callers that need extra entries copy it, as vat_option_choices_with does.
const ChoiceList& VAT_OPTION_CHOICES() {
  static const ChoiceList choices = {
      {"0", "0%"},
      {"5", "5%"},
      {"10", "10%"},
      {"12", "12%"},
      {"18", "18%"},
      {"20", "20%"},
      {"21", "21%"},
      {"22", "22%"},
      {"23", "23%"},
      {"24", "24%"},
      {"exempt", "Atbrīvots no PVN"},
      {"reverse_charge", "Bez PVN (reverse charge)"},
      {"non_taxable", "Bez PVN"},
  };
  return choices;
}

// Exact, case-sensitive match with no trimming; callers trim first where input is typed.
bool is_special_vat_option(std::string_view option) {
  return std::find(std::begin(kWordOptions), std::end(kWordOptions), option) !=
         std::end(kWordOptions);
}

// The rate is compared by value against the reduced rates. So 9.5 and 21 are both standard, and 12
// is reduced.
std::string rate_category(const Decimal& rate) {
  if (rate.is_zero()) return std::string(VAT_CATEGORY_ZERO);
  for (int reduced : {5, 10, 12, 18})
    if (rate == Decimal::from_int(reduced)) return std::string(VAT_CATEGORY_REDUCED);
  return std::string(VAT_CATEGORY_STANDARD);
}

// On a text that is neither a word nor a non-negative number, it returns false and leaves `out`
// untouched. A word option gets rate 0 at two places, and the word itself becomes the category.
bool vat_option_meaning(std::string_view option, VatOptionMeaning& out) {
  std::string text = support::trim(option);
  if (text.empty()) text = "21";
  if (is_special_vat_option(text)) {
    out = {Decimal::from_minor(0, 2), text, true};
    return true;
  }
  std::optional<Decimal> rate = Decimal::try_parse(text);
  if (!rate || rate->is_negative()) return false;
  out = {*rate, rate_category(*rate), false};
  return true;
}

VatOptionMeaning line_vat_meaning(std::string_view option, const products::ProductService* item) {
  VatOptionMeaning meaning;
  // The "21" fallback always parses, so the meaning is always filled. The item's category replaces
  // the computed one only for a numeric option equal to the item's default rate. With an item
  // default of 21, the option "21" takes the item's category, while "12" stays reduced.
  if (!vat_option_meaning(option, meaning)) vat_option_meaning("21", meaning);
  if (!meaning.is_word && item && meaning.rate == item->default_vat_rate)
    meaning.category = item->default_vat_category;
  return meaning;
}

bool reference_required_category(std::string_view category) {
  return category == VAT_CATEGORY_EXEMPT || category == VAT_CATEGORY_REVERSE_CHARGE ||
         category == VAT_CATEGORY_NON_TAXABLE;
}

std::string decimal_option(const Decimal& rate) { return plain_decimal_text(rate); }

std::string decimal_option(std::string_view rate) {
  std::optional<Decimal> value = Decimal::try_parse(support::trim(rate));
  return decimal_option(value.value_or(Decimal()));
}

std::string vat_option_label(std::string_view value) { return std::string(value) + "%"; }

// A saved exempt, reverse_charge or non_taxable line maps back to its word, so it selects the same
// option again.
std::string line_vat_option(std::string_view category, const Decimal& rate) {
  if (is_special_vat_option(category)) return std::string(category);
  return decimal_option(rate);
}

// A null item gives "", which vat_option_choices_with skips.
std::string product_service_vat_option(const products::ProductService* item) {
  if (!item) return {};
  return line_vat_option(item->default_vat_category, item->default_vat_rate);
}

// The display unit tries the unit text first and then the code. The XML unit code below tries them
// in the opposite order.
std::string product_service_display_unit(const products::ProductService* item) {
  if (!item) return {};
  const EinvoiceUnit* unit = normalize_unit(item->unit);
  if (!unit) unit = normalize_unit(item->unit_code);
  if (unit) return std::string(unit->display_code);
  return support::trim(item->unit);
}

std::string product_service_xml_unit_code(const products::ProductService* item) {
  if (!item) return {};
  const EinvoiceUnit* unit = normalize_unit(item->unit_code);
  if (!unit) unit = normalize_unit(item->unit);
  if (unit) return std::string(unit->xml_unit_code);
  return support::trim(item->unit_code);
}

// Empty options and ones already listed are skipped. Two items that both default to 9.5 add a
// single "9.5%" entry.
ChoiceList vat_option_choices_with(const std::vector<const products::ProductService*>& items) {
  ChoiceList choices = VAT_OPTION_CHOICES();
  for (const products::ProductService* item : items) {
    std::string option = product_service_vat_option(item);
    if (option.empty() || has_choice(choices, option)) continue;
    choices.push_back({option, vat_option_label(option)});
  }
  return choices;
}

// VAT is computed from the already rounded net, not the raw one. A net of 10.005 rounds to 10.01;
// at 21% that gives 2.1021, which rounds to 2.10; gross is 12.11.
LineAmounts amounts_from_net(const Decimal& net, const Decimal& rate) {
  LineAmounts amounts;
  amounts.net = money(net);
  amounts.vat = (amounts.net * rate).divide(Decimal::from_int(100), 2, support::Rounding::HalfUp);
  amounts.gross = money(amounts.net + amounts.vat);
  return amounts;
}

// A quantity of 3 at a price of 3.335 gives 10.005 before rounding, so the line follows the
// example above.
LineAmounts line_amounts(const Decimal& quantity, const Decimal& unit_price, const Decimal& rate) {
  return amounts_from_net(quantity * unit_price, rate);
}

// An original net of 80.00 with a 12.5% discount gives 10.00.
Decimal credit_discount_net(const Decimal& original_net, const Decimal& discount_percent) {
  return (original_net * discount_percent)
      .divide(Decimal::from_int(100), 2, support::Rounding::HalfUp);
}

// The limit is 999 999 999 999 minor units at two places, that is 9 999 999 999.99. The absolute
// value is compared, so negative credit amounts face the same bound.
bool fits_money_digits(const support::Decimal& amount) {
  return amount.abs() <= support::Decimal::from_minor(999'999'999'999, 2);
}

}  // namespace tarvelo::invoices
