// A migrated data home for backup tests: files placed under the profile, a
// stand-in for the invoice records that keep stored document references, and
// the archive read back with Python's zipfile (backup_zip_inspect.py).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/backup/backup_sources.h"
#include "core/profile_storage.h"
#include "core/shell_test_home.h"
#include "run_process.h"

namespace tarvelo::testing {

class BackupTestHome : public ShellTestHome {
 protected:
  void SetUp() override {
    ShellTestHome::SetUp();
    // Snapshots are taken in the data home; TMPDIR points here to show that
    // nothing lands in the system's temporary folder.
    temp_ = root_ / "temp-folder";
    std::filesystem::create_directories(temp_);
    set("TMPDIR", temp_.string());
    core::register_backup_documents(core::StoredDocumentKind::InvoicePdf,
                                    [this](db::Connection&) { return invoice_pdfs_; });
    core::register_backup_documents(core::StoredDocumentKind::InvoiceXml,
                                    [this](db::Connection&) { return invoice_xmls_; });
    core::register_backup_documents(core::StoredDocumentKind::DeliveryNotePdf,
                                    [this](db::Connection&) { return note_pdfs_; });
  }
  void TearDown() override {
    core::clear_backup_sources();
    ShellTestHome::TearDown();
  }

  // Writes `content` at `relative` under the profile root (folders made).
  std::filesystem::path profile_file(const std::string& relative,
                                     const std::string& content = "%PDF-1.4 test") {
    return write(core::get_current_profile_root() / relative, content);
  }
  static std::filesystem::path write(const std::filesystem::path& path,
                                     const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  void add_invoice_pdf(std::int64_t id, const std::string& number, const std::string& stored,
                       const std::string& date = "2025-03-14",
                       const std::string& type = "invoice") {
    invoice_pdfs_.push_back({id, number, stored, date, type});
  }

  // The archive as Python's zipfile and sqlite3 read it.
  static nlohmann::json inspect(const std::filesystem::path& archive, const std::string& sql = {}) {
    std::vector<std::string> argv = {
        "/usr/bin/python3",
        std::string(TARVELO_TEST_SOURCE_DIR) + "/tests/core/backup/backup_zip_inspect.py",
        archive.string()};
    if (!sql.empty()) argv.push_back(sql);
    ProcessResult result = run_process(argv);
    EXPECT_EQ(result.status, 0) << result.output;
    return nlohmann::json::parse(result.output, nullptr, false);
  }

  static std::vector<std::string> member_names(const nlohmann::json& inspected) {
    std::vector<std::string> names;
    for (const auto& m : inspected["members"]) names.push_back(m["name"]);
    return names;
  }

  // The source record `label` of the manifest's `kind` list.
  static nlohmann::json source(const nlohmann::json& manifest, const std::string& kind,
                               const std::string& label) {
    for (const auto& s : manifest["document_export_sources"][kind])
      if (s["label"] == label) return s;
    ADD_FAILURE() << "no source " << label;
    return {};
  }

  std::filesystem::path temp_;
  std::vector<core::StoredDocumentRecord> invoice_pdfs_, invoice_xmls_, note_pdfs_;
};

}  // namespace tarvelo::testing
