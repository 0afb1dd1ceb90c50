// The client form's cleaning and the duplicate guard under two saves at once.
#include "clients/client_form.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "companies/master_data_db.h"

namespace tarvelo::clients {
namespace {

class ClientFormTest : public testing::MasterDataDb {
 protected:
  // Form data for a valid legal person with the given registration number and an empty country,
  // which the form cleans to LV.
  static framework::QueryDict post(const std::string& number) {
    return {{"client_type", "legal_person"},      {"name", "Alfa"},
            {"registration_number", number},      {"country_code", ""},
            {"transaction_vat_type", "domestic"}, {"default_vat_rate", "21"},
            {"default_vat_category", "S"}};
  }
  Client fresh(std::int64_t company) {
    Client c;
    c.company_profile = company;
    return c;
  }
};

// Each case overrides fields of the valid post; the empty case must pass and leave no endpoint
// scheme, and every other case must fail with exactly its one message on the named field.
TEST_F(ClientFormTest, EndpointAndCountryRules) {
  const std::int64_t company = make_company().id;
  struct Case {
    std::vector<std::pair<std::string, std::string>> fields;
    std::string field, message;
  } cases[] = {
      {{}, "", ""},
      {{{"endpoint_scheme", "bogus"}},
       "endpoint_scheme",
       "Izvēlies derīgu e-rēķina identifikatora tipu."},
      {{{"endpoint_id", "40003000001"}},
       "endpoint_scheme",
       "Norādot e-rēķina identifikatoru, izvēlies arī identifikatora tipu."},
      {{{"endpoint_scheme", "0218"}, {"endpoint_id", "a@b.lv"}},
       "endpoint_id",
       "E-pastu nedrīkst izmantot kā PVN numura vai reģistrācijas numura e-rēķina "
       "identifikatoru."},
  };
  for (const Case& c : cases) {
    framework::QueryDict data = post("40003000001");
    for (const auto& [name, value] : c.fields) data.set(name, value);
    ClientForm form(fresh(company));
    form.form().bind(data);
    if (c.field.empty()) {
      ASSERT_TRUE(form.is_valid());
      EXPECT_EQ(form.client().country_code, "LV");  // an empty country is Latvia
      EXPECT_EQ(form.client().endpoint_scheme, "");
      continue;
    }
    EXPECT_FALSE(form.is_valid());
    EXPECT_EQ(form.form().errors(c.field), std::vector<std::string>{c.message}) << c.message;
  }
}

// Both forms validate against a table that holds no such client yet, before either saves, so the
// lookup alone cannot stop the duplicate; save_client_with_duplicate_guard has to let one save win
// and put the error on the other form.
TEST_F(ClientFormTest, TwoSavesPassingTheLookupAtOnceEndWithOneClientAndOneFormError) {
  const std::int64_t company = make_company().id;
  std::barrier both_checked(2);
  bool saved[2] = {false, false};
  std::string errors[2];
  auto post_once = [&](int i) {
    ClientForm form(fresh(company));
    form.form().bind(post("40001234567"));
    bool valid = form.is_valid();
    both_checked.arrive_and_wait();  // both passed the lookup before either saves
    if (valid) saved[i] = save_client_with_duplicate_guard(form);
    if (!form.form().errors("registration_number").empty())
      errors[i] = form.form().errors("registration_number").front();
    // Each thread has its own database connection, and it is closed before the thread ends.
    db::close_thread_connection();
  };
  std::thread a(post_once, 0), b(post_once, 1);
  a.join();
  b.join();
  // Exactly one save succeeds, and the joined text equals the error constant only when one form
  // holds that message and the other holds none.
  EXPECT_NE(saved[0], saved[1]);
  EXPECT_EQ(errors[0] + errors[1], std::string(DUPLICATE_ACTIVE_CLIENT_ERROR));
  EXPECT_EQ(client_model().count(), 1u);
}

}  // namespace
}  // namespace tarvelo::clients
