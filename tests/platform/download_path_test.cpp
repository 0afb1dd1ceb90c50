// Free download names, taken exclusively.
#include "platform/download_path.h"

#include <fstream>
#include <system_error>

#include "test_dirs.h"

namespace tarvelo::platform {
namespace {

namespace fs = std::filesystem;

// Each call on the same wanted name must give the next free name and leave it created as a file. A
// number goes before the last extension only, so "a-b.tar.gz.pdf" moves on to "a-b.tar.gz-1.pdf",
// and a name without an extension just takes "-1".
TEST(UniqueDownloadPath, TakesTheNameThenNumberedNamesBeforeTheLastExtension) {
  fs::path home = tarvelo::testing::fresh_test_dir("platform");
  struct Case {
    std::string wanted;
    std::vector<std::string> expected;
  } cases[] = {
      {"invoice.pdf", {"invoice.pdf", "invoice-1.pdf", "invoice-2.pdf"}},
      {"a-b.tar.gz.pdf", {"a-b.tar.gz.pdf", "a-b.tar.gz-1.pdf"}},
      {"report", {"report", "report-1"}},
  };
  for (const Case& c : cases) {
    for (const std::string& expected : c.expected) {
      // The wanted path stays the same on every call; only the files the earlier calls left behind
      // make the result move on.
      fs::path got = unique_download_path(home / c.wanted);
      EXPECT_EQ(got, home / expected);
      EXPECT_TRUE(fs::is_regular_file(got));  // reserved, so the next call moves on
    }
  }
}

TEST(UniqueDownloadPath, NeverReusesAnExistingFile) {
  fs::path home = tarvelo::testing::fresh_test_dir("platform");
  // A file already at the wanted name must be passed over, and its content must still read "kept"
  // afterwards.
  std::ofstream(home / "invoice.pdf") << "kept";
  fs::path got = unique_download_path(home / "invoice.pdf");
  EXPECT_EQ(got.filename(), "invoice-1.pdf");
  std::ifstream in(home / "invoice.pdf");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "kept");
}

// With x.pdf and every name from x-1.pdf to x-999.pdf already present, no free name is left, and
// the call throws std::system_error whose text carries the allocation message.
TEST(UniqueDownloadPath, AllNamesTakenIsAnError) {
  fs::path home = tarvelo::testing::fresh_test_dir("platform");
  std::ofstream(home / "x.pdf");
  for (int n = 1; n <= 999; ++n) std::ofstream(home / ("x-" + std::to_string(n) + ".pdf"));
  try {
    unique_download_path(home / "x.pdf");
    FAIL() << "expected an error";
  } catch (const std::system_error& error) {
    EXPECT_NE(std::string(error.what()).find("Unable to allocate a unique download filename."),
              std::string::npos);
  }
  // A folder that does not exist also throws std::system_error.
  EXPECT_THROW(unique_download_path(home / "missing-folder" / "x.pdf"), std::system_error);
}

}  // namespace
}  // namespace tarvelo::platform
