// Shared money, percentage and donut formatting.
#include "services/reports/report_format.h"

#include <fmt/format.h>

#include "framework/forms.h"
#include "support/latvian_plural.h"

namespace tarvelo::services {

const std::vector<std::string> MONTH_NAMES = {"Janvāris",   "Februāris", "Marts",     "Aprīlis",
                                              "Maijs",      "Jūnijs",    "Jūlijs",    "Augusts",
                                              "Septembris", "Oktobris",  "Novembris", "Decembris"};

using support::Decimal;
using support::Rounding;

// Counts characters rather than bytes. Each step moves past one lead byte, then past any UTF-8
// continuation bytes (pattern 10xxxxxx). With "Jūnijs" and 3 letters, 'J' is 1 byte and 'ū' is 2
// bytes, so 4 bytes come back as "Jūn". A count of 0 or less gives an empty string, and a short
// text is returned whole.
std::string first_letters(std::string_view text, int letters) {
  std::size_t i = 0;
  for (int n = 0; n < letters && i < text.size(); ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

Decimal zero_money() { return Decimal::from_minor(0, 2); }

std::string money_display(const Decimal& value) {
  return value.quantize(2, Rounding::HalfUp).to_string();
}

std::string page_money_display(const Decimal& value) {
  return framework::format_form_decimal(value.quantize(2, Rounding::HalfUp));
}

std::string page_percentage_display(const Decimal& value) {
  return framework::format_form_decimal(value) + " %";
}

Decimal percentage(const Decimal& count, const Decimal& total) {
  // A zero or negative total returns 0.0 at scale 1 instead of dividing, so an empty period shows
  // 0,0 % rather than failing.
  if (total <= Decimal()) return Decimal::from_minor(0, 1);
  // The count is multiplied by 100 before dividing so that only one rounding happens. For example,
  // 1 of 3 gives 100 / 3 = 33.33…, which is kept as 33.3.
  return (count * Decimal::from_int(100)).divide(total, 1, Rounding::HalfUp);
}

Decimal percentage(std::int64_t count, std::int64_t total) {
  return percentage(Decimal::from_int(count), Decimal::from_int(total));
}

Decimal report_decimal(std::string_view text) {
  // Text that is empty or holds only whitespace gives the default Decimal without reaching parse,
  // so a blank cell never throws.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return Decimal();
  return Decimal::parse(text);
}

std::string build_status_donut_style(const std::vector<DonutItem>& items) {
  std::int64_t sum = 0;
  for (const DonutItem& item : items) sum += item.count;
  // When no item has a positive count (every count is zero or negative), the donut falls back to
  // the plain empty background and no gradient is built.
  if (sum <= 0) return std::string(DONUT_EMPTY_BACKGROUND);
  // The index of the last item with a positive count. Its segment is forced to end at exactly 360
  // degrees, so rounding never leaves an open gap.
  std::size_t last_visible = 0;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].count > 0) last_visible = i;
  const Decimal full = Decimal::from_minor(36000, 2);
  Decimal cursor = Decimal::from_minor(0, 2);
  std::string segments;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].count <= 0) continue;
    // Each span is count × 360 / sum, rounded half-even to 2 places. With counts 1 and 6 the spans
    // are 51.43 and 308.57. Each segment starts where the previous one ended, so the segments
    // never overlap.
    const Decimal span = (Decimal::from_int(items[i].count) * Decimal::from_int(360))
                             .divide(Decimal::from_int(sum), 2, Rounding::HalfEven);
    Decimal end = cursor + span;
    // This clamps rounding overshoot past 360.00 and closes the last visible segment on exactly
    // 360.00 whatever its own rounded span was.
    if (end > full || i == last_visible) end = full;
    if (!segments.empty()) segments += ", ";
    segments +=
        fmt::format("{} {}deg {}deg", items[i].color, cursor.to_string(2), end.to_string(2));
    cursor = end;
  }
  return "conic-gradient(" + segments + ")";
}

std::string other_currencies_text(const OtherCurrencyTotals& totals) {
  std::string list;
  // A std::map iterates in key order, so currency codes appear sorted. Zero amounts are skipped,
  // so an all-zero map yields an empty string.
  for (const auto& [currency, minor] : totals)
    if (minor != 0)
      list += (list.empty() ? "" : ", ") +
              page_money_display(support::Decimal::from_minor(minor, 2)) + " " + currency;
  return list.empty() ? list : "Citās valūtās: " + list;
}

std::string other_currencies_text(const OtherCurrencyCounts& totals, std::string_view singular,
                                  std::string_view plural) {
  std::string list;
  for (const auto& [currency, counted] : totals)
    if (counted.count != 0)
      list += (list.empty() ? "" : ", ") + support::latvian_count(counted.count, singular, plural) +
              " · " + page_money_display(support::Decimal::from_minor(counted.minor, 2)) + " " +
              currency;
  return list.empty() ? list : "Citās valūtās: " + list;
}

}  // namespace tarvelo::services
