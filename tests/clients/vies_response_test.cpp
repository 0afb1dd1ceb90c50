/*
 * Tests how a VIES answer becomes the stored raw response: values are trimmed, blank ones fall
 * back to what was sent, dates lose their zone, the yes/no text is parsed, and the two reference
 * numbers fill in for each other. The raw response is then written as JSON with a fixed key order.
 */
#include "clients/vies_response.h"

#include <gtest/gtest.h>

#include "clients/vies_response_json.h"

namespace tarvelo::clients {
namespace {

TEST(ViesResponse, ValuesAreTrimmedAndDefaultToWhatWasSent) {
  ViesAnswer answer;
  answer.country_code = " ";
  answer.request_date = "2024-05-01+02:00";
  answer.valid = " true ";
  answer.name = "\n  Firma  \n";
  answer.consultation_number = " WAPIAAAAXyz ";
  // The blank country falls back to the sent EL, the zone is cut from the date, " true " is
  // trimmed before parsing, and the only reference given fills both reference fields.
  ViesRawResponse raw = serialize_vies_response(answer, "EL", "123456789");
  EXPECT_EQ(raw, (ViesRawResponse{"2024-05-01", "EL", "123456789", true, "Firma", "", "WAPIAAAAXyz",
                                  "WAPIAAAAXyz"}));
}

TEST(ViesResponse, DatesAndYesNoValues) {
  ViesAnswer answer;
  // A trailing Z or numeric offset is cut from an ISO date; any other form is kept as given.
  for (const auto& [text, iso] :
       std::vector<std::pair<std::string, std::string>>{{"2024-05-01", "2024-05-01"},
                                                        {"2024-05-01Z", "2024-05-01"},
                                                        {"2024-05-01-05:00", "2024-05-01"},
                                                        {"01.05.2024", "01.05.2024"}}) {
    answer.request_date = text;
    EXPECT_EQ(serialize_vies_response(answer, "DE", "1").request_date, iso);
  }
  // Only 1, true, 0 and false are read, case-sensitively; anything else, empty or absent gives
  // nullopt.
  EXPECT_EQ(parse_vies_boolean(std::string("1")), true);
  EXPECT_EQ(parse_vies_boolean(std::string("false")), false);
  EXPECT_EQ(parse_vies_boolean(std::string("0")), false);
  EXPECT_EQ(parse_vies_boolean(std::string("TRUE")), std::nullopt);
  EXPECT_EQ(parse_vies_boolean(std::string("")), std::nullopt);
  EXPECT_EQ(parse_vies_boolean(std::nullopt), std::nullopt);
}

TEST(ViesResponse, RequestIdentifierAndConsultationNumberStandInForEachOther) {
  ViesAnswer answer;
  answer.request_identifier = "R1";
  ViesRawResponse raw = serialize_vies_response(answer, "DE", "1");
  EXPECT_EQ(raw.request_identifier, "R1");
  // With the consultation number empty, it takes the request identifier; once both are given, each
  // keeps its own.
  EXPECT_EQ(raw.consultation_number, "R1");
  answer.consultation_number = "C1";
  raw = serialize_vies_response(answer, "DE", "1");
  EXPECT_EQ(raw.request_identifier, "R1");
  EXPECT_EQ(raw.consultation_number, "C1");
}

TEST(ViesResponse, JsonKeysInTheirOrder) {
  ViesRawResponse raw{"2024-05-01", "DE", "123456789", std::nullopt, "Ä", "", "", ""};
  // Keys follow VIES naming in a fixed order, an unset valid is written as null, and non-ASCII
  // text is not escaped.
  EXPECT_EQ(vies_raw_response_json(raw).dump(),
            R"({"requestDate":"2024-05-01","countryCode":"DE","vatNumber":"123456789",)"
            R"("valid":null,"name":"Ä","address":"","requestIdentifier":"",)"
            R"("consultationNumber":""})");
  raw.valid = false;
  EXPECT_EQ(vies_raw_response_json(raw)["valid"], false);
}

}  // namespace
}  // namespace tarvelo::clients
