/*
 * Tests validate_vat_number_vies against a local VIES service started per test, which records the
 * checks and requests it receives and can be scripted to answer, stall or name a foreign endpoint.
 * Each call first fetches the service description within its own limit, checks the endpoint it
 * names, then posts the check within the call limit. Cases that can be decided without the service
 * return before anything is fetched. Every failure of the service reads as unavailable, and only
 * well-formed answers keep a raw response.
 */
#include "clients/vat_service.h"

#include <gtest/gtest.h>

#include <chrono>

#include "shared_data.h"
#include "support/clock.h"
#include "vies_stand_in.h"

namespace tarvelo::clients {
namespace {
using namespace std::chrono_literals;
using testing::ViesStandIn;

class ViesCheckTest : public ::testing::Test {
 protected:
  // Points the options at the service's description and gives both steps a generous 30 s, so only
  // the tests that shorten a limit hit one.
  ViesServiceOptions options_for(const ViesStandIn& vies) {
    ViesServiceOptions options;
    options.wsdl_url = vies.wsdl_url();
    options.description_timeout = 30s;
    options.call_timeout = 30s;
    return options;
  }
  // Defaults to a legal person, the type that needs the remote check.
  ViesCheckOutcome check(const ViesStandIn& vies, std::string_view country, std::string_view number,
                         std::string_view type = "legal_person") {
    return validate_vat_number_vies(type, country, number, options_for(vies));
  }
};

TEST_F(ViesCheckTest, GermanNumberTypedWithDotsAndHyphenIsSentAsPrefixAndDigits) {
  TARVELO_SKIP_WITHOUT_VIES_DESCRIPTION();
  // A fixed clock lets checked_at be compared exactly.
  auto clock = std::make_shared<support::FixedClock>(std::chrono::sys_days{2024y / 5 / 1} + 12h);
  support::set_clock_for_tests(clock);
  ViesStandIn vies;
  ViesCheckOutcome outcome = check(vies, "de", "de 123.456-789");
  // Reset before any ASSERT can return early, so later tests always get the real clock back.
  support::reset_clock();

  auto checks = vies.checks();
  ASSERT_EQ(checks.size(), 1u);
  // The number goes out split: country DE and digits only, with the typed dots, hyphen and prefix
  // removed.
  EXPECT_EQ(checks[0]["countryCode"], "DE");
  EXPECT_EQ(checks[0]["vatNumber"], "123456789");
  // The SOAPAction header is an empty quoted string.
  EXPECT_EQ(checks[0]["soapAction"], "\"\"");
  EXPECT_EQ(checks[0]["path"], "/taxation_customs/vies/services/checkVatService");

  EXPECT_EQ(outcome.status, "valid");
  EXPECT_EQ(outcome.message, "PVN numurs derīgs VIES sistēmā.");
  EXPECT_EQ(outcome.vies_company_name, "Stand-in GmbH");
  EXPECT_EQ(outcome.vies_company_address, "Musterstraße 1\n10115 Berlin");
  EXPECT_EQ(outcome.checked_at, clock->now_utc());
  EXPECT_EQ(outcome.validated_identity, (ViesIdentity{"DE", "DE123456789"}));
  ASSERT_TRUE(outcome.raw_response);
  // Raw response fields in order: request date, country, number, valid, name, address, request
  // identifier, consultation number.
  EXPECT_EQ(*outcome.raw_response,
            (ViesRawResponse{"2024-05-01", "DE", "123456789", true, "Stand-in GmbH",
                             "Musterstraße 1\n10115 Berlin", "", ""}));
}

TEST_F(ViesCheckTest, GreekNumberIsSentAsEl) {
  TARVELO_SKIP_WITHOUT_VIES_DESCRIPTION();
  ViesStandIn vies;
  EXPECT_EQ(check(vies, "GR", "EL123456789").status, "valid");
  auto checks = vies.checks();
  ASSERT_EQ(checks.size(), 1u);
  // The service is asked with the EL prefix, not the GR country code.
  EXPECT_EQ(checks[0]["countryCode"], "EL");
  EXPECT_EQ(checks[0]["vatNumber"], "123456789");
}

TEST_F(ViesCheckTest, LatvianLegalClientIsAskedToo) {
  TARVELO_SKIP_WITHOUT_VIES_DESCRIPTION();
  ViesStandIn vies;
  // Domestic Latvian legal persons are still checked remotely.
  EXPECT_EQ(check(vies, "LV", "LV40003000000").status, "valid");
  ASSERT_EQ(vies.checks().size(), 1u);
  EXPECT_EQ(vies.checks()[0]["countryCode"], "LV");
}

// Cases decided without asking VIES at all: not even the description is loaded.
TEST_F(ViesCheckTest, NoRequestWhenTheCheckIsDecidedLocally) {
  TARVELO_SKIP_WITHOUT_VIES_DESCRIPTION();
  struct Case {
    const char* type;
    const char* country;
    const char* number;
    const char* status;
    const char* message;
  };
  const Case cases[] = {
      {"natural_person", "DE", "DE123456789", "not_required",
       "Fiziskai personai PVN pārbaude nav nepieciešama."},
      {"legal_person", "GB", "GB123456789", "not_required",
       "Ārpus ES klientiem VIES pārbaude nav nepieciešama."},
      {"legal_person", "EE", "", "invalid", "PVN numurs nav norādīts."},
      {"legal_person", "DE", "123456789", "invalid", "PVN numura formāts nav korekts."},
      {"legal_person", "AT", "AT12345678", "invalid", "PVN numura formāts nav korekts."},
      {"legal_person", "DE", "DE12345678X", "invalid", "PVN numura formāts nav korekts."},
      {"legal_person", "LT", "LT1234567890", "invalid", "PVN numura formāts nav korekts."},
  };
  // One service serves every case, so the empty request list at the end covers them all.
  ViesStandIn vies;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.country) + " " + c.number);
    ViesCheckOutcome outcome = check(vies, c.country, c.number, c.type);
    // Natural persons and non-EU clients are not_required; a missing or malformed number is
    // invalid with the format-check message.
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_FALSE(outcome.raw_response);
    EXPECT_EQ(outcome.vies_company_name, "");
  }
  EXPECT_TRUE(vies.requests().empty());
}

TEST_F(ViesCheckTest, EachScriptedAnswerGivesItsOutcome) {
  TARVELO_SKIP_WITHOUT_VIES_DESCRIPTION();
  struct Case {
    const char* number;
    const char* kind;
    const char* status;
    const char* message;
    bool keeps_raw;
  };
  const Case cases[] = {
      {"DE100000001", "invalid", "invalid", "PVN numurs nav derīgs VIES sistēmā.", true},
      {"DE100000002", "no-valid", "unavailable",
       "PVN pārbaude atgrieza nekorektu atbildi. Mēģini vēlreiz vēlāk.", true},
      {"DE100000003", "malformed", "unavailable", "PVN pārbaude šobrīd nav pieejama.", false},
      {"DE100000004", "html", "unavailable", "PVN pārbaude šobrīd nav pieejama.", false},
      {"DE100000005", "INVALID_INPUT", "unavailable", "PVN pārbaude šobrīd nav pieejama.", false},
      {"DE100000006", "SERVICE_UNAVAILABLE", "unavailable", "PVN pārbaude šobrīd nav pieejama.",
       false},
      {"DE100000007", "MS_UNAVAILABLE", "unavailable", "PVN pārbaude šobrīd nav pieejama.", false},
      {"DE100000008", "TIMEOUT", "unavailable", "PVN pārbaude šobrīd nav pieejama.", false},
      {"DE100000009", "SERVER_BUSY", "unavailable", "PVN pārbaude šobrīd nav pieejama.", false},
  };
  // Each "--answer" pair scripts the reply for one number, so a single service serves every case.
  std::vector<std::string> options;
  for (const Case& c : cases) {
    options.push_back("--answer");
    options.push_back(std::string(c.number) + "=" + c.kind);
  }
  ViesStandIn vies(options);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ViesCheckOutcome outcome = check(vies, "DE", c.number);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.vies_company_name, "");
    EXPECT_EQ(outcome.vies_company_address, "");
    // Only "invalid" and "no-valid" are well formed enough to keep a raw response; fault codes,
    // HTML and malformed bodies drop it.
    ASSERT_EQ(outcome.raw_response.has_value(), c.keeps_raw);
    if (c.keeps_raw) {
      EXPECT_EQ(outcome.raw_response->vat_number, std::string(c.number).substr(2));
      // "no-valid" leaves valid unset, which is reported as unavailable with its own message
      // rather than as invalid.
      EXPECT_EQ(outcome.raw_response->valid,
                std::string(c.kind) == "invalid" ? std::optional<bool>(false) : std::nullopt);
    }
  }
  // Every case reached the service exactly once, including the ones whose answer was rejected.
  EXPECT_EQ(vies.checks().size(), std::size(cases));
}

TEST_F(ViesCheckTest, SlowAnswerEndsWithinTheLimitAsUnavailable) {
  TARVELO_SKIP_WITHOUT_VIES_DESCRIPTION();
  // The stand-in would answer "valid" after two minutes: "unavailable" says the
  // call's limit ended the wait.
  ViesStandIn vies({"--default", "slow", "--slow-ms", "120000"});
  ViesServiceOptions options = options_for(vies);
  // 300 ms against a two-minute answer; the one recorded check shows the request was sent before
  // the limit ended the wait.
  options.call_timeout = 300ms;
  ViesCheckOutcome outcome = validate_vat_number_vies("legal_person", "DE", "DE123456789", options);
  EXPECT_EQ(outcome.status, "unavailable");
  EXPECT_EQ(outcome.message, "PVN pārbaude šobrīd nav pieejama.");
  EXPECT_EQ(vies.checks().size(), 1u);
}

TEST_F(ViesCheckTest, SlowDescriptionEndsWithinItsLimitWithoutACall) {
  TARVELO_SKIP_WITHOUT_VIES_DESCRIPTION();
  // The same for the description: without its limit it would come after two
  // minutes and the check would follow.
  ViesStandIn vies({"--description-delay-ms", "120000"});
  ViesServiceOptions options = options_for(vies);
  // Only the description limit is short; with no check recorded, the call never started.
  options.description_timeout = 300ms;
  ViesCheckOutcome outcome = validate_vat_number_vies("legal_person", "DE", "DE123456789", options);
  EXPECT_EQ(outcome.status, "unavailable");
  EXPECT_TRUE(vies.checks().empty());
}

// The description comes from outside: an endpoint it names off the VIES host
// is never called.
TEST_F(ViesCheckTest, EndpointOffTheViesHostIsNotCalled) {
  TARVELO_SKIP_WITHOUT_VIES_DESCRIPTION();
  ViesStandIn vies(
      {"--endpoint", "http://vies.invalid/taxation_customs/vies/services/checkVatService"});
  // The check reads as unavailable and the named endpoint gets no request.
  EXPECT_EQ(check(vies, "DE", "DE123456789").message, "PVN pārbaude šobrīd nav pieejama.");
  EXPECT_TRUE(vies.checks().empty());
}

TEST_F(ViesCheckTest, NoServiceGivesUnavailable) {
  ViesServiceOptions options;
  // Nothing answers at this address, so fetching the description fails and the check reads as
  // unavailable rather than throwing.
  options.wsdl_url = "http://127.0.0.1:9/taxation_customs/vies/checkVatService.wsdl";
  ViesCheckOutcome outcome = validate_vat_number_vies("legal_person", "DE", "DE123456789", options);
  EXPECT_EQ(outcome.status, "unavailable");
  EXPECT_EQ(outcome.message, "PVN pārbaude šobrīd nav pieejama.");
  // A description address over plain http off loopback is not even fetched.
  options.wsdl_url = "http://ec.europa.eu/taxation_customs/vies/checkVatService.wsdl";
  // Refused before any fetch, so the outcome is the same unavailable.
  EXPECT_EQ(validate_vat_number_vies("legal_person", "DE", "DE123456789", options).status,
            "unavailable");
}

}  // namespace
}  // namespace tarvelo::clients
