// The start's clean-up of temporary files that killed document writes left.
#include "core/interrupted_writes.h"

#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "core/profile_storage.h"
#include "core/settings.h"
#include "shell_test_home.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;

class InterruptedWritesTest : public testing::ShellTestHome {
 protected:
  static fs::path write(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "partial";
    return path;
  }
  // The id of a process that has ended.
  static long dead_pid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }
};

TEST_F(InterruptedWritesTest, RemovesOnlyWhatDeadWritersLeft) {
  const std::string dead = std::to_string(dead_pid());
  const std::string alive = std::to_string(::getpid());
  const fs::path exports = get_profile_exports_dir() / "2025-03-14";
  const fs::path legacy = settings().pdf_export_dir;
  const std::vector<fs::path> leftovers = {
      write(exports / ("REK-1_LV.pdf.tmp-" + dead + "-3")),
      write(exports / ("." + std::string("REK-1.xml.") + dead + ".0.9af3.tmp")),
      write(exports / "vat_evidence" / (".LV1.json." + dead + ".2.ff.tmp")),
      write(legacy / ("old.pdf.tmp-" + dead)),
  };
  const std::vector<fs::path> kept = {
      write(exports / ("REK-2_LV.pdf.tmp-" + alive + "-1")),  // still being written
      write(exports / "REK-1_LV.pdf"),
      write(exports / "notes.tmp"),
      write(exports / ("REK-3.pdf.tmp-" + dead + "-x")),
  };
  // A link is never followed out of the folder.
  const fs::path outside = write(root_ / "outside" / ("a.pdf.tmp-" + dead + "-1"));
  fs::create_directory_symlink(outside.parent_path(), exports / "link");

  EXPECT_EQ(remove_interrupted_export_writes(), 4);
  for (const fs::path& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(remove_interrupted_export_writes(), 0);
}

}  // namespace
}  // namespace tarvelo::core
