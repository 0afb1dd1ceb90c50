// Automatic statuses, the save message and the manual status gate.
#include "invoices/lifecycle/invoice_status.h"

#include <initializer_list>

#include "db/database.h"
#include "invoices/financial_status.h"
#include "invoices/lifecycle/credit_order.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/lifecycle/invoice_validators.h"
#include "invoices/lifecycle/issued_documents.h"

namespace tarvelo::invoices {

namespace {

// Linear scan with exact string comparison; an empty list yields false.
bool is_one_of(std::string_view value, std::initializer_list<std::string_view> values) {
  for (std::string_view v : values)
    if (value == v) return true;
  return false;
}

// Readiness and issuance come from the caller, so this reads nothing. Each kind keeps its current
// status unless one listed case applies. Credit note: a ready one outside prepared and sent
// becomes prepared, and a credit that is not ready is never moved back. Advance invoice: e.g.
// ready and draft gives sent, while ready and paid keeps paid. Final invoice: ready from draft,
// prepared or converted gives prepared, while ready and sent stays sent.
std::string automatic_status(const Invoice& doc, bool ready, bool issued) {
  const std::string& status = doc.status;
  if (doc.is_credit_note()) {
    if (ready && !is_one_of(status, {STATUS_PREPARED, STATUS_SENT}))
      return std::string(STATUS_PREPARED);
    return status;
  }
  if (doc.is_proforma()) {
    // Being issued blocks the fall back to draft here as well, even when the status is none of the
    // three listed.
    if (!ready && !is_one_of(status, {STATUS_PAID, STATUS_CONVERTED, STATUS_CANCELLED}) && !issued)
      return std::string(STATUS_DRAFT);
    if (ready && is_one_of(status, {STATUS_DRAFT, STATUS_PREPARED}))
      return std::string(STATUS_SENT);
    return status;
  }
  // An issued invoice never falls back to draft: that would unlock figures
  // the buyer already has and drop a recorded payment.
  if (!ready) return issued ? status : std::string(STATUS_DRAFT);
  // A ready final invoice in converted is pulled back to prepared, the same as a draft would be.
  if (is_one_of(status, {STATUS_DRAFT, STATUS_PREPARED, STATUS_CONVERTED}))
    return std::string(STATUS_PREPARED);
  return status;
}

// Braced return builds a refused transition whose message is this text.
StatusTransition refuse(const char* message) { return {false, message}; }

// Back to prepared would make an issued document's figures editable again.
constexpr const char* kIssuedInvoiceBack =
    "Izrakstītu rēķinu nevar atgriezt statusā “Sagatavots”. Lai to koriģētu, izveido "
    "kredītrēķinu.";
constexpr const char* kHandedOutCreditCancel =
    "Nosūtītu kredītrēķinu nevar atcelt: pircējam tas jau ir nodots. Ja tas kreditē par maz, "
    "izveido jaunu kredītrēķinu par atlikušo summu.";
constexpr const char* kIssuedCreditBack =
    "Nosūtītu kredītrēķinu nevar atgriezt statusā “Sagatavots”.";
// A cancelled invoice left the revenue for good: paying or sending it again
// would bring it back unseen.
constexpr const char* kCancelledInvoice = "Atcelta rēķina statusu nevar mainīt.";
// Sent is what the credits leave an unpaid invoice anyway: asking for it
// changes nothing.
constexpr const char* kCreditedToSent =
    "Kreditēta rēķina statusu nosaka tā kredītrēķini: to nevar mainīt uz “Nosūtīts”.";
constexpr const char* kNothingToPay =
    "Rēķins ir pilnībā kreditēts: tam nav atlikušas apmaksājamas summas.";
// Cancelling takes a document out of every report: the payment received
// would vanish with it.
constexpr const char* kPaidCancel =
    "Apmaksātu rēķinu nevar atcelt: tā apmaksa ir saņemta un paliek atskaitēs. Lai to "
    "koriģētu, izveido kredītrēķinu.";
constexpr const char* kConfirmPaymentRemoval =
    "Atgriežot apmaksātu rēķinu statusā “Nosūtīts”, tā apmaksas fakts tiek dzēsts. "
    "Apstiprini to, atzīmējot “Dzēst apmaksas faktu”.";

}  // namespace

// Numbers are joined with ", " in the order of `credits`, e.g. two credits give "A, B" with the
// plural wording. The singular or plural choice depends only on the count, so an empty list names
// no number and uses the plural.
std::string handed_out_credits_cancel_refusal(const std::vector<Invoice>& credits) {
  std::string numbers;
  for (const Invoice& credit : credits)
    numbers += (numbers.empty() ? "" : ", ") + credit.invoice_number;
  return std::string(credits.size() == 1 ? "Rēķinu nevar atcelt: tā kredītrēķins "
                                         : "Rēķinu nevar atcelt: tā kredītrēķini ") +
         numbers + (credits.size() == 1 ? " ir izsniegts" : " ir izsniegti") +
         " pircējam. Rēķinu var koriģēt tikai ar kredītrēķinu.";
}

std::vector<std::string> get_invoice_missing_required_fields(const Invoice& document) {
  return validate_invoice_required_fields(document);
}

bool is_invoice_ready(const Invoice& document) {
  return get_invoice_missing_required_fields(document).empty();
}

// Readiness is taken from the already loaded context, so no second rule context is loaded for the
// same save.
std::string automatic_preparation_status(const InvoiceRuleContext& context) {
  return automatic_status(context.document, validate_invoice_required_fields(context).empty(),
                          context.issued);
}

// The reason depends only on whether the new status is draft. Any other change, e.g. an advance
// invoice going from prepared to sent, is explained by the required data being filled in.
std::string invoice_save_status_message(const Invoice& document, std::string_view status_before) {
  const std::string now = choice_label(STATUS_CHOICES, document.status);
  if (document.status == status_before) return "Pašreizējais statuss: “" + now + "”.";
  const char* reason = document.status == STATUS_DRAFT ? "jo dokumentam trūkst obligāto datu"
                                                       : "jo obligātie dati ir aizpildīti";
  return "Statuss automātiski mainīts no “" + choice_label(STATUS_CHOICES, status_before) +
         "” uz “" + now + "”, " + reason + ".";
}

// Checking the kind and issuance before load_rule_context avoids a database read for documents
// that can never carry the warning.
std::string invoice_status_warning(const Invoice& document) {
  // Only an issued final invoice can have one: nothing to read for the others.
  if (document.is_credit_note() || document.is_proforma() || !is_issued_document(document))
    return {};
  return invoice_status_warning(load_rule_context(document));
}

// The same filter is repeated because this overload can be called directly with a context.
std::string invoice_status_warning(const InvoiceRuleContext& context) {
  const Invoice& document = context.document;
  if (document.is_credit_note() || document.is_proforma() || !context.issued) return {};
  const std::vector<std::string> missing = validate_invoice_required_fields(context);
  if (missing.empty()) return {};
  std::string list;
  // Each missing-data message gets a leading space and already ends in its own full stop, so the
  // list reads as sentences after the colon.
  for (const std::string& m : missing) list += " " + m;
  return "Statuss “" + choice_label(STATUS_CHOICES, document.status) +
         "” netika mainīts, lai gan dokumentam nav aizpildīti visi obligātie dati:" + list +
         " Papildini trūkstošos datus.";
}

// Checks run in order and the first refusal wins, so moving one changes which message the user
// sees. Asking for the current status passes wherever the change itself would pass.
StatusTransition validate_status_transition(const Invoice& document, std::string_view requested,
                                            bool payment_removal_confirmed) {
  const std::string_view current = document.status;
  // The readiness check is lazy: a cancel, or a request refused earlier, never loads the
  // document's data.
  auto ready = [&] { return is_invoice_ready(document); };
  if (document.is_credit_note()) {
    if (!is_one_of(requested, {STATUS_PREPARED, STATUS_SENT, STATUS_CANCELLED}))
      return refuse("Nederīgs kredītrēķina statuss.");
    // Cancelled with its invoice or by hand: reviving it would credit again
    // what was corrected otherwise.
    if (current == STATUS_CANCELLED) return refuse("Atcelta kredītrēķina statusu nevar mainīt.");
    // The buyer holds a sent credit: it stays as they have it.
    if (requested == STATUS_CANCELLED && is_handed_out(document))
      return refuse(kHandedOutCreditCancel);
    // Cancelling is also refused while any later counting credit has been handed out. The first
    // such credit in the returned order is the one named.
    if (requested == STATUS_CANCELLED) {
      for (const Invoice& later : later_counting_credits(document))
        if (is_handed_out(later)) return {false, later_handed_out_cancel_refusal(later)};
      return {true, {}};
    }
    // Requesting prepared while already prepared skips this check and falls through to the
    // readiness check.
    if (requested == STATUS_PREPARED && current != STATUS_PREPARED && is_issued_document(document))
      return refuse(kIssuedCreditBack);
    // Prepared is exempt here, so an unready credit can still be set back to prepared when that is
    // allowed.
    if (requested != STATUS_PREPARED && !ready())
      return refuse("Statusu nevar mainīt, kamēr nav aizpildīti obligātie kredītrēķina dati.");
    return {true, {}};
  }
  if (document.is_proforma()) {
    if (!is_one_of(requested,
                   {STATUS_DRAFT, STATUS_SENT, STATUS_PAID, STATUS_CONVERTED, STATUS_CANCELLED}))
      return refuse("Nederīgs avansa rēķina statuss.");
    // The converted checks are ordered: a repeat conversion gets its own message, then any change
    // away from converted is refused, then converted is refused as a manual target.
    if (current == STATUS_CONVERTED && requested == STATUS_CONVERTED)
      return refuse("Konvertētu avansa rēķinu nedrīkst atkārtoti konvertēt.");
    if (current == STATUS_CONVERTED)
      return refuse("Konvertēta avansa rēķina statusu nevar mainīt.");
    if (requested == STATUS_CONVERTED)
      return refuse("Avansa rēķins tiek konvertēts automātiski pēc apmaksas.");
    // A cancelled advance invoice may only be asked for cancelled again, and that request needs no
    // readiness.
    if (current == STATUS_CANCELLED && requested == STATUS_PAID)
      return refuse("Atceltu avansa rēķinu nedrīkst apmaksāt.");
    if (current == STATUS_CANCELLED && requested != STATUS_CANCELLED)
      return refuse("Atcelta avansa rēķina statusu nevar mainīt.");
    if (requested != STATUS_CANCELLED && !ready())
      return refuse("Statusu nevar mainīt, kamēr nav aizpildīti obligātie avansa rēķina dati.");
    return {true, {}};
  }
  // Draft and converted are not manual targets for a final invoice; the save's automatic status
  // sets them.
  if (!is_one_of(requested, {STATUS_PREPARED, STATUS_SENT, STATUS_PAID, STATUS_CANCELLED}))
    return refuse("Nederīgs rēķina statuss.");
  if (current == STATUS_CANCELLED && requested != STATUS_CANCELLED)
    return refuse(kCancelledInvoice);
  // The payment and handed-out-credit checks run only for a real change, so cancelled to cancelled
  // is still allowed.
  if (requested == STATUS_CANCELLED && current != STATUS_CANCELLED) {
    if (has_payment_fact(document) || is_paid_proforma_conversion_invoice(document))
      return refuse(kPaidCancel);
    // A credit the buyer holds corrects this invoice: cancelling would leave
    // it correcting nothing.
    if (const std::vector<Invoice> credits = handed_out_credits(document); !credits.empty())
      return {false, handed_out_credits_cancel_refusal(credits)};
  }
  if (requested == STATUS_PREPARED && current != STATUS_PREPARED && is_issued_document(document))
    return refuse(kIssuedInvoiceBack);
  // Both credited statuses are treated the same for the refusals that follow.
  const bool credited = current == STATUS_CREDITED || current == STATUS_PARTIALLY_CREDITED;
  if (requested == STATUS_SENT && credited) return refuse(kCreditedToSent);
  // Credits that leave nothing to pay settle the invoice; an invoice of
  // 0,00 without credits is paid like any other, so it leaves the unpaid set.
  if (requested == STATUS_PAID && open_amount(document) <= support::Decimal() &&
      credited_total_for_invoice(document) > support::Decimal())
    return refuse(kNothingToPay);
  // A payment fact alone triggers the demand for confirmation, whatever the current status is.
  if (requested == STATUS_SENT && has_payment_fact(document) && !payment_removal_confirmed)
    return refuse(kConfirmPaymentRemoval);
  // Readiness is checked last, and only cancelling is exempt.
  if (requested != STATUS_CANCELLED && !ready())
    return refuse("Statusu nevar mainīt, kamēr nav aizpildīti obligātie rēķina dati.");
  return {true, {}};
}

// Every manual choice runs the full gate, so a choice may load the document's data again. Passing
// true for the confirmation keeps sent in the list for a paid invoice; the form asks for that
// confirmation separately.
std::vector<std::string> allowed_manual_statuses(const Invoice& document) {
  std::vector<std::string> out;
  for (const framework::Choice& choice : document.manual_status_choices())
    if (choice.value != document.status &&
        validate_status_transition(document, choice.value, true).allowed)
      out.push_back(choice.value);
  return out;
}

}  // namespace tarvelo::invoices
