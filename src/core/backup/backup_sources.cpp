// The registry of record counts and stored document references for backups.
#include "core/backup/backup_sources.h"

#include <map>
#include <mutex>

namespace tarvelo::core {
namespace {

// One mutex guards both maps. The `std::less<>` comparator lets `find` take a `string_view`
// without building a `std::string`.
struct Registry {
  std::mutex mu;
  std::map<std::string, BackupCountFunction, std::less<>> counts;
  std::map<StoredDocumentKind, StoredDocumentsFunction> documents;
};

// A function-local static is built on its first call, and C++ makes that initialisation
// thread-safe, so registrations from any translation unit find it ready.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

void register_backup_count(std::string_view name, BackupCountFunction count) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  // `operator[]` overwrites, so registering the same name twice keeps only the last function.
  r.counts[std::string(name)] = std::move(count);
}

void register_backup_documents(StoredDocumentKind kind, StoredDocumentsFunction documents) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  r.documents[kind] = std::move(documents);
}

void clear_backup_sources() {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  r.counts.clear();
  r.documents.clear();
}

std::int64_t backup_record_count(std::string_view name, db::Connection& conn) {
  // The function is copied out under the lock and called after the lock is released. A count that
  // itself registered or read sources would otherwise lock the same non-recursive mutex twice.
  BackupCountFunction count;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    auto it = r.counts.find(name);
    // A name nobody registered counts as 0.
    if (it == r.counts.end()) return 0;
    count = it->second;
  }
  return count(conn);
}

std::vector<StoredDocumentRecord> backup_stored_documents(StoredDocumentKind kind,
                                                          db::Connection& conn) {
  StoredDocumentsFunction documents;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    auto it = r.documents.find(kind);
    // A kind nobody registered yields an empty list.
    if (it == r.documents.end()) return {};
    documents = it->second;
  }
  return documents(conn);
}

}  // namespace tarvelo::core
