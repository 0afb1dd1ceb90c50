// The payload filter of a packaged build and its final guard.
#include "core/payload_filter.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/crypto.h"
#include "support/subprocess.h"

namespace tarvelo::core {
namespace fs = std::filesystem;
namespace {

// The only two build channels; any other value is refused wherever a channel is read.
constexpr const char* kDev = "dev";
constexpr const char* kCommercial = "commercial";
// The symbol searched for in nm's output and in the raw bytes of staged binaries.
constexpr std::string_view kSchematronSymbol = "xmlSchematron";

bool valid_channel(std::string_view value) { return value == kDev || value == kCommercial; }

// Reads the whole file as bytes and strips a leading UTF-8 byte order mark before the text is
// parsed; a file that cannot be opened throws filesystem_error.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw fs::filesystem_error("cannot read", file, std::make_error_code(std::errc::io_error));
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return text;
}

// Splits on any of the separator characters and keeps empty parts: "a..b" split on "." gives a, ""
// and b. Empty text gives one empty part, so the result is never empty, which is_test_data relies
// on for parts.back().
std::vector<std::string> split(std::string_view text, std::string_view separators) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (separators.find(c) != std::string_view::npos) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

// Backslashes become slashes and leading and trailing slashes are dropped, so "\app\x\" and
// "app/x" compare equal.
std::string normal_data_path(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  while (!p.empty() && p.front() == '/') p.erase(0, 1);
  while (!p.empty() && p.back() == '/') p.pop_back();
  return p;
}

bool is_test_name(const std::string& part) {
  return part == "test" || part == "tests" || part.rfind("test_", 0) == 0;
}

// Sorts a copy so messages list names in a stable order: {"b","a"} gives "['a', 'b']".
std::string quoted_list(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", '" : "'") + items[i] + "'";
  return out + "]";
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

// A marker that exists must be a JSON object with a valid "build_channel" string, else
// PayloadError; malformed JSON throws from the parser. APP_BUILD_CHANNEL, if set, must be valid
// and agree with the marker. The environment wins, then the marker, then "commercial", so a build
// with neither is commercial.
std::string read_build_channel(const fs::path& marker, const Environment* env) {
  std::optional<std::string> from_marker;
  std::error_code ec;
  if (fs::exists(marker, ec)) {
    nlohmann::json doc = nlohmann::json::parse(read_text(marker));
    auto it = doc.is_object() ? doc.find("build_channel") : doc.end();
    if (it == doc.end() || !it->is_string() || !valid_channel(it->get<std::string>()))
      throw PayloadError("Invalid build channel marker");
    from_marker = it->get<std::string>();
  }
  std::optional<std::string> from_env = env_value(env, "APP_BUILD_CHANNEL");
  if (from_env && !valid_channel(*from_env)) throw PayloadError("Invalid APP_BUILD_CHANNEL");
  if (from_env && from_marker && *from_env != *from_marker)
    throw PayloadError("Build channel environment and marker disagree");
  if (from_env) return *from_env;
  if (from_marker) return *from_marker;
  return kCommercial;
}

// A suffix "_test" or "_tests" counts only with text before it; the exact name test_all, a first
// part e2e_tests, or any part split on "." or "/" that is a test name also match.
// "app.tests.helpers" is a test module; "contest" is not.
bool is_test_module(std::string_view name) {
  std::string text(name);
  for (std::string_view suffix : {std::string_view("_test"), std::string_view("_tests")})
    if (text.size() > suffix.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
      return true;
  if (text == "test_all") return true;
  std::vector<std::string> parts = split(text, "./");
  if (!parts.empty() && parts.front() == "e2e_tests") return true;
  return std::any_of(parts.begin(), parts.end(), is_test_name);
}

// Nothing is excluded on the dev channel.
bool exclude_module(std::string_view name, std::string_view channel) {
  return channel != kDev && is_test_module(name);
}

// Any folder or file part equal to test, tests or e2e_tests marks test data, and so does a file
// stem of test, tests or test_all or one starting "test_": "static/test_logo.png" matches,
// "static/contest.png" does not, and an empty path does not.
bool is_test_data(std::string_view path) {
  std::vector<std::string> parts = split(normal_data_path(path), "/");
  for (const std::string& part : parts)
    if (part == "test" || part == "tests" || part == "e2e_tests") return true;
  std::string stem = fs::path(parts.back()).stem().string();
  return stem == "test" || stem == "tests" || stem == "test_all" || stem.rfind("test_", 0) == 0;
}

// The names that survive keep their input order.
std::vector<std::string> filter_modules(const std::vector<std::string>& names,
                                        std::string_view channel) {
  if (channel == kDev) return names;
  std::vector<std::string> kept;
  for (const std::string& name : names)
    if (!exclude_module(name, channel)) kept.push_back(name);
  return kept;
}

// Outside dev, test data is dropped, and so is everything under PEPPOL_PREFIX except
// PEPPOL_RUNTIME_FILE itself. Destinations are normalised first, so "/x/" is compared as "x".
std::vector<PayloadEntry> filter_datas(const std::vector<PayloadEntry>& entries,
                                       std::string_view channel) {
  if (channel == kDev) return entries;
  std::vector<PayloadEntry> kept;
  for (const PayloadEntry& entry : entries) {
    std::string path = normal_data_path(entry.destination);
    if (is_test_data(path)) continue;
    if (path.rfind(PEPPOL_PREFIX, 0) == 0 && path != PEPPOL_RUNTIME_FILE) continue;
    kept.push_back(entry);
  }
  return kept;
}

// Adds every regular file under `folder` as the destination plus its relative path with forward
// slashes, sorted by destination so the order does not depend on directory iteration; a missing
// folder adds nothing.
static void add_tree(std::vector<PayloadEntry>& out, const fs::path& folder,
                     const std::string& destination) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  std::vector<PayloadEntry> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    found.push_back(
        {destination + "/" + fs::relative(entry.path(), folder).generic_string(), entry.path()});
  }
  std::sort(found.begin(), found.end(), [](const PayloadEntry& a, const PayloadEntry& b) {
    return a.destination < b.destination;
  });
  out.insert(out.end(), found.begin(), found.end());
}

std::vector<PayloadEntry> schematron_datas(const fs::path& repository_root,
                                           const fs::path& validation_dir,
                                           std::string_view channel) {
  std::vector<PayloadEntry> out;
  // Dev ships the whole schematron tree; other channels ship only the en16931 subtree and the
  // single pinned Peppol runtime file.
  if (channel == kDev) {
    add_tree(out, validation_dir / "schematron", "app/validation/schematron");
  } else {
    // The manifest must list exactly one file, whose destination is PEPPOL_RUNTIME_FILE; anything
    // else is refused before any source file is touched.
    nlohmann::json manifest =
        nlohmann::json::parse(read_text(repository_root / PEPPOL_RUNTIME_MANIFEST));
    const nlohmann::json& files = manifest.is_object() && manifest.contains("files")
                                      ? manifest["files"]
                                      : nlohmann::json::array();
    if (!files.is_array() || files.size() != 1 || !files[0].is_object() ||
        files[0].value("destination", "") != PEPPOL_RUNTIME_FILE)
      throw PayloadError("Unexpected commercial Peppol runtime set");
    const nlohmann::json& pin = files[0];
    std::string source = pin.value("source", "");
    const std::string app_validation = "app/validation/";
    // A source starting with "app/validation/" is found under validation_dir with that prefix
    // removed, e.g. "app/validation/peppol/x.xslt" becomes validation_dir/"peppol/x.xslt"; other
    // sources are relative to the repository root.
    fs::path source_path = source.rfind(app_validation, 0) == 0
                               ? validation_dir / source.substr(app_validation.size())
                               : repository_root / source;
    std::error_code ec;
    const auto size = fs::file_size(source_path, ec);
    // The size is checked before the SHA-256, and the hash is compared as text, so the pin must
    // match sha256_file_hex's form exactly. A missing source sets ec and is refused like a
    // mismatch.
    if (ec || !pin.contains("bytes") || !pin["bytes"].is_number_unsigned() ||
        size != pin["bytes"].get<std::uintmax_t>() || !pin.contains("sha256") ||
        !pin["sha256"].is_string() ||
        support::sha256_file_hex(source_path) != pin["sha256"].get<std::string>())
      throw PayloadError("Commercial Peppol runtime input does not match its upstream pin");
    add_tree(out, validation_dir / "schematron" / "en16931", "app/validation/schematron/en16931");
    out.push_back({PEPPOL_RUNTIME_FILE, source_path});
  }
  // XSD schemas ship on every channel.
  add_tree(out, validation_dir / "xsd", "app/validation/xsd");
  return out;
}

// Tries nm with dynamic symbols, then with all symbols; if neither output names the symbol, the
// raw file bytes are searched as a last step.
static bool calls_schematron(const fs::path& binary) {
  for (const char* flag : {"-D", "-a"}) {
    support::CapturedRunSpec spec;
    spec.argv = {"nm", flag, binary.string()};
    support::CapturedRun run = support::run_captured(spec);
    if (contains(run.output, kSchematronSymbol)) return true;
  }
  // Libraries loaded on first use are looked up by name, which nm does not list.
  std::ifstream in(binary, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  return contains(bytes, kSchematronSymbol);
}

// A regular file outside "app/" that is owner-executable, or any ".so" outside "app/", is a binary
// and is checked for the Schematron symbol; every other file, including executables under app/, is
// data. Both lists are sorted so validate_payload can binary_search them; schematron_users keep
// walk order.
StagedPayload scan_staged_payload(const fs::path& stage) {
  StagedPayload payload;
  for (const auto& entry : fs::recursive_directory_iterator(stage)) {
    if (!entry.is_regular_file()) continue;
    std::string path = fs::relative(entry.path(), stage).generic_string();
    // A loadable module counts as a binary whatever its mode bits.
    const bool executable =
        (fs::status(entry.path()).permissions() & fs::perms::owner_exec) != fs::perms::none ||
        entry.path().extension() == ".so";
    if (path.rfind("app/", 0) != 0 && executable) {
      payload.binaries.push_back(path);
      if (calls_schematron(entry.path())) payload.schematron_users.push_back(path);
    } else {
      payload.datas.push_back(path);
    }
  }
  std::sort(payload.binaries.begin(), payload.binaries.end());
  std::sort(payload.datas.begin(), payload.datas.end());
  return payload;
}

// The checks run in order: Schematron users, test modules, test data, then required files. The
// first failing check throws, so a later problem shows only once the earlier ones are gone.
void validate_payload(const StagedPayload& payload, std::string_view channel) {
  if (channel == kDev) return;
  if (!payload.schematron_users.empty())
    throw PayloadError("Commercial Schematron exclusion failed: binaries=" +
                       quoted_list(payload.schematron_users));
  std::vector<std::string> modules, data;
  // Binary paths go through the module rules, split on "." and "/", so "bin/test_runner" is
  // refused.
  for (const std::string& name : payload.binaries)
    if (exclude_module(name, channel)) modules.push_back(name);
  if (!modules.empty())
    throw PayloadError("Commercial test-module exclusion failed: modules=" + quoted_list(modules));
  for (const std::string& path : payload.datas)
    if (is_test_data(path)) data.push_back(path);
  if (!data.empty())
    throw PayloadError("Commercial test-data exclusion failed: data=" + quoted_list(data));
  std::vector<std::string> missing;
  // binary_search relies on datas being sorted, as scan_staged_payload leaves them.
  for (const char* needed :
       {"app/validation/xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd",
        "app/validation/xsd/ubl21/maindoc/UBL-CreditNote-2.1.xsd",
        "app/validation/schematron/en16931/xslt/EN16931-UBL-validation.xslt", PEPPOL_RUNTIME_FILE})
    if (!std::binary_search(payload.datas.begin(), payload.datas.end(), std::string(needed)))
      missing.push_back(needed);
  // The main binary is found by the file name "tarvelo" in any folder among the binaries.
  if (!std::any_of(payload.binaries.begin(), payload.binaries.end(),
                   [](const std::string& b) { return fs::path(b).filename() == "tarvelo"; }))
    missing.push_back("tarvelo");
  if (!missing.empty())
    throw PayloadError("Commercial XML validation payload incomplete: missing=" +
                       quoted_list(missing));
}

}  // namespace tarvelo::core
