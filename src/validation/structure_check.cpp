// Required paths of the two document kinds, relative to the root.
#include "validation/structure_check.h"

#include "validation/syntax_validator.h"
#include "validation/ubl_document.h"

namespace tarvelo::validation {
namespace {

constexpr std::string_view INVOICE_PATHS[] = {"cbc:CustomizationID",
                                              "cbc:ProfileID",
                                              "cbc:ID",
                                              "cbc:IssueDate",
                                              "cbc:BuyerReference",
                                              "cbc:DueDate",
                                              "cbc:InvoiceTypeCode",
                                              "cbc:DocumentCurrencyCode",
                                              "cac:AccountingSupplierParty",
                                              "cac:AccountingCustomerParty",
                                              "cac:PaymentMeans",
                                              "cac:PaymentTerms",
                                              "cac:TaxTotal",
                                              "cac:LegalMonetaryTotal",
                                              "cac:InvoiceLine"};

constexpr std::string_view CREDIT_NOTE_PATHS[] = {
    "cbc:CustomizationID",
    "cbc:ProfileID",
    "cbc:ID",
    "cbc:IssueDate",
    "cbc:BuyerReference",
    "cbc:CreditNoteTypeCode",
    "cbc:DocumentCurrencyCode",
    "cac:BillingReference/cac:InvoiceDocumentReference/cbc:ID",
    "cac:AccountingSupplierParty",
    "cac:AccountingCustomerParty",
    "cac:PaymentMeans",
    "cac:PaymentTerms",
    "cac:TaxTotal",
    "cac:LegalMonetaryTotal",
    "cac:CreditNoteLine"};

}  // namespace

std::vector<std::string> check_ubl_structure(std::string_view document) {
  std::optional<xml::Document> parsed;
  try {
    parsed.emplace(parse_document(document));
  } catch (const xml::XmlError& e) {
    return {syntax_error_message(e.what())};
  }
  UblKind kind = ubl_kind(*parsed);
  if (kind == UblKind::other) {
    return {"XML saknes elements nav atbalstīts UBL 2.1 Invoice vai CreditNote."};
  }
  xml::XPath xpath(*parsed, ubl_namespaces());
  std::vector<std::string> errors;
  auto check = [&](std::string_view path) {
    if (!xpath.exists("/*/" + std::string(path))) {
      errors.push_back("XML struktūrā trūkst elements: " + std::string(path) + ".");
    }
  };
  if (kind == UblKind::invoice) {
    for (std::string_view path : INVOICE_PATHS) check(path);
  } else {
    for (std::string_view path : CREDIT_NOTE_PATHS) check(path);
  }
  return errors;
}

}  // namespace tarvelo::validation
