// UBL document kinds by root element.
#include "validation/ubl_document.h"

#include <string>

#include "xml/safe_parse.h"

namespace tarvelo::validation {

xml::Document parse_document(std::string_view bytes) {
  // The size cap is handed to the parser through its options, and callers catch xml::XmlError from
  // here.
  return xml::parse_untrusted_xml(bytes, {MAX_DOCUMENT_BYTES});
}

xml::Namespaces ubl_namespaces() {
  // These prefix-to-URI pairs give the cac and cbc prefixes used in the required paths of
  // check_ubl_structure.
  return {{"cac", std::string(UBL_CAC_NAMESPACE)}, {"cbc", std::string(UBL_CBC_NAMESPACE)}};
}

UblKind ubl_kind(const xml::Document& document) {
  const std::string name = document.root_name();
  const std::string ns = document.root_namespace();
  // Name and namespace must both match, so an Invoice root in the CreditNote namespace, or with no
  // namespace, is other.
  if (name == "Invoice" && ns == UBL_INVOICE_NAMESPACE) return UblKind::invoice;
  if (name == "CreditNote" && ns == UBL_CREDIT_NOTE_NAMESPACE) return UblKind::credit_note;
  return UblKind::other;
}

}  // namespace tarvelo::validation
