// The Latvian decimal fields: what typed texts read as, which message each
// failure gives, and how stored values are shown.
#include "products/decimal_fields.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "products/product_service_form.h"

namespace tarvelo::products {
namespace {

using support::Decimal;
using ::testing::HasSubstr;

// One typed text and what the field must make of it. When `value` is set, the text must be
// accepted and read back as that decimal's to_string. When it is empty, the text must be refused
// with exactly `message`, which is otherwise left as "".
struct Typed {
  const char* text;
  std::optional<const char*> value;  // as read, or none when refused
  std::string message;               // the refusal
};

// One bound form with the field, cleaned.
framework::Form cleaned_form(const framework::Field& field, const char* text) {
  // The form holds the one field and is bound with the text under the field's own name. It is then
  // cleaned by is_valid, whose result is dropped because `check` looks at the cleaned value and
  // the errors itself.
  framework::Form form;
  form.add(field);
  form.bind(framework::QueryDict{{field.name(), text}});
  form.is_valid();
  return form;
}

void check(const framework::Field& field, const std::vector<Typed>& cases) {
  for (const Typed& c : cases) {
    framework::Form form = cleaned_form(field, c.text);
    // The cleaned value is read back by field name, and an empty optional means the text was
    // refused.
    std::optional<Decimal> read = LocalDecimalField::cleaned(form, field.name());
    if (c.value) {
      ASSERT_TRUE(read) << '"' << c.text
                        << "\": " << ::testing::PrintToString(form.errors(field.name()));
      EXPECT_EQ(read->to_string(), *c.value) << c.text;
    } else {
      EXPECT_FALSE(read) << c.text;
      // The whole error list is compared, so a refusal must give exactly one message and no other.
      EXPECT_EQ(form.errors(field.name()), std::vector<std::string>{c.message}) << c.text;
    }
  }
}

// The price field takes 12 digits in all, 2 of them after the comma, with a minimum of 0 and no
// maximum. The cases show spaces and no-break spaces dropped as thousands separators, a comma or a
// dot as the decimal mark, and trailing zeros kept ("100,00" reads as 100.00). They also show at
// most 10 digits before the mark, exponent forms and a second comma refused, and the required
// message on empty text.
TEST(LocalDecimalField, ReadsLatvianAmountsWithThePriceMessages) {
  LocalDecimalField::Messages messages;
  messages.invalid = PRICE_INVALID_ERROR;
  messages.min_value = NEGATIVE_PRICE_ERROR;
  // Only the invalid and minimum messages are replaced. The digit-count and required messages stay
  // the field's own Latvian texts checked below.
  LocalDecimalField price("price", 12, 2, Decimal::from_int(0), std::nullopt, messages);
  check(price,
        {
            {"1 234,5", "1234.5", ""},
            {" 100 ", "100", ""},
            {"100,00", "100.00", ""},
            {"0.5", "0.5", ""},
            {"1\u00a0234,50", "1234.50", ""},
            {"9999999999,99", "9999999999.99", ""},
            {"-1", std::nullopt, std::string(NEGATIVE_PRICE_ERROR)},
            {"abc", std::nullopt, std::string(PRICE_INVALID_ERROR)},
            {"1,2,3", std::nullopt, std::string(PRICE_INVALID_ERROR)},
            {"1e3", std::nullopt, std::string(PRICE_INVALID_ERROR)},
            {"12,345", std::nullopt, "Pārliecinieties, ka aiz komata nav vairāk par 2 cipariem."},
            {"10000000000", std::nullopt,
             "Pārliecinieties, ka pirms komata nav vairāk par 10 cipariem."},
            {"", std::nullopt, "Šis lauks ir obligāts."},
        });
}

// Every way the rate field can fail — above 100, negative, empty, unreadable or three decimals —
// gives the single rate message, while 0 and 100 themselves are accepted.
TEST(VatRateDecimalField, EveryFailureGivesTheRateMessage) {
  const std::string message(VAT_RATE_ERROR);
  VatRateDecimalField rate("rate", message);
  check(rate, {
                  {"21", "21", ""},
                  {"12,5", "12.5", ""},
                  {"0", "0", ""},
                  {"100", "100", ""},
                  {"101", std::nullopt, message},
                  {"-0,01", std::nullopt, message},
                  {"", std::nullopt, message},
                  {"abc", std::nullopt, message},
                  {"12,345", std::nullopt, message},
              });
}

TEST(DecimalFields, ShowStoredValuesAndRenderAsDecimalTextInputs) {
  // display pads to the given places and writes a comma: 1234.5 shows as "1234,50", and the
  // default Decimal shows as "0,00".
  EXPECT_EQ(LocalDecimalField::display(Decimal::parse("1234.5"), 2), "1234,50");
  EXPECT_EQ(LocalDecimalField::display(Decimal::from_minor(10000, 2), 2), "100,00");
  EXPECT_EQ(LocalDecimalField::display(Decimal(), 2), "0,00");
  // display_rate drops trailing zeros and keeps a dot: 2100 minor units at 2 places is 21.00,
  // shown "21", and 1250 is 12.50, shown "12.5".
  EXPECT_EQ(VatRateDecimalField::display_rate(Decimal::from_minor(2100, 2)), "21");
  EXPECT_EQ(VatRateDecimalField::display_rate(Decimal::from_minor(1250, 2)), "12.5");
  EXPECT_EQ(VatRateDecimalField::display_rate(Decimal::from_minor(0, 2)), "0");

  framework::Form form;
  form.add(LocalDecimalField("price", 12, 2));
  // The rendered markup is taken from the form's template data. It must be a plain text input with
  // the decimal input mode, not a number input.
  std::string html = form.to_template().find("price")->find("html")->as_string();
  EXPECT_THAT(html, HasSubstr("type=\"text\""));
  EXPECT_THAT(html, HasSubstr("class=\"form-control manual-decimal-input\""));
  EXPECT_THAT(html, HasSubstr("inputmode=\"decimal\""));
  EXPECT_THAT(html, HasSubstr("autocomplete=\"off\""));
}

}  // namespace
}  // namespace tarvelo::products
