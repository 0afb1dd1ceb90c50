// Column values between their stored form and the texts people see and type:
// decimals with a comma, dates as DD.MM.YYYY on lists and YYYY-MM-DD in date
// inputs, date-times stored in UTC and shown (and typed) in Europe/Riga time.
// Pure functions, thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/model.h"

namespace tarvelo::framework {

// The text a form field shows for a stored value ("" for NULL).
std::string form_text(const Column& column, const db::Value& value);
// The text a list shows: a choice's label, "Jā"/"Nē", 12,50, 05.03.2024,
// 05.03.2024 14:30 (Riga); "-" for an empty value. References show the id:
// callers put the referenced row's text in its place.
std::string display_value(const Column& column, const db::Value& value);

// A Riga wall-clock time typed as "YYYY-MM-DD HH:MM[:SS]" or
// "DD.MM.YYYY HH:MM[:SS]" as the stored UTC text; no value when malformed.
std::optional<std::string> riga_input_to_utc_text(std::string_view text);

}  // namespace tarvelo::framework
