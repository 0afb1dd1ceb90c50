// The pickers' search on the server: the folding, the search texts of
// clients and catalogue items, and the blocks the invoice form carries, over
// the table of cases the page script's test reads too
// (picker_search_cases.json): the server's texts hold, folded as the script
// folds what is typed, every word the table says finds an entry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "clients/client_search.h"
#include "invoices/pages/invoice_editor_data.h"
#include "products/product_search.h"
#include "support/search_fold.h"

namespace tarvelo::invoices {
namespace {
using nlohmann::json;

const json& cases() {
  static const json table = [] {
    std::ifstream in(TARVELO_TEST_SOURCE_DIR "/tests/invoices/pages/picker_search_cases.json");
    return json::parse(in);
  }();
  return table;
}

clients::Client client_of(const json& entry) {
  clients::Client client;
  client.name = entry["name"];
  client.registration_number = entry["registration_number"];
  client.vat_number = entry["vat_number"];
  client.email = entry["email"];
  return client;
}

products::ProductService item_of(const json& entry) {
  products::ProductService item;
  item.name = entry["name"];
  item.code = entry["code"];
  item.description = entry["description"];
  return item;
}

TEST(PickerSearchTest, TextsAreFoldedAsTheScriptFoldsThem) {
  for (const json& c : cases()["fold"])
    EXPECT_EQ(support::search_fold(c[0].get<std::string>()), c[1].get<std::string>()) << c[0];
  // Bytes that are not UTF-8 do not stop a search.
  EXPECT_EQ(support::search_fold("A\xff"), "a\xef\xbf\xbd");
}

// The script finds an entry when its search text holds every folded typed
// word; the server's texts hold exactly the words the table says.
TEST(PickerSearchTest, SearchTextsHoldWhatTheTypedWordsFind) {
  std::map<std::string, std::map<std::string, std::string>> texts;
  for (const json& entry : cases()["clients"]) {
    const std::string text = clients::client_search_text(client_of(entry));
    EXPECT_EQ(text, entry["search"].get<std::string>()) << entry["key"];
    texts["clients"][entry["key"]] = text;
  }
  for (const json& entry : cases()["items"]) {
    const std::string text = products::product_search_text(item_of(entry));
    EXPECT_EQ(text, entry["search"].get<std::string>()) << entry["key"];
    texts["items"][entry["key"]] = text;
  }
  for (const json& query : cases()["queries"]) {
    std::istringstream words(support::search_fold(query["typed"].get<std::string>()));
    std::vector<std::string> typed(std::istream_iterator<std::string>(words), {});
    std::vector<std::string> found;
    for (const json& entry : cases()[query["of"].get<std::string>()]) {
      const std::string& text = texts[query["of"]][entry["key"]];
      bool all = true;
      for (const std::string& word : typed) all = all && text.find(word) != std::string::npos;
      if (all) found.push_back(entry["key"]);
    }
    EXPECT_EQ(json(found), query["finds"]) << query["why"] << ": " << query["typed"];
  }
}

// The blocks: every offered client; of the catalogue, the active items and
// the selected ones (a document's own inactive item).
TEST(PickerSearchTest, BlocksHoldTheOfferedEntriesByIdEscapedForTheScriptBlock) {
  std::vector<clients::Client> offered;
  for (const json& entry : cases()["clients"]) {
    offered.push_back(client_of(entry));
    offered.back().id = static_cast<std::int64_t>(offered.size());
  }
  offered[1].name = "</script><b>";
  const std::string clients_block = client_search_payload(offered);
  EXPECT_THAT(clients_block, ::testing::Not(::testing::HasSubstr("</script>")));
  const json shown = json::parse(clients_block);
  ASSERT_EQ(shown.size(), offered.size());
  EXPECT_EQ(shown["1"], "sia kalns 40003012345 lv40003012345");
  EXPECT_EQ(shown["2"], "</script><b> 40103999888 info@berzins.lv");

  LineFormContext context;
  std::vector<products::ProductService> items;
  for (const json& entry : cases()["items"]) {
    items.push_back(item_of(entry));
    items.back().id = static_cast<std::int64_t>(items.size());
  }
  items[2].is_active = false;
  context.items = std::make_shared<const std::vector<products::ProductService>>(items);
  EXPECT_EQ(json::parse(product_service_search_payload(context, {})),
            json({{"1", "konsultacija s-01"}, {"2", "rakstamgalds 140x70 g-140 ozola finieris"}}));
  EXPECT_EQ(json::parse(product_service_search_payload(context, {3})).size(), 3u);
}

}  // namespace
}  // namespace tarvelo::invoices
