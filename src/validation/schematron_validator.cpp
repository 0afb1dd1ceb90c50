// The stylesheet run and the reading of its SVRL report. The document is
// parsed here first with the safe parser, so that nothing with a document
// type declaration (external entities) ever reaches the Java parser.
#include "validation/schematron_validator.h"

#include <algorithm>
#include <system_error>

#include "support/text.h"
#include "validation/ubl_document.h"
#include "xml/safe_parse.h"
#include "xml/xpath.h"
#include "xml/xslt_worker.h"

namespace tarvelo::validation {
namespace {

constexpr std::string_view SVRL_NAMESPACE = "http://purl.oclc.org/dsdl/svrl";
// The report lists every fired rule, so it grows with the document.
constexpr std::size_t MAX_REPORT_BYTES = 64 * 1024 * 1024;

// A lower-case letter, space or other character ends the candidate id, so "[br-01]" is not taken.
bool rule_id_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; }

// The first "[RULE-ID]" of `text`: capital letters, digits and hyphens.
std::string bracketed_rule_id(std::string_view text) {
  // Each '[' is tried in turn: in "[x] [BR-01] text" the first bracket fails on 'x' and "BR-01" is
  // returned. "[]" is refused because the id needs at least one character.
  for (std::size_t open = text.find('['); open != std::string_view::npos;
       open = text.find('[', open + 1)) {
    std::size_t end = open + 1;
    while (end < text.size() && rule_id_char(text[end])) ++end;
    // The end < text.size() test guards the index, so an unclosed "[BR-01" at the end of the text
    // is not matched.
    if (end > open + 1 && end < text.size() && text[end] == ']') {
      return std::string(text.substr(open + 1, end - open - 1));
    }
  }
  return "";
}

bool non_blocking(std::string_view rule_id) {
  // An exact match against the list; an empty rule id never matches.
  return std::find(std::begin(EN16931_NON_BLOCKING_RULE_IDS),
                   std::end(EN16931_NON_BLOCKING_RULE_IDS),
                   rule_id) != std::end(EN16931_NON_BLOCKING_RULE_IDS);
}

}  // namespace

std::optional<std::string_view> en16931_rule_message(std::string_view rule_id) {
  // Only these two rule ids get a Latvian replacement; every other rule keeps the report's own
  // text.
  if (rule_id == "BR-CO-10") return "Rēķina kopsummas neatbilst rindu un PVN aprēķiniem.";
  if (rule_id == "UBL-CR-429") {
    return "E-rēķinā nedrīkst iekļaut bankas filiāles nosaukumu pie maksājuma konta.";
  }
  return std::nullopt;
}

LevelAnswer en16931_answer_from_report(std::string_view svrl_report) {
  // The report is parsed with the same untrusted parser, capped at MAX_REPORT_BYTES (64 MiB).
  xml::Document report = xml::parse_untrusted_xml(svrl_report, {MAX_REPORT_BYTES});
  xml::XPath xpath(report, {{"svrl", std::string(SVRL_NAMESPACE)}});
  const std::string assertions = "//svrl:failed-assert";
  std::vector<std::string> texts = xpath.texts(assertions);
  // Texts and ids are paired by position; the i < ids.size() test below covers a shorter id list.
  std::vector<std::string> ids = xpath.attribute_values(assertions, "id");
  LevelAnswer answer{true, true, {}, {}};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string text = support::collapse_whitespace(texts[i]);
    std::string rule_id = i < ids.size() && !ids[i].empty() ? ids[i] : bracketed_rule_id(text);
    // Non-blocking rules are dropped before anything is counted, so a report whose only failures
    // are UBL-CR-652 answers valid.
    if (non_blocking(rule_id)) continue;
    std::string message = std::string(en16931_rule_message(rule_id).value_or(text));
    // The id is added only when the message does not already contain it, avoiding "BR-01: [BR-01]
    // ..."; an empty id adds no prefix.
    if (!rule_id.empty() && message.find(rule_id) == std::string::npos) {
      message = rule_id + ": " + message;
    }
    answer.errors.push_back(std::move(message));
  }
  answer.is_valid = answer.errors.empty();
  return answer;
}

LevelAnswer validate_en16931_schematron(std::string_view document,
                                        const ValidationOptions& options) {
  const std::filesystem::path& stylesheet = options.rule_files.en16931_xslt;
  std::error_code ec;
  // A filesystem error from exists is kept in ec and treated as a missing stylesheet.
  if (stylesheet.empty() || !std::filesystem::exists(stylesheet, ec)) {
    return {false, std::nullopt, {}, {"EN16931 Schematron validācija nav konfigurēta."}};
  }
  try {
    // Non-UTF-8 input takes the same error path as any other failure. parse_document's result is
    // discarded: it runs only so that a malformed document is rejected before the stylesheet is
    // run.
    if (!support::is_valid_utf8(document)) throw xml::XmlError("the document is not UTF-8 text");
    parse_document(document);
    return en16931_answer_from_report(xml::run_xslt_in_worker(stylesheet, document, options.xslt));
  } catch (const std::exception& e) {
    return {true, false, {std::string("EN16931 Schematron validācija neizdevās: ") + e.what()}, {}};
  }
}

}  // namespace tarvelo::validation
