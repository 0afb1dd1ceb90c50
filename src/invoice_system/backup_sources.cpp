// The modules' records as the backup counts them.
#include "invoice_system/backup_sources.h"

#include "clients/client.h"
#include "companies/bank_account.h"
#include "companies/company_profile.h"
#include "core/backup_sources.h"

namespace tarvelo::invoice_system {

void register_backup_sources() {
  core::register_backup_count(core::BACKUP_COUNT_CLIENTS, [](db::Connection&) {
    return static_cast<std::int64_t>(clients::client_model().count());
  });
  core::register_backup_count(core::BACKUP_COUNT_COMPANY_PROFILES, [](db::Connection&) {
    return static_cast<std::int64_t>(companies::company_profile_model().count());
  });
  core::register_backup_count(core::BACKUP_COUNT_BANK_ACCOUNTS, [](db::Connection&) {
    return static_cast<std::int64_t>(companies::bank_account_model().count());
  });
}

}  // namespace tarvelo::invoice_system
