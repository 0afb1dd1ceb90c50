// A delivery note: the hand-over of the goods of one final invoice, with
// copies of the sender's and the receiver's identity as they were when the
// note was made, its status with the moments it was issued, signed or
// cancelled, and the reference of its latest PDF.
//
// Table delivery_notes_deliverynote; (company_profile, number) is unique
// (unique_delivery_note_number_per_company) and an invoice has at most one
// note that is not cancelled. The note goes with its company; deleting its
// client, invoice or advance invoice is refused (framework::ProtectedError).
// Full validation (the model's clean) applies the record rules of
// delivery_notes/validators.h.
//
// Data access uses this thread's database connection; errors are
// db::DatabaseError and framework::ModelValidationError. Thread-safe to read
// the descriptor.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/choice.h"
#include "framework/model_record.h"

namespace tarvelo::delivery_notes {

inline constexpr std::string_view STATUS_DRAFT = "draft";
inline constexpr std::string_view STATUS_ISSUED = "issued";
inline constexpr std::string_view STATUS_SIGNED = "signed";
inline constexpr std::string_view STATUS_CANCELLED = "cancelled";

inline constexpr std::string_view PDF_VARIANT_PRICED = "priced";
inline constexpr std::string_view PDF_VARIANT_DELIVERY_ONLY = "delivery_only";

inline constexpr std::string_view DEFAULT_BUSINESS_DESCRIPTION = "Preču piegāde klientam";

// (value, label): draft "Sagatave", issued "Izsniegta", signed "Parakstīta",
// cancelled "Atcelta".
const std::vector<framework::Choice>& STATUS_CHOICES();
// priced "Ar cenām", delivery_only "Bez cenām".
const std::vector<framework::Choice>& PDF_VARIANT_CHOICES();
// draft, issued and signed: the statuses in which a note counts as the
// invoice's delivery note (the rule is invoices/lifecycle/active_delivery_note.h).
const std::set<std::string, std::less<>>& ACTIVE_DELIVERY_NOTE_STATUSES();

struct DeliveryNote {
  std::int64_t id = 0;
  std::int64_t company_profile = 0;
  std::int64_t client = 0;
  std::int64_t related_invoice = 0;
  std::int64_t related_proforma = 0;  // 0: none
  std::string number;
  std::chrono::year_month_day date{};
  std::string business_description = std::string(DEFAULT_BUSINESS_DESCRIPTION);
  std::string status = std::string(STATUS_DRAFT);
  std::string pdf_variant = std::string(PDF_VARIANT_PRICED);
  std::string pdf_file;                         // stored document reference, or ""
  std::optional<std::string> pdf_generated_at;  // UTC texts
  std::optional<std::string> issued_at;
  std::optional<std::string> signed_at;
  std::optional<std::string> cancelled_at;
  std::string sender_name;
  std::string sender_registration_number;
  std::string sender_vat_number;
  std::string sender_legal_address;
  std::string sender_email;
  std::string sender_phone;
  std::string issue_place_address;
  std::string receiver_name;
  std::string receiver_registration_number;
  std::string receiver_vat_number;
  std::string receiver_legal_address;
  std::string receiver_email;
  std::string receiver_phone;
  std::string receiver_contact_person;
  std::string receiving_place_address;
  std::string delivery_address;
  std::string transport_info;
  std::string responsible_person;
  std::string issued_by_name;
  std::string received_by_name;
  std::string notes;
  std::string related_invoice_number_snapshot;
  std::string related_proforma_number_snapshot;
  std::string created_at;  // UTC texts
  std::string updated_at;

  // The note counts as its invoice's delivery note (not cancelled).
  bool is_active() const;
  std::string status_label() const;
  // The status label again (the badge's text).
  std::string status_badge_label() const { return status_label(); }
  // draft "badge-draft", issued "badge-sent", signed "badge-paid",
  // cancelled "badge-cancelled", anything else "badge-draft".
  std::string status_badge_class() const;
  std::string pdf_variant_label() const;
  // The snapshot, or the invoice's current number when it is empty.
  std::string related_invoice_display_number() const;
  // The snapshot, else the advance invoice's current number; "" without one.
  std::string related_proforma_display_number() const;
};

// Ordered newest date first, then newest created_at; text: the number.
const framework::Model<DeliveryNote>& delivery_note_model();

}  // namespace tarvelo::delivery_notes
