// Fuzz target: the readers of typed values -- decimals (as stored, as typed
// in a form), dates, document and credit numbers, IBANs and VAT numbers --
// with the round trips their formatters promise.
//
// The first byte picks the reader; the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "clients/vat_number.h"
#include "companies/iban.h"
#include "framework/forms.h"
#include "invoices/document_numbers.h"
#include "support/clock.h"
#include "support/decimal.h"

namespace {

using tarvelo::support::Decimal;

// Prints the broken property with the input in quotes, then aborts so that libFuzzer keeps this
// input as a crash and the message shows which check failed.
[[noreturn]] void fail(const std::string& what, const std::string& text) {
  std::cerr << what << ": \"" << text << "\"\n";
  std::abort();
}

// Checks that the throwing and the optional parser agree on every text, that an accepted value
// reads back from its own to_string, and then runs the arithmetic on it.
void decimals(const std::string& text) {
  std::optional<Decimal> value = Decimal::try_parse(text);
  bool threw = false;
  try {
    Decimal::parse(text);
  } catch (const tarvelo::support::DecimalError&) {
    threw = true;
  }
  // Exactly one of the two must signal failure. A value together with a throw, or neither a value
  // nor a throw, means the two parsers disagree.
  if (threw == value.has_value()) fail("parse and try_parse disagree", text);
  // Text refused by both parsers is consistent, so nothing more is checked.
  if (!value) return;
  const std::string shown = value->to_string();
  // The round trip compares values, not text, so a to_string that drops or adds trailing zeros
  // still passes as long as the number is equal.
  if (Decimal::parse(shown) != *value) fail("to_string does not read back", text);
  // The arithmetic only has to run. A DecimalError from any of these calls is accepted; only the
  // parser checks above are asserted.
  try {
    Decimal sum = *value + *value;
    Decimal product = *value * *value;
    (void)sum.to_string(2);
    (void)product.quantize(2, tarvelo::support::Rounding::HalfUp);
    (void)value->to_minor(2);
    (void)value->divide(Decimal::from_int(3), 2, tarvelo::support::Rounding::HalfEven);
  } catch (const tarvelo::support::DecimalError&) {
  }
}

// Each reader is tried on the same text on its own, and only a reader that accepts the text has
// its result checked.
void form_values(const std::string& text) {
  // The shown form of an accepted form decimal must parse again to an equal value.
  if (auto d = tarvelo::framework::parse_form_decimal(text)) {
    const std::string shown = tarvelo::framework::format_form_decimal(*d);
    auto again = tarvelo::framework::parse_form_decimal(shown);
    if (!again || *again != *d) fail("form decimal does not read back", text);
  }
  if (auto date = tarvelo::framework::parse_form_date(text)) {
    // ok() is the calendar check, so a reader that let a day 30 of February through would abort
    // here.
    if (!date->ok()) fail("form date is not a calendar date", text);
  }
  if (auto date = tarvelo::support::parse_iso_date(text)) {
    if (!date->ok()) fail("ISO date is not a calendar date", text);
    // This compares the optional with the optional from the second parse, so a failed second parse
    // also fails the check.
    if (tarvelo::support::parse_iso_date(tarvelo::support::format_iso_date(*date)) != date)
      fail("ISO date does not read back", text);
  }
}

// Document numbers only need sane parts. Credit note numbers must compose back to the same base
// and number.
void document_numbers(const std::string& text) {
  using namespace tarvelo::invoices;
  if (auto parts = parse_document_number(std::string_view(text))) {
    // A parsed document number must carry a six-character date code and a number that is not
    // negative.
    if (parts->date_code.size() != 6 || parts->number < 0) fail("document number parts", text);
  }
  if (auto parts = parse_credit_note_number(text)) {
    auto again = parse_credit_note_number(compose_credit_note_number(parts->base, parts->number));
    if (!again || again->base != parts->base || again->number != parts->number)
      fail("credit number does not compose back", text);
  }
  (void)credit_note_base(text);
}

// normalize_iban, is_valid_iban, iban_error and format_iban must agree with each other on the same
// text.
void ibans(const std::string& text) {
  using namespace tarvelo::companies;
  const std::string normalized = normalize_iban(text);
  const bool valid = is_valid_iban(normalized);
  // The cross-check is skipped when normalisation leaves nothing. Otherwise a valid IBAN must
  // report no error and an invalid one must report an error.
  if (!normalized.empty() && valid == iban_error(text).has_value())
    fail("iban_error disagrees", text);
  const std::string shown = format_iban(text);
  // Only valid IBANs are checked: the grouping added by format_iban must normalise back to the
  // same text.
  if (valid && normalize_iban(shown) != normalized) fail("formatted IBAN reads back", text);
}

// The text "DE|123" is read as country "DE" and number "123". Without a '|' the whole text is the
// number and the country is "LV".
void vat_numbers(const std::string& text) {
  using namespace tarvelo::clients;
  const std::size_t cut = text.find('|');
  const std::string country = cut == std::string::npos ? "LV" : text.substr(0, cut);
  const std::string number = cut == std::string::npos ? text : text.substr(cut + 1);
  const std::string normalized = normalize_vat_number(number);
  // Normalisation must be idempotent: a second pass changes nothing.
  if (normalize_vat_number(normalized) != normalized) fail("normalising twice changes", text);
  VatNumberParts parts = split_vat_number(number, country);
  (void)parts;
  (void)validate_vat_number_format(country, number);
  (void)vat_format_pattern(country);
  ViesIdentity a = normalized_vies_identity(country, number);
  // Any identity, even one built from nonsense input, must compare equal to itself.
  if (!same_vies_identity(a, a)) fail("identity differs from itself", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no selector byte, so it is skipped.
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The selector byte is taken modulo 5, so byte 7 gives 2 (document numbers) and byte 9 gives 4,
  // which falls to the VAT case.
  switch (data[0] % 5) {
    case 0:
      decimals(text);
      break;
    case 1:
      form_values(text);
      break;
    case 2:
      document_numbers(text);
      break;
    case 3:
      ibans(text);
      break;
    default:
      vat_numbers(text);
      break;
  }
  return 0;
}
