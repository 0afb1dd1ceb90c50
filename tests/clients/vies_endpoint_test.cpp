/*
 * Tests the two address rules for VIES: which endpoint named by the fetched description may be
 * called, given the configured description address, and which description addresses may be fetched
 * at all. With the official address configured, only the VIES host is allowed and the endpoint is
 * forced to https. With a loopback address configured, only loopback hosts are allowed, keeping
 * their port and scheme.
 */
#include "clients/vies_endpoint.h"

#include <gtest/gtest.h>

namespace tarvelo::clients {
namespace {

// The official description address, fetched over https.
constexpr const char* kVies = "https://ec.europa.eu/taxation_customs/vies/checkVatService.wsdl";
// A loopback description address, as a local test service would use.
constexpr const char* kLocal = "http://127.0.0.1:8790/taxation_customs/vies/checkVatService.wsdl";

TEST(ViesEndpoint, OnlyTheViesHostOrLoopbackForALoopbackConfiguration) {
  struct Case {
    const char* configured;
    const char* described;
    const char* permitted;  // nullptr: no call
  };
  // With the official address, the host must match exactly and case-insensitively; the scheme
  // becomes https, the port is dropped and the query is kept.
  const Case cases[] = {
      {kVies, "https://ec.europa.eu/taxation_customs/vies/services/checkVatService",
       "https://ec.europa.eu/taxation_customs/vies/services/checkVatService"},
      // The published description names its endpoint over plain http.
      {kVies, "http://ec.europa.eu/taxation_customs/vies/services/checkVatService",
       "https://ec.europa.eu/taxation_customs/vies/services/checkVatService"},
      {kVies, "http://EC.europa.eu:8080/services/checkVatService?x=1",
       "https://ec.europa.eu/services/checkVatService?x=1"},
      {kVies, "https://ec.europa.eu.example.com/services/checkVatService", nullptr},
      {kVies, "https://example.com/services/checkVatService", nullptr},
      {kVies, "http://127.0.0.1:8790/services/checkVatService", nullptr},
      {kVies, "https://user@ec.europa.eu/services/checkVatService", nullptr},
      {kVies, "ftp://ec.europa.eu/services/checkVatService", nullptr},
      {kVies, "/services/checkVatService", nullptr},
      {kLocal, "http://127.0.0.1:8790/services/checkVatService",
       "http://127.0.0.1:8790/services/checkVatService"},
      {kLocal, "http://localhost:9000/services/checkVatService",
       "http://localhost:9000/services/checkVatService"},
      {kLocal, "http://[::1]:9000/s", "http://[::1]:9000/s"},
      {kLocal, "http://ec.europa.eu/taxation_customs/vies/services/checkVatService", nullptr},
      {kLocal, "http://10.0.0.1/services/checkVatService", nullptr},
      {"not an address", "https://ec.europa.eu/services/checkVatService", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.configured) + " -> " + c.described);
    // nullopt means the endpoint must not be called.
    auto permitted = permitted_vies_endpoint(c.described, c.configured);
    if (c.permitted) {
      EXPECT_EQ(permitted, std::optional<std::string>(c.permitted));
    } else {
      EXPECT_EQ(permitted, std::nullopt);
    }
  }
}

TEST(ViesEndpoint, DescriptionOverHttpsOrOnLoopback) {
  // A description address may be fetched over https, or over plain http only on loopback.
  EXPECT_TRUE(is_permitted_vies_description_url(kVies));
  EXPECT_TRUE(is_permitted_vies_description_url(kLocal));
  EXPECT_TRUE(is_permitted_vies_description_url("http://localhost/x.wsdl"));
  EXPECT_FALSE(is_permitted_vies_description_url(
      "http://ec.europa.eu/taxation_customs/vies/checkVatService.wsdl"));
  // Other schemes and an empty address are refused.
  EXPECT_FALSE(is_permitted_vies_description_url("file:///etc/passwd"));
  EXPECT_FALSE(is_permitted_vies_description_url(""));
}

}  // namespace
}  // namespace tarvelo::clients
