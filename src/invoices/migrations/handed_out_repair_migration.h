// Puts back what two earlier steps changed of documents the buyer may hold,
// in data homes where they already ran (0048). The line-VAT step (0046) once
// shared the line VAT of every document, handed out or not, and marked their
// PDFs out of date; the credit-parties step (0047) once gave every credit its
// original's kept parties, though a credit whose files were made while it
// followed the current records prints those. What can still be told from
// the database is undone; see the functions for what each step relies on.
#pragma once

#include <cstdint>
#include <string>

namespace tarvelo::db {
class Connection;
class MigrationRegistry;
}  // namespace tarvelo::db

namespace tarvelo::invoices {

// Every document whose line VAT is kept as stored (line_vat_kept_as_stored),
// untouched since 0046 ran (updated_at before its applied time, so what 0046
// left is all that changed), and whose lines are exactly 0046's shares of
// their own rounded VAT (the previous release stored each line's own
// rounding, line_subtotal x rate / 100 half up) gets that own VAT back in
// line_vat and line_total, and its PDF mark (set by 0046) cleared. Nothing
// when 0046 has not run.
void restore_handed_out_line_vat(db::Connection& conn);

// Every credit whose kept parties 0047 copied from its original (equal to
// the original's, the credit untouched since 0047 ran) while its stored PDF
// or XML, made before and still current, printed the records as they were:
// when neither its client nor the company has changed since 0047 ran, the
// credit keeps the records as they stand (what its files carry); otherwise
// its files are marked out of date with the notice PARTIES_CHANGED_NOTICE.
// Nothing when 0047 has not run.
void restore_credit_file_parties(db::Connection& conn);

// The notice kept for a document whose files were marked out of date
// because its kept parties differ from what the files print.
inline constexpr const char* PARTIES_CHANGED_NOTICE = "parties";

// Registered after 0047.
void register_invoices_handed_out_repair_migration(db::MigrationRegistry& registry);

}  // namespace tarvelo::invoices
