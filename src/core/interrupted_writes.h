// The clean-up at start of the temporary files that document writes killed
// mid-way leave behind. Every writer of the exports folders and of the
// documents folder writes to a temporary file beside its target and renames
// it into place (core/temporary_files.h names them all); a writer killed
// before the rename leaves its temporary file for good, and every later
// backup would name it.
//
// Only files whose name is exactly one of those writers' names are touched,
// never a file the user named. One whose name carries a process id is removed
// only when that process no longer runs; one of the older names without an id
// only once it is older than kUnnamedWriterAge. The exports folders are
// searched with their subfolders, the documents folder (the user's) only at
// its top, where the program writes; links are never followed. A marker of a
// placed file (a document file written but its row perhaps not committed)
// is acted on only when its content says it is the program's; it takes the
// file beside it with it when that file holds the bytes it names and no row
// names it. Each removal is logged with its path on the general log.
// Threads: any. Errors: none thrown; a file that cannot be removed is logged
// and kept.
#pragma once

#include <filesystem>
#include <functional>

namespace tarvelo::core {

// Whether a stored document row names the file (its absolute path).
using RecordedFileTest = std::function<bool(const std::filesystem::path&)>;

// Removes the dead writers' temporary files in the data home's exports
// folder, the profile's and the documents folder; answers how many. A
// placed file's marker is settled only with `is_recorded`.
int remove_interrupted_document_writes(const RecordedFileTest& is_recorded = {});

}  // namespace tarvelo::core
