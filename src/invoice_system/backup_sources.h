// Tells the backup which records the modules keep: the record counts of its
// manifest and, as the document modules come, their stored document
// references (core/backup/backup_sources.h): invoices and delivery notes.
#pragma once

namespace tarvelo::invoice_system {

// Registers every module's counts and references; called once at start.
void register_backup_sources();

}  // namespace tarvelo::invoice_system
