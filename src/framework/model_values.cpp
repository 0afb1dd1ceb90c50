// Stored column values as texts for forms and lists.
#include "framework/model_values.h"

#include <date/tz.h>

#include <cstdio>

#include "framework/forms.h"
#include "framework/timestamps.h"
#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::framework {
namespace {

// "YYYY-MM-DD HH:MM:SS" (or with a 'T', or without seconds) as its parts.
bool split_timestamp(std::string_view text, std::chrono::year_month_day& day, int& h, int& m,
                     int& s) {
  // Needs at least "YYYY-MM-DD hh:mm" (16 characters) with a space or 'T' between date and time.
  if (text.size() < 16 || (text[10] != ' ' && text[10] != 'T')) return false;
  auto date = support::parse_iso_date(text.substr(0, 10));
  if (!date) return false;
  unsigned hh = 0, mm = 0, ss = 0;
  std::string rest(text.substr(11));
  // Each %2u reads up to two digits; n is 2 for "hh:mm" (ss stays 0) and 3 for "hh:mm:ss".
  int n = std::sscanf(rest.c_str(), "%2u:%2u:%2u", &hh, &mm, &ss);
  if (n < 2 || hh > 23 || mm > 59 || ss > 59) return false;
  std::size_t expected = n == 2 ? 5 : 8;
  // A shorter rest such as "9:30" fails; longer text passes here, with anything after the time
  // ignored.
  if (rest.size() < expected) return false;
  day = *date;
  h = static_cast<int>(hh);
  m = static_cast<int>(mm);
  s = static_cast<int>(ss);
  return true;
}

// The fields are taken as UTC, with no zone conversion.
std::optional<std::chrono::system_clock::time_point> parse_utc(std::string_view text) {
  std::chrono::year_month_day day;
  int h = 0, m = 0, s = 0;
  if (!split_timestamp(text, day, h, m, s)) return std::nullopt;
  return std::chrono::sys_days(day) + std::chrono::hours(h) + std::chrono::minutes(m) +
         std::chrono::seconds(s);
}

// Zero-pads to two digits, e.g. 7 gives "07".
std::string two(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Reorders the ISO text by fixed offsets into DD.MM.YYYY.
std::string dotted_date(std::chrono::year_month_day d) {
  std::string iso = support::format_iso_date(d);
  return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
}

std::string text_of(const db::Value& value) {
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  if (auto* n = std::get_if<std::int64_t>(&value)) return std::to_string(*n);
  // A double prints with six decimals through std::to_string; NULL and other kinds give an empty
  // text.
  if (auto* d = std::get_if<double>(&value)) return std::to_string(*d);
  return {};
}

}  // namespace

std::string form_text(const Column& column, const db::Value& value) {
  // NULL gives an empty field for every column type.
  if (std::holds_alternative<std::nullptr_t>(value)) return {};
  switch (column.type()) {
    case ColumnType::Decimal:
      return format_form_decimal(decimal_value(column, value));
    case ColumnType::Boolean:
      // A stored 0 or empty text gives an empty field, anything else "on", the value an HTML
      // checkbox submits.
      return text_of(value) == "0" || text_of(value).empty() ? "" : "on";
    case ColumnType::DateTime: {
      auto when = parse_utc(text_of(value));
      // Text that doesn't parse as a timestamp is shown as stored.
      if (!when) return text_of(value);
      // Stored UTC is shown in Riga local time, with seconds.
      support::LocalDateTime local = support::riga_local_time(*when);
      return support::format_iso_date(local.date) + " " + two(local.hour) + ":" +
             two(local.minute) + ":" + two(local.second);
    }
    default:
      return text_of(value);
  }
}

std::string display_value(const Column& column, const db::Value& value) {
  if (std::holds_alternative<std::nullptr_t>(value)) return "-";
  std::string text = text_of(value);
  // Choices win over the column type; an empty value shows "-".
  if (!column.choice_list().empty()) return text.empty() ? "-" : column.choice_label(text);
  switch (column.type()) {
    case ColumnType::Boolean:
      // Labels for false and true.
      return text == "0" || text.empty() ? "Nē" : "Jā";
    case ColumnType::Decimal:
      return format_form_decimal(decimal_value(column, value));
    case ColumnType::Date:
      if (auto d = support::parse_iso_date(text)) return dotted_date(*d);
      return text.empty() ? "-" : text;
    case ColumnType::DateTime: {
      auto when = parse_utc(text);
      if (!when) return text.empty() ? "-" : text;
      support::LocalDateTime local = support::riga_local_time(*when);
      // Lists show local time to the minute only.
      return dotted_date(local.date) + " " + two(local.hour) + ":" + two(local.minute);
    }
    default:
      return text.empty() ? "-" : text;
  }
}

std::optional<std::string> riga_input_to_utc_text(std::string_view input) {
  std::string t = support::trim(input);
  // DD.MM.YYYY ... -> YYYY-MM-DD ...
  if (t.size() >= 10 && t[2] == '.' && t[5] == '.')
    t = t.substr(6, 4) + "-" + t.substr(3, 2) + "-" + t.substr(0, 2) + t.substr(10);
  std::chrono::year_month_day day;
  int h = 0, m = 0, s = 0;
  if (!split_timestamp(t, day, h, m, s)) return std::nullopt;
  // Only an exact "hh:mm" (5) or "hh:mm:ss" (8) after the date is accepted, so the trailing text
  // split_timestamp lets through is rejected here.
  std::size_t tail = t.size() - 11;
  if (tail != 5 && tail != 8) return std::nullopt;
  // The zone is looked up once; later calls reuse the pointer.
  static const date::time_zone* riga = date::locate_zone("Europe/Riga");
  auto local =
      date::local_days(date::year_month_day(date::year(static_cast<int>(day.year())),
                                            date::month(static_cast<unsigned>(day.month())),
                                            date::day(static_cast<unsigned>(day.day())))) +
      std::chrono::hours(h) + std::chrono::minutes(m) + std::chrono::seconds(s);
  // A time the clocks skip gives the moment of the change; one they pass
  // twice, the earlier instant.
  auto utc = riga->to_sys(local, date::choose::earliest);
  // The result is UTC text in the stored timestamp format.
  return utc_timestamp_text(std::chrono::system_clock::time_point(utc));
}

}  // namespace tarvelo::framework
