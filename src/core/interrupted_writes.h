// The clean-up at start of the temporary files that document writes killed
// mid-way leave in the exports folders. A PDF is written to
// "<name>.pdf.tmp-<pid>-<n>" (a picture to "<name>.png.tmp-<pid>") and an XML
// or JSON file to ".<name>.<pid>.<n>.<random>.tmp", then renamed into place;
// a writer killed before the rename leaves its temporary file for good, and
// every later backup would name it.
//
// Only files of those two forms whose writing process no longer runs are
// removed; links are never followed. Threads: any. Errors: none thrown; a
// file that cannot be removed is logged and kept.
#pragma once

namespace tarvelo::core {

// Removes the dead writers' temporary files in the data home's exports folder
// and the profile's, logging each on the application log; answers how many.
int remove_interrupted_export_writes();

}  // namespace tarvelo::core
