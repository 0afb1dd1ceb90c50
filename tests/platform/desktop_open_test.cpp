// The desktop's opener: found on the search path and handed the path as its
// one argument, a path no shell reads.
#include "platform/desktop_open.h"

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "e2e/wait_until.h"
#include "platform/child_process.h"
#include "test_dirs.h"

namespace tarvelo::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets PATH for one scope.
struct SearchPath {
  std::string previous;
  explicit SearchPath(const std::string& value) : previous(getenv("PATH") ? getenv("PATH") : "") {
    setenv("PATH", value.c_str(), 1);
  }
  ~SearchPath() { setenv("PATH", previous.c_str(), 1); }
};

TEST(OpenWithDesktop, HandsThePathToTheOpenerAsItIs) {
  const fs::path home = tarvelo::testing::fresh_test_dir("platform");
  const fs::path bin = home / "bin";
  fs::create_directories(bin);
  const fs::path noted = home / "noted.txt";
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '"
                                  << noted.string() << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  // A name a shell would read as two commands and a variable.
  const fs::path file = home / "REK 1; echo $HOME.pdf";
  std::ofstream(file) << "%PDF";

  SearchPath path((home / "missing").string() + ":" + bin.string() + ":/usr/bin:/bin");
  open_with_desktop(file);
  ASSERT_TRUE(e2e::wait_until(30s, [&] { return tarvelo::testing::read_file(noted).size() > 0; }));
  EXPECT_EQ(tarvelo::testing::read_file(noted), "1|" + file.string() + "\n");
}

// The opener's answer within the wait decides; one still running has started
// the application (some desktops' openers wait for it) and counts as opened.
TEST(OpenWithDesktop, SaysWhenTheOpenerCouldNotOpenThePath) {
  const fs::path home = tarvelo::testing::fresh_test_dir("platform");
  const fs::path bin = home / "bin";
  fs::create_directories(bin);
  SearchPath path(bin.string() + ":/usr/bin:/bin");
  using Kind = DesktopOpenError::Kind;
  const std::pair<std::string, std::optional<Kind>> cases[] = {
      {"exit 0", std::nullopt},
      {"exit 3", Kind::no_application},  // "no method available"
      {"exit 4", Kind::failed},
      {"kill -9 $$", Kind::failed},
      // Runs until the test is done with it.
      {"while [ ! -e '" + (home / "done").string() + "' ]; do sleep 0.1; done", std::nullopt},
  };
  for (const auto& [body, failure] : cases) {
    SCOPED_TRACE(body);
    fs::remove(bin / "xdg-open");
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\n" << body << "\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    try {
      open_with_desktop(home);
      EXPECT_FALSE(failure) << "answered as opened";
    } catch (const DesktopOpenError& error) {
      ASSERT_TRUE(failure) << error.what();
      EXPECT_EQ(error.kind(), *failure) << error.what();
    }
  }
  std::ofstream(home / "done") << "";
  fs::remove(bin / "xdg-open");
  try {
    open_with_desktop(home);
    ADD_FAILURE() << "opened without an opener";
  } catch (const DesktopOpenError& error) {
    EXPECT_EQ(error.kind(), Kind::no_application);
  }
}

}  // namespace
}  // namespace tarvelo::platform
