// The installed export checks.
#include "documents/xml_export_rules.h"

#include <mutex>

namespace tarvelo::documents {
namespace {

// The lock shared by installing and reading the rules. It is a function-local static, so it is
// constructed on first use, before any lock is taken.
std::mutex& rules_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The one installed rules object. Its functions stay empty until install_xml_export_rules assigns
// them.
XmlExportRules& installed() {
  static XmlExportRules rules;
  return rules;
}

}  // namespace

void install_xml_export_rules(XmlExportRules rules) {
  // Assigning under the lock keeps a concurrent reader from copying a half-assigned object.
  std::lock_guard lock(rules_mutex());
  installed() = std::move(rules);
}

XmlExportRules with_defaults(XmlExportRules rules) {
  if (!rules.pre_generation_checks) {
    rules.pre_generation_checks = [](const invoices::Invoice&) { return XmlPreGenerationResult{}; };
  }
  if (!rules.data_checks) {
    rules.data_checks = [](const invoices::Invoice&) { return validation::InvoiceFindings{}; };
  }
  return rules;
}

XmlExportRules xml_export_rules() {
  std::lock_guard lock(rules_mutex());
  // Copies under the lock and fills the defaults into the copy only, so the installed object keeps
  // any empty function as it was given.
  return with_defaults(installed());
}

}  // namespace tarvelo::documents
