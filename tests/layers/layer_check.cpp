// Reads src/LAYERS and checks the includes of a source tree against it.
#include "layers/layer_check.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace tarvelo::layers {

namespace fs = std::filesystem;

// Each line holding at least one word becomes the next level. The test fixture's "# fixture",
// "low", blank, "mid side", "mid/part", "top", "." gives low 0, mid and side 1, mid/part 2, top 3
// and "." 4.
Levels read_layers(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  Levels levels;
  int level = 0;
  std::string line;
  while (std::getline(in, line)) {
    // Only a "#" in the first column marks a comment. Blank lines fall through with no words and
    // add no level.
    if (line.starts_with("#")) continue;
    std::istringstream words(line);
    bool any = false;
    for (std::string folder; words >> folder;) {
      // emplace keeps the first entry and reports false, which is how "low\nmid low\n" is refused.
      if (!levels.emplace(folder, level).second) {
        throw std::runtime_error(file.string() + ": " + folder + " is listed twice");
      }
      any = true;
    }
    if (any) ++level;
  }
  return levels;
}

namespace {

// The longest listed folder holding `relative` (a path under src/); "" when
// only "." holds it and the file does not sit in src/ itself.
std::string folder_of(const fs::path& relative, const Levels& levels) {
  // Walks up from the file's own folder, so the nearest listed ancestor wins: "low/deep/d.h"
  // belongs to low unless "low/deep" is listed.
  fs::path folder = relative.parent_path();
  if (folder.empty()) return levels.contains(".") ? "." : "";
  for (; !folder.empty(); folder = folder.parent_path()) {
    if (levels.contains(folder.generic_string())) return folder.generic_string();
  }
  return "";
}

bool is_source(const fs::path& file) {
  return file.extension() == ".h" || file.extension() == ".cpp";
}

}  // namespace

static const std::regex& quoted_include() {
  // Compiled once and shared with files_reached. It matches only a quoted include that opens its
  // line, with blanks allowed around "#", so includes in angle brackets never match.
  static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  return include;
}

std::vector<std::string> check_tree(const fs::path& src, const Levels& levels) {
  const std::regex& include = quoted_include();
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (entry.is_regular_file() && is_source(entry.path())) {
      files.push_back(fs::relative(entry.path(), src));
    }
  }
  // The directory walk has no fixed order. Sorting puts the messages in path order, which matters
  // because the tests compare whole vectors.
  std::sort(files.begin(), files.end());

  std::vector<std::string> breaches;
  for (const fs::path& file : files) {
    const std::string name = "src/" + file.generic_string();
    const std::string from = folder_of(file, levels);
    if (from.empty()) {
      breaches.push_back(name + ": in no folder that src/LAYERS lists");
      continue;
    }
    std::ifstream in(src / file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch match;
      if (!std::regex_search(line, match, include)) continue;
      const std::string target = match[1];
      fs::path included = (src / file).parent_path() / target;
      // Looked up beside the including file first, then from src/. A target found in neither place
      // is not checked.
      if (!fs::is_regular_file(included)) included = src / target;
      if (!fs::is_regular_file(included)) continue;
      const fs::path relative = fs::relative(included, src);
      // A relative path that starts with ".." lies outside src/.
      if (relative.begin()->string() == "..") continue;
      const std::string to = folder_of(relative, levels);
      if (to.empty() || to == from) continue;
      // Positive only for a lower target: low (0) including top (3) gives -3, "above", and mid
      // including side (both 1) gives 0, "beside". Neither at() call can throw, because folder_of
      // returns only listed folders or "".
      const int below = levels.at(from) - levels.at(to);
      if (below > 0) continue;
      breaches.push_back(name + ":" + std::to_string(number) + ": includes \"" + target + "\" (" +
                         to + ") from " + from + ", which is " + (below == 0 ? "beside" : "above") +
                         " it in src/LAYERS");
    }
  }
  return breaches;
}

std::set<std::string> files_reached(const fs::path& src, const std::string& file) {
  std::set<std::string> reached;
  std::vector<fs::path> todo{src / file};
  while (!todo.empty()) {
    const fs::path current = todo.back();
    todo.pop_back();
    std::ifstream in(current);
    std::string line;
    while (std::getline(in, line)) {
      std::smatch match;
      if (!std::regex_search(line, match, quoted_include())) continue;
      fs::path included = current.parent_path() / std::string(match[1]);
      if (!fs::is_regular_file(included)) included = src / std::string(match[1]);
      if (!fs::is_regular_file(included)) continue;
      // Normalising folds differently spelled paths into one entry. Only a newly inserted name is
      // queued, so include cycles end.
      const std::string name = fs::relative(included, src).lexically_normal().generic_string();
      if (reached.insert(name).second) todo.push_back(src / name);
    }
  }
  return reached;
}

}  // namespace tarvelo::layers
