// What an installed build may carry. The packaging step (the install rules and
// the payload tool they run) reads the build channel strictly, leaves test
// programs and test data out, replaces the Peppol rule tree by the one pinned
// rule file and refuses a staged payload that carries any of that or lost what
// the XML validation needs. A `dev` build passes through unchanged.
//
// Every refusal is a PayloadError with its message; it stops the packaging.
// No state; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_home.h"

namespace tarvelo::core {

class PayloadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* PEPPOL_PREFIX = "app/validation/schematron/peppol_bis_billing_3/";
inline constexpr const char* PEPPOL_RUNTIME_FILE =
    "app/validation/schematron/peppol_bis_billing_3/rules/sch/PEPPOL-EN16931-UBL.sch";
inline constexpr const char* PEPPOL_RUNTIME_MANIFEST = "build_scripts/peppol_runtime_manifest.json";

// One file of the payload: its path inside the package and where it comes from.
struct PayloadEntry {
  std::string destination;
  std::filesystem::path source;
  bool operator==(const PayloadEntry&) const = default;
};

// "dev" or "commercial", exactly (no trimming, case change or aliases): the
// marker file when it exists must hold an object with a valid `build_channel`
// ("Invalid build channel marker"); APP_BUILD_CHANNEL when set at all must be
// valid ("Invalid APP_BUILD_CHANNEL"); both given and different: "Build channel
// environment and marker disagree". The environment's value, else the marker's,
// else "commercial". A malformed marker throws nlohmann's parse error.
std::string read_build_channel(const std::filesystem::path& marker,
                               const Environment* env = nullptr);

// A program or module name that is test code: `test_all`, a first part
// `e2e_tests`, any part (split at dots and slashes) that is `test`, `tests` or
// begins with `test_`, or a program name ending in `_test` or `_tests`.
bool is_test_module(std::string_view name);

// Whether a commercial build drops the program or module `name`.
bool exclude_module(std::string_view name, std::string_view channel);

// A path (backslashes read as slashes) with a part `test`, `tests` or
// `e2e_tests`, or whose file name without its last extension is `test`,
// `tests`, `test_all` or begins with `test_`.
bool is_test_data(std::string_view path);

std::vector<std::string> filter_modules(const std::vector<std::string>& names,
                                        std::string_view channel);
// Drops test data, and of the Peppol rule tree keeps only the runtime file.
std::vector<PayloadEntry> filter_datas(const std::vector<PayloadEntry>& entries,
                                       std::string_view channel);

// The rule files of the package. `validation_dir` holds what the repository
// keeps as `app/validation` (the manifest's sources are read below it). dev: the
// whole `schematron` tree; commercial: the pinned Peppol runtime file (checked
// against its size and SHA-256) and the whole EN 16931 folder. The XSD files
// are added in both channels.
std::vector<PayloadEntry> schematron_datas(const std::filesystem::path& repository_root,
                                           const std::filesystem::path& validation_dir,
                                           std::string_view channel);

// A staged package: its programs and its data files, as package paths.
struct StagedPayload {
  std::vector<std::string> binaries;
  std::vector<std::string> datas;
  // Programs (package paths) that call libxml2's Schematron functions.
  std::vector<std::string> schematron_users;
};

// The files under `stage` (binaries are the executable regular files outside
// `app/`), with `schematron_users` from each binary's symbols (`nm`) and the
// names it looks up at run time.
StagedPayload scan_staged_payload(const std::filesystem::path& stage);

// The final guard of a commercial package, in order: Schematron callers, test
// programs, test data, then the XSD/XSLT/Peppol files the XML validation needs.
void validate_payload(const StagedPayload& payload, std::string_view channel);

}  // namespace tarvelo::core
