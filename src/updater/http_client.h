// One HTTP GET into a file through libcurl: the updater's transport on Linux.
// Redirects are followed to http and https addresses only, at most 5; the
// body is streamed to the destination while its bytes are counted.
//
// Threads: safe from any thread (each call has its own handle). Errors are
// answered in the outcome, never thrown, except std::filesystem errors for a
// destination that cannot be created.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvelo::updater {

// The transport label of the log lines and the transport result.
inline constexpr const char* HTTP_CLIENT_TRANSPORT = "libcurl";

struct HttpGet {
  std::string url;
  std::filesystem::path destination;  // created or truncated
  std::vector<std::pair<std::string, std::string>> headers;
  int timeout_seconds = 15;  // the whole transfer; connecting gets at most 15 s of it
  // A body longer than this ends the transfer as ResponseTooLarge.
  std::optional<std::uint64_t> max_bytes;
};

struct HttpOutcome {
  bool ok = false;
  std::optional<long> status;  // the last answer's status, when one came
  std::string final_url;       // after redirects; empty when unknown
  std::uint64_t downloaded_bytes = 0;
  std::string error_type;  // when not ok: Timeout, ConnectionError, UnexpectedHttpStatus, ...
  std::string detail;
};

HttpOutcome http_get_to_file(const HttpGet& request);

}  // namespace tarvelo::updater
