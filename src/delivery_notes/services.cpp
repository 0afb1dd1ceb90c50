// Creation of delivery notes, their status machine and the invoice queries.
#include "delivery_notes/services.h"

#include <map>

#include "clients/client.h"
#include "companies/company_profile.h"
#include "core/addressing.h"
#include "db/database.h"
#include "db/transaction.h"
#include "delivery_notes/numbering.h"
#include "framework/timestamps.h"
#include "invoices/lifecycle/active_delivery_note.h"
#include "invoices/lifecycle/issued_parties.h"
#include "products/product_service.h"
#include "support/clock.h"

namespace tarvelo::delivery_notes {

namespace {

using framework::Query;

// Draft may become issued or cancelled, and issued may become signed or cancelled. Signed and
// cancelled are final. With std::less<>, lookups accept a string_view without building a
// std::string, and the static table is built once.
const std::map<std::string, std::set<std::string>, std::less<>>& transitions() {
  static const std::map<std::string, std::set<std::string>, std::less<>> table = {
      {std::string(STATUS_DRAFT), {std::string(STATUS_ISSUED), std::string(STATUS_CANCELLED)}},
      {std::string(STATUS_ISSUED), {std::string(STATUS_SIGNED), std::string(STATUS_CANCELLED)}},
      {std::string(STATUS_SIGNED), {}},
      {std::string(STATUS_CANCELLED), {}}};
  return table;
}

}  // namespace

// For example, position 3, description "Cement" and SKIP_REASON_NOT_GOODS give "Rinda 3 (Cement)
// netika kopēta: rinda nav prece."
std::string skipped_line_warning(const SkippedInvoiceLine& skipped) {
  return "Rinda " + std::to_string(skipped.position) + " (" + skipped.line.description +
         ") netika kopēta: " + skipped.reason + ".";
}

std::pair<std::vector<invoices::InvoiceLine>, std::vector<SkippedInvoiceLine>> goods_invoice_lines(
    const invoices::Invoice& invoice) {
  std::pair<std::vector<invoices::InvoiceLine>, std::vector<SkippedInvoiceLine>> result;
  // Each line, copied or skipped, advances the position, so it matches the line's place in id
  // order, counting from 1.
  int position = 0;
  for (invoices::InvoiceLine& line :
       invoices::invoice_line_model().list(Query().where("invoice", invoice.id).order_by({"id"}))) {
    ++position;
    std::optional<products::ProductService> item;
    // A product_service of 0 means no catalogue link. That line, and one whose item lookup finds
    // nothing, are both skipped with SKIP_REASON_NO_ITEM.
    if (line.product_service != 0)
      item = products::product_service_model().get(line.product_service);
    if (!item)
      result.second.push_back({std::move(line), std::string(SKIP_REASON_NO_ITEM), position});
    else if (!item->is_goods())
      result.second.push_back({std::move(line), std::string(SKIP_REASON_NOT_GOODS), position});
    else
      result.first.push_back(std::move(line));
  }
  return result;
}

bool invoice_has_goods_lines(const invoices::Invoice& invoice) {
  // One query answers yes or no and stops at the first line whose linked item has the goods type,
  // without loading any line records.
  auto row = db::connection().query_one(
      "SELECT 1 FROM invoices_invoiceline l JOIN products_productservice p"
      " ON p.id = l.product_service_id WHERE l.invoice_id = ? AND p.item_type = ? LIMIT 1",
      invoice.id, std::string(products::ITEM_TYPE_GOODS));
  return row.has_value();
}

std::vector<DeliveryNote> active_delivery_notes_for_invoice(const invoices::Invoice& invoice) {
  // Every note related to the invoice is loaded, and inactive ones are dropped in memory.
  std::vector<DeliveryNote> notes =
      delivery_note_model().list(Query().where("related_invoice", invoice.id));
  std::erase_if(notes, [](const DeliveryNote& note) { return !note.is_active(); });
  return notes;
}

bool invoice_has_active_delivery_note(const invoices::Invoice& invoice) {
  // Asks the invoices lifecycle rule by id rather than loading the notes.
  return invoices::has_active_delivery_note(invoice.id);
}

std::string_view closed_invoice_refusal(const invoices::Invoice& invoice) {
  // A draft is not refused here; creation checks drafts separately, before this.
  if (invoice.status == invoices::STATUS_CANCELLED) return CANCELLED_INVOICE_ERROR;
  if (invoice.status == invoices::STATUS_CREDITED) return CREDITED_INVOICE_ERROR;
  return {};
}

std::optional<invoices::Invoice> source_proforma_for_invoice(const invoices::Invoice& invoice) {
  // An id of 0 has never been stored and cannot be a conversion target, so no query is run.
  // Otherwise only the first match is taken.
  if (invoice.id == 0) return std::nullopt;
  auto found =
      invoices::invoice_model().list(Query().where("converted_invoice", invoice.id).limit(1));
  if (found.empty()) return std::nullopt;
  return found.front();
}

DeliveryNote build_delivery_note_from_invoice(const invoices::Invoice& invoice,
                                              std::string number) {
  DeliveryNote note;
  note.company_profile = invoice.company_profile;
  note.client = invoice.client;
  note.related_invoice = invoice.id;
  note.number = std::move(number);
  // The note takes the invoice's issue date and keeps its number as text, along with the company
  // and client details as they are now. If the company or client is missing, those fields stay at
  // their defaults.
  note.date = invoice.issue_date;
  note.related_invoice_number_snapshot = invoice.invoice_number;
  if (auto proforma = source_proforma_for_invoice(invoice)) {
    note.related_proforma = proforma->id;
    note.related_proforma_number_snapshot = proforma->invoice_number;
  }
  if (auto company = companies::company_profile_model().get(invoice.company_profile)) {
    const std::string address =
        core::format_structured_address(core::structured_address_of(*company));
    note.sender_name = company->name;
    note.sender_registration_number = company->registration_number;
    note.sender_vat_number = company->vat_number;
    note.sender_legal_address = address;
    note.sender_email = company->email;
    note.sender_phone = company->phone;
    // The issue place is the sender's legal address. Both the receiving place and the delivery
    // address are the client's resolved delivery address.
    note.issue_place_address = address;
    note.issued_by_name = company->goods_issuer_name;
  }
  if (auto client = clients::client_model().get(invoice.client)) {
    note.receiver_name = client->name;
    note.receiver_registration_number = client->registration_number;
    note.receiver_vat_number = client->vat_number;
    note.receiver_legal_address =
        core::format_structured_address(core::structured_address_of(*client));
    note.receiver_email = client->email;
    note.receiver_phone = client->phone;
    note.receiver_contact_person = client->contact_person;
    note.receiving_place_address = client->resolved_delivery_address();
    note.delivery_address = client->resolved_delivery_address();
  }
  return note;
}

DeliveryNoteLine build_delivery_note_line(const DeliveryNote& delivery_note,
                                          const invoices::InvoiceLine& invoice_line,
                                          std::int64_t line_number) {
  DeliveryNoteLine line;
  line.delivery_note = delivery_note.id;
  line.source_invoice_line = invoice_line.id;
  line.product_service = invoice_line.product_service;
  if (invoice_line.product_service != 0) {
    // The code and type snapshots are filled only when the linked item still exists.
    if (auto item = products::product_service_model().get(invoice_line.product_service)) {
      line.product_service_code_snapshot = item->code;
      line.product_service_type_snapshot = item->item_type;
    }
  }
  // Line number and sort order are both the line's place among the copied lines, counting from 1,
  // not its place on the invoice. The line total is the invoice line's subtotal.
  line.line_number = line_number;
  line.sort_order = line_number;
  line.description = invoice_line.description;
  line.quantity = invoice_line.quantity;
  line.unit = invoice_line.unit;
  line.unit_code = invoice_line.unit_code;
  line.unit_price = invoice_line.unit_price;
  line.line_total = invoice_line.line_subtotal;
  line.line_vat = invoice_line.line_vat;
  return line;
}

DeliveryNoteCreationResult create_delivery_note_from_invoice(const invoices::Invoice& given) {
  return db::write_transaction(db::connection(), [&] {
    // Read again inside the transaction: the write lock is held from here on.
    auto found = invoices::invoice_model().get(given.id);
    if (!found) throw DeliveryNoteCreationError(std::string(NOT_FINAL_INVOICE_ERROR));
    const invoices::Invoice& invoice = *found;
    if (invoice.document_type != invoices::DOCUMENT_TYPE_INVOICE)
      throw DeliveryNoteCreationError(std::string(NOT_FINAL_INVOICE_ERROR));
    if (invoice.status == invoices::STATUS_DRAFT)
      throw DeliveryNoteCreationError(std::string(DRAFT_INVOICE_ERROR));
    if (const std::string_view closed = closed_invoice_refusal(invoice); !closed.empty())
      throw DeliveryNoteCreationError(std::string(closed));
    if (invoice_has_active_delivery_note(invoice))
      throw DeliveryNoteCreationError(std::string(ACTIVE_NOTE_EXISTS_ERROR));

    auto [copy, skipped] = goods_invoice_lines(invoice);
    DeliveryNoteCreationResult result;
    // Warnings are built before the empty check, but a refusal discards them along with everything
    // else.
    for (const SkippedInvoiceLine& s : skipped) result.warnings.push_back(skipped_line_warning(s));
    if (copy.empty()) throw DeliveryNoteCreationError(std::string(NO_GOODS_LINES_ERROR));

    DeliveryNote note =
        build_delivery_note_from_invoice(invoice, next_delivery_note_number(invoice));
    delivery_note_model().full_clean(note);
    delivery_note_model().insert(note);

    std::vector<DeliveryNoteLine> lines;
    for (std::size_t i = 0; i < copy.size(); ++i) {
      DeliveryNoteLine line =
          build_delivery_note_line(note, copy[i], static_cast<std::int64_t>(i + 1));
      delivery_note_line_model().full_clean(line);
      lines.push_back(std::move(line));
    }
    // Every line is validated before any is inserted, so a validation failure writes no line rows,
    // and the transaction takes the note back too.
    for (DeliveryNoteLine& line : lines) delivery_note_line_model().insert(line);
    // The goods went out with the note: the invoice is handed out and keeps
    // the parties it names now.
    invoices::keep_issued_parties(invoice);

    result.delivery_note = note;
    result.copied_lines_count = static_cast<int>(lines.size());
    result.skipped_lines_count = static_cast<int>(skipped.size());
    return result;
  });
}

std::set<std::string> allowed_delivery_note_statuses(const DeliveryNote& delivery_note) {
  auto it = transitions().find(delivery_note.status);
  // An unknown stored status maps to an empty set, so every move from it is refused.
  return it == transitions().end() ? std::set<std::string>{} : it->second;
}

DeliveryNote update_delivery_note_status(const DeliveryNote& delivery_note,
                                         std::string_view next_status) {
  // An unknown target fails with UNKNOWN_STATUS_ERROR before any transaction opens. A known but
  // disallowed target, or a note that is gone, fails with TRANSITION_NOT_ALLOWED_ERROR, judged on
  // the stored status rather than the caller's copy.
  if (!transitions().count(next_status))
    throw DeliveryNoteStatusTransitionError(std::string(UNKNOWN_STATUS_ERROR));
  return db::write_transaction(db::connection(), [&] {
    auto found = delivery_note_model().get(delivery_note.id);
    if (!found) throw DeliveryNoteStatusTransitionError(std::string(TRANSITION_NOT_ALLOWED_ERROR));
    DeliveryNote note = *found;
    if (!allowed_delivery_note_statuses(note).count(std::string(next_status)))
      throw DeliveryNoteStatusTransitionError(std::string(TRANSITION_NOT_ALLOWED_ERROR));
    note.status = std::string(next_status);
    std::vector<std::string> columns = {"status"};
    const std::string now = framework::utc_timestamp_text(support::now_utc());
    // A timestamp that is already set is kept and not rewritten. Only changed columns are added to
    // the update.
    auto stamp = [&](std::optional<std::string>& field, const char* name) {
      if (field) return;
      field = now;
      columns.push_back(name);
    };
    if (next_status == STATUS_ISSUED) stamp(note.issued_at, "issued_at");
    if (next_status == STATUS_SIGNED) stamp(note.signed_at, "signed_at");
    if (next_status == STATUS_CANCELLED) stamp(note.cancelled_at, "cancelled_at");
    delivery_note_model().update(note, columns);
    // The note is read back, so the caller gets the stored row.
    return *delivery_note_model().get(note.id);
  });
}

bool delivery_note_behind_invoice(const DeliveryNote& delivery_note) {
  if (!delivery_note.is_active()) return false;
  auto invoice = invoices::invoice_model().get(delivery_note.related_invoice);
  if (!invoice) return false;
  // A different client makes the note behind at once. The company, proforma and item snapshots are
  // not compared.
  if (invoice->client != delivery_note.client) return true;
  const std::vector<DeliveryNoteLine> lines = lines_of_note(delivery_note.id);
  const std::vector<invoices::InvoiceLine> goods = goods_invoice_lines(*invoice).first;
  if (lines.size() != goods.size()) return true;
  for (std::size_t i = 0; i < goods.size(); ++i) {
    // Each goods line is rebuilt as it would be copied now and compared with the stored line at
    // the same position. An added or removed goods line already shows as a size difference.
    const DeliveryNoteLine now =
        build_delivery_note_line(delivery_note, goods[i], static_cast<std::int64_t>(i + 1));
    const DeliveryNoteLine& kept = lines[i];
    if (now.description != kept.description || now.quantity != kept.quantity ||
        now.unit != kept.unit || now.unit_code != kept.unit_code ||
        now.unit_price != kept.unit_price || now.line_total != kept.line_total ||
        now.line_vat != kept.line_vat)
      return true;
  }
  return false;
}

DeliveryNoteCreationResult remake_delivery_note(const DeliveryNote& delivery_note) {
  return db::write_transaction(db::connection(), [&] {
    // The cancel and the creation each open their own write transaction inside this one. A signed
    // note cannot be cancelled, and a creation refusal, for example because the invoice is now
    // cancelled, rolls back the cancel too.
    DeliveryNote cancelled = update_delivery_note_status(delivery_note, STATUS_CANCELLED);
    invalidate_delivery_note_pdf(cancelled);
    auto invoice = invoices::invoice_model().get(cancelled.related_invoice);
    if (!invoice) throw DeliveryNoteCreationError(std::string(NOT_FINAL_INVOICE_ERROR));
    return create_delivery_note_from_invoice(*invoice);
  });
}

void invalidate_delivery_note_pdf(DeliveryNote& delivery_note) {
  // Nothing is written when neither the file reference nor the time is set.
  if (delivery_note.pdf_file.empty() && !delivery_note.pdf_generated_at) return;
  delivery_note.pdf_file.clear();
  delivery_note.pdf_generated_at.reset();
  delivery_note_model().update(delivery_note, {"pdf_file", "pdf_generated_at"});
}

}  // namespace tarvelo::delivery_notes
