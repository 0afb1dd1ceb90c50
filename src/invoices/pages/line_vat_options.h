// The VAT choice of an invoice line and the arithmetic of its amounts.
//
// A line's VAT choice is one text, the VAT option: a rate without trailing
// zeros ("21", "9.5") or one of the words "exempt", "reverse_charge",
// "non_taxable" (rate 0, the category of the same name). Catalogue items add
// their own rates to a line's list. Amounts are exact decimals rounded to
// 0.01 with halves away from zero at every step (money); nothing here uses
// floating point.
//
// Pure functions over constant tables; thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "invoices/codes/invoice_choices.h"
#include "invoices/lifecycle/invoice_rule_context.h"  // money: 0.01, halves away from zero
#include "support/decimal.h"

namespace tarvelo::products {
struct ProductService;
}

namespace tarvelo::invoices {

// The thirteen options (value, label) in their fixed order.
const ChoiceList& VAT_OPTION_CHOICES();

// What a VAT option means for a line.
struct VatOptionMeaning {
  support::Decimal rate;
  std::string category;
  bool is_word = false;  // one of the three word options
};

// The word options and their category; false for any other text.
bool is_special_vat_option(std::string_view option);
// The category of a numeric rate: 0 zero; 5, 10, 12, 18 reduced; 20 to 24
// and every rate not in the table standard.
std::string rate_category(const support::Decimal& rate);
// An empty option counts as "21"; a word gives rate 0 and its category; a
// number its rate and rate_category. False for a text that is neither.
bool vat_option_meaning(std::string_view option, VatOptionMeaning& out);
// The rate and category an ordinary line takes from its option: an
// unreadable option counts as "21"; a numeric option that keeps the chosen
// catalogue item's default rate takes the item's default category.
VatOptionMeaning line_vat_meaning(std::string_view option, const products::ProductService* item);

// Categories whose lines need a VAT reference: exempt, reverse_charge,
// non_taxable.
bool reference_required_category(std::string_view category);

// A rate as option text: no trailing zeros, no exponent ("21", "9.5", "0").
std::string decimal_option(const support::Decimal& rate);
// The same for a typed rate; empty or unreadable text counts as 0.
std::string decimal_option(std::string_view rate);
// "<value>%".
std::string vat_option_label(std::string_view value);

// The option of a saved line: the word for the three word categories, else
// its rate's option text.
std::string line_vat_option(std::string_view category, const support::Decimal& rate);

// The catalogue item's option: "" for none, its category when that is a word
// option, else its default rate's option text.
std::string product_service_vat_option(const products::ProductService* item);
// The display code of the unit the item's unit text (else its unit code)
// names, else its unit text trimmed; "" for none.
std::string product_service_display_unit(const products::ProductService* item);
// The XML code of the unit the item's unit code (else its unit text) names,
// else its unit code trimmed; "" for none.
std::string product_service_xml_unit_code(const products::ProductService* item);

// VAT_OPTION_CHOICES followed by the options of `items` not yet listed,
// labelled with a percent sign, in the items' order.
ChoiceList vat_option_choices_with(const std::vector<const products::ProductService*>& items);

// The amounts of an ordinary line: net = money(quantity x price), VAT =
// money(net x rate / 100) from the rounded net, gross = money(net + VAT).
struct LineAmounts {
  support::Decimal net = support::Decimal::from_minor(0, 2);
  support::Decimal vat = support::Decimal::from_minor(0, 2);
  support::Decimal gross = support::Decimal::from_minor(0, 2);
};
LineAmounts line_amounts(const support::Decimal& quantity, const support::Decimal& unit_price,
                         const support::Decimal& rate);
// The same from a net amount already computed (credit lines).
LineAmounts amounts_from_net(const support::Decimal& net, const support::Decimal& rate);
// A credit line's discount: money(original net x percent / 100).
support::Decimal credit_discount_net(const support::Decimal& original_net,
                                     const support::Decimal& discount_percent);

// Whether an amount fits the stored money columns: 12 digits, 2 of them
// after the point (at most 9 999 999 999,99 either way).
bool fits_money_digits(const support::Decimal& amount);
inline constexpr const char* LINE_AMOUNT_TOO_LARGE_ERROR =
    "Rindas summa ar PVN (daudzums × cena) nedrīkst pārsniegt 9 999 999 999,99.";
inline constexpr const char* DOCUMENT_TOTAL_TOO_LARGE_ERROR =
    "Dokumenta kopsumma ar PVN nedrīkst pārsniegt 9 999 999 999,99.";

}  // namespace tarvelo::invoices
