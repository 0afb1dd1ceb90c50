// The libcurl transport.
#include "updater/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

namespace tarvelo::updater {
namespace {

// State shared with write_body through CURLOPT_WRITEDATA: the open file, the bytes written so far,
// the optional cap, and which of the two reasons stopped the transfer.
struct Sink {
  std::FILE* file = nullptr;
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> limit;
  bool too_large = false;
  bool write_failed = false;
};

// The libcurl write callback. Returning fewer bytes than were offered makes curl_easy_perform
// fail, so returning 0 aborts the transfer, and the flags record why.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t length = size * count;
  // The cap is checked before writing, so a chunk that would cross it is dropped whole. Example:
  // limit 100 with 90 already written and a 20-byte chunk sets too_large, and the file keeps 90
  // bytes.
  if (sink->limit && sink->bytes + length > *sink->limit) {
    sink->too_large = true;
    return 0;
  }
  if (std::fwrite(data, 1, length, sink->file) != length) {
    sink->write_failed = true;
    return 0;
  }
  sink->bytes += length;
  return length;
}

// Maps libcurl codes to the names stored in HttpOutcome::error_type; any code not listed becomes
// TransportError.
std::string error_type_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "Timeout";
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return "ConnectionError";
    case CURLE_TOO_MANY_REDIRECTS:
      return "TooManyRedirects";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "InvalidSchema";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return "SSLError";
    default:
      return "TransportError";
  }
}

// Deleters for unique_ptr, so every early return releases the file, the handle and the header
// list.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
struct CurlCleanup {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListCleanup {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

HttpOutcome http_get_to_file(const HttpGet& request) {
  static std::once_flag global_init;
  // libcurl's global setup has to run before handles are created; call_once makes only the first
  // caller run it.
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  HttpOutcome outcome;
  // The destination is opened and truncated before the request is made, so a failed transfer can
  // leave a partial or empty file.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(request.destination.c_str(), "wb"));
  if (!file) {
    outcome.error_type = "OSError";
    outcome.detail = "Cannot create " + request.destination.string();
    return outcome;
  }
  std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
  if (!curl) {
    outcome.error_type = "TransportError";
    outcome.detail = "libcurl could not start.";
    return outcome;
  }
  std::unique_ptr<curl_slist, ListCleanup> headers;
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    // curl_slist_append returns the new head of the list, so ownership is released into the call
    // and taken back from its result.
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  Sink sink;
  sink.file = file.get();
  sink.limit = request.max_bytes;
  char error_buffer[CURL_ERROR_SIZE] = {0};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  // Stops libcurl from using signals for its timeouts; this matters when transfers run on several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(request.timeout_seconds));
  // Connecting gets min(timeout, 15) seconds: a timeout of 600 gives 15 s to connect, a timeout of
  // 5 gives 5 s.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT,
                   static_cast<long>(std::min(request.timeout_seconds, 15)));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  CURLcode code = curl_easy_perform(h);

  long status = 0;
  // A response code of 0 means no response arrived, and the status then stays empty.
  if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status != 0)
    outcome.status = status;
  char* effective = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    outcome.final_url = effective;
  outcome.downloaded_bytes = sink.bytes;
  // The file is flushed before the outcome is judged, and a failed flush counts as a write
  // failure.
  if (std::fflush(file.get()) != 0) sink.write_failed = true;

  // The sink's reasons are checked before the curl code, because aborting in write_body also makes
  // libcurl return an error that would otherwise be reported as a TransportError.
  if (sink.too_large) {
    outcome.error_type = "ResponseTooLarge";
    outcome.detail = "The answer is longer than " + std::to_string(*request.max_bytes) + " bytes.";
    return outcome;
  }
  if (sink.write_failed) {
    outcome.error_type = "OSError";
    outcome.detail = "Cannot write " + request.destination.string();
    return outcome;
  }
  if (code != CURLE_OK) {
    outcome.error_type = error_type_of(code);
    outcome.detail = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
    return outcome;
  }
  // A transfer that succeeded without a response code is taken as status 200.
  if (!outcome.status) outcome.status = 200;
  // Any final status outside 200-299 fails, for example 404 gives UnexpectedHttpStatus; by then
  // the body may already be in the file.
  if (*outcome.status < 200 || *outcome.status > 299) {
    outcome.error_type = "UnexpectedHttpStatus";
    outcome.detail = "Unexpected HTTP status: " + std::to_string(*outcome.status);
    return outcome;
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace tarvelo::updater
