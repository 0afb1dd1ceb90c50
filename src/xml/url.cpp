// Address parsing through libcurl's own URL parser, so that what is checked is
// exactly what the transport will connect to.
#include "xml/url.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstring>
#include <memory>

#include "support/text.h"

namespace tarvelo::xml {
namespace {

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, which, &value, flags) != CURLUE_OK || !value) return std::nullopt;
  std::string text(value);
  curl_free(value);
  return text;
}

}  // namespace

// Blanks, tabs and line breaks are refused before libcurl sees the text. With flags 0,
// curl_url_set rejects any address without a scheme, so relative addresses give nothing here.
std::optional<UrlParts> parse_url(std::string_view url) {
  const std::string text(url);
  if (text.empty() || text.find_first_of(" \t\r\n") != std::string::npos) return std::nullopt;
  std::unique_ptr<CURLU, UrlFree> handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  auto scheme = part(handle.get(), CURLUPART_SCHEME);
  auto host = part(handle.get(), CURLUPART_HOST);
  auto port = part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  auto path = part(handle.get(), CURLUPART_PATH);
  if (!scheme || !host || !port || host->empty()) return std::nullopt;
  if (part(handle.get(), CURLUPART_USER)) return std::nullopt;
  UrlParts parts;
  parts.scheme = support::to_lower_ascii(*scheme);
  if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;
  parts.host = support::to_lower_ascii(*host);
  parts.port = std::stoi(*port);
  parts.path = path && !path->empty() ? *path : "/";
  parts.query = part(handle.get(), CURLUPART_QUERY).value_or("");
  return parts;
}

bool is_loopback_host(std::string_view host) {
  std::string h = support::to_lower_ascii(host);
  if (h == "localhost") return true;
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
    static const in6_addr loopback = IN6ADDR_LOOPBACK_INIT;
    return memcmp(&v6, &loopback, sizeof v6) == 0;
  }
  return false;
}

}  // namespace tarvelo::xml
