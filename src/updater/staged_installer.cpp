// Staging and checking the installer.
#include "updater/staged_installer.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/data_home.h"
#include "core/settings.h"
#include "support/crypto.h"
#include "support/text.h"
#include "updater/config.h"
#include "updater/manifest.h"
#include "updater/manifest_source.h"
#include "updater/transfer.h"
#include "updater/update_error.h"
#include "updater/updates_folder.h"
#include "updater/versions.h"

namespace tarvelo::updater {
namespace fs = std::filesystem;

std::string sha256_file(const fs::path& path) { return support::sha256_file_hex(path); }

// The comparison ignores letter case on both sides, so an upper-case manifest digest matches the
// lower-case file hash.
Json verify_update_checksum(const fs::path& path, std::string_view expected) {
  const std::string actual = sha256_file(path);
  const bool ok = support::to_lower_ascii(actual) == support::to_lower_ascii(expected);
  Json result{{"package_path", path.string()},
              {"expected_sha256", std::string(expected)},
              {"actual_sha256", actual},
              {"ok", ok},
              {"checked_at", utc_now_iso()}};
  // The result is written before the verdict, so a mismatch also leaves a record with `ok` false
  // on disk.
  write_json(updates_file(HASH_RESULT_FILE), result);
  if (!ok) {
    append_update_log(
        fmt::format("Installer security validation failed: reason=sha256_mismatch package={} "
                    "expected_sha256={} actual_sha256={}",
                    path.filename().string(), expected, actual));
    throw UpdateError(SECURITY_MESSAGE);
  }
  return result;
}

// Checks run in a fixed order: inside the updates folder, a regular file, non-empty, `size_bytes`
// when given, then SHA-256. Each security failure logs its own reason but throws the same shared
// message.
Json validate_staged_installer_file(const fs::path& path, const Json& manifest) {
  const fs::path full = resolve_path(path);
  const std::string name = full.filename().string();
  append_update_log(
      fmt::format("Installer validation started: current_version={} target_version={} installer={}",
                  get_current_version(), json_text(manifest, "version"), full.string()));
  // The location is checked before existence, so a path outside the folder is refused without
  // touching the file.
  if (!is_inside(full, get_updates_dir()))
    throw UpdateError(
        "Atjauninājuma instalatora failam jāatrodas atjauninājumu sagatavošanas mapē.");
  std::error_code ec;
  if (!fs::is_regular_file(full, ec))
    throw UpdateError("Atjauninājuma instalatora fails nav atrasts: " + full.string());
  const std::uintmax_t size = fs::file_size(full);
  if (size == 0) {
    append_update_log("Installer security validation failed: reason=empty_file package=" + name);
    throw UpdateError(SECURITY_MESSAGE);
  }
  // A missing or null `size_bytes` skips the size check. Any other value must be a whole,
  // non-negative number equal to the file size. For example, 1048576 against a 1048575-byte file
  // fails with `size_mismatch`.
  const Json& expected_size = manifest.contains("size_bytes") ? manifest["size_bytes"] : Json();
  if (!expected_size.is_null()) {
    std::optional<std::int64_t> expected = whole_number(expected_size);
    if (!expected || *expected < 0 || static_cast<std::uintmax_t>(*expected) != size) {
      append_update_log(
          fmt::format("Installer security validation failed: reason=size_mismatch package={} "
                      "expected_size={} actual_size={}",
                      name, json_text(manifest, "size_bytes"), size));
      throw UpdateError(SECURITY_MESSAGE);
    }
  }
  Json result = verify_update_checksum(full, json_text(manifest, "sha256"));
  // `ok` is always true at this point, because `verify_update_checksum` throws on a mismatch.
  append_update_log(fmt::format(
      "Installer validation completed: sha256_ok={} expected_sha256={} actual_sha256={} "
      "size_bytes={}",
      result["ok"].get<bool>() ? "True" : "False", result["expected_sha256"].get<std::string>(),
      result["actual_sha256"].get<std::string>(), size));
  return result;
}

fs::path staged_installer_path(const Json& manifest) {
  return get_updates_dir() / safe_file_component(json_text(manifest, "package_name"));
}

namespace {

// Errors are ignored so that cleanup during error handling cannot replace the error being passed
// on.
void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The installer is run by the helper as a program, so the promoted file is
// made executable for its owner (it has passed every check by then).
void make_runnable(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec,
                  fs::perm_options::add);
}

void copy_local_source(const fs::path& source, const fs::path& target, const fs::path& partial) {
  std::error_code ec;
  if (!fs::exists(source, ec))
    throw UpdateError("Atjauninājuma instalatora fails nav atrasts: " + source.string());
  // Refuses a source that resolves to the staged file itself.
  if (resolve_path(source) == resolve_path(target)) throw UpdateError(SECURITY_MESSAGE);
  // Copies into the partial file, never the target, and keeps the source's modification time.
  fs::copy_file(source, partial, fs::copy_options::overwrite_existing);
  fs::last_write_time(partial, fs::last_write_time(source));
}

}  // namespace

// The partial name carries the operation id. For example, `setup.exe` for `op1` stages through
// `setup.exe.op1.part` in the same folder, so each operation uses its own partial file.
fs::path copy_or_download_package(const Json& manifest, const std::string& operation_id) {
  const fs::path target = staged_installer_path(manifest);
  const std::string name = target.filename().string();
  const fs::path partial = target.parent_path() / (name + "." + operation_id + ".part");
  const std::string source = support::trim(json_text(manifest, "package_url"));

  std::error_code ec;
  // A staged file that still passes every check is returned without copying. Only UpdateError is
  // caught and logged, so the code falls through to staging again. Other exceptions leave the
  // function.
  if (fs::exists(target, ec)) {
    try {
      validate_staged_installer_file(target, manifest);
      append_update_log("Existing validated package reused without download: operation_id=" +
                        operation_id + " package=" + name);
      return target;
    } catch (const UpdateError& e) {
      append_update_log("Existing staged package is not reusable: package=" + name +
                        " error_type=" + error_kind(e) + " detail=" + flatten_detail(e.what()));
    }
  }
  append_update_log("Package download started: operation_id=" + operation_id +
                    " temp_file=" + partial.filename().string());
  try {
    if (support::starts_with(source, "http://") || support::starts_with(source, "https://")) {
      download_http_resource(source, partial, "package", updater_config().package_timeout_seconds);
    } else {
      copy_local_source(core::expand_user(resolve_local_file_url(source).value_or(source)), target,
                        partial);
    }
    // The partial file is fully checked before the rename, so the target name only ever holds a
    // file that passed.
    Json result = validate_staged_installer_file(partial, manifest);
    append_update_log("Package download completed: operation_id=" + operation_id +
                      " temp_file=" + partial.filename().string());
    // The rename stays inside one folder. The hash result is then rewritten because the checksum
    // step recorded the partial file's path.
    fs::rename(partial, target);
    make_runnable(target);
    result["package_path"] = target.string();
    write_json(updates_file(HASH_RESULT_FILE), result);
    append_update_log(fmt::format(
        "Validated package promoted atomically: operation_id={} package={} size_bytes={}",
        operation_id, name, fs::file_size(target)));
    return target;
  } catch (const UpdateError&) {
    remove_quietly(partial);
    throw;
  } catch (const std::exception& e) {
    if (!is_system_or_value_error(e)) {
      remove_quietly(partial);
      throw;
    }
    append_update_log("Package staging failed: operation_id=" + operation_id + " package=" + name +
                      " error_type=" + error_kind(e) + " detail=" + flatten_detail(e.what()));
    remove_quietly(partial);
    throw UpdateError(PACKAGE_STAGE_MESSAGE);
  }
}

// The version is made safe only for the file name, while `to_version` keeps the raw text. A second
// prepare of the same version overwrites the marker.
fs::path create_update_marker(const Json& manifest, const fs::path& installer,
                              const Json& hash_result) {
  const core::Settings& s = core::settings();
  const std::string version = safe_file_component(json_text(manifest, "version"));
  const fs::path marker = get_updates_dir() / ("snapshot_before_" + version + ".json");
  Json value{
      {"product", "Tarvelo"},
      {"from_version", get_current_version()},
      {"to_version", json_text(manifest, "version")},
      {"channel", json_text(manifest, "channel")},
      {"package_path", installer.string()},
      {"sha256", hash_result.is_object() ? json_text(hash_result, "actual_sha256") : ""},
      {"runtime_base_dir", resolve_path(s.runtime_base_dir).string()},
      {"data_dir", resolve_path(s.data_dir).string()},
      {"config_dir", resolve_path(s.config_dir).string()},
      {"media_dir", resolve_path(s.media_dir).string()},
      {"exports_dir", resolve_path(s.exports_dir).string()},
      {"backups_dir", resolve_path(s.backups_dir).string()},
      {"created_at", utc_now_iso()},
      {"note",
       "Installer drīkst pārrakstīt tikai instalācijas mapi. Runtime dati ir ārpus instalācijas "
       "mapes."}};
  write_json(marker, value);
  return marker;
}

}  // namespace tarvelo::updater
