// Gating of the five levels and the crash sections.
#include "validation/services.h"

#include <fmt/format.h>

#include "core/logger.h"
#include "validation/peppol_precheck.h"
#include "validation/schematron_validator.h"
#include "validation/structure_check.h"
#include "validation/syntax_validator.h"
#include "validation/xsd_validator.h"

namespace tarvelo::validation {
namespace {

// A section counts as failed only when its valid compares equal to false.
bool failed(const ValidationSection& section) { return section.valid == false; }
// A level that is not configured never blocks the levels after it, whatever its valid holds.
bool configured_and_failed(const ValidationSection& section) {
  return section.configured && section.valid == false;
}

// Runs `make`; an exception becomes the level's crash section and a log line.
template <class Make>
ValidationSection guarded(std::int64_t invoice_id, Level level, Make&& make) {
  // Both std::exception and any other exception are caught, so one failing level cannot abort the
  // rest; the log line names the invoice id and the level key, and the crash section stands in for
  // the level's result.
  try {
    return make();
  } catch (const std::exception& e) {
    core::xml_validation_logger().error(fmt::format("invoice_id={} validation_level={} error={}",
                                                    invoice_id, level_key(level), e.what()));
  } catch (...) {
    core::xml_validation_logger().error(fmt::format(
        "invoice_id={} validation_level={} error=unknown failure", invoice_id, level_key(level)));
  }
  return crash_section(section_label(level));
}

ValidationSection basic_section(const InvoiceToValidate& invoice,
                                std::optional<std::string_view> document) {
  // Without data_checks the basic level starts with no findings, so only the structure check can
  // fail it.
  InvoiceFindings findings = invoice.data_checks ? invoice.data_checks() : InvoiceFindings{};
  if (document) {
    // Structure errors are appended after the data-check errors, and the section keeps that order.
    std::vector<std::string> structure = check_ubl_structure(*document);
    findings.errors.insert(findings.errors.end(), structure.begin(), structure.end());
  }
  // Warnings alone leave the section valid.
  const bool valid = findings.errors.empty();
  return make_section(section_label(Level::basic), true, valid, std::move(findings.errors),
                      std::move(findings.warnings));
}

}  // namespace

LevelCheckers::LevelCheckers()
    : xsd([](std::string_view document, const ValidationOptions& options) {
        return validate_ubl_xsd(document, options.rule_files);
      }),
      en16931(validate_en16931_schematron),
      peppol(validate_peppol_bis) {}

ValidationResult validate_invoice_xml(const InvoiceToValidate& invoice,
                                      std::optional<std::string_view> document,
                                      const ValidationOptions& options,
                                      const LevelCheckers& checkers) {
  const std::int64_t id = invoice.invoice_id;
  auto label = [](Level level) { return section_label(level); };
  // checked dereferences document, so it may only be called after the no-document return below.
  auto checked = [&](Level level, const LevelCheckers::Checker& checker) {
    return guarded(id, level,
                   [&] { return section_from_answer(label(level), checker(*document, options)); });
  };

  ValidationSection basic =
      guarded(id, Level::basic, [&] { return basic_section(invoice, document); });

  // Without a document only the basic level runs: syntax is reported as not run, and the other
  // three as not configured.
  if (!document) {
    return result_from_sections({std::move(basic), not_run_section(label(Level::syntax)),
                                 not_configured_section(label(Level::xsd)),
                                 not_configured_section(label(Level::en16931)),
                                 not_configured_section(label(Level::peppol))});
  }

  ValidationSection syntax = guarded(id, Level::syntax, [&] {
    return section_from_answer(label(Level::syntax), validate_xml_syntax(*document));
  });
  constexpr std::string_view syntax_failed = "XML syntax validācija neizdevās.";
  constexpr std::string_view xsd_failed = "UBL 2.1 XSD validācija neizdevās.";
  constexpr std::string_view en16931_failed = "EN16931 validācija neizdevās.";

  // A failed syntax check stops every later level, and each one says that the syntax check failed.
  ValidationSection xsd = failed(syntax) ? not_run_section(label(Level::xsd), syntax_failed)
                                         : checked(Level::xsd, checkers.xsd);

  // Each later level names the earliest level that blocked it. For example, with valid syntax and
  // a configured, failed XSD, both EN 16931 and Peppol carry the XSD message. An XSD level that is
  // not configured blocks nothing.
  ValidationSection en16931 = failed(syntax) ? not_run_section(label(Level::en16931), syntax_failed)
                              : configured_and_failed(xsd)
                                  ? not_run_section(label(Level::en16931), xsd_failed)
                                  : checked(Level::en16931, checkers.en16931);

  ValidationSection peppol =
      failed(syntax)                   ? not_run_section(label(Level::peppol), syntax_failed)
      : configured_and_failed(xsd)     ? not_run_section(label(Level::peppol), xsd_failed)
      : configured_and_failed(en16931) ? not_run_section(label(Level::peppol), en16931_failed)
                                       : checked(Level::peppol, checkers.peppol);

  return result_from_sections(
      {std::move(basic), std::move(syntax), std::move(xsd), std::move(en16931), std::move(peppol)});
}

ValidationResult validate_invoice_xml(const InvoiceToValidate& invoice,
                                      std::optional<std::string_view> document) {
  // Uses the global validation_options() and leaves the checkers argument to its default.
  return validate_invoice_xml(invoice, document, validation_options());
}

}  // namespace tarvelo::validation
