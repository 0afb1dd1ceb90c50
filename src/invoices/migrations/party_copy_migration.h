// The steps that keep copies of documents' parties (issued_parties.h): the
// table, its triggers and the first copies (0028), the credits made before
// they kept their parties (0047), and the copy 0048 gives a credit. Each
// reads and writes as it ran, with its own statements, so a later change of
// the live copy (keep_issued_parties and the like) never changes what an
// old step does to a data home migrated now.
#pragma once

#include <cstdint>
#include <string>

namespace tarvelo::db {
class Connection;
}  // namespace tarvelo::db

namespace tarvelo::invoices {

// 0028: the table, a copy of the parties of every document issued as the
// rule then read (a file made counted), and the triggers that mark the
// stored files of a document without a copy when its client or company
// changes.
void create_issued_parties(db::Connection& conn);

// 0047: a credit whose PDF or XML is current keeps the parties as recorded
// now (what those files print); each other credit without a copy takes its
// original's, when the original has one.
void copy_credit_parties_from_originals(db::Connection& conn);

// Keeps the document's parties as recorded now, whatever its status, when
// it has no copy yet (for migration steps, inside theirs).
void keep_parties_as_recorded(db::Connection& conn, std::int64_t invoice_id);

// json_object('col', t.col, ...) over every column `table` has now, of the
// row aliased `alias`: a party copy as the steps write and compare it.
std::string row_as_json(db::Connection& conn, const std::string& table, const std::string& alias);

// Marks the stored PDF and XML of the document out of date (those it has)
// and keeps `notice` as why, for the steps that find its files printing
// other parties than it names from now on.
void mark_files_out_of_date_with_notice(db::Connection& conn, std::int64_t invoice_id,
                                        const char* notice);

}  // namespace tarvelo::invoices
