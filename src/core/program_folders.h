// The folders of the data home that the program fills and clears itself:
// the exports folders (and their date folders), the backups, the updates,
// the logs and the media. Files appear, are replaced and disappear there
// without the user's word, so none of them (nor any folder inside one) can
// be the documents folder, the one place the program only adds to. Other
// folders of the data home are not the program's in this sense.
//
// Paths come from the installed settings and from the data-home map, so a
// folder counts whichever of the two names it. Threads: any. Errors: none.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarvelo::core {

// What a program folder is, in Latvian ("eksporta mape", ...), for the
// folder that is one of them or lies inside one; none for any other folder.
// `resolved` is compared as given: pass it resolved (resolve_path).
std::optional<std::string> program_folder_kind(const std::filesystem::path& resolved);

}  // namespace tarvelo::core
