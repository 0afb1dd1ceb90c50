// The e-invoice export tests' world: stored documents (einvoice_db.h), a data
// home for the export folders, the XML log captured, and export settings with
// the shipped rule files (the EN 16931 stylesheet only where a test asks for
// it, since it costs seconds).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "documents/einvoice_db.h"
#include "documents/xml_service.h"
#include "invoices/invoice_xml_validation_run.h"
#include "validation/log_capture.h"

namespace tarvelo::testing {

class ExportDb : public EinvoiceDb {
 protected:
  void SetUp() override {
    EinvoiceDb::SetUp();
    home_ = fresh_test_dir("data-home");
    setenv("TARVELO_DATA_HOME", home_.c_str(), 1);
    setenv("TARVELO_DESKTOP_RUNTIME", "1", 1);
  }
  void TearDown() override {
    unsetenv("TARVELO_DATA_HOME");
    unsetenv("TARVELO_DESKTOP_RUNTIME");
    EinvoiceDb::TearDown();
  }

  // The shipped schema and Peppol rule file; EN 16931 only when asked.
  static documents::XmlExportSettings export_settings(bool with_en16931 = false) {
    documents::XmlExportSettings settings;
    settings.validation = validation::testing::shipped_rules();
    if (!with_en16931) settings.validation.rule_files.en16931_xslt = "/nonexistent/en16931.xslt";
    return settings;
  }

  // Newest first.
  static std::vector<invoices::InvoiceXmlValidationRun> runs_of(const invoices::Invoice& invoice) {
    auto runs = invoices::invoice_xml_validation_run_model().list(
        framework::Query().where("invoice", invoice.id));
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.id > b.id; });
    return runs;
  }

  static invoices::Invoice reload(const invoices::Invoice& invoice) {
    return invoices::invoice_model().get(invoice.id).value();
  }

  std::filesystem::path home_;
  validation::testing::XmlLogCapture log_;
};

}  // namespace tarvelo::testing
