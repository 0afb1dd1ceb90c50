// Documents not handed out follow the current client and company again
// (0051). Earlier releases kept a copy of a document's parties when its
// first PDF or XML was made, as if a file made were a file handed out; a
// prepared invoice of this version keeps none until it is issued, so a
// client fixed before then reaches its next PDF and marks the stored files
// out of date. This step gives the documents an earlier rule kept a copy of
// the same standing. A credit invoice keeps its copy: it names the parties
// of the invoice it corrects for good, as a credit made now does.
#pragma once

namespace tarvelo::db {
class Connection;
class MigrationRegistry;
}  // namespace tarvelo::db

namespace tarvelo::invoices {

// Drops the kept parties of every final and advance invoice that is not
// issued (as this step's own SQL says: not paid, converted, credited,
// cancelled, a final invoice not sent and without an active delivery note,
// an advance invoice whatever its "sent"). When its stored PDF or XML is
// current and printed parties that differ from the records as they stand
// (the client or company changed while the copy held), those files are
// marked out of date with the notice RECORDS_CHANGED_NOTICE. A second run
// finds nothing to do.
void forget_unissued_kept_parties(db::Connection& conn);

// The notice kept for a document whose files were marked out of date
// because it follows records that changed after the files were made.
inline constexpr const char* RECORDS_CHANGED_NOTICE = "records";

// Registered after 0050.
void register_invoices_unissued_parties_migration(db::MigrationRegistry& registry);

}  // namespace tarvelo::invoices
