// The HTTP exchanges of the SOAP client over libcurl: one GET or POST with a
// time limit on the whole exchange and a cap on the answer's size. Redirects
// are not followed (the caller has checked the address it gives), only http
// and https are spoken, TLS peers are verified, and loopback is never sent
// through a proxy.
//
// Thread safety: each call uses its own handle; calls may run on any thread.
// Errors: SoapError (ClientMissing, Transport, Timeout, TooLarge).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tarvelo::xml {

struct HttpLimits {
  std::chrono::milliseconds timeout{10000};  // connecting, sending and reading together
  std::size_t max_bytes = 4 * 1024 * 1024;   // of the answer's body
};

struct HttpAnswer {
  long status = 0;
  std::string content_type;
  std::string body;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

HttpAnswer http_get(const std::string& url, const HttpLimits& limits);
HttpAnswer http_post(const std::string& url, const std::string& body, const HttpHeaders& headers,
                     const HttpLimits& limits);

// Initialises libcurl once; false when it cannot be used at all. Thread-safe.
bool http_client_available();

}  // namespace tarvelo::xml
