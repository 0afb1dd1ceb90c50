// generate_third_party_notices: the input checks, the five notice files and
// the packaging gate.
#include "core/third_party_notices.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/app_paths.h"
#include "core/version.h"
#include "support/crypto.h"
#include "support/json_file.h"

namespace tarvelo::core {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
namespace {

constexpr const char* kOpenSourcePage = "https://tarvelo.lv/open-source/";
// These are the generated file names, in the order they are checked or written.
// licenses_manifest.json lists the hashes of the others, so it is built last and leaves itself out
// of its own list.
const std::vector<std::string> kGeneratedFiles = {"components.json", "THIRD_PARTY_NOTICES.txt",
                                                  "third_party_source_manifest.json", "SHA256SUMS",
                                                  "licenses_manifest.json"};

// Both the written files and the notice texts they name are under root/app/static/licenses.
fs::path notice_folder(const fs::path& root) { return root / "app" / "static" / "licenses"; }

// Parsing with exceptions off turns a syntax error into a discarded value. Valid JSON that is not
// an object, such as "[]", is refused too.
Json read_input(const fs::path& path) {
  const std::optional<std::string> bytes = support::read_file_bytes(path);
  if (!bytes) throw NoticeInputError("Inventory file is missing: " + path.string());
  Json value = Json::parse(*bytes, nullptr, false);
  if (value.is_discarded() || !value.is_object())
    throw NoticeInputError("Inventory file is not a JSON object: " + path.string());
  return value;
}

// A missing or non-string value gives "", so later comparisons see an empty text instead of
// throwing.
std::string text_of(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Returns a static empty array when the key is missing or not an array, so callers can iterate
// without checks.
const Json& list_of(const Json& object, const char* key) {
  static const Json empty = Json::array();
  const auto it = object.find(key);
  return it != object.end() && it->is_array() ? *it : empty;
}

// Only a present, empty array counts. A missing key gives false, so the inventory must carry the
// key explicitly.
bool empty_list(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_array() && it->empty();
}

// Non-string items add no text. The separator is added only after non-empty output, so ["a", 3,
// "b"] gives "a, , b" and [3, "b"] gives "b".
std::string joined(const Json& list, const char* separator) {
  std::string out;
  for (const Json& item : list)
    out += (out.empty() ? "" : separator) + (item.is_string() ? item.get<std::string>() : "");
  return out;
}

// Accepts only relative paths split by '/'. Absolute paths, backslashes, colons, empty segments
// ("a//b", a trailing "/") and ".." segments are refused. The loop runs to start == size so a
// trailing slash yields a final empty segment.
bool safe_notice_path(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
      path.find(':') != std::string::npos)
    return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// The lead byte gives the sequence length. C0, C1, F5 to FF and stray continuation bytes are
// refused. The second-byte limits refuse overlong E0 and F0 forms, ED surrogates and F4 values
// above U+10FFFF.
bool valid_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80                 ? 1
                    : b >= 0xC2 && b <= 0xDF ? 2
                    : b >= 0xE0 && b <= 0xEF ? 3
                    : b >= 0xF0 && b <= 0xF4 ? 4
                                             : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    const auto c1 = static_cast<unsigned char>(n > 1 ? s[i + 1] : 0);
    if ((b == 0xE0 && c1 < 0xA0) || (b == 0xED && c1 > 0x9F) || (b == 0xF0 && c1 < 0x90) ||
        (b == 0xF4 && c1 > 0x8F))
      return false;
    i += n;
  }
  return true;
}

struct Notice {
  std::string text;
  std::string sha256;
};

// Makes the next section's rule line start on a line of its own, even when a notice text has no
// final line feed.
std::string with_newline(std::string text) {
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

// Builds the fixed header, then one line per review blocker, then each component, then every
// notice text. The notice texts come in path order, because the map is sorted.
std::string reading_copy(const Json& inventory, const Json& blockers,
                         const std::map<std::string, Notice>& notices) {
  const std::string version = text_of(inventory, "product_version");
  std::string out;
  const auto line = [&out](const std::string& text) { out += text + "\n"; };
  line("Tarvelo " + version + " \u2014 THIRD-PARTY NOTICES");
  line("Updated: " + text_of(inventory, "date") + " (Europe/Riga)");
  line(
      "Coverage: intended commercial third-party components. The application itself is not "
      "declared open source.");
  line("Prepared documentation inputs; no final build or redistribution approval is asserted.");
  line(std::string("General: ") + kOpenSourcePage);
  line(std::string("Version: ") + kOpenSourcePage + version + "/");
  line("Full corresponding-source materials: third_party_source_manifest.json.");
  line("No three-year written source offer. Public URLs are planned, not a claim of publication.");
  line(
      "FreeType is used under the FreeType License; original authors and copyrights are "
      "reproduced below.");
  line("This software is based in part on the work of the Independent JPEG Group.");
  line("");
  line("REVIEW FINDINGS");
  for (const Json& blocker : blockers)
    line(text_of(blocker, "id") + ": " + text_of(blocker, "reason"));
  for (const Json& c : list_of(inventory, "components")) {
    line("");
    line(text_of(c, "name") + " \u2014 " + text_of(c, "version"));
    line("Licence: " + text_of(c, "licence"));
    // purpose has already been checked in generate_third_party_notices to be an object with lv and
    // en.
    line("Purpose: " + text_of(c["purpose"], "en"));
    line("Upstream: " + text_of(c, "upstream_url"));
    line("Obligations: " + text_of(c, "obligations"));
    line("Sources: " + joined(list_of(c, "source_files"), ", "));
    line("Notices: " + joined(list_of(c, "notice_paths"), ", "));
    if (!text_of(c, "warning").empty()) line("Review note: " + text_of(c, "warning"));
  }
  line("");
  line("FULL ORIGINAL LICENCE / NOTICE TEXTS");
  line(
      "Files in texts/ preserve the original notice text normalized to UTF-8. The combined "
      "reading copy is UTF-8 as well.");
  const std::string rule(72, '=');
  for (const auto& [path, notice] : notices) {
    line("");
    line(rule);
    line(path);
    line("SHA-256: " + notice.sha256);
    line(rule);
    out += with_newline(notice.text);
  }
  return out;
}

// Records the exact byte count and hash of the content as produced or read.
Json file_entry(const std::string& path, const std::string& bytes) {
  return Json{{"path", path}, {"bytes", bytes.size()}, {"sha256", support::sha256_hex(bytes)}};
}

}  // namespace

std::string NoticeCounts::to_json() const {
  return Json{{"components", components},
              {"original_notices", original_notices},
              {"generated_files", generated_files},
              {"source_archives", source_archives}}
      .dump();
}

namespace {

// Whether every notice of `component` is a text of the e-invoice rule files.
bool from_rule_files(const Json& component) {
  // A component with no notices is kept. A single notice whose origin does not start with
  // "validation:" also keeps it.
  const auto notices = component.find("notices");
  if (notices == component.end() || !notices->is_array() || notices->empty()) return false;
  for (const Json& notice : *notices) {
    const auto origin = notice.find("origin");
    if (origin == notice.end() || !origin->is_string() ||
        origin->get<std::string>().rfind("validation:", 0) != 0)
      return false;
  }
  return true;
}

}  // namespace

NoticeCounts generate_third_party_notices(const fs::path& root, bool check, bool with_rule_files) {
  Json inventory = read_input(root / "third_party" / "components.json");
  // Filtering happens before every check, so removed components need no notice files and are not
  // counted.
  if (!with_rule_files && inventory.contains("components") && inventory["components"].is_array()) {
    Json& all = inventory["components"];
    Json kept = Json::array();
    for (Json& component : all)
      if (!from_rule_files(component)) kept.push_back(std::move(component));
    all = std::move(kept);
  }
  const Json sources = read_input(root / "third_party" / "third_party_source_manifest.json");

  // Both inputs must be pinned to this build's version, and to each other.
  if (text_of(inventory, "product_version") != APP_VERSION ||
      text_of(sources, "product_version") != text_of(inventory, "product_version"))
    throw NoticeInputError("Version-pinned documentation mismatch");
  // The languages must be exactly ["lv", "en"] in that order. Both unmapped lists must be present
  // and empty.
  if (!inventory.contains("product_languages") ||
      inventory["product_languages"] != Json::array({"lv", "en"}) ||
      !empty_list(inventory, "unmapped_payload_paths") ||
      !empty_list(inventory, "unmapped_frozen_modules"))
    throw NoticeInputError("Incomplete inventory or unsupported product language");
  const Json& components = list_of(inventory, "components");
  std::set<std::string> ids;
  // Missing ids read as "", so two components without an id also count as duplicates.
  for (const Json& c : components)
    if (!ids.insert(text_of(c, "id")).second)
      throw NoticeInputError("Invalid commercial component set");

  const fs::path folder = notice_folder(root);
  // A path named by two components is read and checked twice. The entry stored later replaces the
  // earlier one.
  std::map<std::string, Notice> notices;  // by path: sorted, each once
  for (const Json& c : components) {
    const std::string id = text_of(c, "id");
    if (list_of(c, "notice_paths").empty())
      throw NoticeInputError("Component has no full notice access: " + id);
    const auto purpose = c.find("purpose");
    if (purpose == c.end() || !purpose->is_object() || purpose->size() != 2 ||
        !purpose->contains("lv") || !purpose->contains("en") ||
        text_of(c, "upstream_url").rfind("https://", 0) != 0)
      throw NoticeInputError("Invalid localized component data: " + id);
    for (const Json& notice : list_of(c, "notices")) {
      const std::string path = text_of(notice, "path");
      if (!safe_notice_path(path)) throw NoticeInputError("Unsafe notice path");
      const std::optional<std::string> bytes = support::read_file_bytes(folder / path);
      const auto size = notice.find("bytes");
      // The recorded size must be an unsigned JSON number, so a negative or fractional size fails.
      // Both size and hash must match the file's bytes.
      if (!bytes || size == notice.end() || !size->is_number_unsigned() ||
          size->get<std::uint64_t>() != bytes->size() ||
          support::sha256_hex(*bytes) != text_of(notice, "sha256"))
        throw NoticeInputError("Original notice hash mismatch: " + path);
      if (!valid_utf8(*bytes))
        throw NoticeInputError("Original notice is not valid UTF-8: " + path);
      notices[path] = {*bytes, text_of(notice, "sha256")};
    }
  }
  // Each notice_paths entry must be one of the notice files read above, from any component, so a
  // reference to a file that no component lists fails.
  for (const Json& c : components)
    for (const Json& path : list_of(c, "notice_paths"))
      if (!path.is_string() || !notices.count(path.get<std::string>()))
        throw NoticeInputError("Unresolved notice reference: " +
                               (path.is_string() ? path.get<std::string>() : path.dump()));

  const Json& blockers = list_of(inventory, "review_blockers");
  Json catalogue = Json::array();
  for (const Json& c : components) {
    Json entry = Json::object();
    // The catalogue keeps only these keys. A missing key becomes null instead of being dropped.
    for (const char* key :
         {"id", "name", "version", "licence", "purpose", "upstream_url", "notice_paths"})
      entry[key] = c.contains(key) ? c[key] : Json();
    catalogue.push_back(std::move(entry));
  }
  std::vector<Json> archives(list_of(sources, "sources").begin(),
                             list_of(sources, "sources").end());
  // Sorted by file name, with ties kept in input order. Each SHA256SUMS line is the hash, two
  // spaces, then the file name.
  std::stable_sort(archives.begin(), archives.end(), [](const Json& a, const Json& b) {
    return text_of(a, "file") < text_of(b, "file");
  });
  std::string sums;
  for (const Json& archive : archives)
    sums += text_of(archive, "sha256") + "  " + text_of(archive, "file") + "\n";

  std::map<std::string, std::string> produced;
  produced["components.json"] =
      support::dump_json(Json{{"schema_version", 1},
                              {"product_version", text_of(inventory, "product_version")},
                              {"date", text_of(inventory, "date")},
                              {"languages", Json::array({"lv", "en"})},
                              {"components", catalogue}}) +
      "\n";
  produced["THIRD_PARTY_NOTICES.txt"] = reading_copy(inventory, blockers, notices);
  produced["third_party_source_manifest.json"] = support::dump_json(sources) + "\n";
  produced["SHA256SUMS"] = sums;
  std::map<std::string, Json> listed;  // sorted by path
  // One map holds both the notice texts and the four other generated files, so the manifest's list
  // is sorted by path across both.
  for (const auto& [path, notice] : notices) listed.emplace(path, file_entry(path, notice.text));
  for (const std::string& name : kGeneratedFiles)
    if (name != "licenses_manifest.json") listed.emplace(name, file_entry(name, produced[name]));
  Json files = Json::array();
  for (auto& [path, entry] : listed) files.push_back(std::move(entry));
  produced["licenses_manifest.json"] =
      support::dump_json(Json{{"schema_version", 1},
                              {"product_version", text_of(inventory, "product_version")},
                              {"review_blockers", blockers},
                              {"files", files}}) +
      "\n";

  // The comparison is byte for byte. A missing file reads as no value, which never equals the
  // produced text, so it also counts as stale.
  if (check) {
    for (const std::string& name : kGeneratedFiles)
      if (support::read_file_bytes(folder / name) != produced[name])
        throw NoticeInputError("Generated documentation is stale: " + name);
  } else {
    fs::create_directories(folder);
    for (const std::string& name : kGeneratedFiles)
      support::write_file_atomic(folder / name, produced[name]);
  }
  // The component count is taken after the rule-file filtering.
  return {components.size(), notices.size(), kGeneratedFiles.size(), archives.size()};
}

NoticeCounts validate_packaging_inputs(const fs::path& root, bool review_allowed) {
  // Check mode guarantees that the manifest on disk equals the one just produced, so its blockers
  // are the current ones.
  NoticeCounts counts = generate_third_party_notices(root, true);
  const Json manifest = read_input(notice_folder(root) / "licenses_manifest.json");
  const Json& blockers = list_of(manifest, "review_blockers");
  if (!blockers.empty() && !review_allowed) {
    std::string ids;
    for (const Json& blocker : blockers) ids += (ids.empty() ? "" : ", ") + text_of(blocker, "id");
    throw NoticeInputError("Commercial licence review blocked: " + ids);
  }
  return counts;
}

framework::Command generate_third_party_notices_command() {
  return {"generate_third_party_notices",
          "Generate (or with --check compare) the open-source notice files of this version.",
          [](CLI::App& app) {
            // The flag's storage must outlive this setup lambda, because the parser writes into
            // *check later. The shared pointer is shared with the run lambda.
            auto check = std::make_shared<bool>(false);
            app.add_flag("--check", *check, "Only compare the notice files; write nothing.");
            return [check] {
              const fs::path root = project_dir();
              try {
                std::cout << generate_third_party_notices(root, *check).to_json() << std::endl;
              } catch (const NoticeInputError& e) {
                // Only input errors are turned into a command error. Any other exception passes
                // through unchanged.
                throw framework::CommandError(e.what());
              }
              return 0;
            };
          }};
}

}  // namespace tarvelo::core
