// Where the VIES check may send its request. The service description is
// fetched from outside, so the address it names is only trusted on the VIES
// host itself: over https there, or on loopback when the configured host is
// loopback too (a local stand-in). Anything else means no call at all.
//
// Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::clients {

// Whether the service description may be loaded from `wsdl_url`: an https
// address, or an http address on loopback.
bool is_permitted_vies_description_url(std::string_view wsdl_url);

// The address to post the check to, given the port address the description
// names and the configured description address:
// - the configured host is loopback: the described address when its host is
//   loopback as well (http or https);
// - otherwise the described address when it is https on the configured host;
//   an http address on the configured host is taken as its https form (the
//   published description still names its endpoint over plain http);
// - nothing in every other case, and for anything that is not an absolute
//   http(s) address.
std::optional<std::string> permitted_vies_endpoint(std::string_view described_address,
                                                   std::string_view wsdl_url);

}  // namespace tarvelo::clients
