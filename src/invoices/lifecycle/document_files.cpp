// The per-document lock of files and edits, and placing a made file with
// its row.
#include "invoices/lifecycle/document_files.h"

#include <map>
#include <optional>
#include <system_error>

#include "clients/client.h"
#include "companies/company_profile.h"
#include "core/document_storage.h"
#include "core/temporary_files.h"
#include "db/database.h"
#include "db/transaction.h"
#include "invoices/lifecycle/issued_documents.h"
#include "support/json_file.h"

namespace tarvelo::invoices {

namespace {

std::mutex& locks_mutex() {
  static std::mutex mutex;
  return mutex;
}

// One mutex per document id for the process's life: a few bytes per
// document ever locked.
std::shared_ptr<std::recursive_mutex> mutex_of(std::int64_t id) {
  static std::map<std::int64_t, std::shared_ptr<std::recursive_mutex>> locks;
  std::lock_guard guard(locks_mutex());
  std::shared_ptr<std::recursive_mutex>& mutex = locks[id];
  if (!mutex) mutex = std::make_shared<std::recursive_mutex>();
  return mutex;
}

std::function<void()>& placed_hook() {
  static std::function<void()> hook;
  return hook;
}

// The marker beside a file being placed, removed once its row is committed;
// left behind when the process dies first. It names the bytes being placed,
// so the start's clean-up knows it for the program's and removes only that
// file (core/temporary_files.h).
class PlacingMarker {
 public:
  PlacingMarker(const std::filesystem::path& file, std::string_view bytes)
      : path_(file.parent_path() / core::placing_marker_name(file.filename().string())) {
    support::write_file_atomic(path_, core::placing_marker_content(bytes));
  }
  PlacingMarker(const PlacingMarker&) = delete;
  PlacingMarker& operator=(const PlacingMarker&) = delete;
  // Once the row is committed, or when the file never landed: a failed
  // commit after the file was placed leaves the marker for the next start,
  // which removes the file unless a row names it.
  void remove() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace

DocumentFilesLock::DocumentFilesLock(std::int64_t id) : mutex_(mutex_of(id)), lock_(*mutex_) {}

DocumentFileInputs document_file_inputs(const InvoiceRuleContext& context) {
  const Invoice& document = context.document;
  DocumentFileInputs inputs;
  inputs.document = document_content(document, context.lines) + '\x1f' + document.status + '\x1f' +
                    document.paid_at.value_or("");
  if (context.company) inputs.company = companies::company_profile_model().to_row(*context.company);
  if (context.client) inputs.client = clients::client_model().to_row(*context.client);
  return inputs;
}

bool place_document_file(Invoice& document, const DocumentFileTarget& target,
                         std::string_view bytes, const DocumentFileInputs& printed,
                         const std::function<void(Invoice&, bool current)>& record) {
  std::optional<PlacingMarker> marker;
  bool placed = false;
  bool current = false;
  try {
    current = db::write_transaction(db::connection(), [&] {
      if (std::optional<Invoice> stored = invoice_model().get(document.id)) document = *stored;
      const bool same = document_file_inputs(load_rule_context(document)) == printed;
      marker.emplace(target.path, bytes);
      support::write_file_atomic(target.path, bytes);
      placed = true;
      record(document, same);
      if (placed_hook()) placed_hook()();
      return same;
    });
  } catch (...) {
    // A write that failed (a full disk) left the earlier file as it was:
    // nothing for the next start to settle.
    if (marker && !placed) marker->remove();
    throw;
  }
  marker->remove();
  return current;
}

bool is_recorded_document_file(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  for (const db::Row& row :
       db::connection().query("SELECT pdf_file, xml_file FROM invoices_invoice "
                              "WHERE instr(pdf_file, ?1) > 0 OR instr(xml_file, ?1) > 0",
                              name)) {
    for (int column : {0, 1}) {
      const std::string reference = row.get_text(column);
      if (reference.empty() || !reference.ends_with(name)) continue;
      try {
        std::error_code ec;
        if (std::filesystem::equivalent(core::resolve_stored_document_path(reference), file, ec))
          return true;
      } catch (const core::DocumentStorageError&) {
        // An unsafe reference names no file.
      }
    }
  }
  return false;
}

void set_document_file_placed_hook_for_tests(std::function<void()> hook) {
  placed_hook() = std::move(hook);
}

}  // namespace tarvelo::invoices
