// Every HTTP transfer of the updater (the manifest and the installer): the
// request headers, the attempts with their time limits, and the update-log
// line of each attempt. Only the stage's user message reaches the caller of
// a failed transfer; the technical detail is in the log.
//
// Threads: safe from any thread. Errors: UpdateError with the stage's
// message; std::invalid_argument for an unknown stage or fewer than one
// attempt (programming faults).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "updater/json.h"

namespace tarvelo::updater {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* MANIFEST_STAGE_MESSAGE =
    "Atjauninājumus pašlaik neizdevās pārbaudīt. Mēģini vēlreiz vēlāk.";
inline constexpr const char* PACKAGE_STAGE_MESSAGE =
    "Neizdevās lejupielādēt atjauninājumu. Pārbaudi interneta savienojumu un mēģini vēlreiz.";

// What a successful transfer returns.
struct TransportResult {
  std::string stage;
  std::string method = "GET";
  int timeout = 0;
  int attempt = 0;
  int max_attempts = 0;
  std::string transport;
  long status = 0;
  std::string final_url;
  std::uint64_t downloaded_bytes = 0;

  Json to_json() const;
};

// "Tarvelo/<version> (<channel>; Linux)".
std::string update_user_agent();

// `headers` plus Accept "application/json" (manifest stage) and User-Agent,
// each only where no header of that name (any case) was given.
HttpHeaders update_request_headers(const HttpHeaders& headers, std::string_view stage);

// Downloads `url` into `destination` (deleted before each attempt and after
// each failed one) with `stage` "manifest" or "package". `max_bytes` ends a
// longer answer as a failed attempt.
TransportResult download_http_resource(const std::string& url,
                                       const std::filesystem::path& destination,
                                       std::string_view stage, int timeout_seconds,
                                       const HttpHeaders& headers = {}, int max_attempts = 2,
                                       std::optional<std::uint64_t> max_bytes = std::nullopt);

// The address as the log shows it: without query and fragment when it has a
// scheme, else as given.
std::string log_address(std::string_view url);

}  // namespace tarvelo::updater
