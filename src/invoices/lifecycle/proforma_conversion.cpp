// Converting a paid advance invoice into its final invoice.
#include "invoices/lifecycle/proforma_conversion.h"

#include <algorithm>

#include "companies/company_profile.h"
#include "db/database.h"
#include "db/transaction.h"
#include "framework/timestamps.h"
#include "invoices/invoice_line.h"
#include "invoices/lifecycle/document_service.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/lifecycle/invoice_validators.h"
#include "invoices/lifecycle/issued_parties.h"
#include "support/clock.h"

namespace tarvelo::invoices {

namespace {

// Keeps each message once, in the order first added: a reason reported by more than one validator
// shows up a single time.
void add_once(std::vector<std::string>& to, const std::string& message) {
  if (std::find(to.begin(), to.end(), message) == to.end()) to.push_back(message);
}

// True when any document of the same company already carries `number`, whatever its type or
// status, so the conversion can refuse with a readable reason before it inserts anything.
bool number_taken(std::int64_t company_id, const std::string& number) {
  return db::connection()
      .query_one(
          "SELECT 1 FROM invoices_invoice WHERE company_profile_id = ? AND invoice_number = ?",
          company_id, number)
      .has_value();
}

// Builds the final invoice's header from the advance invoice. After validation the status comes
// out paid either way: an unconfirmed payment is refused unless the advance is already paid.
// paid_at is the moment of conversion, not the advance's own payment time. Totals are not set
// here; they come with the copied lines.
Invoice final_invoice_from(const Invoice& advance, const std::string& number,
                           bool payment_confirmed) {
  Invoice out;
  out.company_profile = advance.company_profile;
  out.client = advance.client;
  out.invoice_number = number;
  out.document_type = std::string(DOCUMENT_TYPE_INVOICE);
  out.issue_date = advance.issue_date;
  out.due_date = advance.due_date;
  out.currency = advance.currency;
  out.bank_account = advance.bank_account;
  out.bank_account_label = advance.bank_account_label;
  out.bank_name = advance.bank_name;
  out.bank_iban = advance.bank_iban;
  out.bank_swift = advance.bank_swift;
  out.status = payment_confirmed ? std::string(STATUS_PAID) : advance.status;
  out.paid_at = framework::utc_timestamp_text(support::now_utc());
  out.notes = advance.notes;
  out.selected_template = advance.selected_template;
  return out;
}

// Copies line content field by field. Any field not listed, such as the line id, keeps
// InvoiceLine's default, so the created lines are new rows of the final invoice.
InvoiceLine copied_line(const InvoiceLine& line) {
  InvoiceLine out;
  out.product_service = line.product_service;
  out.description = line.description;
  out.quantity = line.quantity;
  out.unit = line.unit;
  out.unit_code = line.unit_code;
  out.unit_price = line.unit_price;
  out.vat_rate = line.vat_rate;
  out.vat_category = line.vat_category;
  out.vat_reference = line.vat_reference;
  out.vat_reference_custom = line.vat_reference_custom;
  out.line_subtotal = line.line_subtotal;
  out.line_vat = line.line_vat;
  out.line_total = line.line_total;
  return out;
}

}  // namespace

// Collects every reason instead of stopping at the first. The party checks and rule validators
// read load_rule_context, so an advance with kept parties is judged on those copies.
std::vector<std::string> validate_proforma_for_conversion(const Invoice& advance,
                                                          bool payment_confirmed) {
  std::vector<std::string> reasons;
  if (!advance.is_proforma()) add_once(reasons, "Konvertēt var tikai avansa rēķinu.");
  if (advance.status == STATUS_CONVERTED || advance.converted_invoice != 0)
    add_once(reasons, "Avansa rēķins jau ir konvertēts par rēķinu.");
  if (advance.status == STATUS_CANCELLED)
    add_once(reasons, "Atceltu avansa rēķinu nedrīkst apmaksāt un konvertēt.");
  // A confirmed payment lets an advance that is not yet paid pass, because the conversion records
  // the payment itself.
  if (advance.status != STATUS_PAID && !payment_confirmed)
    add_once(reasons, "Pirms konvertēšanas avansa rēķinam jābūt apmaksātam.");
  const InvoiceRuleContext context = load_rule_context(advance);
  if (!context.client) add_once(reasons, "Avansa rēķinam nav norādīts klients.");
  if (!context.company) add_once(reasons, "Avansa rēķinam nav piesaistīts uzņēmuma profils.");
  for (const auto& list : {validate_invoice_required_fields(context),
                           validate_invoice_totals(context), validate_invoice_vat_logic(context)})
    for (const auto& message : list) add_once(reasons, message);
  return reasons;
}

std::string final_invoice_number_for_proforma(const Invoice& advance) {
  std::optional<std::string> number;
  // A missing company profile leaves `number` empty and ends in the same error as a number that
  // does not parse.
  if (auto company = companies::company_profile_model().get(advance.company_profile))
    number = matching_final_invoice_number(*company, advance);
  if (!number)
    throw ProformaConversionError("Avansa rēķina numuru nevar pārvērst par gala rēķina numuru.");
  return *number;
}

Invoice convert_paid_proforma_to_invoice(Invoice& advance, bool payment_confirmed) {
  db::Connection& conn = db::connection();
  Invoice converted_advance, final_invoice;
  // Every step below runs inside one transaction; a throw anywhere, including from
  // create_converted_invoice, undoes the whole conversion.
  db::write_transaction(conn, [&] {
    // Read again under the write lock: what was on the page may be stale.
    std::optional<Invoice> current = invoice_model().get(advance.id);
    if (!current) throw ProformaConversionError("Konvertēt var tikai avansa rēķinu.");
    std::vector<std::string> reasons =
        validate_proforma_for_conversion(*current, payment_confirmed);
    if (!reasons.empty()) {
      std::string text;
      // Reasons are joined by single blanks: "A." and "B." become "A. B.".
      for (const auto& r : reasons) text += (text.empty() ? "" : " ") + r;
      throw ProformaConversionError(text);
    }
    const std::string number = final_invoice_number_for_proforma(*current);
    if (number_taken(current->company_profile, number))
      throw ProformaConversionError("Šo avansa rēķinu nevar konvertēt, jo gala rēķina numurs " +
                                    number + " jau ir izmantots citam dokumentam.");

    DocumentDraft draft;
    draft.header = final_invoice_from(*current, number, payment_confirmed);
    for (const InvoiceLine& line : lines_of(current->id))
      draft.lines.kept.push_back(copied_line(line));
    // The final invoice has to be created first: its id is what the advance invoice records next.
    final_invoice = create_converted_invoice(std::move(draft));

    current->status = std::string(STATUS_CONVERTED);
    current->converted_invoice = final_invoice.id;
    // Only these two columns are written, so other fields on the re-read row are left as stored.
    invoice_model().update(*current, {"status", "converted_invoice"});
    // Runs after the status update, so when the parties are copied, the copy's issued-status check
    // sees the advance already stored as converted.
    keep_issued_parties(final_invoice);
    keep_issued_parties(*current);
    converted_advance = *current;
  });
  // `advance` is assigned only once the transaction has returned, so a refusal leaves the caller's
  // object untouched.
  advance = converted_advance;
  return final_invoice;
}

}  // namespace tarvelo::invoices
