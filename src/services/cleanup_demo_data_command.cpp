// `tarvelo --manage cleanup_demo_data`.
#include "services/cleanup_demo_data_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <memory>

#include "backups/services.h"
#include "clients/client.h"
#include "clients/models.h"
#include "core/path_guards.h"
#include "core/profile_storage.h"
#include "core/settings.h"
#include "db/database.h"
#include "db/transaction.h"
#include "delivery_notes/models.h"
#include "framework/command_style.h"
#include "framework/model_query.h"
#include "invoices/invoice.h"
#include "invoices/codes/invoice_choices.h"
#include "invoices/models.h"

namespace tarvelo::services {
namespace fs = std::filesystem;
namespace {

// Runs a single-value query and returns its first column as an integer; a query that yields no row
// counts as 0. Every caller passes a COUNT(*) statement.
std::int64_t count_of(const std::string& sql) {
  auto row = db::connection().query_one(sql);
  return row ? row->get_int(0) : 0;
}

// A stored document reference (`exports/...`, `documents/...`) lies under the
// profile root; an older reference is looked up by its last segment in the
// export folder of its kind and counts only inside it.
std::optional<fs::path> resolve_reference(const std::string& reference, const fs::path& folder) {
  // An empty reference means no file was stored in that column, so there is nothing to resolve.
  if (reference.empty()) return std::nullopt;
  std::string normal = reference;
  // Backslashes become forward slashes so that a reference written with Windows separators splits
  // the same way. For example, "exports\pdf\a.pdf" becomes "exports/pdf/a.pdf", whose first
  // segment is "exports".
  std::replace(normal.begin(), normal.end(), '\\', '/');
  // When the reference has no slash, find returns npos and substr takes the whole string as the
  // first segment.
  const std::string first = normal.substr(0, normal.find('/'));
  fs::path path;
  try {
    if (first == "exports" || first == "documents") {
      // The profile path helper may throw on a path it refuses; the catch below turns that into no
      // result.
      path = core::profile_path_for_relative(normal);
    } else {
      // Only the last segment is kept, so "old/dir/a.pdf" gives "a.pdf". With no slash, rfind
      // returns npos, npos + 1 wraps to 0, and the whole reference becomes the name.
      const std::string name = normal.substr(normal.rfind('/') + 1);
      // An empty name (a reference ending in a slash) or a dot segment would name the folder
      // itself or its parent, so it is refused.
      if (name.empty() || name == "." || name == "..") return std::nullopt;
      path = folder / name;
      // After normalising, the joined path must still lie below the folder. An empty relative
      // path, or one whose first part is "..", means it names the folder or escapes it.
      const fs::path relative = path.lexically_normal().lexically_relative(folder);
      if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    }
  } catch (const std::exception&) {
    return std::nullopt;  // refused by the path guards
  }
  std::error_code ec;
  // Only an existing regular file counts. A missing file, a directory or an error from the check
  // (reported through ec rather than thrown) all give no result.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

// Gathers every existing PDF and XML file that an invoice row points at, resolving each column
// against its own export folder from the settings.
std::vector<fs::path> referenced_files() {
  const core::Settings& s = core::settings();
  std::vector<fs::path> files;
  for (const db::Row& row :
       db::connection().query("SELECT pdf_file, xml_file FROM invoices_invoice")) {
    if (auto pdf = resolve_reference(row.get_text(0), s.pdf_export_dir)) files.push_back(*pdf);
    if (auto xml = resolve_reference(row.get_text(1), s.xml_export_dir)) files.push_back(*xml);
  }
  // Sorting and then unique drop duplicates, so a file named by two invoices is listed, copied and
  // removed once.
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

// Copies each file into `folder` before it is deleted, under its path below
// the data home (or its name when it lies elsewhere), with its times.
void copy_files(const std::vector<fs::path>& files, const fs::path& folder) {
  // The data home is canonicalised the same way as each source below, so lexically_relative
  // compares like with like.
  const fs::path home = fs::weakly_canonical(core::settings().runtime_base_dir);
  for (const fs::path& file : files) {
    const fs::path source = fs::weakly_canonical(file);
    // A file under the home keeps its relative path, so home/exports/pdf/a.pdf is copied to
    // folder/exports/pdf/a.pdf. A file outside the home is copied under its bare file name.
    fs::path relative = source.lexically_relative(home);
    if (relative.empty() || *relative.begin() == "..") relative = source.filename();
    const fs::path target = folder / relative;
    fs::create_directories(target.parent_path());
    // Any filesystem error throws here; run turns it into a refusal before any row is deleted.
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    // The copy is given the source's modification time, so the backup shows when each export was
    // last written.
    fs::last_write_time(target, fs::last_write_time(source));
  }
}

// Names at most five protecting records from the delete plan. Seven protectors give five names
// followed by " and 2 more".
std::string refusal_text(const framework::ProtectedError& e) {
  std::string text = "Deletion refused: records are still referred to by ";
  const auto& items = e.plan().protected_by;
  for (std::size_t i = 0; i < items.size() && i < 5; ++i) text += (i ? ", " : "") + items[i].text;
  if (items.size() > 5) text += " and " + std::to_string(items.size() - 5) + " more";
  return text + ". Nothing was deleted.";
}

// Credit invoices first (they refer to the invoices they correct), then the rest.
std::int64_t delete_documents() {
  std::int64_t deleted = 0;
  // The comparison document_type = ? is 1 for credit invoices, so DESC puts them ahead of all
  // others; within each group the newest id comes first.
  for (const db::Row& row : db::connection().query(
           "SELECT id FROM invoices_invoice ORDER BY document_type = ? DESC, id DESC",
           std::string(invoices::DOCUMENT_TYPE_CREDIT))) {
    // A row is deleted and counted only when its delete plan lists something to delete; otherwise
    // it is left in place and not counted.
    if (!framework::plan_delete(invoices::invoice_model(), row.get_int(0)).deleted.empty()) {
      framework::delete_row(invoices::invoice_model(), row.get_int(0));
      ++deleted;
    }
  }
  return deleted;
}

// A dry run prints the counts and stops. With confirm, the command refuses while delivery notes
// exist, copies the database and then the export files, deletes inside one transaction, and only
// then removes the files.
int run(bool confirm) {
  framework::use_utf8_output();
  // Every model that refers to documents or clients, so deletions see their rules.
  clients::register_models();
  invoices::register_models();
  delivery_notes::register_models();
  // The counts are taken before the confirm check, so a dry run and a confirmed run print the same
  // summary.
  const std::int64_t clients = count_of("SELECT COUNT(*) FROM clients_client");
  const std::int64_t invoices_count =
      count_of("SELECT COUNT(*) FROM invoices_invoice WHERE document_type = '" +
               std::string(invoices::DOCUMENT_TYPE_INVOICE) + "'");
  const std::int64_t proformas =
      count_of("SELECT COUNT(*) FROM invoices_invoice WHERE document_type = '" +
               std::string(invoices::DOCUMENT_TYPE_PROFORMA) + "'");
  const std::int64_t lines = count_of("SELECT COUNT(*) FROM invoices_invoiceline");
  const std::int64_t runs = count_of("SELECT COUNT(*) FROM invoices_invoicexmlvalidationrun");
  const std::int64_t sequences = count_of("SELECT COUNT(*) FROM invoices_invoicenumbersequence");
  // The files are resolved now because the invoice rows that name them are gone once the deletion
  // commits.
  const std::vector<fs::path> files = referenced_files();

  std::cout << "cleanup_demo_data mode: " << (confirm ? "CONFIRMED DELETE" : "DRY RUN") << "\n"
            << "Clients: " << clients << "\n"
            << "Invoices: " << invoices_count << "\n"
            << "Proformas: " << proformas << "\n"
            << "Invoice lines: " << lines << "\n"
            << "XML validation runs: " << runs << "\n"
            << "Invoice number sequences: " << sequences << "\n"
            << "Referenced PDF/XML export files: " << files.size() << "\n";
  if (!files.empty()) {
    std::cout << "Referenced export files:\n";
    for (const fs::path& file : files) std::cout << " - " << file.string() << "\n";
  }
  // Without --confirm the command returns status 0 having written nothing.
  if (!confirm) {
    std::cout << "\n"
              << framework::style_warning(
                     "Dry-run only. Re-run with --confirm to delete these records.")
              << std::endl;
    return 0;
  }

  // The delivery-note check comes before the backup, so no database copy is made for a run that
  // would be refused.
  const std::int64_t notes = count_of("SELECT COUNT(*) FROM delivery_notes_deliverynote");
  if (notes > 0)
    throw framework::CommandError("Deletion refused: " + std::to_string(notes) +
                                  " delivery note(s) still refer to the documents and clients. "
                                  "Nothing was deleted.");
  fs::path database_copy;
  try {
    // Any failure while taking the copy is rethrown below as a command error, before anything is
    // deleted.
    backups::BackupMetadata copy = backups::create_backup("before_cleanup_demo_data");
    database_copy = core::settings().backups_dir / copy.filename;
    std::cout << "Database copy: " << database_copy.string() << "\n";
  } catch (const std::exception& e) {
    throw framework::CommandError(std::string("Database copy failed; nothing was deleted: ") +
                                  e.what());
  }
  if (!files.empty()) {
    // The file copy sits beside the database copy in a folder named after the copy's stem plus
    // "-files"; a copy named B.ext gives the folder B-files.
    const fs::path folder =
        database_copy.parent_path() / (database_copy.stem().string() + "-files");
    try {
      copy_files(files, folder);
    } catch (const std::exception& e) {
      throw framework::CommandError(std::string("Copying the export files failed; nothing was "
                                                "deleted: ") +
                                    e.what());
    }
    std::cout << "Export files copy: " << folder.string() << "\n";
  }

  std::int64_t deleted_documents = 0, deleted_clients = 0, deleted_sequences = 0;
  try {
    // Everything up to commit runs in one transaction; an exception leaves it uncommitted.
    db::WriteTransaction transaction(db::connection());
    // The sequences are counted inside the transaction, so the reported number matches what the
    // DELETE removes.
    deleted_sequences = count_of("SELECT COUNT(*) FROM invoices_invoicenumbersequence");
    // Number sequences are removed with plain SQL rather than through the model layer, so no
    // protection plan is consulted for them.
    db::connection().execute("DELETE FROM invoices_invoicenumbersequence");
    deleted_documents = delete_documents();
    // Clients are deleted after the documents, since the documents refer to their client.
    for (const db::Row& row : db::connection().query("SELECT id FROM clients_client ORDER BY id")) {
      framework::delete_row(clients::client_model(), row.get_int(0));
      ++deleted_clients;
    }
    transaction.commit();
  } catch (const framework::ProtectedError& e) {
    throw framework::CommandError(refusal_text(e));
  }

  // Files are removed only after the commit, so a refused deletion leaves every file in place. A
  // removal error is held in ec, and that file is simply not counted.
  int deleted_files = 0;
  for (const fs::path& file : files) {
    std::error_code ec;
    if (fs::remove(file, ec)) ++deleted_files;
  }
  std::cout << "\n"
            << framework::style_success("Demo/business data cleanup completed.") << "\n"
            << "Deleted clients: " << deleted_clients << "\n"
            << "Deleted invoices/proformas: " << deleted_documents << "\n"
            << "Deleted invoice number sequences: " << deleted_sequences << "\n"
            << "Deleted PDF/XML export files: " << deleted_files << std::endl;
  return 0;
}

}  // namespace

// Registers the command. The setup lambda binds --confirm, and the returned lambda reads the
// flag's value when the command runs after parsing.
framework::Command cleanup_demo_data_command() {
  return {"cleanup_demo_data",
          "Remove local business/demo data while keeping system configuration intact.",
          [](CLI::App& app) {
            // The bool is held by a shared_ptr so it outlives the setup lambda; CLI11 writes into
            // it during parsing, and the run lambda's copy of the pointer keeps it alive.
            auto confirm = std::make_shared<bool>(false);
            app.add_flag("--confirm", *confirm,
                         "Actually delete demo/business data. Without this flag only a dry-run "
                         "summary is shown.");
            return [confirm] { return run(*confirm); };
          }};
}

}  // namespace tarvelo::services
