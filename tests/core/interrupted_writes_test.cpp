// The start's clean-up of temporary files that killed document writes left.
#include "core/interrupted_writes.h"

#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "core/document_storage.h"
#include "core/logger.h"
#include "core/profile_storage.h"
#include "core/settings.h"
#include "core/temporary_files.h"
#include "shell_test_home.h"
#include "support/clock.h"
#include "support/logging.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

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

TEST_F(InterruptedWritesTest, RemovesOnlyWhatDeadWritersLeftAndLogsEachPath) {
  // The general log at its default level, as a user's installation has it.
  const fs::path logs = root_ / "logs";
  fs::create_directories(logs);
  configure_logging({logs, 5242880, 5, "WARNING", "INFO", "WARNING"});
  const fs::path documents = set_documents_folder((root_ / "Dokumenti").string());
  const std::string dead = std::to_string(dead_pid());
  const std::string alive = std::to_string(::getpid());
  const std::string random = "0123456789abcdef";
  const fs::path exports = get_profile_exports_dir() / "2025-03-14";
  const fs::path legacy = settings().pdf_export_dir;

  const std::vector<fs::path> leftovers = {
      // A copy into the documents folder killed at its rename.
      write(documents / (".REK-250314-1_LV.pdf." + dead + "." + random + ".part")),
      write(documents / ("Atskaite_2025-03.pdf.tmp-" + dead + "-1")),  // a report PDF
      write(documents / (".tarvelo-write-test-" + dead + "-" + random)),
      write(exports / ("REK-1_LV.pdf.tmp-" + dead + "-3")),
      write(exports / (".REK-1.xml." + dead + ".0.9af3.tmp")),
      write(exports / "vat_evidence" / ("vies_REK-1_LV1_20250314_101500.pdf.tmp-" + dead + "-2")),
      write(legacy / ("old.pdf.tmp-" + dead + "-1")),
  };
  const std::vector<fs::path> kept = {
      // Files the user named.
      write(documents / "Atskaite.pdf.tmp-2024"),
      write(documents / "mans līgums.PDF.TMP-31337"),
      write(exports / "Atskaite.pdf.tmp-2024"),
      write(exports / "mans līgums.PDF.TMP-31337"),
      write(exports / ("REK-1_LV.PDF.tmp-" + dead + "-3")),
      write(exports / ("REK-3.pdf.tmp-" + dead + "-x")),
      write(exports / "notes.tmp"),
      write(exports / "REK-1_LV.pdf"),
      write(documents / "REK-250314-1_LV.pdf"),
      // Writers that still run.
      write(documents / (".REK-250314-2_LV.pdf." + alive + "." + random + ".part")),
      write(exports / ("REK-2_LV.pdf.tmp-" + alive + "-1")),
      // Another folder's writer, and below the documents folder's top.
      write(documents / (".REK-1.xml." + dead + ".0.9af3.tmp")),
      write(documents / "Arhīvs" / (".REK-1_LV.pdf." + dead + "." + random + ".part")),
  };
  // A copy of an earlier version, whose name names no process: only once old.
  const fs::path unnamed = write(documents / (".REK-250301-4_LV.pdf." + random + ".part"));
  // A link is never followed out of the folder.
  const fs::path outside = write(root_ / "outside" / ("a.pdf.tmp-" + dead + "-1"));
  fs::create_directory_symlink(outside.parent_path(), exports / "link");

  EXPECT_EQ(remove_interrupted_document_writes(), static_cast<int>(leftovers.size()));
  for (const fs::path& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(unnamed));
  EXPECT_TRUE(fs::exists(outside));

  support::close_all_log_handlers();
  const std::string log = testing::read_file(logs / "web.log");
  const std::string line =
      "WARNING tarvelo.application Removed temporary file of an "
      "interrupted document write: ";
  for (const fs::path& path : leftovers) EXPECT_THAT(log, HasSubstr(line + path.string() + "\n"));
  for (const fs::path& path : kept) EXPECT_THAT(log, Not(HasSubstr(path.string() + "\n")));

  // The next start finds nothing more; a day later the unnamed copy goes too.
  EXPECT_EQ(remove_interrupted_document_writes(), 0);
  auto clock = std::make_shared<support::FixedClock>(std::chrono::system_clock::now() +
                                                     kUnnamedWriterAge + std::chrono::hours(1));
  support::set_clock_for_tests(clock);
  EXPECT_EQ(remove_interrupted_document_writes(), 1);
  EXPECT_FALSE(fs::exists(unnamed));
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

// A placed file whose writer died before its row was committed goes with
// its marker unless a row names it; a live writer's, and any without the
// test of the rows, are left for later.
TEST_F(InterruptedWritesTest, APlacedFileGoesWithItsMarkerUnlessARowNamesIt) {
  const fs::path exports = get_profile_exports_dir() / "2025-03-14";
  const std::string dead = std::to_string(dead_pid());
  const std::string alive = std::to_string(::getpid());
  const fs::path unrecorded = write(exports / "REK-1_LV.pdf");
  const fs::path recorded = write(exports / "REK-2.xml");
  const fs::path writing = write(exports / "REK-3_LV.pdf");
  const std::vector<fs::path> markers = {write(exports / (".REK-1_LV.pdf." + dead + ".placing")),
                                         write(exports / (".REK-2.xml." + dead + ".placing")),
                                         write(exports / (".REK-4_LV.pdf." + dead + ".placing"))};
  const fs::path live = write(exports / (".REK-3_LV.pdf." + alive + ".placing"));
  const RecordedFileTest is_recorded = [&](const fs::path& file) { return file == recorded; };

  EXPECT_EQ(remove_interrupted_document_writes(), 0);  // without the rows, nothing is told
  for (const fs::path& marker : markers) EXPECT_TRUE(fs::exists(marker)) << marker;

  EXPECT_EQ(remove_interrupted_document_writes(is_recorded), 3);
  for (const fs::path& marker : markers) EXPECT_FALSE(fs::exists(marker)) << marker;
  EXPECT_FALSE(fs::exists(unrecorded));
  EXPECT_TRUE(fs::exists(recorded));
  EXPECT_TRUE(fs::exists(writing));
  EXPECT_TRUE(fs::exists(live));
}

TEST(TemporaryFileNamesTest, TheWritersNamesAreKnownAgain) {
  const std::string part = document_copy_part_name("REK-250314-1_LV.pdf");
  const auto copy = match_temporary_file(part, TemporaryFolder::documents);
  ASSERT_TRUE(copy) << part;
  EXPECT_EQ(copy->writer_pid, ::getpid());
  EXPECT_FALSE(match_temporary_file(part, TemporaryFolder::exports));

  const auto placing =
      match_temporary_file(placing_marker_name("REK-1_LV.pdf"), TemporaryFolder::exports);
  ASSERT_TRUE(placing);
  EXPECT_EQ(placing->writer_pid, ::getpid());
  EXPECT_EQ(placing->placed_name, "REK-1_LV.pdf");
  EXPECT_FALSE(
      match_temporary_file(placing_marker_name("REK-1_LV.pdf"), TemporaryFolder::documents));

  const std::string probe = write_test_file_name();
  const auto test = match_temporary_file(probe, TemporaryFolder::documents);
  ASSERT_TRUE(test) << probe;
  EXPECT_EQ(test->writer_pid, ::getpid());
}

}  // namespace
}  // namespace tarvelo::core
