// BackupMetadata: one single-file copy of the database, with its SHA-256,
// size and the reason it was made (table backups_backupmetadata).
//
// `is_valid` is stored true for a copy that passed its integrity check and
// `verified_at` stays empty: nothing verifies the copies later. Newest first by
// default. Access through backup_metadata_model() (framework/model_record.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/model_record.h"

namespace tarvelo::backups {

struct BackupMetadata {
  std::int64_t id = 0;
  std::string filename;  // unique
  std::string sha256;
  std::int64_t size_bytes = 0;
  std::string reason = "manual";
  std::string created_at;                  // UTC text, set on insert
  std::optional<std::string> verified_at;  // UTC text
  bool is_valid = true;
};

const framework::Model<BackupMetadata>& backup_metadata_model();

// Makes the module's models known (call once at start).
void register_models();

}  // namespace tarvelo::backups
