// Puts back the line VAT of documents the buyer may hold whose lines nobody
// changed since the line-VAT step (0046) re-shared them in its earlier form,
// whatever else happened to the document since (a payment, a status move, a
// credit of it): 0049. The earlier repair (0048) reached only documents
// untouched as a whole, and every such move counts as a touch there.
#pragma once

#include <string>

namespace tarvelo::db {
class Connection;
class MigrationRegistry;
}  // namespace tarvelo::db

namespace tarvelo::invoices {

// Every document that the buyer may hold (as the rule of this step's own SQL
// says: issued or handed out, a credit of such an invoice, an invoice with an
// active delivery note made before 0046 ran), whose lines all carry an
// updated_at before 0046's applied time (0046 wrote no updated_at; an edit
// writes every line's), and whose lines are exactly 0046's shares of their
// own rounded VAT, gets that own VAT back in line_vat and line_total, as
// 0048 gives it. Its PDF mark is cleared when 0046 set it: the PDF is older
// than 0046 (0046 marked it), and neither the client nor the company, whose
// changes also mark files, changed since unless the document keeps its
// parties. A document whose PDF was made again after 0046 (its row names a
// current PDF) keeps the shares that PDF prints. Nothing when 0046 has not
// run; a second run finds nothing to do.
void restore_untouched_line_vat(db::Connection& conn);

// That rule of the buyer's documents in SQL over the invoice row `d` (a
// condition): the SQL form of line_vat_kept_as_stored
// (line_vat_share_migration.h) as this step reads it, for every document
// whose files lie only where its row names them; with `notes` (the delivery
// notes' table exists) a delivery note made before ?1 counts.
std::string held_document_sql(bool notes);

// Registered after 0048.
void register_invoices_untouched_lines_repair_migration(db::MigrationRegistry& registry);

}  // namespace tarvelo::invoices
