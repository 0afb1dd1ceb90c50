// libcurl easy handles for the SOAP client.
#include "xml/http_transport.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "xml/soap_error.h"

namespace tarvelo::xml {
namespace {

// Collects the body and records whether the cap was passed, so exchange can tell a size stop from
// other write errors.
struct Sink {
  std::string body;
  std::size_t max_bytes = 0;
  bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // Checked before appending, so the body never exceeds max_bytes. For example, with a cap of 10
  // and 8 bytes held, a 3-byte chunk stops the transfer.
  if (sink->body.size() + n > sink->max_bytes) {
    sink->too_large = true;
    return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
  }
  sink->body.append(data, n);
  return n;
}

struct EasyFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

HttpAnswer exchange(const std::string& url, const std::string* post_body,
                    const HttpHeaders& headers, const HttpLimits& limits) {
  if (!http_client_available()) {
    throw SoapError(SoapError::Kind::ClientMissing, "libcurl could not be initialised");
  }
  std::unique_ptr<CURL, EasyFree> curl(curl_easy_init());
  if (!curl) throw SoapError(SoapError::Kind::ClientMissing, "libcurl handle not available");
  CURL* h = curl.get();
  Sink sink;
  sink.max_bytes = limits.max_bytes;
  // Clamped to at least 1 ms because libcurl reads 0 as no limit, so a zero or negative limit
  // still bounds the exchange.
  const long timeout_ms = static_cast<long>(std::max<long long>(1, limits.timeout.count()));
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its timeouts, which matters when calls run on several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
  // The same value bounds connecting alone and the whole exchange.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Tarvelo");
  // Lets libcurl refuse an answer whose announced length already exceeds the cap, which shows up
  // as CURLE_FILESIZE_EXCEEDED below.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  std::unique_ptr<curl_slist, ListFree> list;
  for (const auto& [name, value] : headers) {
    const std::string line = name + ": " + value;
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) throw SoapError(SoapError::Kind::Transport, "out of memory for headers");
    // curl_slist_append returns the same head once the list is non-empty. Releasing first keeps
    // reset from freeing the list the new head still is, and on failure the old list stays owned
    // and freed.
    list.release();
    list.reset(grown);
  }
  if (list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  if (post_body) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // POSTFIELDS does not copy, so the caller's string must live until perform returns. The
    // explicit size also carries bodies with NUL bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, post_body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
  }
  const CURLcode code = curl_easy_perform(h);
  // Checked first because the write callback's refusal makes perform report CURLE_WRITE_ERROR,
  // which would otherwise be reported as a transport error.
  if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    throw SoapError(SoapError::Kind::TooLarge, "answer from " + url + " exceeds " +
                                                   std::to_string(limits.max_bytes) + " bytes");
  }
  if (code == CURLE_OPERATION_TIMEDOUT) {
    throw SoapError(SoapError::Kind::Timeout, "no answer from " + url + " within " +
                                                  std::to_string(limits.timeout.count()) + " ms");
  }
  if (code != CURLE_OK) {
    throw SoapError(SoapError::Kind::Transport, url + ": " + curl_easy_strerror(code));
  }
  HttpAnswer answer;
  // Every completed HTTP status is returned, not thrown; callers judge it.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  char* type = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
    answer.content_type = type;
  }
  answer.body = std::move(sink.body);
  return answer;
}

}  // namespace

// call_once runs curl_global_init at most once per process, even when first calls race. A failed
// init is remembered and never retried.
bool http_client_available() {
  static std::once_flag once;
  static bool available = false;
  std::call_once(once, [] { available = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return available;
}

HttpAnswer http_get(const std::string& url, const HttpLimits& limits) {
  return exchange(url, nullptr, {}, limits);
}

HttpAnswer http_post(const std::string& url, const std::string& body, const HttpHeaders& headers,
                     const HttpLimits& limits) {
  return exchange(url, &body, headers, limits);
}

}  // namespace tarvelo::xml
