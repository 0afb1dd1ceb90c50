// The seller and buyer as an issued document printed them.
//
// When a document is issued (is_issued_document), or a credit invoice is
// made (which takes its original's), the company profile and client rows it
// prints are copied, column by column, into invoices_invoiceparties; from
// then on load_rule_context, and so every PDF, XML and rule of the document,
// reads those copies instead of the current records, so editing a client or
// the company never rewrites what the buyer already holds. Documents without
// a copy follow the current records, and an edit of those records marks
// their stored files out of date (database triggers, made by the step of
// party_copy_migration.h).
//
// Reads and writes through this thread's database connection, inside a
// write transaction (joining the caller's). Errors: db::DatabaseError.
#pragma once

#include <optional>

#include "clients/client.h"
#include "companies/company_profile.h"
#include "db/connection.h"
#include "invoices/invoice.h"

namespace tarvelo::invoices {

// Copies the document's parties when it is issued and has no copy yet; a
// document still in draft or prepared is left alone.
void keep_issued_parties(const Invoice& document);

// The same for every issued document with an id above `after_id`, in one
// statement: for writers of many documents at once (the test-data seeding).
void keep_issued_parties_after(db::Connection& conn, std::int64_t after_id);

// Drops the document's copy, so it follows the current records again (a
// document not issued whose copy an earlier rule kept when its file was
// made); answers whether there was one.
bool forget_kept_parties(const Invoice& document);

// The kept parties laid over `company` and `client` (the current records,
// or none); unchanged when the document has no copy. A copy of another
// client or company than the document names now is ignored.
void apply_issued_parties(const Invoice& document,
                          std::optional<companies::CompanyProfile>& company,
                          std::optional<clients::Client>& client);

// A new credit invoice names the seller and buyer of the invoice it
// corrects as that invoice kept them, from the start and for good (a credit
// may stay prepared for ever): the original's copy becomes the credit's. An
// original without a copy yet (still prepared) keeps its parties now.
void keep_credit_parties(const Invoice& credit, const Invoice& original);

}  // namespace tarvelo::invoices
