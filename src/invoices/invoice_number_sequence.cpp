// The number counter's descriptor.
#include "invoices/invoice_number_sequence.h"

#include "companies/company_profile.h"
#include "framework/model_registry.h"
#include "support/clock.h"

namespace tarvelo::invoices {

using framework::Column;

// Builds the descriptor once, on the first call, in a function-local static; later calls return
// the same object.
const framework::Model<InvoiceNumberSequence>& invoice_number_sequence_model() {
  static const framework::Model<InvoiceNumberSequence> model = [] {
    // The company descriptor is built first so that the table the foreign key refers to is already
    // known.
    companies::company_profile_model();
    framework::Model<InvoiceNumberSequence> m("invoices", "invoicenumbersequence",
                                              &InvoiceNumberSequence::id);
    m.verbose_name("invoice number sequence", "invoice number sequences");
    // Cascade: a company's counters are deleted together with it.
    m.column(Column::foreign_key("company_profile", "companies_companyprofile",
                                 framework::OnDelete::Cascade)
                 .label("Uzņēmums"),
             &InvoiceNumberSequence::company_profile);
    m.column(Column::date("date").label("Datums"), &InvoiceNumberSequence::date);
    m.column(Column::text("document_type")
                 .label("Dokumenta tips")
                 .max_length(16)
                 .choices(DOCUMENT_TYPE_CHOICES)
                 .default_value(std::string(DOCUMENT_TYPE_INVOICE).c_str()),
             &InvoiceNumberSequence::document_type);
    // A new counter starts at 0, meaning no number has been given for that company, date and type
    // yet.
    m.column(Column::integer("last_number")
                 .label("Pēdējais numurs")
                 .default_value(db::Value(std::int64_t{0})),
             &InvoiceNumberSequence::last_number);
    m.column(Column::datetime("created_at").label("Izveidots").auto_now_add(),
             &InvoiceNumberSequence::created_at);
    m.column(Column::datetime("updated_at").label("Atjaunots").auto_now(),
             &InvoiceNumberSequence::updated_at);
    m.display([](const InvoiceNumberSequence& s) {
      // For example, company 7, type "invoice" and last number 12 give "7 <YYYY-MM-DD> invoice:
      // 12".
      return std::to_string(s.company_profile) + " " + support::format_iso_date(s.date) + " " +
             s.document_type + ": " + std::to_string(s.last_number);
    });
    m.clean([](InvoiceNumberSequence& s, framework::ValidationErrors& errors) {
      // Only a negative value is refused; 0 is allowed. The uniqueness of company, date and type
      // is not checked in this rule.
      if (s.last_number < 0) errors.add("last_number", "Vērtībai jābūt nenegatīvai.");
    });
    framework::register_model(m);
    return m;
  }();
  return model;
}

}  // namespace tarvelo::invoices
