// Record rules of delivery notes and their lines.
#include "delivery_notes/validators.h"

#include "delivery_notes/delivery_note.h"
#include "delivery_notes/delivery_note_line.h"
#include "invoices/invoice.h"
#include "invoices/codes/invoice_choices.h"
#include "invoices/invoice_line.h"

namespace tarvelo::delivery_notes {

bool is_valid_email_address(std::string_view text) {
  const std::size_t at = text.find('@');
  return at != std::string_view::npos && at > 0 &&
         text.find('@', at + 1) == std::string_view::npos &&
         text.find('.', at + 2) != std::string_view::npos && text.back() != '.' &&
         text.find_first_of(" \t\r\n") == std::string_view::npos;
}

// Zero means no related invoice, and both that and an id that loads no record pass silently. A
// zero company or client on the note skips that comparison. Each failure returns right after
// adding its single message.
bool validate_related_invoice(const DeliveryNote& note, framework::ValidationErrors& errors) {
  if (note.related_invoice == 0) return false;
  auto invoice = invoices::invoice_model().get(note.related_invoice);
  if (!invoice) return false;
  if (invoice->document_type != invoices::DOCUMENT_TYPE_INVOICE) {
    errors.add("", "Pavadzīmi var piesaistīt tikai gala rēķinam.");
    return true;
  }
  if (note.company_profile != 0 && note.company_profile != invoice->company_profile) {
    errors.add("company_profile", "Pavadzīmes uzņēmumam jāsakrīt ar rēķinu.");
    return true;
  }
  if (note.client != 0 && note.client != invoice->client) {
    errors.add("client", "Pavadzīmes klientam jāsakrīt ar rēķinu.");
    return true;
  }
  return false;
}

// The type check runs whenever an advance invoice is set. The company and client comparisons also
// need the related invoice, and they are skipped when it is zero or fails to load.
bool validate_related_proforma(const DeliveryNote& note, framework::ValidationErrors& errors) {
  if (note.related_proforma == 0) return false;
  auto proforma = invoices::invoice_model().get(note.related_proforma);
  if (!proforma) return false;
  if (proforma->document_type != invoices::DOCUMENT_TYPE_PROFORMA) {
    errors.add("", "Saistītajam avansa rēķinam jābūt avansa rēķinam.");
    return true;
  }
  if (note.related_invoice == 0) return false;
  auto invoice = invoices::invoice_model().get(note.related_invoice);
  if (!invoice) return false;
  if (proforma->company_profile != invoice->company_profile) {
    errors.add("related_proforma", "Avansa rēķinam jāsakrīt ar gala rēķina uzņēmumu.");
    return true;
  }
  if (proforma->client != invoice->client) {
    errors.add("related_proforma", "Avansa rēķinam jāsakrīt ar gala rēķina klientu.");
    return true;
  }
  return false;
}

void clean_delivery_note(DeliveryNote& note, framework::ValidationErrors& errors) {
  for (auto [field, value] : {std::pair{"sender_email", &note.sender_email},
                              std::pair{"receiver_email", &note.receiver_email}})
    if (!value->empty() && !is_valid_email_address(*value))
      errors.add(field, "Ievadiet derīgu e-pasta adresi.");
  // Both e-mail checks above always run. The advance invoice is checked only when the
  // related-invoice rules passed, which keeps at most one relation message.
  if (validate_related_invoice(note, errors)) return;
  validate_related_proforma(note, errors);
}

void clean_delivery_note_line(DeliveryNoteLine& line, framework::ValidationErrors& errors) {
  if (line.quantity < invoices::MIN_POSITIVE_QUANTITY)
    errors.add("quantity", std::string(invoices::POSITIVE_QUANTITY_ERROR));
  // The quantity check runs regardless of what follows. The source check needs both ids and both
  // records. A note whose related_invoice is 0 rejects any source line whose invoice id is
  // non-zero.
  if (line.delivery_note == 0 || line.source_invoice_line == 0) return;
  auto note = delivery_note_model().get(line.delivery_note);
  auto source = invoices::invoice_line_model().get(line.source_invoice_line);
  if (note && source && source->invoice != note->related_invoice)
    errors.add("source_invoice_line", "Pavadzīmes rindai jābūt no saistītā gala rēķina.");
}

}  // namespace tarvelo::delivery_notes
