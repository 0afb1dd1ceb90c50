// The shared text content of delivery-note PDFs.
#include "delivery_notes/pdf_content.h"

#include "core/addressing.h"
#include "invoices/invoice.h"
#include "invoices/pdf_style/pdf_format.h"
#include "invoices/pdf_style/pdf_i18n.h"
#include "invoices/quantity_format.h"

namespace tarvelo::delivery_notes {

namespace {

// Twenty-eight underscores: the blank a signer writes on. It is used for a missing name and after
// the signature and date captions.
const std::string kBlankLine(28, '_');

std::string label(std::string_view key, std::string_view language, bool upper = false) {
  return invoices::pdf_label(key, language, upper);
}

std::string labelled(std::string_view key, std::string_view language, const std::string& value) {
  return label(key, language) + ": " + value;
}

// The currency of the related final invoice, or EUR when that invoice cannot be read.
std::string currency_of(const DeliveryNote& note) {
  auto invoice = invoices::invoice_model().get(note.related_invoice);
  return invoice ? invoice->currency : std::string("EUR");
}

// Any variant other than delivery-only counts as priced, so price columns and totals are printed
// unless the note is delivery-only.
bool is_priced(const DeliveryNote& note) { return note.pdf_variant != PDF_VARIANT_DELIVERY_ONLY; }

// A stored address as the document's language names its country: the
// snapshots keep the Latvian name.
std::string address(const std::string& text, std::string_view language) {
  // Only an English document rewrites the country; any other resolved language prints the stored
  // text as is.
  if (invoices::resolve_pdf_language(language) != invoices::PDF_LANGUAGE_EN) return text;
  return core::address_with_english_country(text);
}

}  // namespace

// Name, registration number and legal address are always printed, even when empty. VAT number,
// e-mail, phone and the receiver's contact person appear only when set. For example, a sender with
// a VAT number and an e-mail but no phone gives five lines.
PartyLines delivery_note_party_lines(const DeliveryNote& note, std::string_view language) {
  PartyLines p;
  p.sender.push_back(note.sender_name);
  p.sender.push_back(labelled("reg_no", language, note.sender_registration_number));
  if (!note.sender_vat_number.empty())
    p.sender.push_back(labelled("vat_no", language, note.sender_vat_number));
  p.sender.push_back(address(note.sender_legal_address, language));
  if (!note.sender_email.empty())
    p.sender.push_back(labelled("email", language, note.sender_email));
  if (!note.sender_phone.empty())
    p.sender.push_back(labelled("phone", language, note.sender_phone));

  p.receiver.push_back(note.receiver_name);
  p.receiver.push_back(labelled("reg_no", language, note.receiver_registration_number));
  if (!note.receiver_vat_number.empty())
    p.receiver.push_back(labelled("vat_no", language, note.receiver_vat_number));
  p.receiver.push_back(address(note.receiver_legal_address, language));
  if (!note.receiver_contact_person.empty())
    p.receiver.push_back(labelled("contact_person", language, note.receiver_contact_person));
  if (!note.receiver_email.empty())
    p.receiver.push_back(labelled("email", language, note.receiver_email));
  if (!note.receiver_phone.empty())
    p.receiver.push_back(labelled("phone", language, note.receiver_phone));
  return p;
}

std::vector<LabelValue> delivery_note_info_items(const DeliveryNote& note,
                                                 std::string_view language) {
  std::vector<LabelValue> items;
  // Pointers to the note's fields fix the order and let the address check below tell the two
  // address fields apart by identity.
  for (auto [key, value] : {std::pair{"issue_place", &note.issue_place_address},
                            std::pair{"delivery_address", &note.delivery_address},
                            std::pair{"transport", &note.transport_info},
                            std::pair{"responsible_person", &note.responsible_person},
                            std::pair{"business_description", &note.business_description},
                            std::pair{"notes", &note.notes}}) {
    if (value->empty()) continue;
    const bool is_address = value == &note.issue_place_address || value == &note.delivery_address;
    items.emplace_back(label(key, language), is_address ? address(*value, language) : *value);
  }
  return items;
}

// The proforma item sits between the final invoice and the note number, and appears only when the
// note has a proforma display number.
std::vector<LabelValue> modern_corporate_delivery_note_meta_items(const DeliveryNote& note,
                                                                  std::string_view language) {
  std::vector<LabelValue> items;
  items.emplace_back(label("document_type", language, true),
                     label("delivery_note_goods", language));
  items.emplace_back(label("date", language, true), invoices::fmt_date(note.date));
  items.emplace_back(label("final_invoice", language, true), note.related_invoice_display_number());
  if (std::string proforma = note.related_proforma_display_number(); !proforma.empty())
    items.emplace_back(label("proforma_invoice", language, true), proforma);
  items.emplace_back(label("delivery_note", language, true), note.number);
  return items;
}

// Six headers for a priced note (ending with price and amount without VAT) and five for
// delivery-only (ending with notes). These match the cell count of each table row in
// delivery_note_pdf_content.
std::vector<std::string> modern_corporate_delivery_note_table_headers(const DeliveryNote& note,
                                                                      std::string_view language) {
  std::vector<std::string> keys = {"number", "description", "quantity_short", "unit_short"};
  if (is_priced(note)) {
    keys.push_back("price_ex_vat");
    keys.push_back("amount_ex_vat");
  } else {
    keys.push_back("notes");
  }
  std::vector<std::string> headers;
  for (const std::string& key : keys) headers.push_back(label(key, language));
  return headers;
}

// Starts from zero with two decimals, so no lines give 0.00. The stored line totals are summed,
// not recomputed from price and quantity.
support::Decimal delivery_note_total_amount(const std::vector<DeliveryNoteLine>& lines) {
  support::Decimal sum = support::Decimal::from_minor(0, 2);
  for (const auto& line : lines) sum = sum + line.line_total;
  return sum;
}

support::Decimal delivery_note_vat_amount(const std::vector<DeliveryNoteLine>& lines) {
  support::Decimal sum = support::Decimal::from_minor(0, 2);
  for (const auto& line : lines) sum = sum + line.line_vat;
  return sum;
}

// The sum of the two stored sums: lines with totals 10.00 and 5.50 and VAT 2.10 and 1.16 give
// 15.50 + 3.26 = 18.76.
support::Decimal delivery_note_total_with_vat(const std::vector<DeliveryNoteLine>& lines) {
  return delivery_note_total_amount(lines) + delivery_note_vat_amount(lines);
}

std::vector<LabelValue> delivery_note_totals_texts(const DeliveryNote& note,
                                                   const std::vector<DeliveryNoteLine>& lines,
                                                   std::string_view language) {
  // A delivery-only note gets no totals. Otherwise there are three pairs in the order net, VAT,
  // total, each amount followed by a space and the invoice currency.
  if (!is_priced(note)) return {};
  const std::string currency = " " + currency_of(note);
  return {
      {label("amount_ex_vat", language),
       invoices::fmt_money(delivery_note_total_amount(lines)) + currency},
      {label("vat", language), invoices::fmt_money(delivery_note_vat_amount(lines)) + currency},
      {label("total_amount", language),
       invoices::fmt_money(delivery_note_total_with_vat(lines)) + currency},
  };
}

std::pair<SignatureTexts, SignatureTexts> delivery_note_signatures(const DeliveryNote& note,
                                                                   std::string_view language) {
  // Each box holds the upper-case title, the name caption, the stored name or the blank line when
  // none is stored, and signature and date captions each followed by the blank line.
  auto box = [&](std::string_view key, const std::string& name) {
    return SignatureTexts{label(key, language, true), label("name_surname", language),
                          name.empty() ? kBlankLine : name,
                          label("signature", language) + ": " + kBlankLine,
                          label("date", language) + ": " + kBlankLine};
  };
  return {box("issued_by", note.issued_by_name), box("received_by", note.received_by_name)};
}

// Joins the links with an arrow. The proforma link comes first and only when set, so a note
// without one gives two links: the final invoice, then the note.
std::string delivery_note_chain_text(const DeliveryNote& note, std::string_view language) {
  std::vector<std::string> links;
  if (std::string proforma = note.related_proforma_display_number(); !proforma.empty())
    links.push_back(labelled("proforma_invoice", language, proforma));
  links.push_back(labelled("final_invoice", language, note.related_invoice_display_number()));
  links.push_back(labelled("delivery_note", language, note.number));
  std::string text;
  for (const std::string& link : links) text += (text.empty() ? "" : " → ") + link;
  return text;
}

// Reads the note's lines itself; callers that already hold the lines use the overload below.
DeliveryNotePdfContent delivery_note_pdf_content(const DeliveryNote& note,
                                                 std::string_view language) {
  return delivery_note_pdf_content(note, lines_of_note(note.id), language);
}

DeliveryNotePdfContent delivery_note_pdf_content(const DeliveryNote& note,
                                                 const std::vector<DeliveryNoteLine>& lines,
                                                 std::string_view language) {
  DeliveryNotePdfContent content;
  // One row per line, in the order given: number, description, formatted quantity and printed unit
  // in the document's language. Priced notes then get unit price and line total; delivery-only
  // notes get the line's notes.
  for (const DeliveryNoteLine& line : lines) {
    std::vector<std::string> row = {std::to_string(line.line_number), line.description,
                                    invoices::format_quantity(line.quantity),
                                    invoices::get_unit_display(line.printed_unit(), language)};
    if (is_priced(note)) {
      row.push_back(invoices::fmt_money(line.unit_price));
      row.push_back(invoices::fmt_money(line.line_total));
    } else {
      row.push_back(line.notes);
    }
    content.table_rows.push_back(std::move(row));
  }

  // Keyword lines in a fixed order: caption, number, date and chain; the party and section texts,
  // empty ones included; the optional party fields that are set; each info item as label then
  // value; the signers' names when set; and finally every table cell, row by row.
  auto& out = content.lines;
  out.push_back(label("delivery_note_goods", language));
  out.push_back(note.number);
  out.push_back(invoices::fmt_date(note.date));
  out.push_back(delivery_note_chain_text(note, language));
  for (const std::string& text :
       {label("sender", language), note.sender_name, note.sender_registration_number,
        address(note.sender_legal_address, language), label("recipient", language),
        note.receiver_name, note.receiver_registration_number,
        address(note.receiver_legal_address, language), label("delivery_info", language),
        label("issued_by", language, true), label("received_by", language, true)})
    out.push_back(text);
  for (const std::string* optional :
       {&note.sender_vat_number, &note.sender_email, &note.sender_phone, &note.receiver_vat_number,
        &note.receiver_contact_person, &note.receiver_email, &note.receiver_phone})
    if (!optional->empty()) out.push_back(*optional);
  for (const auto& [item_label, value] : delivery_note_info_items(note, language)) {
    out.push_back(item_label);
    out.push_back(value);
  }
  if (!note.issued_by_name.empty()) out.push_back(note.issued_by_name);
  if (!note.received_by_name.empty()) out.push_back(note.received_by_name);
  for (const auto& row : content.table_rows)
    for (const std::string& cell : row) out.push_back(cell);
  return content;
}

}  // namespace tarvelo::delivery_notes
