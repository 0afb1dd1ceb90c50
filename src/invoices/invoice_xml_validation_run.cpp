// The XML validation run's descriptor.
#include "invoices/invoice_xml_validation_run.h"

#include "framework/model_registry.h"
#include "invoices/invoice.h"

namespace tarvelo::invoices {

using framework::Column;

// Builds the descriptor once, on the first call, in a function-local static; later calls return
// the same object.
const framework::Model<InvoiceXmlValidationRun>& invoice_xml_validation_run_model() {
  static const framework::Model<InvoiceXmlValidationRun> model = [] {
    // The invoices descriptor is built first so that the table the foreign key refers to is
    // already known.
    invoice_model();
    framework::Model<InvoiceXmlValidationRun> m("invoices", "invoicexmlvalidationrun",
                                                &InvoiceXmlValidationRun::id);
    m.verbose_name("invoice XML validation run", "invoice XML validation runs")
        .ordering({"-created_at"});
    // Cascade: a document's runs are deleted together with it.
    m.column(Column::foreign_key("invoice", "invoices_invoice", framework::OnDelete::Cascade)
                 .label("Rēķins"),
             &InvoiceXmlValidationRun::invoice);
    m.column(Column::text("xml_file").label("XML fails").max_length(255).blank(),
             &InvoiceXmlValidationRun::xml_file);
    // The defaults "{}" for the result, and "[]" for errors and warnings below, match the struct
    // defaults. A row saved without them therefore still holds an empty JSON object or list.
    m.column(Column::text("validation_result")
                 .label("Validācijas rezultāts")
                 .widget(framework::TextWidget::Multiline)
                 .default_value("{}"),
             &InvoiceXmlValidationRun::validation_result);
    m.column(Column::text("errors")
                 .label("Kļūdas")
                 .widget(framework::TextWidget::Multiline)
                 .default_value("[]"),
             &InvoiceXmlValidationRun::errors);
    m.column(Column::text("warnings")
                 .label("Brīdinājumi")
                 .widget(framework::TextWidget::Multiline)
                 .default_value("[]"),
             &InvoiceXmlValidationRun::warnings);
    // May be null, which matches the optional member, for a run that stores no generation time.
    m.column(Column::datetime("generated_at").label("Ģenerēts").null().blank(),
             &InvoiceXmlValidationRun::generated_at);
    // Set when the row is inserted. The ordering above and the display text both depend on it.
    m.column(Column::datetime("created_at").label("Izveidots").auto_now_add(),
             &InvoiceXmlValidationRun::created_at);
    m.display([](const InvoiceXmlValidationRun& run) {
      auto invoice = invoice_model().get(run.invoice);
      // When the document cannot be read, the number part is empty and the text starts with " XML
      // validation ".
      return (invoice ? invoice->invoice_number : std::string()) + " XML validation " +
             run.created_at;
    });
    framework::register_model(m);
    return m;
  }();
  return model;
}

}  // namespace tarvelo::invoices
