// The text of a delivery-note PDF that both page layouts print: table rows
// and headers, the meta items, the party lines, the delivery information,
// the totals, the signature texts, the document chain and the keyword lines.
// Captions come from the PDF label table in the document's language; dates
// print dd.mm.yyyy, amounts with two decimals and a point.
//
// The functions read the note's lines and invoices through this thread's
// connection; the texts they return are plain (not markup).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "delivery_notes/delivery_note.h"
#include "delivery_notes/delivery_note_line.h"
#include "support/decimal.h"

namespace tarvelo::delivery_notes {

struct DeliveryNotePdfContent {
  std::vector<std::string> lines;                    // the keyword lines, in reading order
  std::vector<std::vector<std::string>> table_rows;  // one per note line
};

using LabelValue = std::pair<std::string, std::string>;

DeliveryNotePdfContent delivery_note_pdf_content(const DeliveryNote& note,
                                                 std::string_view language);
// The same from lines already read.
DeliveryNotePdfContent delivery_note_pdf_content(const DeliveryNote& note,
                                                 const std::vector<DeliveryNoteLine>& lines,
                                                 std::string_view language);

struct PartyLines {
  std::vector<std::string> sender;
  std::vector<std::string> receiver;
};
PartyLines delivery_note_party_lines(const DeliveryNote& note, std::string_view language);
// The items whose value is set, in order.
std::vector<LabelValue> delivery_note_info_items(const DeliveryNote& note,
                                                 std::string_view language);
// Labels in upper case; four items, five with an advance invoice.
std::vector<LabelValue> modern_corporate_delivery_note_meta_items(const DeliveryNote& note,
                                                                  std::string_view language);
std::vector<std::string> modern_corporate_delivery_note_table_headers(const DeliveryNote& note,
                                                                      std::string_view language);

// The note's net, VAT and total (the VAT its lines kept from the invoice).
support::Decimal delivery_note_total_amount(const std::vector<DeliveryNoteLine>& lines);
support::Decimal delivery_note_vat_amount(const std::vector<DeliveryNoteLine>& lines);
support::Decimal delivery_note_total_with_vat(const std::vector<DeliveryNoteLine>& lines);

// Three rows of two cells for `priced`, none for `delivery_only`; each cell
// made by its factory from the text.
template <class CellT>
std::vector<std::pair<CellT, CellT>> delivery_note_totals_rows(
    const DeliveryNote& note, const std::vector<DeliveryNoteLine>& lines,
    const std::function<CellT(const std::string&)>& label_cell,
    const std::function<CellT(const std::string&)>& value_cell, std::string_view language);
// The plain texts of those rows.
std::vector<LabelValue> delivery_note_totals_texts(const DeliveryNote& note,
                                                   const std::vector<DeliveryNoteLine>& lines,
                                                   std::string_view language);

struct SignatureTexts {
  std::string title;  // upper case
  std::string name_label;
  std::string name;  // or 28 underscores
  std::string signature_line;
  std::string date_line;
};
// The boxes issued_by and received_by.
std::pair<SignatureTexts, SignatureTexts> delivery_note_signatures(const DeliveryNote& note,
                                                                   std::string_view language);

// "Avansa rēķins: … → Gala rēķins: … → Pavadzīme: …".
std::string delivery_note_chain_text(const DeliveryNote& note, std::string_view language);

template <class CellT>
std::vector<std::pair<CellT, CellT>> delivery_note_totals_rows(
    const DeliveryNote& note, const std::vector<DeliveryNoteLine>& lines,
    const std::function<CellT(const std::string&)>& label_cell,
    const std::function<CellT(const std::string&)>& value_cell, std::string_view language) {
  std::vector<std::pair<CellT, CellT>> rows;
  for (const auto& [label, value] : delivery_note_totals_texts(note, lines, language))
    rows.emplace_back(label_cell(label), value_cell(value));
  return rows;
}

}  // namespace tarvelo::delivery_notes
