// Report periods: parsing, labels, file name and links.
#include "services/reports/report_period.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

#include <fmt/format.h>

#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::services {

// The full lower-case month names, indexed by month minus one; month_name reads them, and
// display_label and period_title build on that.
const std::vector<std::string> MONTH_NAMES_LOWER = {
    "janvāris", "februāris", "marts",      "aprīlis",  "maijs",     "jūnijs",
    "jūlijs",   "augusts",   "septembris", "oktobris", "novembris", "decembris"};
// The short month labels, indexed by month minus one; month_choices gives one to each of the
// twelve month links.
const std::vector<std::string> MONTH_SHORT_NAMES = {"Jan", "Feb", "Mar", "Apr", "Mai", "Jūn",
                                                    "Jūl", "Aug", "Sep", "Okt", "Nov", "Dec"};

namespace {

using std::chrono::year_month_day;

// A decimal whole number with blanks around it, or none.
std::optional<int> whole_number(std::optional<std::string> text) {
  // A missing parameter gives no number, so from_query falls back to the default period instead of
  // failing.
  if (!text) return std::nullopt;
  std::string_view s = support::trim_ascii(*text);
  // Only one leading plus is dropped, because std::from_chars does not accept it: " +2026 " reads
  // as 2026. A minus sign is read by from_chars itself.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole trimmed text must be used up: "2026x" stops at the x and fails, an empty text fails,
  // and a value too large for int fails through the error code.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// The month is not checked here; callers pass only 1 to 12 or the December rollover handled in the
// constructor.
year_month_day first_of(int year, int month) {
  return std::chrono::year(year) / std::chrono::month(static_cast<unsigned>(month)) /
         std::chrono::day(1);
}

}  // namespace

ReportPeriod::ReportPeriod(std::string mode, int year, std::optional<int> month)
    : mode_(std::move(mode)), year_(year), month_(month) {
  if (month_) {
    start_ = first_of(year, *month_);
    // December has no month 13, so its end rolls over to the next January: month 12 of 2026 gives
    // the range from 2026-01-12… more exactly, from 01.12.2026 up to 01.01.2027, which is
    // excluded.
    end_ = *month_ == 12 ? first_of(year + 1, 1) : first_of(year, *month_ + 1);
  } else {
    // A year covers 1 January of that year up to 1 January of the next, which is excluded.
    start_ = first_of(year, 1);
    end_ = first_of(year + 1, 1);
  }
}

ReportPeriod ReportPeriod::month_period(int year, int month) {
  // Only month_period checks the month; year_period and the private constructor take any year as
  // given.
  if (month < 1 || month > 12) throw std::invalid_argument("month must be 1 to 12");
  return ReportPeriod("month", year, month);
}

ReportPeriod ReportPeriod::year_period(int year) { return ReportPeriod("year", year, {}); }

ReportPeriod ReportPeriod::default_period(std::optional<year_month_day> today) {
  // With no date given, the current Riga date decides the month.
  const year_month_day day = today ? *today : support::riga_today();
  return month_period(static_cast<int>(day.year()), static_cast<int>(unsigned(day.month())));
}

ReportPeriod ReportPeriod::from_query(const framework::QueryDict& params,
                                      std::optional<year_month_day> today) {
  // The mode is trimmed and lower-cased, so " Month " and "month" are read the same way.
  std::string mode = support::to_lower_ascii(support::trim_ascii(params.value("period")));
  const std::string year_text = params.value("year");
  // With no period but a year given, a year report is meant; with neither, the current month is
  // used.
  if (mode.empty()) {
    if (year_text.empty()) return default_period(today);
    mode = "year";
  }
  const std::optional<int> year = whole_number(params.get("year"));
  // An unreadable year or one outside MIN_REPORT_YEAR to MAX_REPORT_YEAR is not an error: it gives
  // the default period.
  if (!year || *year < MIN_REPORT_YEAR || *year > MAX_REPORT_YEAR) return default_period(today);
  if (mode == "year") return year_period(*year);
  if (mode == "month") {
    const std::optional<int> month = whole_number(params.get("month"));
    // A month mode with a missing or out-of-range month, and any mode other than "year" or
    // "month", both end in the default period below.
    if (month && *month >= 1 && *month <= 12) return month_period(*year, *month);
  }
  return default_period(today);
}

ReportPeriod ReportPeriod::with_year(int year) const {
  // A month period keeps its month number, and month_period accepts it again because it was
  // checked when the period was made.
  return month_ ? month_period(year, *month_) : year_period(year);
}

std::string ReportPeriod::month_name() const {
  return month_ ? MONTH_NAMES_LOWER[*month_ - 1] : std::string();
}

std::string ReportPeriod::display_label() const {
  if (!month_) return fmt::format("Viss {}. gads", year_);
  std::string name = month_name();
  // Only the first byte is raised, which works here because every month name starts with an ASCII
  // letter: "marts" becomes "Marts 2026".
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return fmt::format("{} {}", name, year_);
}

std::string ReportPeriod::period_title() const {
  return month_ ? fmt::format("{}. gada {}", year_, month_name()) : fmt::format("{}. gads", year_);
}

std::string ReportPeriod::filename_period() const {
  // The month is zero-padded so that file names sort in order: March 2026 gives "2026-03".
  return month_ ? fmt::format("{}-{:02d}", year_, *month_) : std::to_string(year_);
}

std::string ReportPeriod::filename() const {
  return "Tarvelo_atskaite_" + filename_period() + ".pdf";
}

std::string ReportPeriod::date_from_display() const { return dotted_date(start_); }

std::string ReportPeriod::date_to_display() const {
  // The end is exclusive, so one day is taken off: for March 2026 the end is 2026-04-01, shown as
  // "31.03.2026".
  return dotted_date(year_month_day(std::chrono::sys_days(end_) - std::chrono::days(1)));
}

std::string ReportPeriod::query_string() const {
  // mode_ goes out as stored, so the text read back by from_query gives an equal period.
  std::string text = fmt::format("period={}&year={}", mode_, year_);
  if (month_) text += fmt::format("&month={}", *month_);
  return text;
}

std::vector<MonthChoice> ReportPeriod::month_choices() const {
  std::vector<MonthChoice> choices;
  // Each link stays in this period's year. A link is active only in a month period and only for
  // its own month; in a year period none are active.
  for (int m = 1; m <= 12; ++m)
    choices.push_back({m, MONTH_SHORT_NAMES[m - 1], month_ && *month_ == m,
                       month_period(year_, m).query_string()});
  return choices;
}

ReportPeriod coerce_report_period(int year) { return ReportPeriod::year_period(year); }

ReportPeriod coerce_report_period(std::string_view year) {
  // The text is read the same way as a query value, with blanks and one plus sign allowed. There
  // is no range check, so "0" gives year 0.
  std::optional<int> number = whole_number(std::string(year));
  if (!number)
    throw std::invalid_argument("invalid literal for a year: '" + std::string(year) + "'");
  return ReportPeriod::year_period(*number);
}

std::string dotted_date(year_month_day date) {
  return fmt::format("{:02d}.{:02d}.{:04d}", unsigned(date.day()), unsigned(date.month()),
                     static_cast<int>(date.year()));
}

}  // namespace tarvelo::services
