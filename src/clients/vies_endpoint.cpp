// The endpoint rule of the VIES check.
#include "clients/vies_endpoint.h"

#include "xml/url.h"

namespace tarvelo::clients {

bool is_permitted_vies_description_url(std::string_view wsdl_url) {
  auto url = xml::parse_url(wsdl_url);
  if (!url) return false;
  return url->scheme == "https" || xml::is_loopback_host(url->host);
}

std::optional<std::string> permitted_vies_endpoint(std::string_view described_address,
                                                   std::string_view wsdl_url) {
  auto configured = xml::parse_url(wsdl_url);
  auto described = xml::parse_url(described_address);
  if (!configured || !described) return std::nullopt;
  if (xml::is_loopback_host(configured->host)) {
    if (xml::is_loopback_host(described->host)) return std::string(described_address);
    return std::nullopt;
  }
  if (described->host != configured->host) return std::nullopt;
  if (described->scheme == "https") return std::string(described_address);
  // Plain http on the VIES host: the same path over https (the default port,
  // since an http port means nothing for TLS).
  std::string upgraded = "https://" + described->host + described->path;
  if (!described->query.empty()) upgraded += "?" + described->query;
  return upgraded;
}

}  // namespace tarvelo::clients
