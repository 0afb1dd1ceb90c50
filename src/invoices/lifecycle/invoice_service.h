// Numbering, totals and credit status of documents.
//
// Final and advance invoices of one company and issue date draw their numbers
// from one shared day sequence (the "invoice" row of InvoiceNumberSequence);
// numbers already present in documents win over the counter, and the counter
// keeps a number given once even after its document is deleted. Credit
// invoices are numbered after the invoice they credit. A document keeps its
// number for life.
//
// Everything uses this thread's database connection. The generate_* and
// update_* calls write inside a WriteTransaction (BEGIN IMMEDIATE, or a
// savepoint of the caller's transaction): concurrent writers wait for each
// other up to the busy timeout, and the unique (company, number) constraint
// is the last guard. Call generate_* inside the transaction that saves the
// new document, so the counter and the document commit together. Previews
// lock nothing and may differ from the number finally given. Errors:
// db::DatabaseError.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companies/company_profile.h"
#include "invoices/document_numbers.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "invoices/money/credit_vat.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

// "KRE" for a credit invoice, "PRO" for an advance invoice, else the
// company's invoice prefix.
std::string document_number_prefix(const companies::CompanyProfile& company,
                                   std::string_view document_type);
// "<prefix>-<yymmdd>/<number>".
std::string format_document_number(const companies::CompanyProfile& company,
                                   std::chrono::year_month_day issue_date, std::int64_t number,
                                   std::string_view document_type = DOCUMENT_TYPE_INVOICE);
// The final-invoice number with the advance invoice's date code and number
// (PRO-250131/007 gives REK-250131/7), or nothing when its number does not parse.
std::optional<std::string> matching_final_invoice_number(const companies::CompanyProfile& company,
                                                         const Invoice& advance);

// The original's number after its first hyphen (the whole number when none).
std::string credit_note_base_number(const Invoice& original);
// "KRE-<base>-<number>".
std::string format_credit_note_number(const Invoice& original, std::int64_t number);
// The next credit number for the original, without reserving it.
std::string next_credit_note_number(const Invoice& original);
// The credit number to store: the next one, raised past any number the
// company already uses.
std::string generate_credit_note_number(const Invoice& original);

// The sum of the totals of the original's credit invoices in prepared or
// sent, from 0.00, leaving out `exclude` when it is a saved document: whether
// anything is credited. What is left to credit is credit_left (credit_vat.h).
support::Decimal credited_total_for_invoice(const Invoice& original,
                                            const Invoice* exclude = nullptr);
// A saved final invoice that an advance invoice in converted names as its
// converted_invoice.
bool is_paid_proforma_conversion_invoice(const Invoice& document);
// The number of the converted advance invoice that names this saved final
// invoice as its converted_invoice (the first by id), or none.
std::optional<std::string> source_advance_invoice_number(const Invoice& document);
// Sets the original's status from what is left to credit of it (`left`, as
// credit_left gives it once its credits are stored) and its payment fact
// (has_payment_fact, or made from a paid advance invoice): nothing left
// gives credited; otherwise a paid invoice stays paid, an unpaid one
// credited in part is partially_credited, and an unpaid one whose credits
// are gone returns to sent. A paid invoice keeps its payment fact (paid_at
// is filled in when it was missing). Saves only what changes; returns the
// target status either way.
std::string update_original_credit_status(Invoice& original, const CreditLeft& left);
// The same with credit_left of the original as stored.
std::string update_original_credit_status(Invoice& original);

// What is left to pay on a final invoice: its total less its applicable
// credits (prepared or sent), as the lists and the reports sum it, possibly
// 0.00 or less; any other document's total. For a document that adds up
// (totals_check.h) it is what credit_left leaves; what may still be
// credited is credit_left's.
support::Decimal open_amount(const Invoice& document);

// Cancels the original's credit invoices in prepared or sent (inside the
// caller's transaction): a cancelled invoice takes its corrections with it,
// so no credit keeps counting against revenue that is gone. Returns their
// numbers, in number order.
std::vector<std::string> cancel_applicable_credits(const Invoice& original);

// The number the next final or advance invoice of that date would get.
std::string preview_invoice_number(const companies::CompanyProfile& company,
                                   std::chrono::year_month_day issue_date,
                                   std::string_view document_type = DOCUMENT_TYPE_INVOICE);
// preview_invoice_number for the computer's date.
std::string next_invoice_number(const companies::CompanyProfile& company,
                                std::string_view document_type = DOCUMENT_TYPE_INVOICE);
// Reserves and returns the next number of the shared day sequence.
std::string generate_invoice_number(const companies::CompanyProfile& company,
                                    std::chrono::year_month_day issue_date,
                                    std::string_view document_type = DOCUMENT_TYPE_INVOICE);

// subtotal becomes the sum of the lines' net amounts and vat_total the VAT of
// the document's breakdown (vat_breakdown.h, for a credit invoice the sum of
// its lines' VAT; 0.00 without lines), total their sum; stores nothing.
// The saves of document_service.h store them once checked (totals_check.h).
void set_totals_from_lines(Invoice& document, const std::vector<InvoiceLine>& lines);

}  // namespace tarvelo::invoices
