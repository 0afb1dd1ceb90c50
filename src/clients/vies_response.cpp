// Reading the VIES answer into its raw record.
#include "clients/vies_response.h"

#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::clients {
namespace {

// An absent value or one that trims to nothing gives the fallback, so a name of "   " becomes ""
// and an absent countryCode becomes the code that was sent.
std::string or_default(const std::optional<std::string>& value, std::string_view fallback) {
  std::string trimmed = value ? support::trim(*value) : std::string();
  return trimmed.empty() ? std::string(fallback) : trimmed;
}

// "2024-05-01+02:00" and "2024-05-01Z" -> "2024-05-01"; other text unchanged.
std::string iso_date_text(const std::string& text) {
  // Only text whose first ten characters form a date that parse_iso_date accepts is shortened;
  // shorter text, such as the empty default, comes back unchanged.
  if (text.size() < 10 || !support::parse_iso_date(std::string_view(text).substr(0, 10))) {
    return text;
  }
  // The rest after the date: "2024-05-01+02:00" leaves "+02:00", which has size 6, '+' first and
  // ':' at index 3, so the result is "2024-05-01"; "2024-05-01T10:00Z" is kept whole.
  std::string_view zone = std::string_view(text).substr(10);
  const bool plain_zone =
      zone.empty() || zone == "Z" ||
      (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':');
  return plain_zone ? text.substr(0, 10) : text;
}

}  // namespace

// Matching is exact after trimming, so " true " gives true, while "TRUE" or "yes" gives nothing.
std::optional<bool> parse_vies_boolean(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string value(support::trim_ascii(*text));
  if (value == "true" || value == "1") return true;
  if (value == "false" || value == "0") return false;
  return std::nullopt;
}

ViesRawResponse serialize_vies_response(const ViesAnswer& answer,
                                        std::string_view sent_country_code,
                                        std::string_view sent_vat_number) {
  ViesRawResponse raw;
  raw.request_date = iso_date_text(or_default(answer.request_date, ""));
  raw.country_code = or_default(answer.country_code, sent_country_code);
  raw.vat_number = or_default(answer.vat_number, sent_vat_number);
  raw.valid = parse_vies_boolean(answer.valid);
  raw.name = or_default(answer.name, "");
  raw.address = or_default(answer.address, "");
  const std::string identifier = or_default(answer.request_identifier, "");
  const std::string consultation = or_default(answer.consultation_number, "");
  // Each identifier falls back on the other, so an answer with only a consultation number "X"
  // fills both fields with "X".
  raw.request_identifier = identifier.empty() ? consultation : identifier;
  raw.consultation_number = consultation.empty() ? identifier : consultation;
  return raw;
}

}  // namespace tarvelo::clients
