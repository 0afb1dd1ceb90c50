// Transfers with attempts and their log lines.
#include "updater/transfer.h"

#include <stdexcept>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "support/text.h"
#include "updater/http_client.h"
#include "updater/update_error.h"
#include "updater/updates_folder.h"
#include "updater/versions.h"

namespace tarvelo::updater {
namespace fs = std::filesystem;

// Every field goes out under its own name; `method` is "GET" unless a caller changed it.
Json TransportResult::to_json() const {
  return Json{{"stage", stage},
              {"method", method},
              {"timeout", timeout},
              {"attempt", attempt},
              {"max_attempts", max_attempts},
              {"transport", transport},
              {"status", status},
              {"final_url", final_url},
              {"downloaded_bytes", downloaded_bytes}};
}

// Built from the running version and channel: version "2.1.0" on channel "stable" gives
// "Tarvelo/2.1.0 (stable; Linux)".
std::string update_user_agent() {
  return "Tarvelo/" + get_current_version() + " (" + get_current_channel() + "; Linux)";
}

HttpHeaders update_request_headers(const HttpHeaders& headers, std::string_view stage) {
  HttpHeaders out = headers;
  // Scans `out` rather than `headers`, comparing names in lower case, so a caller's "accept" or
  // "user-agent" in any letter case blocks the default and no name is sent twice.
  auto has = [&](std::string_view name) {
    for (const auto& [key, value] : out)
      if (support::to_lower_ascii(key) == support::to_lower_ascii(name)) return true;
    return false;
  };
  // Only the manifest stage asks for JSON; the package stage sends no Accept unless the caller
  // gave one.
  if (stage == "manifest" && !has("Accept")) out.emplace_back("Accept", "application/json");
  // Added for both stages, so every request identifies the app even when the caller passes no
  // headers.
  if (!has("User-Agent")) out.emplace_back("User-Agent", update_user_agent());
  return out;
}

std::string log_address(std::string_view url) {
  // Without a scheme the text is returned whole, query included: "a.json?x=1" stays as it is.
  if (url.find("://") == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, url.find_first_of("?#")));
}

namespace {

std::uint64_t file_size_or_zero(const fs::path& path) {
  std::error_code ec;
  // The error_code overload does not throw; a missing or unreadable file yields 0 bytes for the
  // log.
  auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  // Errors are ignored, so a failed removal never ends the transfer loop early.
  fs::remove(path, ec);
}

}  // namespace

TransportResult download_http_resource(const std::string& url, const fs::path& destination,
                                       std::string_view stage, int timeout_seconds,
                                       const HttpHeaders& headers, int max_attempts,
                                       std::optional<std::uint64_t> max_bytes) {
  // Both arguments are checked before anything touches the file system, so a bad call creates no
  // directory and writes no log.
  if (stage != "manifest" && stage != "package")
    throw std::invalid_argument("Unsupported updater HTTP stage: " + std::string(stage));
  if (max_attempts < 1)
    throw std::invalid_argument("Updater HTTP max_attempts must be at least 1.");
  // Uses the throwing overload, so a directory that cannot be made ends the call with a
  // filesystem_error before any attempt.
  if (destination.has_parent_path()) fs::create_directories(destination.parent_path());
  const HttpHeaders sent = update_request_headers(headers, stage);
  std::string user_agent;
  // Taken from the headers actually sent (a caller's own User-Agent included); the last matching
  // header wins. It is written only to the success line.
  for (const auto& [name, value] : sent)
    if (support::to_lower_ascii(name) == "user-agent") user_agent = value;
  // Log lines carry the address without its query, while the returned result keeps the full final
  // address.
  const std::string logged_url = log_address(url);
  const std::string transport = HTTP_CLIENT_TRANSPORT;

  for (int attempt = 1; attempt <= max_attempts; ++attempt) {
    // Clears a file left by an earlier run or attempt, so a later attempt never finds bytes it did
    // not download.
    remove_quietly(destination);
    HttpOutcome outcome = http_get_to_file({url, destination, sent, timeout_seconds, max_bytes});
    // Falls back to the requested address when the client reports no final address.
    const std::string final_url = log_address(outcome.final_url.empty() ? url : outcome.final_url);
    // "-" marks an attempt that got no HTTP status, such as a connection failure.
    const std::string status = outcome.status ? std::to_string(*outcome.status) : "-";
    if (outcome.ok) {
      append_update_log(fmt::format(
          "HTTP request completed: stage={} method=GET transport={} attempt={}/{} status={} "
          "url={} final_url={} downloaded_bytes={} timeout={} user_agent={}",
          stage, transport, attempt, max_attempts, status, logged_url, final_url,
          outcome.downloaded_bytes, timeout_seconds, user_agent));
      TransportResult result;
      result.stage = std::string(stage);
      result.timeout = timeout_seconds;
      result.attempt = attempt;
      result.max_attempts = max_attempts;
      result.transport = transport;
      result.status = *outcome.status;
      // Unlike the logged value, this keeps the query and fragment of the final address.
      result.final_url = outcome.final_url.empty() ? url : outcome.final_url;
      result.downloaded_bytes = outcome.downloaded_bytes;
      return result;
    }
    // When the client reports no byte count, the size of the partial file on disk is logged
    // instead: a reported 0 with 512 bytes on disk logs 512.
    std::uint64_t bytes =
        outcome.downloaded_bytes ? outcome.downloaded_bytes : file_size_or_zero(destination);
    append_update_log(fmt::format(
        "HTTP request failed: stage={} method=GET transport={} attempt={}/{} status={} url={} "
        "final_url={} downloaded_bytes={} timeout={} error_type={} detail={}",
        stage, transport, attempt, max_attempts, status, logged_url, final_url, bytes,
        timeout_seconds, outcome.error_type, flatten_detail(outcome.detail)));
    // A failed attempt leaves no partial file behind, including after the last attempt.
    remove_quietly(destination);
  }
  // Reached only when every attempt failed; with the default of 2 attempts the log holds two
  // failure lines and the caller sees only the stage's message.
  throw UpdateError(stage == "manifest" ? MANIFEST_STAGE_MESSAGE : PACKAGE_STAGE_MESSAGE);
}

}  // namespace tarvelo::updater
