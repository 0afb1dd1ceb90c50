// Creating, editing and crediting documents in one place.
#include "invoices/lifecycle/document_service.h"

#include <algorithm>
#include <map>

#include "companies/bank_account.h"
#include "db/database.h"
#include "db/error.h"
#include "framework/errors.h"
#include "invoices/lifecycle/business_validator.h"
#include "invoices/lifecycle/credit_order.h"
#include "invoices/lifecycle/invoice_rule_context.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/lifecycle/invoice_status.h"
#include "invoices/lifecycle/invoice_validators.h"
#include "invoices/lifecycle/issued_parties.h"
#include "invoices/money/credit_vat.h"
#include "invoices/money/line_vat_allocation.h"
#include "invoices/money/totals_check.h"
#include "products/decimal_fields.h"
#include "support/text.h"

namespace tarvelo::invoices {

namespace {

using support::Decimal;

// A refusal answer: nothing is stored.
DocumentSaveResult refused(std::string message) {
  DocumentSaveResult result;
  result.refusals.push_back(std::move(message));
  return result;
}

// The lines whose VAT category the e-invoice could not carry for these
// parties (an intra-EU supply to a buyer without a VAT number, an exempt or
// reverse-charge line from a company without one), each named, so the save
// refuses them now rather than the export later.
MessageList vat_party_refusals(const InvoiceRuleContext& context,
                               const std::vector<InvoiceLine>& lines) {
  return validate_line_vat_parties(lines, context.company ? context.company->vat_number : "",
                                   context.client ? context.client->vat_number : "");
}

// What refuses the lines of a final or advance invoice before anything is
// stored: the VAT categories the e-invoice could not carry for these
// parties, and, unless `ask_confirmation` is off or the user confirmed them,
// taxed lines for a client whose treatment carries no VAT (a catalogue item
// picked before the client keeps its rate; the client's treatment wins
// unless the user says otherwise) and bases that do not fit the buyer (an
// export or an intra-EU supply for a buyer in Latvia, reverse charge for a
// buyer without a VAT number). No refusals: save.
DocumentSaveResult line_refusals(const InvoiceRuleContext& context, const DocumentDraft& draft,
                                 bool ask_confirmation) {
  DocumentSaveResult result;
  result.refusals = vat_party_refusals(context, draft.lines.kept);
  if (!ask_confirmation || draft.client_vat_rate_confirmed) return result;
  InvoiceRuleContext posted = context;
  posted.lines = draft.lines.kept;
  MessageList conflicts = client_vat_confirmation_conflicts(posted);
  result.client_vat_rate_unconfirmed = !conflicts.empty();
  for (std::string& conflict : conflicts) result.refusals.push_back(std::move(conflict));
  return result;
}

// The chosen bank account's copy on the document; an account of another
// company (or none) leaves no account and the copy of `company`'s bank.
void copy_bank_snapshot(Invoice& invoice, const std::optional<companies::CompanyProfile>& company) {
  std::optional<companies::CompanyBankAccount> account;
  if (invoice.bank_account) account = companies::bank_account_model().get(invoice.bank_account);
  if (account && account->company_profile != invoice.company_profile) account.reset();
  if (!account) invoice.bank_account = 0;
  invoice.apply_bank_account_snapshot(account ? &*account : nullptr, company ? &*company : nullptr);
}

// The rule context of one save: the parties the caller gave when they are
// the document's, else read once here, and `lines` as they will be stored.
// `issued`: whether the document is issued, as the save decided it once
// (a new document never is).
InvoiceRuleContext save_context(const Invoice& document, const DocumentParties& parties,
                                std::vector<InvoiceLine> lines, bool issued = false) {
  InvoiceRuleContext context{document, std::nullopt, std::nullopt, std::move(lines), issued};
  if (parties.company && parties.company->id == document.company_profile)
    context.company = *parties.company;
  else if (document.company_profile != 0)
    context.company = companies::company_profile_model().get(document.company_profile);
  if (parties.client && parties.client->id == document.client)
    context.client = *parties.client;
  else if (document.client != 0)
    context.client = clients::client_model().get(document.client);
  // An issued document's rules see its parties as they were issued.
  apply_issued_parties(document, context.company, context.client);
  return context;
}

Decimal gross_of(const std::vector<InvoiceLine>& lines) {
  Decimal total = Decimal::from_minor(0, 2);
  for (const InvoiceLine& line : lines) total += line.line_total;
  return total;
}

// Deletes the removed lines and stores the kept ones on `invoice_id`, in
// order (new lines take ascending ids after the stored ones).
void store_lines(std::int64_t invoice_id, DocumentLines& lines) {
  for (std::int64_t id : lines.removed) invoice_line_model().remove(id);
  for (InvoiceLine& line : lines.kept) {
    line.invoice = invoice_id;
    if (line.id)
      invoice_line_model().update(line);
    else
      invoice_line_model().insert(line);
  }
}

// The five references trimmed, a blank one taken from `defaults` (the
// client's buyer reference and accounting cost for a new document); no
// record is made while there is none and all five are blank.
void store_references(std::int64_t invoice_id, const InvoiceEinvoiceMetadata& posted,
                      const clients::Client* defaults) {
  Invoice owner;
  owner.id = invoice_id;
  const std::optional<InvoiceEinvoiceMetadata> existing = einvoice_metadata_or_none(owner);
  InvoiceEinvoiceMetadata record = existing.value_or(InvoiceEinvoiceMetadata{});
  const auto take = [](const std::string& value, const std::string* fallback) {
    std::string text = support::trim(value);
    if (text.empty() && fallback) text = support::trim(*fallback);
    return text;
  };
  record.buyer_reference = take(posted.buyer_reference,
                                defaults ? &defaults->einvoice_default_buyer_reference : nullptr);
  record.order_reference = take(posted.order_reference, nullptr);
  record.contract_reference = take(posted.contract_reference, nullptr);
  record.project_reference = take(posted.project_reference, nullptr);
  record.accounting_cost = take(posted.accounting_cost,
                                defaults ? &defaults->einvoice_default_accounting_cost : nullptr);
  const bool all_blank = record.buyer_reference.empty() && record.order_reference.empty() &&
                         record.contract_reference.empty() && record.project_reference.empty() &&
                         record.accounting_cost.empty();
  if (!existing && all_blank) return;
  record.invoice = invoice_id;
  if (record.id)
    invoice_einvoice_metadata_model().update(record);
  else
    invoice_einvoice_metadata_model().insert(record);
}

// The VAT groups a credit's lines take, or none for any other document (its
// groups round their taxable amounts once).
using CreditGroups = std::optional<std::vector<VatBreakdownGroup>>;

// Each line's share of its VAT group's VAT (line_vat_allocation.h).
void share_line_vat(std::vector<InvoiceLine>& lines, const CreditGroups& credit_groups) {
  if (credit_groups)
    allocate_line_vat(lines, *credit_groups);
  else
    allocate_line_vat(lines);
}

// The VAT of each group as share_line_vat shares it out.
std::vector<VatBreakdownGroup> shared_group_vat(const std::vector<InvoiceLine>& lines,
                                                const CreditGroups& credit_groups) {
  return credit_groups ? *credit_groups : vat_breakdown(lines);
}

// The same stored lines with the same net amounts and VAT groups.
bool same_line_amounts(const std::vector<InvoiceLine>& before,
                       const std::vector<InvoiceLine>& after) {
  return std::equal(before.begin(), before.end(), after.begin(), after.end(),
                    [](const InvoiceLine& a, const InvoiceLine& b) {
                      return a.id == b.id && a.line_subtotal == b.line_subtotal &&
                             vat_group_key(a) == vat_group_key(b);
                    });
}

// Each stored line's share of its VAT group's VAT, for the lines of an
// edited document (as stored before the edit when their amounts did not
// change: a credit's share was worked out against the credits before it,
// and an edit of the header must not move a figure of an issued document);
// only the lines whose share moved are written. True when the shares were
// worked out anew, false when the stored ones were kept.
bool store_line_vat_shares(std::vector<InvoiceLine>& lines,
                           const std::vector<InvoiceLine>& lines_before,
                           const CreditGroups& credit_groups) {
  const std::vector<InvoiceLine> before = lines;
  const bool kept = same_line_amounts(lines_before, lines);
  if (kept) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      lines[i].line_vat = lines_before[i].line_vat;
      lines[i].line_total = lines_before[i].line_total;
    }
  } else {
    share_line_vat(lines, credit_groups);
  }
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].line_vat != before[i].line_vat || lines[i].line_total != before[i].line_total)
      invoice_line_model().update(lines[i], {"line_vat", "line_total"});
  return !kept;
}

// The figures of a document whose stored lines an edit keeps: as stored, by
// whichever version stored them (an earlier one rounded each VAT group once
// while its lines kept their own rounding), when they add up as stored
// (totals_check.h). Figures that do not even so are taken from the lines'
// own sums, as an edit always took them; an issued document then refuses the
// change of its figures.
void keep_stored_totals(Invoice& document, const Invoice& stored,
                        const std::vector<InvoiceLine>& lines) {
  document.subtotal = stored.subtotal;
  document.vat_total = stored.vat_total;
  document.total = stored.total;
  if (stored_totals_faults(document, lines).empty()) return;
  document.subtotal = document.vat_total = Decimal::from_minor(0, 2);
  for (const InvoiceLine& line : lines) {
    document.subtotal += line.line_subtotal;
    document.vat_total += document.is_credit_note() ? line.line_vat.abs() : line.line_vat;
  }
  document.total = document.subtotal + document.vat_total;
}

// A new document written once: the lines' VAT shared out and the totals
// from them, checked to add up (totals_check.h), then the row, the lines and
// the references.
void insert_document(Invoice& document, DocumentDraft& draft, const clients::Client* defaults,
                     const CreditGroups& credit_groups = std::nullopt) {
  share_line_vat(draft.lines.kept, credit_groups);
  set_totals_from_lines(document, draft.lines.kept);
  check_totals_add_up(document, draft.lines.kept,
                      shared_group_vat(draft.lines.kept, credit_groups));
  invoice_model().insert(document);
  store_lines(document.id, draft.lines);
  if (draft.references) store_references(document.id, *draft.references, defaults);
}

// What the lines credit must be above 0.00 and, VAT group by VAT group,
// within the original's taxable amount less what its earlier credits
// returned of it (each line's quantity within what is left of its original
// line is the line form's). The refusal names what is left with its VAT: of
// the document when it has one VAT group, else of the group.
std::optional<std::string> credit_refusal(const std::vector<InvoiceLine>& lines,
                                          const std::vector<CreditGroupBalance>& balance,
                                          const std::string& currency) {
  if (gross_of(lines) <= Decimal()) return std::string(NOTHING_TO_CREDIT);
  const std::optional<CreditGroupExcess> excess = credit_group_excess(balance, lines);
  if (!excess) return std::nullopt;
  const Decimal zero = Decimal::from_minor(0, 2);
  const Decimal left =
      std::max(excess->balance.taxable_left(), zero) + std::max(excess->balance.vat_left(), zero);
  if (balance.size() <= 1) return credit_over_limit_refusal(left, currency);
  return credit_group_over_limit_refusal(excess->balance.original.rate, left, currency);
}

DocumentSaveResult save_credit(const Invoice& original, DocumentDraft& draft,
                               const DocumentParties& parties, const CreditLeft& left) {
  if (!can_be_credited(original)) return refused(NOT_CREDITABLE);
  const std::vector<CreditGroupBalance>& balance = left.groups;
  if (draft.credit_rest) {
    draft.lines.kept = rest_credit_lines(lines_of(original.id), balance);
    draft.lines.removed.clear();
    if (draft.lines.kept.empty()) return refused(NOTHING_TO_CREDIT);
  }
  if (auto refusal = credit_refusal(draft.lines.kept, balance, original.currency))
    return refused(*refusal);

  Invoice credit = draft.header;
  credit.id = 0;
  credit.company_profile = original.company_profile;
  credit.document_type = std::string(DOCUMENT_TYPE_CREDIT);
  credit.original_invoice = original.id;
  credit.client = original.client;
  credit.currency = original.currency;
  credit.due_date = original.due_date;
  credit.selected_template = original.selected_template;
  credit.invoice_number = generate_credit_note_number(original);
  credit.status = std::string(STATUS_PREPARED);
  const InvoiceRuleContext context = save_context(credit, parties, draft.lines.kept);
  copy_bank_snapshot(credit, context.company);
  insert_document(credit, draft, nullptr, credit_vat_groups(balance, draft.lines.kept));
  // The credit names the parties of the invoice it corrects, as kept there.
  keep_credit_parties(credit, original);

  Invoice credited = original;
  update_original_credit_status(credited, credit_left_after(left, draft.lines.kept));
  DocumentSaveResult result;
  result.saved = true;
  result.status_before = credit.status;
  result.document = credit;
  return result;
}

// The posted lines of a credit change what it returns: a line added or
// removed, or another return, discount or net of a stored line.
bool credit_lines_changed(const std::vector<InvoiceLine>& stored, const DocumentLines& posted) {
  if (!posted.removed.empty() || posted.kept.size() != stored.size()) return true;
  return !std::equal(stored.begin(), stored.end(), posted.kept.begin(),
                     [](const InvoiceLine& a, const InvoiceLine& b) {
                       return a.id == b.id && a.original_line == b.original_line &&
                              a.credit_correction_type == b.credit_correction_type &&
                              a.credit_return_quantity == b.credit_return_quantity &&
                              a.credit_discount_percent == b.credit_discount_percent &&
                              a.line_subtotal == b.line_subtotal;
                     });
}

// `left`: what is left to credit of the original of a credit invoice,
// leaving it out (DocumentLock::credit_left); none for another document.
// `issued`: whether `stored` is issued, decided once under the lock
// (DocumentLock::issued); every rule of the save reads it.
DocumentSaveResult save_edit(const Invoice& stored, DocumentDraft& draft,
                             const DocumentParties& parties, const CreditLeft* left, bool issued) {
  // A cancelled credit counts against nothing and went with its original:
  // an edit of what it may still change (notes, layout, reason) leaves the
  // original's credit and status alone.
  std::optional<Invoice> original;
  if (stored.is_credit_note() && stored.original_invoice && stored.status != STATUS_CANCELLED)
    original = invoice_model().get(stored.original_invoice);
  // Compared with what the save stores, whatever the posted lines did: an
  // issued document refuses any figure change as a whole.
  const std::vector<InvoiceLine> lines_before = lines_of(stored.id);
  std::vector<CreditGroupBalance> balance;
  if (original) {
    // A later credit built on this one's figures (credit_order.h).
    if (credit_lines_changed(lines_before, draft.lines))
      if (const std::optional<Invoice> later = later_counting_credit(stored))
        return refused(later_credit_edit_refusal(*later));
    balance = left ? left->groups : credit_balance(*original, &stored);
    if (auto refusal = credit_refusal(draft.lines.kept, balance, stored.currency))
      return refused(*refusal);
  }

  const std::string figures_before = document_figures(stored, lines_before);
  const std::string content_before = document_content(stored, lines_before);
  const bool files_made = files_made_not_handed_out(stored, issued);

  Invoice saved = draft.header;
  saved.id = stored.id;
  // The files are the row's as read under the lock, whatever the draft was
  // made from: an edit never names a file back or marks one current.
  saved.pdf_file = stored.pdf_file;
  saved.xml_file = stored.xml_file;
  saved.pdf_out_of_date = stored.pdf_out_of_date;
  saved.xml_out_of_date = stored.xml_out_of_date;
  saved.xml_generated_at = stored.xml_generated_at;
  saved.xml_validation_status = stored.xml_validation_status;
  saved.xml_validation_errors = stored.xml_validation_errors;
  InvoiceRuleContext context = save_context(saved, parties, {}, issued);
  if (!saved.is_credit_note())
    if (DocumentSaveResult refusal = line_refusals(context, draft, !issued);
        !refusal.refusals.empty())
      return refusal;
  copy_bank_snapshot(saved, context.company);
  try {
    store_lines(saved.id, draft.lines);
  } catch (const framework::ProtectedError&) {
    return refused(LINE_IN_USE);
  } catch (const db::IntegrityError&) {
    // A delivery-note line or another reference refusing the deletion.
    return refused(LINE_IN_USE);
  }
  if (draft.references && !original) store_references(saved.id, *draft.references, nullptr);

  context.lines = lines_of(saved.id);
  const CreditGroups credit_groups =
      original ? CreditGroups(credit_vat_groups(balance, context.lines)) : CreditGroups();
  const bool lines_changed = store_line_vat_shares(context.lines, lines_before, credit_groups);
  if (lines_changed) {
    forget_kept_line_figures(saved.id);
    set_totals_from_lines(saved, context.lines);
    check_totals_add_up(saved, context.lines, shared_group_vat(context.lines, credit_groups));
  } else {
    keep_stored_totals(saved, stored, context.lines);
  }
  const bool figures_changed = document_figures(saved, context.lines) != figures_before;
  if (issued && figures_changed) return refused(ISSUED_DOCUMENT_CHANGE_REFUSED);
  if (files_made && figures_changed && !draft.files_not_with_buyer_confirmed) {
    DocumentSaveResult refusal = refused(FILES_MADE_CHANGE_UNCONFIRMED);
    refusal.files_confirmation_unconfirmed = true;
    return refusal;
  }
  if (!saved.is_credit_note()) saved.status = automatic_preparation_status(context);
  // A credit names its original's parties for good; any other document not
  // issued prints the records as they stand.
  const bool parties_dropped = !issued && !saved.is_credit_note() && forget_kept_parties(saved);
  if (parties_dropped || document_content(saved, context.lines) != content_before)
    mark_document_files_out_of_date(saved);
  invoice_model().update(saved);
  // A credit kept as stored counts as stored (an earlier version's by its
  // groups rounded once), as credit_left reads it.
  if (original)
    update_original_credit_status(
        *original, lines_changed ? credit_left_after(left ? *left : credit_left(*original, &stored),
                                                     context.lines)
                                 : credit_left(*original));

  DocumentSaveResult result;
  result.saved = true;
  result.status_before = stored.status;
  result.status_warning = invoice_status_warning(context);
  if (!saved.is_credit_note()) result.vat_warnings = client_vat_treatment_warnings(context);
  result.document = saved;
  return result;
}

// Runs one save in a write transaction that `save` joins; a refusal rolls
// the transaction back, a stored document commits it.
template <class Save>
DocumentSaveResult in_transaction(db::WriteTransaction& tx, Save&& save) {
  DocumentSaveResult result = save();
  if (result.saved)
    tx.commit();
  else
    tx.rollback();
  return result;
}

}  // namespace

bool can_be_credited(const Invoice& original) {
  return original.document_type == DOCUMENT_TYPE_INVOICE && original.status != STATUS_DRAFT &&
         original.status != STATUS_CANCELLED && original.status != STATUS_CREDITED;
}

std::string credit_over_limit_refusal(const Decimal& remaining, const std::string& currency) {
  return "Kredītrēķina summa nedrīkst pārsniegt atlikušo kreditējamo summu " +
         products::LocalDecimalField::display(remaining, 2) + " " + currency + ".";
}

std::string credit_group_over_limit_refusal(const Decimal& rate, const Decimal& remaining,
                                            const std::string& currency) {
  return "Kredītrēķina summa ar PVN likmi " + products::VatRateDecimalField::display_rate(rate) +
         " % nedrīkst pārsniegt atlikušo kreditējamo summu ar šo likmi " +
         products::LocalDecimalField::display(remaining, 2) + " " + currency + ".";
}

DocumentSaveResult create_document(DocumentDraft draft, const DocumentParties& parties) {
  db::WriteTransaction tx(db::connection());
  return in_transaction(tx, [&] {
    Invoice document = draft.header;
    document.id = 0;
    document.status = std::string(STATUS_DRAFT);
    const InvoiceRuleContext context = save_context(document, parties, draft.lines.kept);
    if (!context.company) return refused(DOCUMENT_NOT_FOUND);
    if (DocumentSaveResult refusal = line_refusals(context, draft, true); !refusal.refusals.empty())
      return refusal;
    document.invoice_number =
        generate_invoice_number(*context.company, document.issue_date, document.document_type);
    copy_bank_snapshot(document, context.company);
    document.status = automatic_preparation_status(context);
    insert_document(document, draft, context.client ? &*context.client : nullptr);

    DocumentSaveResult result;
    result.saved = true;
    result.status_before = std::string(STATUS_DRAFT);
    result.status_warning = invoice_status_warning(context);
    result.vat_warnings = client_vat_treatment_warnings(context);
    result.document = document;
    return result;
  });
}

DocumentSaveResult credit_document(std::int64_t original_id, DocumentDraft draft,
                                   const DocumentParties& parties) {
  return DocumentLock(original_id).credit(std::move(draft), parties);
}

DocumentSaveResult edit_document(std::int64_t id, DocumentDraft draft,
                                 const DocumentParties& parties) {
  return DocumentLock(id).edit(std::move(draft), parties);
}

Invoice create_converted_invoice(DocumentDraft draft) {
  return db::write_transaction(db::connection(), [&] {
    Invoice document = draft.header;
    document.id = 0;
    insert_document(document, draft, nullptr);
    return document;
  });
}

DocumentLock::DocumentLock(std::int64_t id)
    : files_lock_(id),
      tx_(db::connection()),
      document_(invoice_model().get(id)),
      issued_(document_ && is_issued_document(*document_)) {}

const CreditLeft& DocumentLock::credit_left() {
  if (!credit_left_) {
    credit_left_.emplace();
    if (document_ && document_->document_type == DOCUMENT_TYPE_INVOICE) {
      credit_left_ = invoices::credit_left(*document_);
    } else if (document_ && document_->is_credit_note() && document_->original_invoice) {
      if (std::optional<Invoice> original = invoice_model().get(document_->original_invoice))
        credit_left_ = invoices::credit_left(*original, &*document_);
    }
  }
  return *credit_left_;
}

DocumentSaveResult DocumentLock::edit(DocumentDraft draft, const DocumentParties& parties) {
  return in_transaction(tx_, [&] {
    if (!document_) return refused(DOCUMENT_NOT_FOUND);
    return save_edit(*document_, draft, parties,
                     document_->is_credit_note() ? &credit_left() : nullptr, issued_);
  });
}

DocumentSaveResult DocumentLock::credit(DocumentDraft draft, const DocumentParties& parties) {
  return in_transaction(tx_, [&] {
    if (!document_) return refused(NOT_CREDITABLE);
    return save_credit(*document_, draft, parties, credit_left());
  });
}

}  // namespace tarvelo::invoices
