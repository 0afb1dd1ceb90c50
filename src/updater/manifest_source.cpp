// Manifest sources, signatures and the manifest copy.
#include "updater/manifest_source.h"

#include <nlohmann/json.hpp>

#include "core/data_home.h"
#include "support/crypto.h"
#include "support/json_file.h"
#include "support/text.h"
#include "updater/config.h"
#include "updater/manifest.h"
#include "updater/manifest_signature.h"
#include "updater/transfer.h"
#include "updater/update_error.h"
#include "updater/updates_folder.h"

namespace tarvelo::updater {
namespace fs = std::filesystem;
namespace {

// Upper bound for a signature file, downloaded or local. A local file over it counts as missing.
constexpr std::uintmax_t kMaxSignatureBytes = 4096;

constexpr const char* kNotUtf8Message =
    "Atjauninājuma manifests nav UTF-8 JSON fails. Norādiet update_manifest.json failu vai URL.";
constexpr const char* kNotJsonMessage =
    "Atjauninājuma manifests nav derīgs JSON fails. Norādiet update_manifest.json failu vai URL.";
constexpr const char* kTooLargeMessage =
    "Atjauninājuma manifests ir lielāks par 1 MiB. Norādiet update_manifest.json failu vai URL.";

bool is_http(std::string_view source) {
  return support::starts_with(source, "http://") || support::starts_with(source, "https://");
}

// Compares in lower case, so "Setup.EXE" matches as well.
bool ends_with_exe(std::string_view text) {
  return support::ends_with(support::to_lower_ascii(text), ".exe");
}

// The path part of an address (without query and fragment).
std::string_view address_path(std::string_view url) {
  std::size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
    std::size_t slash = url.find('/');
    url = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
  }
  return url.substr(0, url.find_first_of("?#"));
}

Json parse_manifest_bytes(std::string_view bytes) {
  // Drops a UTF-8 byte-order mark before the UTF-8 check and the parse.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (!support::is_valid_utf8(bytes)) throw UpdateError(kNotUtf8Message);
  // With exceptions off, a parse error gives a discarded value. That value is turned into the
  // updater's own UpdateError rather than a JSON library exception.
  Json value = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) throw UpdateError(kNotJsonMessage);
  return value;
}

// Gives "manifest-<16 hex digits><suffix>" in the updates folder. The "manifest-" prefix is what
// lets the operation recovery skip these files.
fs::path temporary_part(std::string_view suffix) {
  return get_updates_dir() /
         ("manifest-" + support::hex_encode(support::random_bytes(8)) + std::string(suffix));
}

// Deletes the file when the scope ends, also when a download or check throws. Removal errors are
// ignored so the destructor never throws.
struct RemoveOnExit {
  fs::path path;
  ~RemoveOnExit() {
    std::error_code ec;
    fs::remove(path, ec);
  }
};

// A local file of at most `limit` bytes; `too_large` when it is longer.
std::string read_local_bytes(const fs::path& path, std::uintmax_t limit, const char* too_large) {
  // The size is checked before reading, so an oversized file is never loaded.
  std::uintmax_t size = fs::file_size(path);  // throws for a missing file
  if (size > limit) throw UpdateError(too_large);
  std::optional<std::string> bytes = support::read_file_bytes(path);
  if (!bytes)
    throw fs::filesystem_error("cannot read file", path,
                               std::make_error_code(std::errc::permission_denied));
  // The size is checked again after reading, because the file can grow between the size query and
  // the read.
  if (bytes->size() > limit) throw UpdateError(too_large);
  return *bytes;
}

// Any UpdateError from the download, such as a missing file or an oversized one, becomes "no
// signature". verify_manifest_signature then refuses that as missing_signature.
std::optional<std::string> download_signature(const std::string& url) {
  RemoveOnExit part{temporary_part(".json.sig.part")};
  try {
    download_http_resource(url, part.path, "manifest", updater_config().manifest_timeout_seconds,
                           {}, 2, kMaxSignatureBytes);
  } catch (const UpdateError&) {
    return std::nullopt;
  }
  return support::read_file_bytes(part.path);
}

std::optional<std::string> read_local_signature(const fs::path& path) {
  std::error_code ec;
  // A missing path, a non-regular file or one over 4096 bytes gives no value. A failed size query
  // returns the largest value and so also counts as too large.
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > kMaxSignatureBytes)
    return std::nullopt;
  return support::read_file_bytes(path);
}

Json checked_manifest(const Json& value) {
  // validate_manifest throws ManifestFormError on the first failing rule. Only a manifest that
  // passes gets its channel normalised.
  validate_manifest(value);
  return with_normalized_channel(value);
}

}  // namespace

std::optional<std::string> resolve_local_file_url(std::string_view source) {
  // The scheme is matched in lower case, so "FILE:" works as well.
  if (source.size() < 5 || support::to_lower_ascii(source.substr(0, 5)) != "file:") return {};
  std::string_view rest = source.substr(5);
  std::string host;
  // A host is present only after "//". In "file:/C:/x" there is none, and the path is "/C:/x".
  if (support::starts_with(rest, "//")) {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    host = std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path = support::percent_decode(rest);
  std::string lowered = support::to_lower_ascii(host);
  if (!host.empty() && lowered != "localhost") return "\\\\" + host + path;
  return path;
}

Json decode_manifest_response(std::string_view bytes, std::string_view source_address) {
  if (ends_with_exe(address_path(source_address))) throw UpdateError(EXE_SOURCE_MESSAGE);
  return parse_manifest_bytes(bytes);
}

Json read_manifest_json(const fs::path& path) {
  if (ends_with_exe(path.extension().string())) throw UpdateError(EXE_SOURCE_MESSAGE);
  return parse_manifest_bytes(read_local_bytes(path, MAX_MANIFEST_BYTES, kTooLargeMessage));
}

Json read_update_manifest(std::string_view source_text) {
  // The trimmed text is used for the scheme test, the download address and the signature address
  // alike.
  const std::string source = support::trim(source_text);
  // The key is read before any source is touched, so a broken configured key refuses every source.
  const std::optional<std::string> key = configured_manifest_public_key();
  if (is_http(source)) {
    RemoveOnExit part{temporary_part(".json.part")};
    download_http_resource(source, part.path, "manifest", updater_config().manifest_timeout_seconds,
                           {}, 2, MAX_MANIFEST_BYTES);
    std::optional<std::string> bytes = support::read_file_bytes(part.path);
    if (!bytes) throw UpdateError(MANIFEST_STAGE_MESSAGE);
    // Only the address path is tested: "x.exe?y" is refused, "x.json?f=a.exe" is not.
    if (ends_with_exe(address_path(source))) throw UpdateError(EXE_SOURCE_MESSAGE);
    // The signature is checked against the raw downloaded bytes before any parsing. It is fetched
    // from the source text with ".sig" appended.
    if (key) verify_manifest_signature(*bytes, download_signature(source + ".sig"), *key, source);
    // decode_manifest_response repeats the ".exe" test and then parses. The form check runs last.
    return checked_manifest(decode_manifest_response(*bytes, source));
  }
  // A `file:` URL becomes its path and any other text is used as given. A leading `~` is expanded
  // in either case.
  fs::path path = core::expand_user(resolve_local_file_url(source).value_or(source));
  if (ends_with_exe(path.extension().string())) throw UpdateError(EXE_SOURCE_MESSAGE);
  std::string bytes = read_local_bytes(path, MAX_MANIFEST_BYTES, kTooLargeMessage);
  if (key) {
    fs::path signature = path;
    signature += ".sig";
    // The signature file is the manifest path with ".sig" appended, for example "m.json" with
    // "m.json.sig".
    verify_manifest_signature(bytes, read_local_signature(signature), *key, path.string());
  }
  // The bytes are parsed only after the signature check has passed, or when no key is configured.
  return checked_manifest(parse_manifest_bytes(bytes));
}

void store_manifest_copy(const Json& manifest) {
  write_json(updates_file(MANIFEST_FILE), manifest);
}

Json fetch_update_manifest(std::string_view source) {
  // The copy is stored only after every check has passed. A throw leaves the previous
  // manifest.json as it was.
  Json manifest = read_update_manifest(source);
  store_manifest_copy(manifest);
  return manifest;
}

}  // namespace tarvelo::updater
