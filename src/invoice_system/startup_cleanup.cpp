// The start-up clean-up of interrupted operations.
#include "invoice_system/startup_cleanup.h"

#include <exception>
#include <string>

#include "core/backup/backup_workspace.h"
#include "core/interrupted_writes.h"
#include "core/logger.h"
#include "invoices/lifecycle/document_files.h"
#include "updater/operation_lock.h"
#include "updater/updates_folder.h"

namespace tarvelo::invoice_system {

// Each step has its own try, so a failure in one is logged and the later steps still run, in this
// order: backups, document writes, update operation.
void clean_up_interrupted_operations() {
  try {
    core::remove_interrupted_backup_leftovers();
  } catch (const std::exception& e) {
    // Backup clean-up failures go to the backup logger as warnings; document failures go to the
    // application logger.
    core::backup_logger().log(support::LogLevel::Warning,
                              std::string("Backup leftovers could not be cleaned up: ") + e.what());
  }
  try {
    // A document file placed by a write killed before its commit goes,
    // unless a row names it.
    core::remove_interrupted_document_writes(invoices::is_recorded_document_file);
  } catch (const std::exception& e) {
    core::application_logger().log(
        support::LogLevel::Warning,
        std::string("Temporary document files could not be cleaned up: ") + e.what());
  }
  try {
    updater::recover_interrupted_update_operation();
  } catch (const std::exception& e) {
    // A failure to write the update log is swallowed, so this clean-up does not throw into the
    // server start.
    try {
      updater::append_update_log(std::string("Interrupted update operation could not be "
                                             "cleaned up: ") +
                                 e.what());
    } catch (const std::exception&) {
    }
  }
}

}  // namespace tarvelo::invoice_system
