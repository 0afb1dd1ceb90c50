// The benchmark's two documents: fonts, properties, and the long table's
// header on every page with every row exactly once.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "pdf/pdf_tools.h"

namespace tarvelo::pdf {
namespace {

TEST(BenchDocumentsTest, InvoiceAndLongTableAreComplete) {
  auto dir = testing::test_dir();
  auto bench = std::filesystem::path(TARVELO_TEST_BUILD_DIR) / "bench" / "pdf_layout_bench";
  std::string out = testing::run_tool({bench.string(), dir.string()});
  EXPECT_NE(out.find("invoice_ms_per_page="), std::string::npos) << out;
  EXPECT_NE(out.find("long_ms_per_page="), std::string::npos) << out;
  // After thousands of distinct texts the thread keeps no more than its budget.
  std::smatch kept;
  ASSERT_TRUE(std::regex_search(
      out, kept, std::regex(R"(shaped_text_kb=([0-9]+)\nshaped_text_budget_kb=([0-9]+))")))
      << out;
  EXPECT_GT(std::stoi(kept[1]), 0);
  EXPECT_LE(std::stoi(kept[1]), std::stoi(kept[2]));
  auto invoice = dir / "invoice.pdf";
  auto long_pdf = dir / "long.pdf";

  for (const auto& file : {invoice, long_pdf}) {
    auto fonts = testing::pdf_fonts(file);
    ASSERT_FALSE(fonts.empty());
    for (const auto& f : fonts) {
      EXPECT_TRUE(f.name == "LiberationSans" || f.name == "LiberationSans-Bold") << f.name;
      EXPECT_TRUE(f.embedded) << f.name;
    }
    EXPECT_FALSE(testing::pdf_info(file, "Title").empty());
    EXPECT_EQ(testing::pdf_info(file, "Subject"), "classic_latvian");
    EXPECT_EQ(testing::pdf_info(file, "Keywords"), "rēķins, PVN, Tarvelo");
  }

  EXPECT_EQ(testing::pdf_info(invoice, "Pages"), "1");
  std::string invoice_text = testing::page_texts(invoice)[0];
  for (const char* expected :
       {"RĒĶINS", "ā", "č", "ē", "ģ", "ī", "ķ", "ļ", "ņ", "š", "ū", "ž",
        "<b>steidzami</b> & kvalitatīvi", "Ķekavas ūdens <serviss> SIA", "10.", "Summa apmaksai"}) {
    EXPECT_NE(invoice_text.find(expected), std::string::npos) << expected;
  }

  auto pages = testing::page_texts(long_pdf);
  ASSERT_GE(pages.size(), 35u);
  ASSERT_LE(pages.size(), 45u);
  std::map<int, int> rows;
  static const std::regex number(R"(^([0-9]+)\.$)");
  for (std::size_t p = 0; p < pages.size(); ++p) {
    std::istringstream lines(pages[p]);
    std::string line;
    std::smatch m;
    int on_page = 0;
    while (std::getline(lines, line)) {
      if (std::regex_match(line, m, number)) {
        ++rows[std::stoi(m[1])];
        ++on_page;
      }
    }
    // Every page with rows of the table has its header row once.
    if (on_page > 0) {
      std::string compact = pages[p];
      for (std::size_t at; (at = compact.find("\n\n")) != std::string::npos;) compact.erase(at, 1);
      EXPECT_EQ(testing::count(compact, "Nr.\nPrece\nDaudz.\nSumma, EUR\n"), 1) << "page " << p + 1;
    }
  }
  ASSERT_EQ(rows.size(), 2000u);
  for (const auto& [row, n] : rows) EXPECT_EQ(n, 1) << "row " << row;
  EXPECT_EQ(rows.begin()->first, 1);
  EXPECT_EQ(rows.rbegin()->first, 2000);
  // The closing group did not fit after the table and moved whole to the last page.
  EXPECT_EQ(pages.back().rfind("Kopsavilkums", 0), 0u) << pages.back();
  EXPECT_NE(pages.back().find("Datums:"), std::string::npos);
}

}  // namespace
}  // namespace tarvelo::pdf
