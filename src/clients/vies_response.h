// The VIES answer: the values read from a `checkVatResponse`, and the raw
// answer record that is kept with a check (and, later, its evidence).
//
// Pure functions; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::clients {

// The answer's elements as they arrived (untrimmed); nothing for an absent one.
struct ViesAnswer {
  std::optional<std::string> country_code;
  std::optional<std::string> vat_number;
  std::optional<std::string> request_date;
  std::optional<std::string> valid;
  std::optional<std::string> name;
  std::optional<std::string> address;
  std::optional<std::string> request_identifier;
  std::optional<std::string> consultation_number;
};

// The raw answer record; its JSON keys, in order, are requestDate, countryCode,
// vatNumber, valid, name, address, requestIdentifier, consultationNumber.
struct ViesRawResponse {
  std::string request_date;         // ISO date text, or empty
  std::string country_code;         // the answer's, or the code that was sent
  std::string vat_number;           // the answer's, or the number sent (without prefix)
  std::optional<bool> valid;        // nothing when the answer has no yes/no value
  std::string name;                 // trimmed, or empty
  std::string address;              // trimmed, or empty
  std::string request_identifier;   // else the consultation number, else empty
  std::string consultation_number;  // else the request identifier, else empty
  bool operator==(const ViesRawResponse&) const = default;
};

// The xsd:boolean reading of a text ("true"/"1", "false"/"0", blanks around
// allowed); nothing for any other text or none.
std::optional<bool> parse_vies_boolean(const std::optional<std::string>& text);

// The record of `answer` for the check sent as `sent_country_code` and
// `sent_vat_number`. Each value is trimmed; an absent or empty value gives its
// default; a date (with or without a time zone) gives its "YYYY-MM-DD" text.
ViesRawResponse serialize_vies_response(const ViesAnswer& answer,
                                        std::string_view sent_country_code,
                                        std::string_view sent_vat_number);

}  // namespace tarvelo::clients
