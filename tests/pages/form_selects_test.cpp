// Every select of the master-data and invoice forms is drawn as a select
// (Bootstrap's "form-select", with its arrow), not as a text box.
#include <gmock/gmock.h>

#include "clients/client.h"
#include "master_data_page_test.h"

namespace tarvelo::testing {
namespace {

// The opening tags of the page's selects that lack the class "form-select".
std::vector<std::string> selects_drawn_as_text(const std::string& body, std::size_t& selects) {
  std::vector<std::string> out;
  selects = 0;
  for (std::size_t at = body.find("<select"); at != std::string::npos;
       at = body.find("<select", at + 1)) {
    ++selects;
    const std::string tag = body.substr(at, body.find('>', at) - at + 1);
    const std::size_t cls = tag.find("class=\"");
    const std::string classes =
        cls == std::string::npos ? "" : tag.substr(cls + 7, tag.find('"', cls + 7) - cls - 7);
    if ((" " + classes + " ").find(" form-select ") == std::string::npos) out.push_back(tag);
  }
  return out;
}

class FormSelectsTest : public MasterDataPageTest {};

TEST_F(FormSelectsTest, EveryFormDrawsItsSelectsAsSelects) {
  log_in();
  auto company = make_company();
  clients::Client client;
  client.company_profile = company.id;
  client.name = "SIA Ābols";
  client.registration_number = "40003999999";
  clients::save_client(client);
  for (const char* path : {"/invoices/add/", "/avansa-rekini/add/", "/clients/add/", "/company/",
                           "/produkti-pakalpojumi/add/"}) {
    framework::Response page = client_->get(path);
    ASSERT_EQ(page.status, 200) << path;
    std::size_t selects = 0;
    EXPECT_THAT(selects_drawn_as_text(page.body, selects), ::testing::IsEmpty()) << path;
    EXPECT_GT(selects, 0u) << path;
  }
}

}  // namespace
}  // namespace tarvelo::testing
