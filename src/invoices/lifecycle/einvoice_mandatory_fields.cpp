// The mandatory e-invoice fields and the buyer reference.
#include "invoices/lifecycle/einvoice_mandatory_fields.h"

#include <algorithm>

#include "invoices/lifecycle/invoice_rule_context.h"
#include "support/text.h"

namespace tarvelo::invoices {

// Returns a copy of the original invoice only when the document is a credit note, names an
// original, and that original can be loaded; in every other case, including a failed lookup, it
// returns the document itself.
Invoice einvoice_metadata_source(const Invoice& document) {
  if (document.is_credit_note() && document.original_invoice != 0) {
    if (auto original = invoice_model().get(document.original_invoice)) return *original;
  }
  return document;
}

// The field is chosen by a member pointer, such as &InvoiceEinvoiceMetadata::buyer_reference. An
// unsaved document (id 0) gives an empty string without any lookup.
std::string invoice_einvoice_metadata_value(const Invoice& document,
                                            std::string InvoiceEinvoiceMetadata::*field) {
  if (document.id == 0) return {};
  auto metadata = einvoice_metadata_or_none(document);
  return metadata ? support::trim((*metadata).*field) : std::string();
}

// Reads the stored lines of a saved document. An unsaved one reports no VAT.
bool invoice_applies_vat(const Invoice& document) {
  if (document.id == 0) return false;
  for (const InvoiceLine& line : lines_of(document.id))
    if (line.vat_rate > support::Decimal()) return true;
  return false;
}

// A credit note takes the buyer reference from its original's metadata. When that reference is
// empty, the fallback is the document's own number, not the original's. The result is empty only
// when both are blank after trimming.
std::string resolved_buyer_reference(const Invoice& document) {
  std::string reference = invoice_einvoice_metadata_value(
      einvoice_metadata_source(document), &InvoiceEinvoiceMetadata::buyer_reference);
  if (reference.empty()) reference = document.invoice_number;
  return support::trim(reference);
}

// Loads a fresh context from the database, then applies the same checks as the overload below.
InvoiceRuleResult validate_mandatory_invoice_fields(const Invoice& document) {
  return validate_mandatory_invoice_fields(load_rule_context(document));
}

InvoiceRuleResult validate_mandatory_invoice_fields(const InvoiceRuleContext& context) {
  const Invoice& document = context.document;
  // A missing company or client is replaced by a default-constructed one, so the field checks
  // below need no separate branch for an absent party.
  const companies::CompanyProfile company = context.company.value_or(companies::CompanyProfile{});
  const clients::Client client = context.client.value_or(clients::Client{});
  InvoiceRuleResult result;
  // Every check runs, and faults accumulate in check order. Nothing stops early, so one document
  // can collect many errors.
  auto add = [&](bool fault, const char* message) {
    if (fault) result.errors.emplace_back(message);
  };

  // A wrong document type adds one error, but the field checks still run.
  if (document.is_proforma())
    result.errors.emplace_back("XML e-rēķina eksports avansa rēķinam nav pieejams.");
  else if (document.document_type != DOCUMENT_TYPE_INVOICE && !document.is_credit_note())
    result.errors.emplace_back("Šim dokumenta tipam XML lejupielāde nav pieejama.");
  if (document.is_credit_note()) {
    std::optional<Invoice> original;
    // When no original is linked, no lookup is made. A link that cannot be loaded gets the same
    // error.
    if (document.original_invoice != 0) original = invoice_model().get(document.original_invoice);
    if (!original) {
      result.errors.emplace_back("Kredītrēķinam nav piesaistīts oriģinālais rēķins.");
    } else {
      add(original->invoice_number.empty(), "Oriģinālajam rēķinam trūkst numura.");
      add(!original->issue_date.ok(), "Oriģinālajam rēķinam trūkst datuma.");
    }
  }
  add(document.invoice_number.empty(), "Trūkst rēķina numura.");
  // Because the reference falls back to the invoice number, this fires only together with the
  // missing-number error when no metadata reference exists.
  add(resolved_buyer_reference(document).empty(), "Trūkst pircēja atsauces (BuyerReference).");
  add(!document.issue_date.ok(), "Trūkst rēķina datuma.");
  add(!document.due_date, "Nav norādīts apmaksas termiņš.");
  add(company.name.empty(), "Trūkst pārdevēja nosaukuma.");
  add(company.registration_number.empty(), "Trūkst pārdevēja reģistrācijas numura.");
  // Uses the context's lines rather than invoice_applies_vat, which would read the stored lines
  // again.
  const bool applies_vat =
      std::any_of(context.lines.begin(), context.lines.end(),
                  [](const InvoiceLine& line) { return line.vat_rate > support::Decimal(); });
  add(applies_vat && company.vat_number.empty(),
      "PVN likme ir lielāka par 0%, bet pārdevējam nav norādīts PVN numurs.");
  add(client.name.empty(), "Trūkst pircēja nosaukuma.");
  add(client.registration_number.empty(), "Trūkst pircēja reģistrācijas numura vai personas koda.");
  add(context.lines.empty(), "Rēķinam nav nevienas rindas.");
  // Quantity and price are required columns, so a stored line always has them.
  for (const InvoiceLine& line : context.lines) {
    add(line.description.empty(), "Rindai trūkst apraksta.");
    add(line.vat_category.empty(), "Rindai trūkst PVN kategorijas.");
  }
  return result;
}

}  // namespace tarvelo::invoices
