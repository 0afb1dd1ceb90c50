/*
 * Tests parse_url, which accepts only http and https addresses without user info. It splits them
 * into a lowercased scheme and host, a port, a path and a query. Tests is_loopback_host, which
 * accepts localhost in any case, 127.x addresses and ::1 with or without brackets.
 */
#include "xml/url.h"

#include <gtest/gtest.h>

namespace tarvelo::xml {
namespace {

TEST(Url, PartsOfHttpAddresses) {
  auto url = parse_url("HTTPS://EC.Europa.EU/taxation_customs/vies/checkVatService.wsdl?a=b");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "ec.europa.eu");
  // The https default port is filled in, and the path keeps its case.
  EXPECT_EQ(url->port, 443);
  EXPECT_EQ(url->path, "/taxation_customs/vies/checkVatService.wsdl");
  EXPECT_EQ(url->query, "a=b");
  url = parse_url("http://127.0.0.1:8790");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->port, 8790);
  // An address with no path gets "/".
  EXPECT_EQ(url->path, "/");
  for (const char* bad : {"", "relative/path", "/abs", "ftp://h/x", "file:///etc/passwd",
                          "https://user:pw@h/x", "http://h/ x", "mailto:a@b"}) {
    EXPECT_FALSE(parse_url(bad)) << bad;
  }
}

TEST(Url, LoopbackHosts) {
  for (const char* host : {"localhost", "LOCALHOST", "127.0.0.1", "127.10.0.3", "::1", "[::1]"}) {
    EXPECT_TRUE(is_loopback_host(host)) << host;
  }
  for (const char* host :
       {"", "128.0.0.1", "10.0.0.1", "localhost.example.com", "[::2]", "ec.europa.eu", "0.0.0.0"}) {
    EXPECT_FALSE(is_loopback_host(host)) << host;
  }
}

}  // namespace
}  // namespace tarvelo::xml
