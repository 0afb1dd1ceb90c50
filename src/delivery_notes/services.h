// Creating delivery notes from final invoices, moving them through their
// statuses, and the questions the invoice pages ask about an invoice's notes.
//
// Creation and status changes each run in one write transaction (BEGIN
// IMMEDIATE, or a savepoint inside the caller's), so two requests for the
// same invoice are served one after the other and a refusal or failure
// leaves the database as it was. Everything uses this thread's connection.
//
// Errors: DeliveryNoteCreationError and DeliveryNoteStatusTransitionError
// carry a Latvian message; a note or line that fails its model validation
// during creation raises framework::ModelValidationError; database failures
// (a number clash included) are db::DatabaseError.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "delivery_notes/delivery_note.h"
#include "delivery_notes/delivery_note_line.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"

namespace tarvelo::delivery_notes {

class DeliveryNoteCreationError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class DeliveryNoteStatusTransitionError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

inline constexpr std::string_view NOT_FINAL_INVOICE_ERROR =
    "Pavadzīmi var izveidot tikai no gala rēķina.";
inline constexpr std::string_view DRAFT_INVOICE_ERROR =
    "Pavadzīmi nevar izveidot no melnraksta rēķina.";
// A cancelled invoice hands over nothing. Worded to follow "Pavadzīmi nevar
// izveidot: " (the pages' prefix of a creation refusal).
inline constexpr std::string_view CANCELLED_INVOICE_ERROR = "rēķins ir atcelts.";
// Nor does one credited in full: its credits take back all it sold.
inline constexpr std::string_view CREDITED_INVOICE_ERROR = "rēķins ir pilnībā kreditēts.";
inline constexpr std::string_view ACTIVE_NOTE_EXISTS_ERROR =
    "Šim rēķinam pavadzīme jau ir izveidota.";
inline constexpr std::string_view NO_GOODS_LINES_ERROR =
    "Rēķinā nav preču rindu pavadzīmes izveidei.";
inline constexpr std::string_view UNKNOWN_STATUS_ERROR = "Neatbalstīts pavadzīmes statuss.";
inline constexpr std::string_view TRANSITION_NOT_ALLOWED_ERROR =
    "Šī pavadzīmes statusa pāreja nav atļauta.";
inline constexpr std::string_view SKIP_REASON_NO_ITEM = "nav piesaistīta prece no kataloga";
inline constexpr std::string_view SKIP_REASON_NOT_GOODS = "rinda nav prece";

struct DeliveryNoteCreationResult {
  DeliveryNote delivery_note;
  int copied_lines_count = 0;
  int skipped_lines_count = 0;
  std::vector<std::string> warnings;  // one per skipped line, in line order
};

struct SkippedInvoiceLine {
  invoices::InvoiceLine line;
  std::string reason;
  int position = 0;  // the line's place on the invoice, from 1 (what the user sees)
};

// The invoice's lines in id order: those to copy (catalogue item of type
// goods) and the skipped ones with their reasons.
std::pair<std::vector<invoices::InvoiceLine>, std::vector<SkippedInvoiceLine>> goods_invoice_lines(
    const invoices::Invoice& invoice);
// "Rinda {position} ({description}) netika kopēta: {reason}.": the line is
// named by its place on the invoice, as the user counts it, not by its id.
std::string skipped_line_warning(const SkippedInvoiceLine& skipped);

bool invoice_has_goods_lines(const invoices::Invoice& invoice);
// The invoice's notes that count as its delivery note, and whether it has
// one (the rule is invoices/lifecycle/active_delivery_note.h).
std::vector<DeliveryNote> active_delivery_notes_for_invoice(const invoices::Invoice& invoice);
bool invoice_has_active_delivery_note(const invoices::Invoice& invoice);
// Why the invoice's status allows no note, made or made again:
// CANCELLED_INVOICE_ERROR for a cancelled invoice, CREDITED_INVOICE_ERROR for
// one credited in full; empty otherwise.
std::string_view closed_invoice_refusal(const invoices::Invoice& invoice);
// The advance invoice whose conversion produced `invoice`, if any.
std::optional<invoices::Invoice> source_proforma_for_invoice(const invoices::Invoice& invoice);

// Unsaved records filled from the invoice (its company, client and advance
// invoice as they are now) and from one invoice line.
DeliveryNote build_delivery_note_from_invoice(const invoices::Invoice& invoice, std::string number);
DeliveryNoteLine build_delivery_note_line(const DeliveryNote& delivery_note,
                                          const invoices::InvoiceLine& invoice_line,
                                          std::int64_t line_number);

// The invoice, read again in one write transaction, must be a final invoice
// that is neither a draft, cancelled nor credited in full and has no active
// note; refusals are DeliveryNoteCreationError and store nothing.
DeliveryNoteCreationResult create_delivery_note_from_invoice(const invoices::Invoice& invoice);

// An active note that no longer shows its invoice: the invoice's goods lines
// as a note would copy them now (in order: description, quantity, unit,
// price and amounts) or its client differ from the note's. A cancelled note,
// or one whose invoice is gone, is never behind.
bool delivery_note_behind_invoice(const DeliveryNote& delivery_note);
// Makes the note again from its invoice as it is now: the note is cancelled
// and a new one created, in one transaction. A signed note (which cannot be
// cancelled) is refused with DeliveryNoteStatusTransitionError; creation
// refusals are DeliveryNoteCreationError.
DeliveryNoteCreationResult remake_delivery_note(const DeliveryNote& delivery_note);

// The statuses the note may move into now (empty for an unknown status).
std::set<std::string> allowed_delivery_note_statuses(const DeliveryNote& delivery_note);
// Moves the note, stamping issued_at, signed_at or cancelled_at the first
// time it enters that status; returns the note as stored.
DeliveryNote update_delivery_note_status(const DeliveryNote& delivery_note,
                                         std::string_view next_status);

// Clears the stored PDF reference and time when either is set (the file
// stays on disk). Updates `delivery_note` too.
void invalidate_delivery_note_pdf(DeliveryNote& delivery_note);

}  // namespace tarvelo::delivery_notes
