// E-invoice references: descriptor and the final-invoice rule.
#include "invoices/invoice_einvoice_metadata.h"

#include "framework/model_registry.h"
#include "invoices/invoice.h"

namespace tarvelo::invoices {

using framework::Column;

// Builds the descriptor once, on the first call, inside a function-local static, so every later
// call returns the same object and the columns, display and clean rule are set up and registered
// only once.
const framework::Model<InvoiceEinvoiceMetadata>& invoice_einvoice_metadata_model() {
  static const framework::Model<InvoiceEinvoiceMetadata> model = [] {
    // The invoices descriptor is built first so that the table the foreign key below refers to is
    // already known.
    invoice_model();
    framework::Model<InvoiceEinvoiceMetadata> m("invoices", "invoiceeinvoicemetadata",
                                                &InvoiceEinvoiceMetadata::id);
    m.verbose_name("invoice e-invoice metadata", "invoice e-invoice metadata");
    // Cascade: deleting the document also deletes its metadata row.
    m.column(Column::foreign_key("invoice", "invoices_invoice", framework::OnDelete::Cascade)
                 .label("Rēķins"),
             &InvoiceEinvoiceMetadata::invoice);
    // The five reference columns have the same shape: text of at most 255 characters that may be
    // left blank. Each tuple gives the column name, its label and the member it maps to.
    for (auto [name, label, member] : {std::tuple{"buyer_reference", "Pircēja atsauce",
                                                  &InvoiceEinvoiceMetadata::buyer_reference},
                                       std::tuple{"order_reference", "Pasūtījuma numurs",
                                                  &InvoiceEinvoiceMetadata::order_reference},
                                       std::tuple{"contract_reference", "Līguma numurs",
                                                  &InvoiceEinvoiceMetadata::contract_reference},
                                       std::tuple{"project_reference", "Projekta atsauce",
                                                  &InvoiceEinvoiceMetadata::project_reference},
                                       std::tuple{"accounting_cost", "Grāmatvedības kods",
                                                  &InvoiceEinvoiceMetadata::accounting_cost}})
      m.column(Column::text(name).label(label).max_length(255).blank(), member);
    m.column(Column::datetime("created_at").label("Izveidots").auto_now_add(),
             &InvoiceEinvoiceMetadata::created_at);
    m.column(Column::datetime("updated_at").label("Atjaunots").auto_now(),
             &InvoiceEinvoiceMetadata::updated_at);
    m.display([](const InvoiceEinvoiceMetadata& metadata) {
      auto invoice = invoice_model().get(metadata.invoice);
      // When the document cannot be read, the number part is empty and the text is just "E-invoice
      // metadata for ".
      return "E-invoice metadata for " + (invoice ? invoice->invoice_number : std::string());
    });
    m.clean([](InvoiceEinvoiceMetadata& metadata, framework::ValidationErrors& errors) {
      // A record with no document set (0) is not checked here. A document id that finds no
      // document adds no error either. Only an exact final-invoice type passes; an advance or
      // credit document adds the error on the "invoice" field.
      if (metadata.invoice == 0) return;
      auto invoice = invoice_model().get(metadata.invoice);
      if (invoice && invoice->document_type != DOCUMENT_TYPE_INVOICE)
        errors.add("invoice", EINVOICE_METADATA_FINAL_ONLY_ERROR);
    });
    framework::register_model(m);
    return m;
  }();
  return model;
}

std::optional<InvoiceEinvoiceMetadata> einvoice_metadata_or_none(const Invoice& invoice) {
  // A document that has not been saved (id 0) cannot have metadata, so no query is run. Otherwise
  // limit(1) takes the first matching row.
  if (invoice.id == 0) return std::nullopt;
  auto found = invoice_einvoice_metadata_model().list(
      framework::Query().where("invoice", invoice.id).limit(1));
  if (found.empty()) return std::nullopt;
  return found.front();
}

}  // namespace tarvelo::invoices
