// The temporary files that the program's own writers put beside a document
// while they write it, by name: what the documents-folder writers call theirs,
// and the test that tells such a leftover from a file the user named. The
// names, exact and case-sensitive, where <name> is a safe document file name
// (ASCII letters, digits, '.', '_', '-'), <pid> the writing process and <n> a
// counter of that process:
//
//   a PDF (pdf::write_pdf)                 <name>.pdf.tmp-<pid>-<n>
//   an atomic write (support::write_file_atomic), also a copy into the
//   documents folder                       .<name>.<pid>.<n>.<1-16 hex>.tmp
//   a copy of an earlier version           .<name>.pdf|xml.<pid>.<16 hex>.part
//   a document file placed, its row not yet committed
//                                          .<name>.pdf|xml.<pid>.placing
//   the documents folder's write test      .tarvelo-write-test-<pid>-<16 hex>
//
// The exports folders get the first two and the marker of a placed file
// (beside <name>.pdf|xml; a leftover one means the row naming that file may
// never have been committed), the documents folder the first two (report
// PDFs, copies) and the copies and write tests of earlier versions. Earlier
// versions also named the last two without the process id; such a name
// tells no writer, so it counts as a leftover only once it is old
// (kUnnamedWriterAge). A marker's name is not enough to act on: the marker
// says in its content that it is the program's (placing_marker_content).
//
// Threads: any. Errors: none thrown.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::core {

// Which folder a name was found in: each holds the writes of its own writers.
enum class TemporaryFolder { exports, documents };

// How long a temporary file whose name carries no process id is left alone:
// far longer than any copy or write test takes.
inline constexpr std::chrono::hours kUnnamedWriterAge{24};

struct TemporaryFileName {
  // The writing process; none for the older names that carry no id.
  std::optional<long> writer_pid;
  // For a placed file's marker: the name of the file it stands beside.
  std::string placed_name;
};

// What `file_name` tells when it is a temporary file that the program's
// writers make in that kind of folder; no value for any other name.
std::optional<TemporaryFileName> match_temporary_file(std::string_view file_name,
                                                      TemporaryFolder folder);

// The name of the marker beside `target_name` while this process places it.
std::string placing_marker_name(std::string_view target_name);

// What the program writes into the marker of a file whose bytes are
// `bytes`: a line of its own and the bytes' SHA-256, so that the start's
// clean-up acts only on its own markers and removes only the file it was
// placing, never a file of that name the user put there.
std::string placing_marker_content(std::string_view bytes);

// The SHA-256 (hex) of the bytes a marker of the program stands for; no
// value for any other content.
std::optional<std::string> placed_file_digest(std::string_view marker_content);

// The name of the documents folder's write-test file.
std::string write_test_file_name();

}  // namespace tarvelo::core
