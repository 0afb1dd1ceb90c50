// Forms: cleaning typed fields, Latvian decimals and dates, errors, widgets.
#include "framework/forms.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace tarvelo::framework {
namespace {

using support::Decimal;
using namespace std::chrono;

// Exercises the form layer from posted strings to typed values: the free decimal and date parsers
// first, then Forms built from Field builders, bound to a QueryDict or a request, validated with
// is_valid and read back through typed accessors, errors and to_template. Most Form tests follow
// one order of calls: add fields, optionally set a prefix or a clean hook, bind, call is_valid,
// then inspect. Expected error texts are the exact Latvian messages, so any change in wording
// breaks these assertions. The last test goes through a FrameworkSite and its TestClient to check
// multipart uploads end to end.
TEST(FormDecimalTest, LatvianCommaAndPoint) {
  // Both comma and point are accepted as the decimal separator and surrounding blanks are trimmed,
  // while to_string always prints a point; for example "12,50" parses and prints "12.50".
  const std::pair<const char*, const char*> cases[] = {
      {"12,50", "12.50"}, {" 12.50 ", "12.50"}, {"-0,05", "-0.05"}, {"7", "7"}};
  for (const auto& [text, value] : cases) {
    auto d = parse_form_decimal(text);
    ASSERT_TRUE(d) << text;
    EXPECT_EQ(d->to_string(), value);
  }
  // Refused: empty text, more than one separator of either kind, letters, blanks used to group
  // digits inside the number, and exponent notation.
  for (const char* bad : {"", "1,2,3", "1.2,3", "abc", "1 000,00", "1e3"})
    EXPECT_FALSE(parse_form_decimal(bad)) << bad;
  // Formatting goes the other way and gives the comma form that users type.
  EXPECT_EQ(format_form_decimal(Decimal::parse("1234.50")), "1234,50");
}

TEST(FormDateTest, IsoAndLatvianOrder) {
  // ISO year-month-day and Latvian day.month.year both give the same date.
  EXPECT_EQ(parse_form_date("2024-03-05"), year_month_day(2024y, March, 5d));
  EXPECT_EQ(parse_form_date("05.03.2024"), year_month_day(2024y, March, 5d));
  // A day the month does not have is refused rather than rolled over, and the Latvian order needs
  // two-digit day and month.
  EXPECT_FALSE(parse_form_date("31.02.2024"));
  EXPECT_FALSE(parse_form_date("5.3.2024"));
}

// Builds a new form on each call, so tests that bind one copy do not affect another. Rules used
// below: description at most 10 characters, quantity at least 0.001 with at most 3 places, price
// optional with 2 places, days an optional integer.
Form invoice_line_form() {
  Form form;
  form.add(Field::text("description").label("Apraksts").max_length(10));
  form.add(Field::decimal("quantity")
               .max_digits(12)
               .decimal_places(3)
               .min_value(Decimal::parse("0.001")));
  form.add(Field::decimal("price").optional().decimal_places(2));
  form.add(Field::date("issue_date"));
  // Each pair is the posted value, then its label; "h" is posted and read back as "h".
  form.add(Field::choice("unit", {{"gab", "gab."}, {"h", "stundas"}}));
  // Model choices are keyed by integer id; a posted "8" reads back through integer() as 8.
  form.add(Field::model_choice("client", {{3, "SIA Koks"}, {8, "Anna"}}));
  form.add(Field::checkbox("paid"));
  form.add(Field::integer("days").optional());
  return form;
}

TEST(FormTest, ValidDataCleansToTypedValues) {
  Form form = invoice_line_form();
  // The description has surrounding blanks, price is empty and the date is in Latvian order.
  form.bind(QueryDict{{"description", "  Darbs "},
                      {"quantity", "1,5"},
                      {"price", ""},
                      {"issue_date", "05.03.2024"},
                      {"unit", "h"},
                      {"client", "8"},
                      {"paid", "on"},
                      {"days", "14"}});
  ASSERT_TRUE(form.is_valid());
  // Text fields are trimmed, so "  Darbs " cleans to "Darbs".
  EXPECT_EQ(form.text("description"), "Darbs");
  EXPECT_EQ(*form.decimal("quantity"), Decimal::parse("1.5"));
  // An empty optional decimal cleans to no value, not to zero.
  EXPECT_FALSE(form.decimal("price"));
  EXPECT_EQ(*form.date("issue_date"), year_month_day(2024y, March, 5d));
  EXPECT_EQ(form.text("unit"), "h");
  EXPECT_EQ(*form.integer("client"), 8);
  // The posted checkbox value "on" cleans to true.
  EXPECT_TRUE(form.flag("paid"));
  EXPECT_EQ(*form.integer("days"), 14);
}

TEST(FormTest, APrefixedFormReadsOnlyItsOwnFields) {
  Form form;
  form.add(Field::text("description").optional());
  form.add(Field::file("attachment").optional());
  // With prefix "lines-1" only keys starting with exactly "lines-1-" belong to this form;
  // "lines-10-" and "lines-1x-" share the characters but not the dash, and unprefixed keys are
  // ignored.
  form.set_prefix("lines-1");
  form.bind(QueryDict{{"description", "bez prefiksa"},
                      {"lines-10-description", "desmitā"},
                      {"lines-1-description", "pirmā"},
                      {"lines-1x-description", "cita"}},
            {{"lines-10-attachment", "b.txt", "text/plain", "b"}});
  ASSERT_TRUE(form.is_valid());
  EXPECT_EQ(form.raw("description"), "pirmā");
  EXPECT_EQ(form.file("attachment"), nullptr);  // the tenth row's file is not this one's
}

TEST(FormTest, InvalidDataGivesLatvianFieldErrors) {
  Form form = invoice_line_form();
  // Each value breaks one rule of its field; "paid" is left out on purpose.
  form.bind(QueryDict{{"description", "pārāk gara rinda"},
                      {"quantity", "0,0001"},
                      {"price", "1,234"},
                      {"issue_date", "vakar"},
                      {"unit", "kg"},
                      {"client", "5"},
                      {"days", "x"}});
  EXPECT_FALSE(form.is_valid());
  // "pārāk gara rinda" has 16 characters but more UTF-8 bytes, since each ā takes two, so the
  // count in the message is in characters.
  EXPECT_EQ(form.errors("description").at(0),
            "Pārliecinieties, ka vērtībā ir ne vairāk kā 10 rakstzīmes (tagad ir 16).");
  // "0,0001" has four places against three allowed; the first error is the places one, although
  // the value is also below the 0.001 minimum.
  EXPECT_EQ(form.errors("quantity").at(0),
            "Pārliecinieties, ka aiz komata nav vairāk par 3 cipariem.");
  EXPECT_EQ(form.errors("price").at(0),
            "Pārliecinieties, ka aiz komata nav vairāk par 2 cipariem.");
  EXPECT_EQ(form.errors("issue_date").at(0), "Ievadiet derīgu datumu.");
  // For a plain choice the message names the rejected value; for a model choice it does not.
  EXPECT_EQ(form.errors("unit").at(0),
            "Izvēlieties derīgu izvēli. kg nav pieejamo izvēļu sarakstā.");
  EXPECT_EQ(form.errors("client").at(0),
            "Izvēlieties derīgu izvēli. Šī izvēle nav pieejamo izvēļu sarakstā.");
  EXPECT_EQ(form.errors("days").at(0), "Ievadiet veselu skaitli.");
  // An absent checkbox just cleans to false and never gives an error.
  EXPECT_TRUE(form.errors("paid").empty());

  // With nothing posted, required fields report the required message while optional ones stay
  // silent.
  Form empty = invoice_line_form();
  empty.bind(QueryDict{});
  EXPECT_FALSE(empty.is_valid());
  EXPECT_EQ(empty.errors("quantity").at(0), "Šis lauks ir obligāts.");
  EXPECT_TRUE(empty.errors("price").empty());
}

TEST(FormTest, TextsXmlCannotCarryAreRefusedBeforeAnyNormalizer) {
  // Tab, CR and LF pass; other C0 control bytes, escape sequences and U+FFFE or U+FFFF are refused
  // with one message, malformed UTF-8 with another, and NUL with a third.
  struct Case {
    std::string posted;
    std::string error;  // empty: accepted
  } cases[] = {
      {"Rīga\tcentrs", ""},
      {"rinda\r\nrinda", ""},
      {"A\x1b[2J", "Vērtībā nedrīkst būt vadības vai neatļautas rakstzīmes."},
      {"zvans\x07", "Vērtībā nedrīkst būt vadības vai neatļautas rakstzīmes."},
      {"\x0b\x0c\x01\x08", "Vērtībā nedrīkst būt vadības vai neatļautas rakstzīmes."},
      {"x\xEF\xBF\xBE", "Vērtībā nedrīkst būt vadības vai neatļautas rakstzīmes."},
      {"x\xEF\xBF\xBF", "Vērtībā nedrīkst būt vadības vai neatļautas rakstzīmes."},
      {"\xED\xA0\x80", "Vērtība nav derīgs UTF-8 teksts."},  // a lone surrogate
      {"LV\xff", "Vērtība nav derīgs UTF-8 teksts."},
      {std::string("a\0b", 3), "Vērtībā nedrīkst būt nulles rakstzīmes."},
  };
  for (const Case& c : cases) {
    Form form;
    // A normalizer that would hide bad bytes (as upper-casing does).
    form.add(Field::text("vat").normalizer([](std::string) { return std::string("LV1"); }));
    form.add(Field::textarea("notes").optional());
    // The same bytes go to a text field and a textarea, so both widgets must keep the same rule.
    form.bind(QueryDict{{"vat", c.posted}, {"notes", c.posted}});
    // The result is ignored; only the per-field errors are checked.
    form.is_valid();
    for (const char* name : {"vat", "notes"}) {
      if (c.error.empty())
        EXPECT_TRUE(form.errors(name).empty()) << name << " " << c.posted;
      else
        EXPECT_EQ(form.errors(name), std::vector<std::string>{c.error}) << name << " " << c.posted;
    }
  }
}

// Years outside 1900 to 9998 are refused with a range message, including year 0 and 9999, while
// both ends of the range are accepted in either input order.
TEST(FormTest, DatesKeepToYearsADocumentCanCarry) {
  for (const char* typed : {"0000-01-01", "0025-03-15", "1899-12-31", "9999-01-01"}) {
    Form form;
    form.add(Field::date("issue_date"));
    form.bind(QueryDict{{"issue_date", typed}});
    EXPECT_FALSE(form.is_valid()) << typed;
    EXPECT_EQ(form.errors("issue_date"),
              std::vector<std::string>{"Ievadiet datumu no 1900. līdz 9998. gadam."})
        << typed;
  }
  for (const char* typed : {"1900-01-01", "9998-12-31", "31.12.9998"}) {
    Form form;
    form.add(Field::date("issue_date"));
    form.bind(QueryDict{{"issue_date", typed}});
    EXPECT_TRUE(form.is_valid()) << typed;
  }
}

TEST(FormTest, FormChecksAndAddedErrors) {
  Form form;
  form.add(Field::password("new_password1"));
  form.add(Field::password("new_password2"));
  // The on_clean hook runs during is_valid and can attach an error to a field through add_error.
  form.on_clean([](Form& f) {
    if (!f.text("new_password1").empty() && f.text("new_password1") != f.text("new_password2"))
      f.add_error("new_password2", "Paroles nesakrīt.");
  });
  // The passwords differ only by surrounding blanks; the mismatch shows that password fields are
  // not trimmed.
  form.bind(QueryDict{{"new_password1", " a b "}, {"new_password2", "a b"}});
  EXPECT_FALSE(form.is_valid());
  EXPECT_EQ(form.errors("new_password2").at(0), "Paroles nesakrīt.");
  // An empty field name puts the error among the non-field errors, and add_error still works after
  // is_valid.
  form.add_error("", "Pārbaudi lietotājvārdu un paroli.");
  EXPECT_EQ(form.non_field_errors().size(), 1u);
  // Passwords are never shown again.
  TemplateData t = form.to_template();
  // The posted password is not echoed: its template value is empty.
  EXPECT_EQ(t.find("new_password1")->find("value")->as_string(), "");
}

TEST(FormTest, WidgetsEscapeValuesAndCarryAttributes) {
  Form form;
  form.add(
      Field::text("username").max_length(150).attr("list", "last-successful-username-options"));
  form.add(Field::checkbox("active").initial(true));
  form.add(Field::model_choice("client", {{3, "SIA <Koks>"}}).initial("3"));
  form.add(Field::decimal("price").initial(Decimal::parse("9.90")));
  // The posted value holds a quote and angle brackets to test escaping.
  form.bind(QueryDict{{"username", "\"><script>"}});
  form.is_valid();
  TemplateData t = form.to_template();
  const std::string user_html = t.find("username")->find("html")->as_string();
  // Attributes come in a fixed order: type, name, id as "id_" plus the name, class, required,
  // maxlength, the escaped value, then attributes given by attr().
  EXPECT_EQ(
      user_html,
      "<input type=\"text\" name=\"username\" id=\"id_username\" class=\"form-control\" required "
      "maxlength=\"150\" value=\"&quot;&gt;&lt;script&gt;\" "
      "list=\"last-successful-username-options\">");
  // An unbound form renders initial values: a checked checkbox, the selected option with its label
  // escaped, and the decimal in comma form.
  Form unbound;
  unbound.add(Field::checkbox("active").initial(true));
  unbound.add(Field::model_choice("client", {{3, "SIA <Koks>"}}).initial("3"));
  unbound.add(Field::decimal("price").initial(Decimal::parse("9.90")));
  TemplateData u = unbound.to_template();
  EXPECT_NE(u.find("active")->find("html")->as_string().find("class=\"form-check-input\" checked"),
            std::string::npos);
  EXPECT_NE(u.find("client")->find("html")->as_string().find(
                "<option value=\"3\" selected>SIA &lt;Koks&gt;</option>"),
            std::string::npos);
  EXPECT_NE(u.find("price")->find("html")->as_string().find("value=\"9,90\""), std::string::npos);
}

// Select widgets always carry form-select: a given form-control is replaced by it, other classes
// are kept and form-select is not doubled; non-select fields keep their class as given.
TEST(FormTest, SelectsAreDrawnAsSelectsWhateverClassTheyName) {
  struct Case {
    const char* given;  // empty: the default
    const char* expected;
  };
  for (const Case& c :
       {Case{"", "form-select"}, Case{"form-control vat-option", "form-select vat-option"},
        Case{"form-control form-select", "form-select"},
        Case{"vat-option", "form-select vat-option"}}) {
    Form form;
    Field choice = Field::choice("vat", {{"21", "21%"}});
    Field model = Field::model_choice("client", {{3, "SIA Koks"}});
    // An empty given class means no attr call, so the default class applies.
    if (*c.given) {
      choice.attr("class", c.given);
      model.attr("class", c.given);
    }
    form.add(std::move(choice));
    form.add(std::move(model));
    form.add(Field::text("name").attr("class", "form-control wide"));
    TemplateData t = form.to_template();
    const std::string want = std::string("class=\"") + c.expected + "\"";
    EXPECT_NE(t.find("vat")->find("html")->as_string().find(want), std::string::npos) << c.given;
    EXPECT_NE(t.find("client")->find("html")->as_string().find(want), std::string::npos) << c.given;
    EXPECT_NE(t.find("name")->find("html")->as_string().find("class=\"form-control wide\""),
              std::string::npos);
  }
}

TEST(FormTest, UploadedFilesThroughAMultipartPost) {
  testing::FrameworkSite site("forms-upload");
  site.router().add("upload/", "upload", [](Request& request) {
    Form form;
    form.add(Field::text("title"));
    form.add(Field::file("logo"));
    // Binding the request supplies both posted fields and uploaded files.
    form.bind(request);
    if (!form.is_valid())
      return Response::text(form.errors("logo").empty() ? "bad" : form.errors("logo")[0], 400);
    return Response::text(form.text("title") + ":" + form.file("logo")->filename + ":" +
                          std::to_string(form.file("logo")->content.size()));
  });
  TestClient client = site.client();
  client.set_cookie("csrftoken", std::string(43, 'b'));
  Response ok = client.post_multipart(
      "/upload/", {{"title", "Logo; \"a\""}},
      {UploadedFile{"logo", "logo.png", "image/png", std::string("\x89PNG\r\n\x00x", 8)}});
  EXPECT_EQ(ok.body, "Logo; \"a\":logo.png:8");
  Response empty = client.post_multipart("/upload/", {{"title", "x"}},
                                         {UploadedFile{"logo", "e.png", "image/png", ""}});
  // A zero-byte upload fails with the empty-file message, which the handler returns as the body.
  EXPECT_EQ(empty.body, "Iesniegtais fails ir tukšs.");
}

}  // namespace
}  // namespace tarvelo::framework
