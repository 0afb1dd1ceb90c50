// The delivery note's descriptor, its choices and derived values.
#include "delivery_notes/delivery_note.h"

#include "clients/client.h"
#include "companies/company_profile.h"
#include "delivery_notes/validators.h"
#include "framework/model_registry.h"
#include "invoices/invoice.h"
#include "invoices/lifecycle/active_delivery_note.h"

namespace tarvelo::delivery_notes {

using framework::Column;
using framework::OnDelete;
using framework::TextWidget;

// Built once, on first call, as a function-local static; the list's order is draft, issued,
// signed, cancelled.
const std::vector<framework::Choice>& STATUS_CHOICES() {
  static const std::vector<framework::Choice> choices = {
      {std::string(STATUS_DRAFT), "Sagatave"},
      {std::string(STATUS_ISSUED), "Izsniegta"},
      {std::string(STATUS_SIGNED), "Parakstīta"},
      {std::string(STATUS_CANCELLED), "Atcelta"}};
  return choices;
}

const std::vector<framework::Choice>& PDF_VARIANT_CHOICES() {
  static const std::vector<framework::Choice> choices = {
      {std::string(PDF_VARIANT_PRICED), "Ar cenām"},
      {std::string(PDF_VARIANT_DELIVERY_ONLY), "Bez cenām"}};
  return choices;
}

// Derived by passing each status choice through the invoices rule rather than listed by hand, so
// the set cannot drift from is_active. std::less<> lets a string_view be looked up without
// building a string.
const std::set<std::string, std::less<>>& ACTIVE_DELIVERY_NOTE_STATUSES() {
  static const std::set<std::string, std::less<>> statuses = [] {
    std::set<std::string, std::less<>> out;
    for (const framework::Choice& c : STATUS_CHOICES())
      if (invoices::is_active_delivery_note_status(c.value)) out.insert(c.value);
    return out;
  }();
  return statuses;
}

namespace {

// Linear search; a value with no choice is shown as itself, so "archived" gives "archived".
std::string label_of(const std::vector<framework::Choice>& choices, std::string_view value) {
  for (const auto& c : choices)
    if (c.value == value) return c.label;
  return std::string(value);
}

std::string current_number(std::int64_t invoice_id) {
  // An id of 0 means no reference and returns "" without a query; a missing invoice also gives "".
  if (invoice_id == 0) return {};
  auto invoice = invoices::invoice_model().get(invoice_id);
  return invoice ? invoice->invoice_number : std::string();
}

}  // namespace

bool DeliveryNote::is_active() const { return invoices::is_active_delivery_note_status(status); }

std::string DeliveryNote::status_label() const { return label_of(STATUS_CHOICES(), status); }

// Anything other than issued, signed or cancelled, draft and unknown values alike, falls to
// "badge-draft".
std::string DeliveryNote::status_badge_class() const {
  if (status == STATUS_ISSUED) return "badge-sent";
  if (status == STATUS_SIGNED) return "badge-paid";
  if (status == STATUS_CANCELLED) return "badge-cancelled";
  return "badge-draft";
}

std::string DeliveryNote::pdf_variant_label() const {
  return label_of(PDF_VARIANT_CHOICES(), pdf_variant);
}

std::string DeliveryNote::related_invoice_display_number() const {
  // The stored copy wins even if the invoice's number later differs; only an empty snapshot costs
  // a database read.
  if (!related_invoice_number_snapshot.empty()) return related_invoice_number_snapshot;
  return current_number(related_invoice);
}

std::string DeliveryNote::related_proforma_display_number() const {
  // With no advance invoice (id 0) and no snapshot this reads nothing and returns "".
  if (!related_proforma_number_snapshot.empty()) return related_proforma_number_snapshot;
  return current_number(related_proforma);
}

// Built once on first call; the columns are added in the order of the calls below.
const framework::Model<DeliveryNote>& delivery_note_model() {
  static const framework::Model<DeliveryNote> model = [] {
    // Its table is registered before the foreign keys below name invoices_invoice.
    invoices::invoice_model();  // the referenced tables are known first
    using N = DeliveryNote;
    // Gives the table delivery_notes_deliverynote, the name the line model's foreign key refers
    // to.
    framework::Model<N> m("delivery_notes", "deliverynote", &N::id);
    // A leading '-' sorts descending: newest date first, ties broken by newest created_at.
    m.verbose_name("delivery note", "delivery notes").ordering({"-date", "-created_at"});
    m.column(Column::foreign_key("company_profile", "companies_companyprofile", OnDelete::Cascade)
                 .label("Uzņēmums"),
             &N::company_profile);
    m.column(Column::foreign_key("client", "clients_client", OnDelete::Protect).label("Klients"),
             &N::client);
    m.column(Column::foreign_key("related_invoice", "invoices_invoice", OnDelete::Protect)
                 .label("Gala rēķins"),
             &N::related_invoice);
    // The only foreign key allowed to be null and left empty; two keys point to the same invoice
    // table.
    m.column(Column::foreign_key("related_proforma", "invoices_invoice", OnDelete::Protect)
                 .label("Avansa rēķins")
                 .null()
                 .blank(),
             &N::related_proforma);
    m.column(Column::text("number").label("Numurs").max_length(64), &N::number);
    m.column(Column::date("date").label("Datums"), &N::date);
    m.column(Column::text("business_description")
                 .label("Darījuma apraksts")
                 .max_length(255)
                 .default_value(std::string(DEFAULT_BUSINESS_DESCRIPTION).c_str()),
             &N::business_description);
    m.column(Column::text("status")
                 .label("Statuss")
                 .max_length(32)
                 .choices(STATUS_CHOICES())
                 .default_value(std::string(STATUS_DRAFT).c_str()),
             &N::status);
    m.column(Column::text("pdf_variant")
                 .label("PDF variants")
                 .max_length(32)
                 .choices(PDF_VARIANT_CHOICES())
                 .default_value(std::string(PDF_VARIANT_PRICED).c_str()),
             &N::pdf_variant);
    m.column(Column::text("pdf_file").label("PDF fails").max_length(255).blank(), &N::pdf_file);
    // The four nullable moments; each tuple deduces the same types, so they fit one initializer
    // list.
    for (auto [name, label, member] :
         {std::tuple{"pdf_generated_at", "PDF izveidots", &N::pdf_generated_at},
          std::tuple{"issued_at", "Izsniegta", &N::issued_at},
          std::tuple{"signed_at", "Parakstīta", &N::signed_at},
          std::tuple{"cancelled_at", "Atcelta", &N::cancelled_at}})
      m.column(Column::datetime(name).label(label).null().blank(), member);
    struct TextColumn {
      const char* name;
      const char* label;
      std::string N::*member;
      // 0 means no max_length call at all, leaving the text unbounded.
      std::size_t max_length;  // 0: long text
      // True lets the field be left empty in validation.
      bool blank;
      TextWidget widget;
    };
    const TextColumn texts[] = {
        {"sender_name", "Nosūtītājs", &N::sender_name, 255, false, TextWidget::Line},
        {"sender_registration_number", "Nosūtītāja reģ. nr.", &N::sender_registration_number, 64,
         false, TextWidget::Line},
        {"sender_vat_number", "Nosūtītāja PVN nr.", &N::sender_vat_number, 64, true,
         TextWidget::Line},
        {"sender_legal_address", "Nosūtītāja adrese", &N::sender_legal_address, 0, false,
         TextWidget::Multiline},
        {"sender_email", "Nosūtītāja e-pasts", &N::sender_email, 254, true, TextWidget::Email},
        {"sender_phone", "Nosūtītāja tālrunis", &N::sender_phone, 64, true, TextWidget::Line},
        {"issue_place_address", "Izsniegšanas vieta", &N::issue_place_address, 0, true,
         TextWidget::Multiline},
        {"receiver_name", "Saņēmējs", &N::receiver_name, 255, false, TextWidget::Line},
        {"receiver_registration_number", "Saņēmēja reģ. nr.", &N::receiver_registration_number, 64,
         false, TextWidget::Line},
        {"receiver_vat_number", "Saņēmēja PVN nr.", &N::receiver_vat_number, 64, true,
         TextWidget::Line},
        {"receiver_legal_address", "Saņēmēja adrese", &N::receiver_legal_address, 0, false,
         TextWidget::Multiline},
        {"receiver_email", "Saņēmēja e-pasts", &N::receiver_email, 254, true, TextWidget::Email},
        {"receiver_phone", "Saņēmēja tālrunis", &N::receiver_phone, 64, true, TextWidget::Line},
        {"receiver_contact_person", "Kontaktpersona", &N::receiver_contact_person, 255, true,
         TextWidget::Line},
        {"receiving_place_address", "Saņemšanas vieta", &N::receiving_place_address, 0, true,
         TextWidget::Multiline},
        {"delivery_address", "Piegādes adrese", &N::delivery_address, 0, true,
         TextWidget::Multiline},
        {"transport_info", "Transports", &N::transport_info, 255, true, TextWidget::Line},
        {"responsible_person", "Atbildīgā persona", &N::responsible_person, 255, true,
         TextWidget::Line},
        {"issued_by_name", "Izsniedza", &N::issued_by_name, 255, true, TextWidget::Line},
        {"received_by_name", "Saņēma", &N::received_by_name, 255, true, TextWidget::Line},
        {"notes", "Piezīmes", &N::notes, 0, true, TextWidget::Multiline},
        {"related_invoice_number_snapshot", "Rēķina numurs", &N::related_invoice_number_snapshot,
         64, false, TextWidget::Line},
        {"related_proforma_number_snapshot", "Avansa rēķina numurs",
         &N::related_proforma_number_snapshot, 64, true, TextWidget::Line},
    };
    // For example sender_legal_address (0) gets no max_length, while sender_name gets 255.
    for (const TextColumn& t : texts) {
      Column c = Column::text(t.name).label(t.label).blank(t.blank).widget(t.widget);
      if (t.max_length) c.max_length(t.max_length);
      m.column(std::move(c), t.member);
    }
    // created_at is set once on insert; updated_at on every save.
    m.column(Column::datetime("created_at").label("Izveidots").auto_now_add(), &N::created_at);
    m.column(Column::datetime("updated_at").label("Atjaunots").auto_now(), &N::updated_at);
    m.display([](const N& note) { return note.number; });
    // Full validation runs clean_delivery_note.
    m.clean(clean_delivery_note);
    // Registered once, as the static is initialized.
    framework::register_model(m);
    return m;
  }();
  return model;
}

}  // namespace tarvelo::delivery_notes
