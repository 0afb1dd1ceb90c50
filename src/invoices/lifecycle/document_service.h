// Saving a document: the one place where a final, advance or credit invoice
// is created or changed. A save takes the cleaned header, lines and
// e-invoice references (what the forms made of a post) and does the rest in
// one write transaction: the number, the bank snapshot, the totals and the
// status, worked out before the invoice row is written, so the row is
// written once; then the lines, the references and, for a credit invoice,
// its original's credit status. The rules a save runs (readiness, the
// status warning, the client's VAT treatment, the issued-document lock)
// read one InvoiceRuleContext made once per save; a rule that must refuse a
// save belongs in the refusals of this file (see invoices/README.md).
//
// Threads and transactions: this thread's connection. A save opens its own
// db::WriteTransaction, or joins the caller's as a savepoint; a refusal
// rolls back everything the save did and stores nothing. DocumentLock holds
// the transaction across a page's binding, so what the page checked while it
// bound (the remaining credit, the earlier credits of each line, the stored
// document) is what the save sees. Errors: db::DatabaseError passes through;
// a refused save is an answer (DocumentSaveResult::refusals), not an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clients/client.h"
#include "companies/company_profile.h"
#include "db/transaction.h"
#include "invoices/invoice.h"
#include "invoices/invoice_einvoice_metadata.h"
#include "invoices/invoice_line.h"
#include "invoices/lifecycle/document_files.h"
#include "invoices/lifecycle/issued_documents.h"
#include "invoices/money/credit_vat.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

// The lines a save stores, in order: each cleaned line with its stored id (0
// for a new one; its invoice is set by the save), and the stored lines it
// deletes.
struct DocumentLines {
  std::vector<InvoiceLine> kept;
  std::vector<std::int64_t> removed;
};

struct DocumentDraft {
  Invoice header;  // the cleaned header; what the save decides is overwritten
  DocumentLines lines;
  // A final invoice's references as posted (trimmed by the save); none
  // leaves them as they are.
  std::optional<InvoiceEinvoiceMetadata> references;
  // The user confirmed the rates of taxed lines for a client whose treatment
  // carries no VAT (reverse charge, export, exempt, not subject) and the
  // bases that do not fit the buyer: without it such lines are refused
  // (client_vat_confirmation_conflicts).
  bool client_vat_rate_confirmed = false;
  // A credit of all that is left of each VAT group, whatever the earlier
  // credits returned or discounted (rest_credit_lines, credit_vat.h): the
  // lines are the save's, not these.
  bool credit_rest = false;
  // The user says the PDF or XML made of a document not yet handed out has
  // not reached the buyer (files_made_not_handed_out): without it a change
  // of its figures is refused (FILES_MADE_CHANGE_UNCONFIRMED).
  bool files_not_with_buyer_confirmed = false;
};

// The company and client the caller has read already, so the save does not
// read them again; either may be null, and one whose id is not the
// document's is not used. Borrowed for the call only.
struct DocumentParties {
  const companies::CompanyProfile* company = nullptr;
  const clients::Client* client = nullptr;
};

struct DocumentSaveResult {
  bool saved = false;
  Invoice document;           // as stored when saved
  std::string status_before;  // the status the save started from
  // Why nothing was stored, in Latvian, for the form's errors.
  std::vector<std::string> refusals;
  // Some of the refusals are taxed lines the user may confirm
  // (DocumentDraft::client_vat_rate_confirmed): the form asks for it.
  bool client_vat_rate_unconfirmed = false;
  // The refusal is FILES_MADE_CHANGE_UNCONFIRMED: the form asks for
  // DocumentDraft::files_not_with_buyer_confirmed.
  bool files_confirmation_unconfirmed = false;
  // invoice_status_warning of the saved document (empty for none).
  std::string status_warning;
  // client_vat_treatment_warnings of the saved document.
  std::vector<std::string> vat_warnings;
};

// The refusals a save can give besides the rules'.
inline constexpr const char* NOTHING_TO_CREDIT = "Norādi vismaz vienu kreditējamu rindu.";
inline constexpr const char* LINE_IN_USE =
    "Izmaiņas netika saglabātas: rindu nevar dzēst, jo uz to atsaucas cits dokuments.";
inline constexpr const char* DOCUMENT_NOT_FOUND = "Dokuments nav atrasts.";
inline constexpr const char* NOT_CREDITABLE =
    "Kredītrēķinu var izveidot tikai kreditējamam gala rēķinam.";
inline constexpr const char* FILES_MADE_CHANGE_UNCONFIRMED =
    "Izmaiņas netika saglabātas: šī dokumenta PDF vai XML jau ir izveidots. Ja fails vēl nav "
    "nodots pircējam, apstiprini to un saglabā vēlreiz; pircējam jau nodotu dokumentu labo ar "
    "kredītrēķinu.";
// "Kredītrēķina summa nedrīkst pārsniegt atlikušo kreditējamo summu <amount> <currency>."
std::string credit_over_limit_refusal(const support::Decimal& remaining,
                                      const std::string& currency);
// For an original of several VAT groups, what is left of the group the
// credit goes beyond (its taxable amount and VAT): "Kredītrēķina summa ar PVN
// likmi <rate> % nedrīkst pārsniegt atlikušo kreditējamo summu ar šo likmi
// <amount> <currency>."
std::string credit_group_over_limit_refusal(const support::Decimal& rate,
                                            const support::Decimal& remaining,
                                            const std::string& currency);

// A final invoice that may be credited by its status: issued or prepared,
// neither cancelled nor credited in full. (What is left to credit is the
// total less the credits, see open_amount in invoice_service.h.)
bool can_be_credited(const Invoice& original);

// A new final or advance invoice (header.document_type) of header.company_profile:
// numbered from the company's day sequence for its issue date, the chosen
// bank account's snapshot (none when it is not the company's), status from
// draft as its readiness gives it, blank references filled from the
// client's defaults. Refused when a line's VAT category cannot stand for
// these parties (validate_line_vat_parties), or a taxed line for a client
// treated without VAT or a basis that does not fit the buyer was not
// confirmed (client_vat_rate_unconfirmed).
DocumentSaveResult create_document(DocumentDraft draft, const DocumentParties& parties = {});

// A new credit invoice of the final invoice `original_id`: the client,
// currency, due date and layout of the original, numbered after it, in
// prepared; the original's credit status follows. Refused when the original
// cannot be credited (NOT_CREDITABLE), when the lines credit nothing
// (NOTHING_TO_CREDIT) or, in some VAT group, more taxable amount than is
// left of it (credit_over_limit_refusal, credit_group_over_limit_refusal).
// With draft.credit_rest it credits all that is left of each group, so the
// original ends at 0,00, and is refused (NOTHING_TO_CREDIT) when nothing is.
// Its VAT per group is cumulative over the original's credits (credit_vat.h),
// shared over its lines.
//
// Every save stores the lines' VAT as shares of their VAT group's VAT
// (line_vat_allocation.h): the lines' VAT adds up to the document's VAT
// total, their totals to its total.
DocumentSaveResult credit_document(std::int64_t original_id, DocumentDraft draft,
                                   const DocumentParties& parties = {});

// The stored document `id` changed to the draft (its number, type and
// company stay): the bank snapshot taken again, lines replaced as the draft
// says, the files made before marked out of date when what they show
// changed. A document not issued follows the current parties again (a copy
// an earlier rule kept when its file was made is dropped, its files then
// out of date); a change of its figures after a file was made needs
// DocumentDraft::files_not_with_buyer_confirmed (FILES_MADE_CHANGE_UNCONFIRMED).
// A final or advance invoice's status follows its readiness; a credit
// invoice's original's credit status follows. Refused when an issued
// document's figures would change (ISSUED_DOCUMENT_CHANGE_REFUSED), a
// deleted line is referred to by another record (LINE_IN_USE), a credit
// invoice's lines would change while a later credit builds on them
// (later_credit_edit_refusal, credit_order.h), or a credit invoice would
// credit nothing or more than is left; a final or advance
// invoice is refused as create_document refuses (the confirmation of taxed
// lines is not asked of an issued document, whose lines cannot change);
// refused with
// DOCUMENT_NOT_FOUND when there is no document `id`.
DocumentSaveResult edit_document(std::int64_t id, DocumentDraft draft,
                                 const DocumentParties& parties = {});

// The final invoice of a paid advance invoice, for proforma_conversion.h
// (inside its transaction): number, status, payment time and bank snapshot
// as the header gives them, the lines as given, totals from the lines.
Invoice create_converted_invoice(DocumentDraft draft);

// One save's write transaction, opened before a page binds its forms:
// takes the document's lock (DocumentFilesLock, so no PDF or XML of it is
// being made meanwhile), begins the transaction (BEGIN IMMEDIATE, or a
// savepoint) and reads the document `id` under it. edit and credit save through it and commit when
// they store; a refusal, release or the destructor rolls back. One save per
// lock; scoped, on the thread that opened it.
class DocumentLock {
 public:
  explicit DocumentLock(std::int64_t id);
  DocumentLock(const DocumentLock&) = delete;
  DocumentLock& operator=(const DocumentLock&) = delete;

  // The document as stored under the lock; none when there is no such row.
  const std::optional<Invoice>& document() const { return document_; }
  // Whether that document is issued (is_issued_document), decided once under
  // the lock: the page and every rule of the save read this.
  bool issued() const { return issued_; }
  // What is left to credit (credit_vat.h), read once under the lock: of the
  // locked final invoice, or, for a locked credit invoice, of its original
  // leaving the credit itself out (nothing for any other document). The
  // page shows it and checks its lines against it, the save keeps within it
  // and sets the original's credit status from it.
  const CreditLeft& credit_left();

  // edit_document of the locked document.
  DocumentSaveResult edit(DocumentDraft draft, const DocumentParties& parties = {});
  // credit_document of the locked document as the original.
  DocumentSaveResult credit(DocumentDraft draft, const DocumentParties& parties = {});
  // Ends the transaction without storing anything.
  void release() { tx_.rollback(); }

 private:
  DocumentFilesLock files_lock_;  // before the transaction, released after it
  db::WriteTransaction tx_;
  std::optional<Invoice> document_;
  bool issued_ = false;
  std::optional<CreditLeft> credit_left_;
};

}  // namespace tarvelo::invoices
