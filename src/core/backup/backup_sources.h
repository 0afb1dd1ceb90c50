// What the backup needs to know of the business records: how many of each
// there are, and which records keep a stored document reference.
//
// The modules that own those records register here when the application is
// wired (before any request or command runs); a count nobody registered is 0
// and a list nobody registered is empty, so a backup works on any set of
// modules. Registration and reading are guarded by one mutex; the registered
// functions run on the calling thread with that thread's connection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::db {
class Connection;
}

namespace tarvelo::core {

// Names of the record counts of a backup's manifest.
inline constexpr std::string_view BACKUP_COUNT_CLIENTS = "client_count";
inline constexpr std::string_view BACKUP_COUNT_INVOICES = "invoice_count";
inline constexpr std::string_view BACKUP_COUNT_PROFORMAS = "proforma_count";
inline constexpr std::string_view BACKUP_COUNT_CREDIT_INVOICES = "credit_invoice_count";
inline constexpr std::string_view BACKUP_COUNT_DELIVERY_NOTES = "delivery_note_count";
inline constexpr std::string_view BACKUP_COUNT_BANK_ACCOUNTS = "bank_account_count";
inline constexpr std::string_view BACKUP_COUNT_PRODUCT_SERVICES = "product_service_count";
inline constexpr std::string_view BACKUP_COUNT_COMPANY_PROFILES = "company_profile_count";

// A record that keeps a stored document reference.
struct StoredDocumentRecord {
  std::int64_t id = 0;
  std::string number;
  std::string stored_file;    // the reference as stored
  std::string document_date;  // YYYY-MM-DD: an invoice's issue date, a note's date
  std::string document_type;  // invoices: "invoice", "proforma" or "credit"
};

enum class StoredDocumentKind { InvoicePdf, InvoiceXml, DeliveryNotePdf };

using BackupCountFunction = std::function<std::int64_t(db::Connection&)>;
// The records whose reference of that kind is not empty, in the records'
// default order.
using StoredDocumentsFunction = std::function<std::vector<StoredDocumentRecord>(db::Connection&)>;

// A later registration under the same name or kind replaces the earlier one.
void register_backup_count(std::string_view name, BackupCountFunction count);
void register_backup_documents(StoredDocumentKind kind, StoredDocumentsFunction documents);
// Forgets every registration (tests).
void clear_backup_sources();

std::int64_t backup_record_count(std::string_view name, db::Connection& conn);
std::vector<StoredDocumentRecord> backup_stored_documents(StoredDocumentKind kind,
                                                          db::Connection& conn);

}  // namespace tarvelo::core
