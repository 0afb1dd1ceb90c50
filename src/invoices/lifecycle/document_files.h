// A document's PDF or XML and its row agree in time. Making a file and
// saving an edit of the same document take the document's lock in this
// process (DocumentFilesLock; DocumentLock takes it too), so an edit never
// lands between the read a file is made from and the row that names it.
// What the lock cannot hold back (an edit of the client or the company, a
// status move, another process) is caught when the file is placed: the row
// marks the file current only when what it printed is still what a file made
// now would print (DocumentFileInputs), else the file is out of date.
//
// A file is placed with a marker beside it (core/temporary_files.h) until
// its row is committed, so a write killed between the file and the commit
// leaves a file the next start removes unless a row names it
// (core/interrupted_writes.h).
//
// Threads: any; each call uses this thread's database connection. Errors:
// db::DatabaseError, support::FileError of the write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/model.h"
#include "invoices/invoice.h"
#include "invoices/lifecycle/invoice_rule_context.h"

namespace tarvelo::invoices {

// Holds the lock of document `id` in this process for its scope; the same
// thread may take it again. Taken before any database transaction, never
// inside one, so it never waits while holding the database's write lock.
class DocumentFilesLock {
 public:
  explicit DocumentFilesLock(std::int64_t id);
  DocumentFilesLock(const DocumentFilesLock&) = delete;
  DocumentFilesLock& operator=(const DocumentFilesLock&) = delete;

 private:
  std::shared_ptr<std::recursive_mutex> mutex_;
  std::unique_lock<std::recursive_mutex> lock_;
};

// What a file of the document prints: its content (document_content), status
// and payment, and the seller and buyer as the rules read them (the kept
// copies of an issued document, else the records).
struct DocumentFileInputs {
  std::string document;
  framework::RowData company;
  framework::RowData client;
  bool operator==(const DocumentFileInputs&) const = default;
};
DocumentFileInputs document_file_inputs(const InvoiceRuleContext& context);

// Where a made file goes and how its row names it.
struct DocumentFileTarget {
  std::filesystem::path path;  // the file in the export folder
  std::string reference;       // the stored reference (pdf_file or xml_file)
};

// Writes `bytes` to `target` and stores the row's reference, in one write
// transaction: `record` sets the reference columns on the document as read
// under it (given whether it is current) and stores them. The file is
// current when the document's inputs now equal `printed`; answers that.
// Refreshes `document` to the stored row.
bool place_document_file(Invoice& document, const DocumentFileTarget& target,
                         std::string_view bytes, const DocumentFileInputs& printed,
                         const std::function<void(Invoice&, bool current)>& record);

// Whether the row of a document names `file` as its PDF or XML (the test the
// start's clean-up of placed files asks, core/interrupted_writes.h).
bool is_recorded_document_file(const std::filesystem::path& file);

// Runs between the file and its commit (tests of a killed write only).
void set_document_file_placed_hook_for_tests(std::function<void()> hook);

}  // namespace tarvelo::invoices
