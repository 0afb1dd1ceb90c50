// The invoice arithmetic's table of cases (arithmetic_cases.json beside this
// file), which the page script's test runs as well: a rule changed on one
// side only fails one of them. Amounts are decimal texts; a line with
// "times" stands for that many equal lines, a case with "repeat" repeats its
// whole list of lines.
#pragma once

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "invoices/invoice_line.h"
#include "support/decimal.h"

namespace tarvelo::testing {

inline const nlohmann::json& arithmetic_cases() {
  static const nlohmann::json cases = [] {
    const std::string path =
        std::string(TARVELO_TEST_SOURCE_DIR) + "/tests/invoices/arithmetic_cases.json";
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    return nlohmann::json::parse(in);
  }();
  return cases;
}

inline support::Decimal case_dec(const nlohmann::json& value) {
  return support::Decimal::parse(value.get<std::string>());
}

inline std::string case_text(const nlohmann::json& object, const char* name) {
  return object.contains(name) ? object.at(name).get<std::string>() : std::string();
}

// A case's lines with "times" and "repeat" written out.
inline std::vector<nlohmann::json> case_lines(const nlohmann::json& c) {
  std::vector<nlohmann::json> once;
  for (const nlohmann::json& line : c.at("lines"))
    for (int i = 0; i < line.value("times", 1); ++i) once.push_back(line);
  std::vector<nlohmann::json> lines;
  for (int i = 0; i < c.value("repeat", 1); ++i)
    lines.insert(lines.end(), once.begin(), once.end());
  return lines;
}

// A line of a case as a stored line: its rate and its category ("zero" for
// 0 %, else "standard", unless the case names one), its reference pair and,
// when the case gives one, its net.
inline invoices::InvoiceLine case_line(const nlohmann::json& spec) {
  invoices::InvoiceLine line;
  line.vat_rate = case_dec(spec.at("rate"));
  line.vat_category = spec.contains("category") ? case_text(spec, "category")
                      : line.vat_rate.is_zero() ? "zero"
                                                : "standard";
  line.vat_reference = case_text(spec, "reference");
  line.vat_reference_custom = case_text(spec, "custom");
  if (spec.contains("net")) line.line_subtotal = case_dec(spec.at("net"));
  return line;
}

}  // namespace tarvelo::testing
