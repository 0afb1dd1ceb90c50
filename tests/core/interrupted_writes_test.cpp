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
#include "support/crypto.h"
#include "support/logging.h"

namespace tarvelo::core {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

class InterruptedWritesTest : public testing::ShellTestHome {
 protected:
  static fs::path write(const fs::path& path, const std::string& bytes = "partial") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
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
      // A copy into the documents folder killed at its rename.
      write(documents / (".REK-250314-3_LV.pdf." + dead + ".0.9af3.tmp")),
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
      write(documents / (".REK-1_LV.pdf." + dead + ".placing")),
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
// test of the rows, are left for later. Only a marker that says it is the
// program's is acted on, and only on the bytes it names: a file of the
// user's beside a file named like a marker stays, whatever that file holds.
TEST_F(InterruptedWritesTest, APlacedFileGoesWithItsMarkerOnlyWhenBothAreTheProgramsOwn) {
  const fs::path exports = get_profile_exports_dir() / "2025-03-14";
  const std::string dead = std::to_string(dead_pid());
  const std::string alive = std::to_string(::getpid());
  const auto marker_of = [&](const std::string& name, const std::string& pid,
                             const std::string& bytes) {
    return write(exports / ("." + name + "." + pid + ".placing"), placing_marker_content(bytes));
  };
  const fs::path unrecorded = write(exports / "REK-1_LV.pdf", "%PDF REK-1");
  const fs::path recorded = write(exports / "REK-2.xml", "<Invoice/>");
  const fs::path writing = write(exports / "REK-3_LV.pdf", "%PDF REK-3");
  // The user's: one beside a marker-named file of other content (empty, as
  // a name alone), one whose marker names bytes it does not hold.
  const fs::path contract = write(exports / "Ligums.pdf", "%PDF līgums");
  const fs::path report = write(exports / "Atskaite.xml", "<atskaite/>");
  const std::vector<fs::path> markers = {marker_of("REK-1_LV.pdf", dead, "%PDF REK-1"),
                                         marker_of("REK-2.xml", dead, "<Invoice/>"),
                                         marker_of("REK-4_LV.pdf", dead, "%PDF REK-4"),
                                         marker_of("Atskaite.xml", dead, "<cits/>")};
  const std::vector<fs::path> not_markers = {
      write(exports / (".Ligums.pdf." + dead + ".placing"), ""),
      write(exports / (".REK-5_LV.pdf." + dead + ".placing"), "partial")};
  const fs::path beside_garbage = write(exports / "REK-5_LV.pdf", "%PDF REK-5");
  const fs::path live = marker_of("REK-3_LV.pdf", alive, "%PDF REK-3");
  const RecordedFileTest is_recorded = [&](const fs::path& file) { return file == recorded; };

  EXPECT_EQ(remove_interrupted_document_writes(), 0);  // without the rows, nothing is told
  for (const fs::path& marker : markers) EXPECT_TRUE(fs::exists(marker)) << marker;

  EXPECT_EQ(remove_interrupted_document_writes(is_recorded), 4);
  for (const fs::path& marker : markers) EXPECT_FALSE(fs::exists(marker)) << marker;
  EXPECT_FALSE(fs::exists(unrecorded));
  for (const fs::path& kept : {recorded, writing, live, contract, report, beside_garbage})
    EXPECT_TRUE(fs::exists(kept)) << kept;
  for (const fs::path& kept : not_markers) EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_EQ(testing::read_file(contract), "%PDF līgums");
  EXPECT_EQ(testing::read_file(report), "<atskaite/>");
}

TEST(TemporaryFileNamesTest, TheWritersNamesAreKnownAgain) {
  const std::string marker = placing_marker_content("%PDF-1.4");
  EXPECT_EQ(placed_file_digest(marker), support::sha256_hex("%PDF-1.4"));
  for (const std::string& other : {std::string(), std::string("partial"), marker + "x",
                                   marker.substr(0, marker.size() - 2) + "\n"})
    EXPECT_FALSE(placed_file_digest(other)) << other;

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
