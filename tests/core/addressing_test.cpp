/*
 * Checks the address helpers through their public functions. They turn a StructuredAddress into
 * one line with a Latvian or English country name, and fall back to the trimmed free-text legal
 * address when the city or country code is blank. They also normalize country codes. Save-time
 * sync steps rebuild the free text and append the names of the fields they changed to the caller's
 * update list. The local `address` maker builds the inputs, and Record carries the members of a
 * company or client record so it can go through sync_address_on_save.
 */
#include "core/addressing.h"

#include <gtest/gtest.h>

namespace tarvelo::core {
namespace {

// The arguments run street, city, postal code, country, then the optional second line and region,
// which is not the member order, so each case reads like a written address.
StructuredAddress address(std::string line1, std::string city, std::string postal,
                          std::string country, std::string line2 = "", std::string region = "") {
  StructuredAddress a;
  a.address_line1 = std::move(line1);
  a.address_line2 = std::move(line2);
  a.postal_code = std::move(postal);
  a.city = std::move(city);
  a.country_subentity = std::move(region);
  a.country_code = std::move(country);
  return a;
}

TEST(Addressing, FormatsLatvianAndForeignAddresses) {
  struct Case {
    StructuredAddress address;
    const char* expected;
  };
  // Traced from the expectations: a Latvian address puts the postal code after the city ("Rīga,
  // LV-1010"), a foreign one puts it before ("10117 Berlin"), padded parts and a lowercase code
  // are trimmed and upper-cased, an empty postal code is dropped, and the region follows the city.
  const Case cases[] = {
      {address("Brīvības iela 1", "Rīga", "LV-1010", "LV"),
       "Brīvības iela 1, Rīga, LV-1010, Latvija"},
      {address(" Skolas iela 2 ", " Sigulda ", " LV-2150 ", " lv ", " 3. stāvs ",
               "Siguldas novads"),
       "Skolas iela 2, 3. stāvs, Sigulda, Siguldas novads, LV-2150, Latvija"},
      {address("Unter den Linden 5", "Berlin", "10117", "DE"),
       "Unter den Linden 5, 10117 Berlin, Vācija"},
      {address("Main St 1", "Dublin", "", "IE", "", "Leinster"),
       "Main St 1, Dublin, Leinster, Īrija"},
      // A code set outside the list (not through the form) names itself.
      {address("Rue 1", "Genève", "1201", "ch"), "Rue 1, 1201 Genève, CH"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_structured_address(c.address), c.expected);
}

TEST(Addressing, IncompleteAddressFallsBackOnTheFreeText) {
  // A city of only blanks counts as absent, so the address is not structured even with street,
  // postal code and country filled.
  StructuredAddress no_city = address("Brīvības iela 1", "  ", "LV-1010", "LV");
  no_city.legal_address = "  Vecā adrese, Rīga \n";
  EXPECT_FALSE(has_structured_address(no_city));
  // The legal address comes back trimmed of its leading blanks and trailing newline.
  EXPECT_EQ(format_structured_address(no_city), "Vecā adrese, Rīga");
  // A second argument replaces the legal address as the fallback: an empty one gives an empty
  // result and a padded one is trimmed.
  EXPECT_EQ(format_structured_address(no_city, ""), "");
  EXPECT_EQ(format_structured_address(no_city, " Piegāde "), "Piegāde");
  // A blank country code also leaves the address unstructured, while any non-blank code, even "xx"
  // from outside the list, is enough; the postal code is not required.
  EXPECT_FALSE(has_structured_address(address("Iela 1", "Rīga", "", " ")));
  EXPECT_TRUE(has_structured_address(address("Iela 1", "Rīga", "", "xx")));
}

TEST(Addressing, CountryCodesAndNames) {
  // The list holds 20 entries, Latvia first and Portugal last; a code outside it, such as "US", is
  // named by its normalized code.
  EXPECT_EQ(COUNTRY_CHOICES.size(), 20u);
  EXPECT_EQ(COUNTRY_CHOICES.front().code, "LV");
  EXPECT_EQ(COUNTRY_CHOICES.back().name, "Portugāle");
  EXPECT_EQ(normalize_country_code(" lv "), "LV");
  EXPECT_EQ(normalize_country_code(""), "");
  EXPECT_EQ(country_name("de"), "Vācija");
  EXPECT_EQ(country_name(" us"), "US");
  // Every member is trimmed and only the country code is upper-cased, so " ee " becomes "EE".
  StructuredAddress values =
      structured_address_values(address(" a ", " b ", " c ", " ee ", " d ", " e "));
  EXPECT_EQ(values.address_line1, "a");
  EXPECT_EQ(values.address_line2, "d");
  EXPECT_EQ(values.postal_code, "c");
  EXPECT_EQ(values.city, "b");
  EXPECT_EQ(values.country_subentity, "e");
  EXPECT_EQ(values.country_code, "EE");
}

TEST(Addressing, EnglishCountryNames) {
  EXPECT_EQ(country_name("lv", CountryNames::english), "Latvia");
  EXPECT_EQ(country_name("GB", CountryNames::english), "United Kingdom");
  EXPECT_EQ(country_name("us", CountryNames::english), "US");
  // Each entry carries an English name, so switching to English never yields a blank country.
  for (const CountryChoice& country : COUNTRY_CHOICES) EXPECT_FALSE(country.name_en.empty());
  EXPECT_EQ(format_structured_address(address("Unter den Linden 5", "Berlin", "10117", "DE"),
                                      CountryNames::english),
            "Unter den Linden 5, 10117 Berlin, Germany");
  // Text already formatted (a snapshot, the free-text address) is renamed at its end only.
  const std::pair<const char*, const char*> texts[] = {
      {"Brīvības iela 1, Rīga, LV-1010, Latvija", "Brīvības iela 1, Rīga, LV-1010, Latvia"},
      {" Čehija ", "Czechia"},
      {"Latvijas iela 3, Rīga", "Latvijas iela 3, Rīga"},
      {"Iela 1, Rīga, Latvija un Vācija", "Iela 1, Rīga, Latvija un Vācija"},
  };
  // "Latvijas iela 3, Rīga" keeps its street because no part is a country name, and "Latvija un
  // Vācija" stays because the last part is not a single name; a lone padded name is trimmed and
  // renamed.
  for (auto [text, english] : texts) EXPECT_EQ(address_with_english_country(text), english);
  StructuredAddress free_text = address("", "", "", "");
  // The free-text fallback is renamed as well when English names are asked for.
  free_text.legal_address = "Rīgas iela 5, Jelgava, Latvija";
  EXPECT_EQ(format_structured_address(free_text, CountryNames::english),
            "Rīgas iela 5, Jelgava, Latvia");
}

// The members a company or client record carries.
struct Record {
  std::string address_line1, address_line2, postal_code, city, country_subentity, country_code,
      legal_address, name;
};

TEST(Addressing, SaveKeepsCountryCodeAndFreeTextInStep) {
  // Aggregate order follows Record's members: city and region empty, country "lv", legal address
  // "Vecā adrese".
  Record record{"Brīvības iela 1", "", "LV-1010", "", "", "lv", "Vecā adrese", "SIA"};

  // Without a city nothing structured exists: only the country code changes.
  UpdateFields fields = sync_address_on_save(record, UpdateFields{"name"});
  EXPECT_EQ(record.country_code, "LV");
  EXPECT_EQ(record.legal_address, "Vecā adrese");
  // The returned list is the given one with each changed field appended; the legal address is
  // untouched, so only country_code is added.
  EXPECT_EQ(fields, (UpdateFields{"name", "country_code"}));

  // Once the city is filled in, the free text is rebuilt.
  record.city = "Rīga";
  fields = sync_address_on_save(record, UpdateFields{"city"});
  EXPECT_EQ(record.legal_address, "Brīvības iela 1, Rīga, LV-1010, Latvija");
  // Only legal_address is appended because the country code was already "LV" from the previous
  // save.
  EXPECT_EQ(fields, (UpdateFields{"city", "legal_address"}));

  // Nothing left to change: the fields stay as given; a full save stays full.
  fields = sync_address_on_save(record, UpdateFields{"city"});
  EXPECT_EQ(fields, (UpdateFields{"city"}));
  record.country_code = "de ";
  // An empty list means a full save, so nothing is appended even though "de " becomes "DE" and the
  // text is rebuilt in the foreign order with the postal code before the city.
  EXPECT_EQ(sync_address_on_save(record, {}), UpdateFields{});  // a full save stays full
  EXPECT_EQ(record.legal_address, "Brīvības iela 1, LV-1010 Rīga, Vācija");
}

TEST(Addressing, SyncStepsTakeTheirFieldNames) {
  StructuredAddress a = address("Iela 1", "Rīga", "", "lv");
  // The optional last argument names the field to append, for records whose columns are called
  // "country" or "address_text".
  UpdateFields fields = sync_country_code(a, {"address_line1"}, "country");
  fields = sync_legacy_address_from_structured(a, fields, "address_text");
  EXPECT_EQ(fields, (UpdateFields{"address_line1", "country", "address_text"}));
  EXPECT_EQ(a.legal_address, "Iela 1, Rīga, Latvija");
  a.country_code = "ee";
  // A changed code whose field is already listed is not appended again.
  EXPECT_EQ(sync_country_code(a, {"country_code"}), UpdateFields{"country_code"});  // named once
}

}  // namespace
}  // namespace tarvelo::core
