// The evidence row: descriptor, labels and the evidence lookups of the
// current-validity rule.
#include "clients/vat_evidence.h"

#include "clients/client.h"
#include "db/database.h"
#include "framework/model_registry.h"
#include "framework/timestamps.h"

namespace tarvelo::clients {

using framework::Column;
using framework::Query;

namespace {

// Built once on first use as a function-local static. The values are the CHECK_SOURCE_* constants,
// and the labels serve both as the model's choices and as check_source_label's text.
const std::vector<framework::Choice>& check_source_choices() {
  static const std::vector<framework::Choice> choices = {
      {CHECK_SOURCE_MANUAL, "Manuāla pārbaude"},
      {CHECK_SOURCE_INVOICE_ISSUE, "Rēķina izrakstīšana"},
      {CHECK_SOURCE_DELIVERY_NOTE_ISSUE, "Pavadzīmes izveide"},
      {CHECK_SOURCE_PAYMENT_REGISTRATION, "Maksājuma reģistrācija"}};
  return choices;
}

// Status values paired with Latvian labels; they are the column's choices and
// evidence_status_label's source.
const std::vector<framework::Choice>& status_choices() {
  static const std::vector<framework::Choice> choices = {{"valid", "Derīgs"},
                                                         {"invalid", "Nederīgs"},
                                                         {"unavailable", "Nav pieejams"},
                                                         {"not_required", "Nav nepieciešams"}};
  return choices;
}

// A linear search where the first match wins. An unknown value comes back as itself, so an
// unlisted status still shows as its raw text.
std::string label_of(const std::vector<framework::Choice>& choices, std::string_view value) {
  for (const auto& c : choices)
    if (c.value == value) return c.label;
  return std::string(value);
}

// Only the status, country and number go into the facts the current-validity rule compares.
ViesEvidenceFacts facts_of(const VatValidationEvidence& row) {
  return {row.validation_status, row.country_code, row.vat_number};
}

}  // namespace

std::string check_source_label(std::string_view check_source) {
  return label_of(check_source_choices(), check_source);
}

std::string evidence_status_label(std::string_view status) {
  return label_of(status_choices(), status);
}

const framework::Model<VatValidationEvidence>& vat_validation_evidence_model() {
  // The model is built and registered once, inside a static initialiser that the language runs a
  // single time even under concurrent first calls.
  static const framework::Model<VatValidationEvidence> model = [] {
    // Calling client_model() first registers the clients table before this model's foreign key
    // refers to it.
    client_model();  // the referenced table is known first
    using E = VatValidationEvidence;
    framework::Model<E> m("clients", "vatvalidationevidence", &E::id);
    m.verbose_name("PVN pārbaudes pierādījums", "PVN pārbaudes pierādījumi")
        .ordering({"-checked_at", "-created_at"});
    // Rows go with their client (cascade), but the document and user references below are nulled
    // on deletion, so evidence outlives its invoice or note.
    m.column(Column::foreign_key("client", "clients_client", framework::OnDelete::Cascade)
                 .label("Klients"),
             &E::client);
    m.column(Column::foreign_key("invoice", "invoices_invoice", framework::OnDelete::SetNull)
                 .label("Rēķins")
                 .null()
                 .blank(),
             &E::invoice);
    m.column(Column::foreign_key("delivery_note", "delivery_notes_deliverynote",
                                 framework::OnDelete::SetNull)
                 .label("Pavadzīme")
                 .null()
                 .blank(),
             &E::delivery_note);
    m.column(Column::text("check_source")
                 .label("Pārbaudes tips")
                 .max_length(32)
                 .choices(check_source_choices())
                 .default_value(CHECK_SOURCE_MANUAL),
             &E::check_source);
    m.column(Column::text("vat_number").label("PVN numurs").max_length(64), &E::vat_number);
    m.column(Column::text("country_code").label("Valsts kods").max_length(2), &E::country_code);
    m.column(Column::text("validation_status")
                 .label("VIES rezultāts")
                 .max_length(20)
                 .choices(status_choices()),
             &E::validation_status);
    m.column(Column::text("validation_message").label("Ziņojums").blank(), &E::validation_message);
    m.column(Column::text("vies_company_name").label("VIES nosaukums").max_length(255).blank(),
             &E::vies_company_name);
    m.column(Column::text("vies_company_address").label("VIES adrese").blank(),
             &E::vies_company_address);
    // Stored as UTC text. The lookups below match it by exact text against utc_timestamp_text, so
    // both sides must come from that same formatter.
    m.column(Column::datetime("checked_at").label("Pārbaudes laiks"), &E::checked_at);
    // Defaults to "{}". The writer stores the whole JSON record here, not only the VIES reply.
    m.column(Column::text("raw_response_json").label("VIES atbilde").default_value("{}").blank(),
             &E::raw_response_json);
    m.column(Column::text("evidence_json_path").label("JSON fails").max_length(500).blank(),
             &E::evidence_json_path);
    m.column(Column::text("evidence_pdf_path").label("PDF fails").max_length(500).blank(),
             &E::evidence_pdf_path);
    m.column(Column::text("evidence_pdf_sha256").label("PDF SHA256").max_length(64).blank(),
             &E::evidence_pdf_sha256);
    m.column(Column::datetime("created_at").label("Izveidots").auto_now_add(), &E::created_at);
    m.column(Column::foreign_key("created_by", "auth_user", framework::OnDelete::SetNull)
                 .label("Izveidoja")
                 .null()
                 .blank(),
             &E::created_by);
    // The first 16 characters of the UTC text are its date and time to the minute, which gives the
    // "%Y-%m-%d %H:%M" display.
    m.display([](const E& e) { return e.vat_number + " " + e.checked_at.substr(0, 16); });
    framework::register_model(m);
    return m;
  }();
  return model;
}

std::string VatValidationEvidence::status_badge_class() const {
  return vat_status_badge_class(validation_status);
}

// Each number is read straight from its table. A reference whose row is not found falls through to
// the delivery note, then to "manual".
std::string VatValidationEvidence::related_document_display() const {
  if (invoice) {
    auto row = db::connection().query_one(
        "SELECT invoice_number FROM invoices_invoice WHERE id = ?", *invoice);
    if (row) return row->get_text(0);
  }
  if (delivery_note) {
    auto row = db::connection().query_one(
        "SELECT number FROM delivery_notes_deliverynote WHERE id = ?", *delivery_note);
    if (row) return row->get_text(0);
  }
  return "manual";
}

// The order comes from the model's default: newest check, then newest created.
std::vector<VatValidationEvidence> evidence_of_client(std::int64_t client_id) {
  return vat_validation_evidence_model().list(Query().where("client", client_id));
}

// Captures the id by value, so the lookup can outlive the caller. Each call runs one query: this
// client, the exact check-time text and the status, newest created then highest id, limit 1. It
// returns an empty optional when nothing matches.
ViesEvidenceLookup evidence_lookup_for(std::int64_t client_id) {
  return [client_id](std::chrono::system_clock::time_point when, std::string_view status) {
    std::optional<ViesEvidenceFacts> found;
    auto rows = vat_validation_evidence_model().list(
        Query()
            .where("client", client_id)
            .where("checked_at", framework::utc_timestamp_text(when))
            .where("validation_status", std::string(status))
            .order_by({"-created_at", "-id"})
            .limit(1));
    if (!rows.empty()) found = facts_of(rows.front());
    return found;
  };
}

// Captures `rows` by reference, so the vector must outlive every call of the lookup. The first
// match in vector order wins; in the model's ordering that is the latest created row of that check
// time.
ViesEvidenceLookup evidence_lookup_in(const std::vector<VatValidationEvidence>& rows) {
  return [&rows](std::chrono::system_clock::time_point when, std::string_view status) {
    std::optional<ViesEvidenceFacts> found;
    // Formatted once per call rather than per row.
    const std::string text = framework::utc_timestamp_text(when);
    for (const auto& row : rows) {
      if (row.checked_at == text && row.validation_status == status) {
        found = facts_of(row);
        break;
      }
    }
    return found;
  };
}

}  // namespace tarvelo::clients
