// The layer rule of src/: src/LAYERS lists the folders bottom first, peers on
// one line, and a file may include only files of its own folder or of a
// folder on a lower line. Since every include between folders points
// strictly down, no two folders can include each other and the folders form
// no cycle.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarvelo::layers {

// Folder (relative to src/, "." for src/ itself) -> its line, 0 at the bottom.
using Levels = std::map<std::string, int>;

// Reads a LAYERS file: "#" starts a comment line, blank lines are skipped,
// every other line is one level of folders separated by blanks. Throws
// std::runtime_error on a folder listed twice or a file that cannot be read.
Levels read_layers(const std::filesystem::path& file);

// Every breach of the rule in the tree under `src`, one message each:
//   src/<file>:<line>: includes "<x>" (<folder of x>) from <folder>, which is
//   above it in src/LAYERS   (or "beside it" for a peer), and
//   src/<folder>/<file>: in no folder that src/LAYERS lists
// for a source file outside every listed folder. A quoted include is looked
// up beside the including file, then under src/; includes in <...> and of
// files that are not under src/ are not checked.
std::vector<std::string> check_tree(const std::filesystem::path& src, const Levels& levels);

// Every file under `src` that `file` (a path under src/) reaches through
// quoted includes, directly or not, as paths relative to src/; an include
// is looked up as check_tree looks it up.
std::set<std::string> files_reached(const std::filesystem::path& src, const std::string& file);

}  // namespace tarvelo::layers
