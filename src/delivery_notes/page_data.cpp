// Template data of delivery notes.
#include "delivery_notes/page_data.h"

#include <cstdio>

#include "clients/client.h"
#include "delivery_notes/delivery_note_line.h"
#include "delivery_notes/services.h"
#include "framework/dispatcher.h"
#include "framework/errors.h"
#include "framework/router.h"
#include "framework/timestamps.h"
#include "invoices/pdf_style/pdf_format.h"
#include "invoices/quantity_format.h"
#include "products/decimal_fields.h"
#include "support/clock.h"

namespace tarvelo::delivery_notes {
namespace {

using framework::TemplateData;

// No stamp gives "", and text that does not parse is shown as stored. Otherwise the result is the
// Riga local date followed by "HH:MM". The buffer holds those five characters and the terminator.
std::string riga_text(const std::optional<std::string>& utc) {
  if (!utc) return {};
  auto when = framework::parse_utc_timestamp_text(*utc);
  if (!when) return *utc;
  support::LocalDateTime local = support::riga_local_time(*when);
  char clock[8];
  std::snprintf(clock, sizeof clock, "%02d:%02d", local.hour, local.minute);
  return invoices::fmt_date(local.date) + " " + clock;
}

// The currency is appended after a space only when it is known. A note whose invoice is missing
// shows bare amounts.
std::string money_text(const support::Decimal& amount, const std::string& currency) {
  // The pages' money form (a comma), not the PDF's.
  return products::LocalDecimalField::display(amount, 2) + (currency.empty() ? "" : " " + currency);
}

}  // namespace

// The fields shared by the list rows and the detail page; the detail data starts from this map and
// adds to it.
TemplateData delivery_note_row_data(const framework::Request& request, const DeliveryNote& note) {
  const std::string proforma = note.related_proforma_display_number();
  return TemplateData{
      {"id", note.id},
      {"number", note.number},
      {"date", invoices::fmt_date(note.date)},
      {"receiver_name", note.receiver_name},
      {"related_invoice_number", note.related_invoice_display_number()},
      {"related_proforma_number", proforma},
      // Only a note made from a converted advance invoice names one.
      {"has_related_proforma", !proforma.empty()},
      {"status", note.status},
      {"status_label", note.status_badge_label()},
      {"status_badge_class", note.status_badge_class()},
      {"pdf_variant_label", note.pdf_variant_label()},
      {"detail_url", framework::reverse(request, "delivery_note_detail", {note.id})},
  };
}

// A missing invoice leaves the currency empty and the remake offer off; the rest of the page still
// renders from the note's own copies.
TemplateData delivery_note_detail_data(const framework::Request& request,
                                       const DeliveryNote& note) {
  TemplateData data = delivery_note_row_data(request, note);
  auto invoice = invoices::invoice_model().get(note.related_invoice);
  const std::string currency = invoice ? invoice->currency : std::string();
  // The values are pointers to the note's strings, so the loop reads them without copying each one
  // into the pair.
  for (auto [key, value] : {
           std::pair{"sender_name", &note.sender_name},
           std::pair{"sender_registration_number", &note.sender_registration_number},
           std::pair{"sender_vat_number", &note.sender_vat_number},
           std::pair{"sender_legal_address", &note.sender_legal_address},
           std::pair{"sender_email", &note.sender_email},
           std::pair{"sender_phone", &note.sender_phone},
           std::pair{"receiver_registration_number", &note.receiver_registration_number},
           std::pair{"receiver_vat_number", &note.receiver_vat_number},
           std::pair{"receiver_legal_address", &note.receiver_legal_address},
           std::pair{"receiver_email", &note.receiver_email},
           std::pair{"receiver_phone", &note.receiver_phone},
           std::pair{"receiver_contact_person", &note.receiver_contact_person},
           std::pair{"receiving_place_address", &note.receiving_place_address},
           std::pair{"business_description", &note.business_description},
       })
    // Nothing rather than "": an empty text still opens the section of its
    // row, which would show a caption without a value.
    data[key] = value->empty() ? TemplateData() : TemplateData(*value);
  // A step the note has not taken is no row of its history.
  for (const auto& [key, stamp] :
       {std::pair{"issued_at", &note.issued_at}, std::pair{"signed_at", &note.signed_at},
        std::pair{"cancelled_at", &note.cancelled_at}})
    data[key] = stamp->has_value() ? TemplateData(riga_text(*stamp)) : TemplateData();
  data["created_at"] = riga_text(note.created_at);
  data["invoice_url"] = invoice_detail_path(request, note.related_invoice);

  TemplateData lines = TemplateData::list();
  support::Decimal net = support::Decimal::from_minor(0, 2);
  support::Decimal vat = support::Decimal::from_minor(0, 2);
  // The totals add up the stored line_total and line_vat rather than recomputing from quantity and
  // price. Lines of 10.00 + 2.10 and 5.00 + 1.05 give a net of 15.00, VAT of 3.15 and a total of
  // 18.15.
  for (const DeliveryNoteLine& line : lines_of_note(note.id)) {
    net = net + line.line_total;
    vat = vat + line.line_vat;
    lines.push_back(
        TemplateData{{"line_number", line.line_number},
                     {"description", line.description},
                     {"code", line.product_service_code_snapshot},
                     {"quantity", invoices::format_quantity(line.quantity)},
                     {"unit", line.display_unit()},
                     {"unit_price", products::LocalDecimalField::display(line.unit_price, 2)},
                     {"line_total", products::LocalDecimalField::display(line.line_total, 2)},
                     {"notes", line.notes}});
  }
  data["lines"] = lines;
  data["total_net"] = money_text(net, currency);
  data["total_vat"] = money_text(vat, currency);
  data["total_with_vat"] = money_text(net + vat, currency);

  TemplateData moves = TemplateData::list();
  const auto allowed = allowed_delivery_note_statuses(note);
  // Moves follow the order of STATUS_CHOICES, limited to the statuses allowed from the note's
  // current one. is_cancel lets the template set the cancellation apart.
  for (const auto& choice : STATUS_CHOICES())
    if (allowed.count(choice.value))
      moves.push_back(TemplateData{{"value", choice.value},
                                   {"label", choice.label},
                                   {"is_cancel", choice.value == STATUS_CANCELLED}});
  data["status_moves"] = moves;
  data["has_status_moves"] = !allowed.empty();

  TemplateData variants = TemplateData::list();
  // Every variant is listed, and the note's current one is marked as selected.
  for (const auto& choice : PDF_VARIANT_CHOICES())
    variants.push_back(TemplateData{{"value", choice.value},
                                    {"label", choice.label},
                                    {"selected", choice.value == note.pdf_variant}});
  data["pdf_variants"] = variants;
  data["has_pdf"] = !note.pdf_file.empty();
  data["pdf_file"] = note.pdf_file;
  // Empty when no PDF has been generated.
  data["pdf_generated_at"] = riga_text(note.pdf_generated_at);
  data["status_url"] = framework::reverse(request, "delivery_note_update_status", {note.id});
  data["generate_pdf_url"] = framework::reverse(request, "delivery_note_generate_pdf", {note.id});
  data["pdf_url"] = framework::reverse(request, "delivery_note_pdf_file", {note.id});
  // The invoice changed since the note was made: say so, and offer to make
  // it again while the note can still be cancelled and the invoice still
  // takes a note.
  const bool behind = delivery_note_behind_invoice(note);
  data["behind_invoice"] = behind;
  // Four conditions must all hold: the note lags the invoice, cancelling is among the allowed
  // moves, the invoice still exists, and closed_invoice_refusal gives no reason.
  data["can_remake"] = behind && allowed.count(std::string(STATUS_CANCELLED)) > 0 && invoice &&
                       closed_invoice_refusal(*invoice).empty();
  data["remake_url"] = framework::reverse(request, "delivery_note_remake", {note.id});
  return data;
}

DeliveryNote delivery_note_or_404(const framework::Request& request) {
  // An unknown or missing pk ends in Http404, never in an empty note.
  auto note = delivery_note_model().get(request.int_param("pk"));
  if (!note) throw framework::Http404("No delivery note");
  return *note;
}

// Without a dispatcher or an "invoice_detail" route, the path is built by hand, for example
// "/invoices/12/".
std::string invoice_detail_path(const framework::Request& request, std::int64_t invoice_id) {
  if (request.dispatcher && request.dispatcher->router().has_route("invoice_detail"))
    return framework::reverse(request, "invoice_detail", {invoice_id});
  return "/invoices/" + std::to_string(invoice_id) + "/";
}

}  // namespace tarvelo::delivery_notes
