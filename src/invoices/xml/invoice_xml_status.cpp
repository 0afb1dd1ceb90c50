// The latest XML validation run and its detail status.
#include "invoices/xml/invoice_xml_status.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/settings.h"
#include "framework/model_query.h"
#include "validation/validation_options.h"
#include "validation/validation_result.h"

namespace tarvelo::invoices {
namespace {

// Parses without exceptions. Text that is not valid JSON, or whose top level is not an object (say
// "" or "[1]"), becomes an empty object, so callers can use find, value and contains without
// checking first.
nlohmann::json parse_object(const std::string& text) {
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  return value.is_object() ? value : nlohmann::json::object();
}

// Appends each non-empty string of a JSON array to `out` unless it is already there, keeping
// first-seen order. A value that is not an array, and items that are not strings, add nothing.
void add_texts(const nlohmann::json& list, std::vector<std::string>& out) {
  if (!list.is_array()) return;
  for (const auto& item : list) {
    if (!item.is_string()) continue;
    std::string text = item.get<std::string>();
    if (!text.empty() && std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
  }
}

}  // namespace

// A document without an id has no runs. The newest run is the one with the latest created_at, with
// the higher id breaking ties. Any exception from the query reads as no run.
std::optional<InvoiceXmlValidationRun> latest_xml_validation_for(const Invoice& invoice) {
  if (!invoice.id) return std::nullopt;
  try {
    auto runs = invoice_xml_validation_run_model().list(
        framework::Query().where("invoice", invoice.id).order_by({"-created_at", "-id"}).limit(1));
    if (runs.empty()) return std::nullopt;
    return runs.front();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace {

// The level as the pages name it; the stored labels stay as they are.
std::string_view level_words(validation::Level level) {
  switch (level) {
    case validation::Level::basic:
      return "pamata pārbaude";
    case validation::Level::syntax:
      return "XML sintakse";
    case validation::Level::xsd:
      return "UBL 2.1 shēma";
    case validation::Level::en16931:
      return "Eiropas e-rēķina standarts (EN 16931)";
    case validation::Level::peppol:
      return "Peppol priekšpārbaude";
  }
  // Reached only for a value outside the listed levels, which then gets an empty name.
  return "";
}

}  // namespace

// A level counts as ran when its section says configured and holds a boolean `valid`. It counts as
// skipped when the section is empty, says configured without a verdict, or its rule file is
// present. Otherwise it is not configured. A level that has no object section goes into none of
// the three lists.
std::string validation_levels_text(const std::string& result_json,
                                   const validation::RuleFiles& files, bool credit_note) {
  const nlohmann::json result = parse_object(result_json);
  std::vector<std::string> ran, not_configured, skipped;
  for (validation::Level level : validation::LEVELS) {
    const auto found = result.find(std::string(validation::level_key(level)));
    if (found == result.end() || !found->is_object()) continue;
    const nlohmann::json& section = *found;
    const std::string words(level_words(level));
    const auto valid = section.find("valid");
    if (section.value("configured", false) && valid != section.end() && valid->is_boolean())
      ran.push_back(words);
    else if (section.empty() || section.value("configured", false) ||
             validation::level_has_rule_files(level, files, credit_note))
      // A refusal came first, or an earlier step failed: the level had its
      // rules but was not run.
      skipped.push_back(words);
    else
      not_configured.push_back(words);
  }
  const std::size_t total = validation::LEVELS.size();
  // Example with five levels where basic and syntax ran and xsd only was unconfigured: "Pārbaudīti
  // 2 no 5 validācijas līmeņiem: pamata pārbaude, XML sintakse. Nav konfigurēti: UBL 2.1 shēma."
  if (ran.empty() && not_configured.empty() && skipped.empty()) return "";
  if (ran.size() == total) return "Pārbaudīti visi 5 validācijas līmeņi.";
  auto joined = [](const std::vector<std::string>& labels) {
    std::string out;
    for (const std::string& label : labels) out += (out.empty() ? "" : ", ") + label;
    return out;
  };
  // When no level ran, the sentence ends at "līmeņiem." and only the not-configured and skipped
  // lists follow.
  std::string text = "Pārbaudīti " + std::to_string(ran.size()) + " no " + std::to_string(total) +
                     " validācijas līmeņiem" + (ran.empty() ? "." : ": " + joined(ran) + ".");
  if (!not_configured.empty()) text += " Nav konfigurēti: " + joined(not_configured) + ".";
  if (!skipped.empty()) text += " Izlaisti pēc neizdevušās pārbaudes: " + joined(skipped) + ".";
  return text;
}

std::string validation_levels_text(const std::string& result_json, bool credit_note) {
  validation::RuleFiles files;
  // Without installed settings the rule files stay default-constructed, so a level without a
  // verdict falls under skipped only if its section is empty or says configured.
  if (core::has_settings()) files = validation::validation_options().rule_files;
  return validation_levels_text(result_json, files, credit_note);
}

// Top-level errors come first, then each ui_statuses entry's errors. Duplicates are dropped across
// both sources, not just within one.
std::vector<std::string> validation_result_errors(const std::string& result_json) {
  const nlohmann::json result = parse_object(result_json);
  std::vector<std::string> errors;
  if (result.contains("errors")) add_texts(result["errors"], errors);
  if (result.contains("ui_statuses") && result["ui_statuses"].is_array())
    for (const auto& entry : result["ui_statuses"])
      if (entry.is_object() && entry.contains("errors")) add_texts(entry["errors"], errors);
  return errors;
}

XmlDetailStatus xml_detail_status(const InvoiceXmlValidationRun& run) {
  const nlohmann::json result = parse_object(run.validation_result);
  // overall_valid is checked before system_error, so a result that sets both reads as valid.
  if (result.value("overall_valid", false) == true)
    return {"valid", "E-rēķina XML: Derīgs", "XML fails sagatavots lejupielādei.", {}};
  if (result.value("system_error", false) == true)
    return {"system_error",
            "XML failu nevar sagatavot.",
            "Mēģini vēlreiz vai pārbaudi sistēmas žurnālu.",
            {}};
  // The run's separate `errors` text, read as a JSON array, is used only when the result holds no
  // errors. If it cannot be read it adds nothing, and needs_fix may then carry an empty list.
  std::vector<std::string> errors = validation_result_errors(run.validation_result);
  if (errors.empty()) {
    nlohmann::json stored = nlohmann::json::parse(run.errors, nullptr, false);
    add_texts(stored, errors);
  }
  return {"needs_fix", "E-rēķina XML: Nepieciešami labojumi",
          "Aizpildi norādītos datus un mēģini vēlreiz.", errors};
}

}  // namespace tarvelo::invoices
