// Page tests of the company and client pages: the shell's page fixture with
// every module's tables migrated, and the form data the company, client and
// invoice pages post.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "companies/bank_account.h"
#include "companies/company_profile.h"
#include "companies/master_data_db.h"
#include "db/migrations.h"
#include "invoice_system/registry.h"
#include "page_test_home.h"

namespace tarvelo::testing {

class MasterDataPageTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    db::MigrationRunner(db::connection(), invoice_system::all_migrations()).migrate();
  }

  companies::CompanyProfile make_company(const std::string& name = "SIA Tarvelo") {
    return save_test_company(name);
  }

  // The company page's fields as a browser posts them, with no account rows.
  static framework::QueryDict company_post(const std::string& name = "SIA Tarvelo") {
    return {{"name", name},
            {"registration_number", "40003000001"},
            {"vat_number", "LV40003000001"},
            {"address_line1", "Brīvības iela 1"},
            {"city", "Rīga"},
            {"postal_code", "LV-1010"},
            {"country_code", "lv"},
            {"email", "birojs@example.lv"},
            {"endpoint_scheme", ""},
            {"invoice_prefix", "REK"},
            {"default_currency", "EUR"},
            {"bank_accounts-TOTAL_FORMS", "0"},
            {"bank_accounts-INITIAL_FORMS", "0"}};
  }

  // The client page's fields for a Latvian legal person as a browser posts them.
  static framework::QueryDict client_post(const std::string& name, const std::string& number) {
    return {{"client_type", "legal_person"},
            {"name", name},
            {"registration_number", number},
            {"country_code", "LV"},
            {"use_legal_address_as_delivery", "on"},
            {"endpoint_scheme", ""},
            {"transaction_vat_type", "domestic"},
            {"default_vat_rate", "21.00"},
            {"default_vat_category", "S"}};
  }

  // The invoice create page's post with `lines` rows of (description,
  // quantity, unit, price, VAT option).
  static framework::QueryDict invoice_post(std::int64_t client,
                                           const std::vector<std::array<std::string, 5>>& lines,
                                           const std::string& issue = "2025-03-15",
                                           const std::string& due = "2025-03-29",
                                           const std::string& currency = "EUR") {
    framework::QueryDict post{{"client", std::to_string(client)},
                              {"issue_date", issue},
                              {"due_date", due},
                              {"currency", currency},
                              {"lines-TOTAL_FORMS", std::to_string(lines.size())},
                              {"lines-INITIAL_FORMS", "0"}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string p = "lines-" + std::to_string(i) + "-";
      post.set(p + "description", lines[i][0]);
      post.set(p + "quantity", lines[i][1]);
      post.set(p + "unit", lines[i][2]);
      post.set(p + "unit_price", lines[i][3]);
      post.set(p + "vat_option", lines[i][4]);
    }
    return post;
  }

  // Adds account row `i` (`id` 0 for a new row) to a company post.
  static void add_row(framework::QueryDict& post, int i, std::int64_t id, const std::string& label,
                      const std::string& iban, bool is_default, bool is_active = true) {
    const std::string p = "bank_accounts-" + std::to_string(i) + "-";
    if (id) post.set(p + "id", std::to_string(id));
    post.set(p + "label", label);
    post.set(p + "bank_name", label + " banka");
    post.set(p + "iban", iban);
    if (is_default) post.set(p + "is_default", "on");
    if (is_active) post.set(p + "is_active", "on");
  }
  static void set_rows(framework::QueryDict& post, int total, int initial) {
    post.set("bank_accounts-TOTAL_FORMS", std::to_string(total));
    post.set("bank_accounts-INITIAL_FORMS", std::to_string(initial));
  }
};

}  // namespace tarvelo::testing
