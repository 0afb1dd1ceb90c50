// Required paths of the two document kinds, relative to the root.
#include "validation/structure_check.h"

#include <span>

#include "validation/syntax_validator.h"
#include "validation/ubl_document.h"

namespace tarvelo::validation {
namespace {

// Both kinds: this head, their own middle, this tail, then their lines.
constexpr std::string_view HEAD_PATHS[] = {"cbc:CustomizationID", "cbc:ProfileID", "cbc:ID",
                                           "cbc:IssueDate", "cbc:BuyerReference"};
// The middle paths differ by kind, and DocumentCurrencyCode appears in both middles, so each kind
// reports it after its own type code; the order of these arrays is the order of the returned
// errors.
constexpr std::string_view INVOICE_PATHS[] = {"cbc:DueDate", "cbc:InvoiceTypeCode",
                                              "cbc:DocumentCurrencyCode"};
constexpr std::string_view CREDIT_NOTE_PATHS[] = {
    "cbc:CreditNoteTypeCode", "cbc:DocumentCurrencyCode",
    "cac:BillingReference/cac:InvoiceDocumentReference/cbc:ID"};
constexpr std::string_view TAIL_PATHS[] = {"cac:AccountingSupplierParty",
                                           "cac:AccountingCustomerParty",
                                           "cac:PaymentMeans",
                                           "cac:PaymentTerms",
                                           "cac:TaxTotal",
                                           "cac:LegalMonetaryTotal"};

}  // namespace

// Checking stops at the first failing stage: parsing, then the root kind, then the paths, which
// are all checked so that every missing element is reported, not just the first.
std::vector<std::string> check_ubl_structure(std::string_view document) {
  std::optional<xml::Document> parsed;
  try {
    // A parse failure returns at once with the same text validate_xml_syntax gives for it, so
    // append_unique keeps that text only once when both sections are merged.
    parsed.emplace(parse_document(document));
  } catch (const xml::XmlError& e) {
    return {syntax_error_message(e.what())};
  }
  UblKind kind = ubl_kind(*parsed);
  // A root with the right name in another namespace also lands here, and no path is checked.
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
  const bool invoice = kind == UblKind::invoice;
  for (std::string_view path : HEAD_PATHS) check(path);
  // Both spans have the static extent 3, which keeps the two branches of the conditional one type;
  // giving the two arrays different lengths stops this line from compiling.
  for (std::string_view path : invoice ? std::span(INVOICE_PATHS) : std::span(CREDIT_NOTE_PATHS)) {
    check(path);
  }
  for (std::string_view path : TAIL_PATHS) check(path);
  // Only the existence of at least one line element is checked; for example, an invoice with lines
  // but no PaymentTerms gives just the PaymentTerms error.
  check(invoice ? "cac:InvoiceLine" : "cac:CreditNoteLine");
  return errors;
}

}  // namespace tarvelo::validation
