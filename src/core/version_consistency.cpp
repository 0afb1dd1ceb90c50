// The version-consistency checks and their command.
#include "core/version_consistency.h"

#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include <CLI/CLI.hpp>

#include "core/app_paths.h"
#include "core/settings.h"
#include "core/version.h"
#include "framework/command_style.h"

namespace tarvelo::core {
namespace fs = std::filesystem;
namespace {

// Path from the repository root to the settings source, whose text is searched for the version
// include, the assignment and the environment key.
constexpr const char* kSettingsSource = "src/core/settings.cpp";

// Reads the whole file as bytes. A file that cannot be opened throws filesystem_error with
// no_such_file_or_directory, so a missing input stops the collection instead of producing a failed
// check.
std::string read_input(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw fs::filesystem_error("Version input is missing", file,
                               std::make_error_code(std::errc::no_such_file_or_directory));
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  // A leading UTF-8 byte order mark is dropped, so a file saved with one yields the same text as
  // one saved without it.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return text;
}

// Returns capture group 1 of the first match, or an empty string when nothing matches; a check
// expecting a version then fails with actual ''.
std::string first_match(const std::string& text, const std::regex& pattern) {
  std::smatch match;
  return std::regex_search(text, match, pattern) ? match[1].str() : std::string();
}

// `#define <name> "<value>"`, the name followed by white space.
std::string iss_define(const std::string& text, const std::string& name) {
  // The name goes into the pattern unescaped, and the value may hold no quote or newline; for
  // example `#define MyAppVersion "1.0.0"` yields 1.0.0.
  return first_match(text, std::regex("#define[ \\t]+" + name + "[ \\t]+\"([^\"\\n]*)\""));
}
bool has_iss_define(const std::string& text, const std::string& name) {
  // Same shape as iss_define without a capture; the checks use it to require that an inline define
  // is absent.
  return std::regex_search(text, std::regex("#define[ \\t]+" + name + "[ \\t]+\"[^\"\\n]*\""));
}

// `StringStruct('<name>', '<value>')`: a structure name, the entry name and its value.
std::string string_entry(const std::string& text, const std::string& name) {
  return first_match(text, std::regex("\\w+\\('" + name + "', '([^'\\n]*)'\\)"));
}

bool has(const std::string& text, const std::string& needle) {
  return text.find(needle) != std::string::npos;
}

VersionCheck check(std::string name, std::string expected, std::string actual) {
  // ok is an exact, case-sensitive text comparison with no trimming.
  const bool ok = expected == actual;
  return {std::move(name), std::move(expected), std::move(actual), ok};
}

int run_command() {
  // Every check is listed, not just the failures; failures are printed and flushed before
  // CommandError is thrown, so the list appears ahead of the error.
  std::vector<VersionCheck> checks = collect_version_consistency_checks();
  std::vector<VersionCheck> failures;
  for (const VersionCheck& c : checks)
    if (!c.ok) failures.push_back(c);
  if (!failures.empty()) {
    std::cout << "Version mismatch detected\n";
    for (const VersionCheck& c : failures)
      std::cout << " - " << c.name << ": expected '" << c.expected << "', actual '" << c.actual
                << "'\n";
    std::cout.flush();
    throw framework::CommandError("Version mismatch detected");
  }
  std::cout << framework::style_success("OK") << "\n";
  // On success each check's actual value is printed after OK.
  for (const VersionCheck& c : checks) std::cout << " - " << c.name << ": " << c.actual << "\n";
  std::cout.flush();
  return 0;
}

}  // namespace

std::vector<VersionCheck> collect_version_consistency_checks(
    const std::optional<fs::path>& repository_root) {
  // The project folder is used when no root is given.
  const fs::path root = repository_root ? *repository_root : project_dir();
  // All five inputs are read before any check is built, so a missing file throws before any result
  // exists.
  const std::string settings_source = read_input(root / kSettingsSource);
  const std::string version_info = read_input(root / "build_scripts/version_info.txt");
  const std::string version_iss = read_input(root / "installer/version.iss");
  const std::string installer = read_input(root / "installer/Tarvelo.iss");
  const std::string manifest_script = read_input(root / "build_scripts/make_update_manifest.ps1");
  // Without loaded settings this falls back to APP_VERSION, and the settings check below passes by
  // construction.
  const std::string published = has_settings() ? settings().app_version : APP_VERSION;

  std::vector<VersionCheck> checks;
  // Compares the constant with itself, so it always passes; it puts the version into the printed
  // list.
  checks.push_back(check("core/version.h APP_VERSION", APP_VERSION, APP_VERSION));
  checks.push_back(check("settings app_version", APP_VERSION, published));
  // Both texts must be present. Either one missing gives "missing".
  checks.push_back(check("settings takes APP_VERSION from core/version.h", "present",
                         has(settings_source, "#include \"core/version.h\"") &&
                                 has(settings_source, "app_version = APP_VERSION;")
                             ? "present"
                             : "missing"));
  // Any quoted "APP_VERSION" in the settings source fails this check, wherever it appears.
  checks.push_back(check("settings has no APP_VERSION environment fallback", "absent",
                         has(settings_source, "\"APP_VERSION\"") ? "present" : "absent"));
  checks.push_back(check("version_info.txt FileVersion", FILE_VERSION,
                         string_entry(version_info, "FileVersion")));
  checks.push_back(check("version_info.txt ProductVersion", PRODUCT_VERSION,
                         string_entry(version_info, "ProductVersion")));
  checks.push_back(check("installer/version.iss MyAppVersion", APP_VERSION,
                         iss_define(version_iss, "MyAppVersion")));
  checks.push_back(check("installer/version.iss MyAppFileVersion", FILE_VERSION,
                         iss_define(version_iss, "MyAppFileVersion")));
  checks.push_back(check("installer/version.iss MyAppProductVersion", PRODUCT_VERSION,
                         iss_define(version_iss, "MyAppProductVersion")));
  checks.push_back(check("Tarvelo.iss includes version.iss", "present",
                         has(installer, "#include \"version.iss\"") ? "present" : "missing"));
  checks.push_back(check("Tarvelo.iss has no inline MyAppVersion", "absent",
                         has_iss_define(installer, "MyAppVersion") ? "present" : "absent"));
  checks.push_back(check("Tarvelo.iss has no inline MyAppFileVersion", "absent",
                         has_iss_define(installer, "MyAppFileVersion") ? "present" : "absent"));
  checks.push_back(check("manifest generator reads version asset JSON", "present",
                         has(manifest_script, "write_version_assets.ps1") &&
                                 has(manifest_script, "$VersionInfo.app_version")
                             ? "present"
                             : "missing"));
  // A missing reference gives an empty actual rather than a word, so the failure prints actual ''.
  checks.push_back(
      check("manifest generator min supported version", "script-source",
            has(manifest_script, "$VersionInfo.min_supported_version") ? "script-source" : ""));
  // Fourteen checks, in the order pushed above.
  return checks;
}

std::vector<VersionCheck> version_consistency_failures(
    const std::optional<fs::path>& repository_root) {
  std::vector<VersionCheck> failures;
  // Each failure is moved out of the temporary list rather than copied.
  for (VersionCheck& c : collect_version_consistency_checks(repository_root))
    if (!c.ok) failures.push_back(std::move(c));
  return failures;
}

framework::Command check_version_consistency_command() {
  // The command adds no options; the CLI::App is ignored and the callback returns run_command's
  // result.
  return {"check_version_consistency",
          "Verify that the build inputs take their version from the version constants.",
          [](CLI::App&) { return [] { return run_command(); }; }};
}

}  // namespace tarvelo::core
