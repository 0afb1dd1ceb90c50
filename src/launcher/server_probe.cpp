// The readiness poll over libcurl.
#include "launcher/server_probe.h"

#include <curl/curl.h>

#include <cctype>
#include <sstream>
#include <thread>

#include "launcher/launcher_error.h"

namespace tarvelo::launcher {
namespace {

constexpr int kMaxRedirects = 10;

struct Headers {
  std::string token;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<Headers*>(user);
  std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    headers->token.clear();  // a new answer (after a 100 Continue, say)
    return size * count;
  }
  auto colon = line.find(':');
  if (colon == std::string::npos) return size * count;
  std::string name = line.substr(0, colon);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string wanted = SERVER_TOKEN_HEADER;
  for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == wanted) {
    std::string value = line.substr(colon + 1);
    auto first = value.find_first_not_of(" \t");
    auto last = value.find_last_not_of(" \t\r\n");
    headers->token = first == std::string::npos ? "" : value.substr(first, last - first + 1);
  }
  return size * count;
}

size_t discard_body(char*, size_t size, size_t count, void*) { return size * count; }

// "http://127.0.0.1:8700" of "http://127.0.0.1:8700/..." (the text up to the
// first slash after the scheme).
std::string origin_of(const std::string& url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return url;
  auto path = url.find_first_of("/?#", scheme_end + 3);
  return path == std::string::npos ? url : url.substr(0, path);
}

bool same_origin(const std::string& url, const std::string& origin) {
  if (url.compare(0, origin.size(), origin) != 0) return false;
  return url.size() == origin.size() || url[origin.size()] == '/' || url[origin.size()] == '?' ||
         url[origin.size()] == '#';
}

struct Easy {
  CURL* handle;
  Easy() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    handle = initialised ? curl_easy_init() : nullptr;
  }
  ~Easy() {
    if (handle) curl_easy_cleanup(handle);
  }
};

std::string seconds_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000);
  std::ostringstream text;
  text << static_cast<double>(limit.count()) / 1000.0;
  return text.str();
}

}  // namespace

ProbeAnswer probe_server(const std::string& url, const std::string& token,
                         std::chrono::milliseconds timeout) {
  Easy easy;
  if (!easy.handle) return {false, "the HTTP client could not start"};
  const std::string origin = origin_of(url);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string current = url;
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {false, "Timeout was reached"};
    Headers headers;
    char error_buffer[CURL_ERROR_SIZE] = {0};
    CURL* curl = easy.handle;
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // never through a proxy of the environment
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard_body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) {
      return {false, error_buffer[0] ? std::string(error_buffer) : curl_easy_strerror(rc)};
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400) {
      char* location = nullptr;
      curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
      if (!location) return {false, "HTTP Error " + std::to_string(status)};
      if (!same_origin(location, origin)) return {false, "Redirected away from the local server"};
      current = location;
      continue;
    }
    if (status < 200 || status >= 300) return {false, "HTTP Error " + std::to_string(status)};
    if (!token.empty() && headers.token != token) {
      return {false, "The answer did not come from the launcher's own server"};
    }
    return {true, ""};
  }
  return {false, "Too many redirects"};
}

void wait_for_server(const std::string& url, const std::string& token, const ServerWait& wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait.limit;
  std::string last_error;
  while (std::chrono::steady_clock::now() < deadline) {
    ProbeAnswer answer = probe_server(url, token, wait.request_timeout);
    if (answer.ok) return;
    last_error = answer.error;
    if (wait.stop_requested && wait.stop_requested()) {
      throw DesktopLauncherError("Desktop launcher interrupted while waiting for the web server.");
    }
    std::this_thread::sleep_for(wait.interval);
  }
  std::string message = "Web server did not become available at " + url + " within " +
                        seconds_text(wait.limit) + " seconds.";
  if (!last_error.empty()) message += " Last error: " + last_error;
  throw DesktopLauncherError(message);
}

}  // namespace tarvelo::launcher
