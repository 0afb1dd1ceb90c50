// The desktop's opener: found on the search path and handed the path as its
// one argument, a path no shell reads; its exit status, whenever it comes, is
// its answer.
#include "platform/desktop_open.h"

#include <poll.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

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

// Whether `fd` became readable within `limit`.
bool readable_within(int fd, std::chrono::milliseconds limit) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, static_cast<int>(limit.count())) > 0;
}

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
  start_desktop_opener(file).finish();
  EXPECT_EQ(tarvelo::testing::read_file(noted), "1|" + file.string() + "\n");
}

// The opener's exit status is its answer, however long it takes to come; one
// that ended without a status (killed) failed too.
TEST(OpenWithDesktop, SaysWhenTheOpenerCouldNotOpenThePathWheneverItAnswers) {
  const fs::path home = tarvelo::testing::fresh_test_dir("platform");
  const fs::path bin = home / "bin";
  fs::create_directories(bin);
  SearchPath path(bin.string() + ":/usr/bin:/bin");
  using Kind = DesktopOpenError::Kind;
  const fs::path go = home / "go";
  // Each waits for the test's word first when `late`.
  struct Case {
    std::string body;
    bool late;
    std::optional<Kind> failure;
  };
  const Case cases[] = {
      {"exit 0", false, std::nullopt},
      {"exit 3", false, Kind::no_application},  // "no method available"
      {"exit 4", false, Kind::failed},
      {"kill -9 $$", false, Kind::failed},
      {"exit 0", true, std::nullopt},
      {"exit 3", true, Kind::no_application},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body + (c.late ? " (late)" : ""));
    fs::remove(go);
    fs::remove(bin / "xdg-open");
    std::ofstream(bin / "xdg-open")
        << "#!/bin/sh\n"
        << (c.late ? "while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done\n" : "") << c.body
        << "\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    DesktopOpening opening = start_desktop_opener(home);
    ASSERT_GE(opening.descriptor(), 0);
    if (c.late) {
      EXPECT_FALSE(readable_within(opening.descriptor(), 0ms)) << "answered before it ended";
      std::ofstream(go) << "";
    }
    ASSERT_TRUE(readable_within(opening.descriptor(), 30s));
    try {
      opening.finish();
      EXPECT_FALSE(c.failure) << "answered as opened";
    } catch (const DesktopOpenError& error) {
      ASSERT_TRUE(c.failure) << error.what();
      EXPECT_EQ(error.kind(), *c.failure) << error.what();
    }
  }
  fs::remove(bin / "xdg-open");
  SearchPath only_bin(bin.string());
  try {
    start_desktop_opener(home);
    ADD_FAILURE() << "opened without an opener";
  } catch (const DesktopOpenError& error) {
    EXPECT_EQ(error.kind(), Kind::no_application);
  }
}

}  // namespace
}  // namespace tarvelo::platform
