// The description of backups_backupmetadata.
#include "backups/backup_metadata.h"

#include "framework/model_registry.h"

namespace tarvelo::backups {

// Builds the model once, on first call, through a function-local static, and registers it with the
// framework as part of that build. Later calls return the same instance.
const framework::Model<BackupMetadata>& backup_metadata_model() {
  static const framework::Model<BackupMetadata> model = [] {
    using framework::Column;
    framework::Model<BackupMetadata> m("backups", "backupmetadata", &BackupMetadata::id);
    // Ordering by "-created_at" lists the newest copies first.
    m.verbose_name("backup metadata", "backup metadata").ordering({"-created_at"});
    m.column(Column::text("filename").label("Faila nosaukums").max_length(255),
             &BackupMetadata::filename);
    m.column(Column::text("sha256").label("SHA-256").max_length(64), &BackupMetadata::sha256);
    m.column(Column::integer("size_bytes")
                 .label("Izmērs (baiti)")
                 .default_value(db::Value(std::int64_t{0})),
             &BackupMetadata::size_bytes);
    m.column(
        Column::text("reason").label("Iemesls").max_length(120).blank().default_value("manual"),
        &BackupMetadata::reason);
    m.column(Column::datetime("created_at").label("Izveidots").auto_now_add(),
             &BackupMetadata::created_at);
    m.column(Column::datetime("verified_at").label("Pārbaudīts").null().blank(),
             &BackupMetadata::verified_at);
    m.column(Column::boolean("is_valid").label("Derīga").default_value(true),
             &BackupMetadata::is_valid);
    m.display([](const BackupMetadata& b) { return b.filename; });
    m.clean([](BackupMetadata& b, framework::ValidationErrors& errors) {
      // A negative size is refused here with a Latvian message, before the table's own CHECK
      // (size_bytes >= 0) is reached.
      if (b.size_bytes < 0) errors.add("size_bytes", "Izmērs nevar būt negatīvs.");
    });
    framework::register_model(m);
    return m;
  }();
  return model;
}

// Calling the accessor is enough: its first call registers the model, and later calls do nothing
// more.
void register_models() { backup_metadata_model(); }

}  // namespace tarvelo::backups
