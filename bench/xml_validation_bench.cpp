// Benchmark of the e-invoice validation levels on the rule files beside the
// checkout: building a stored 20-line invoice with its syntax and XSD levels
// (schemas cached, as in the server; goal 20 ms), and the EN 16931 level
// (goal 1.5 s): its first call in a process (the XSLT worker starts and
// compiles the stylesheet; a new worker each run), the calls after it, and
// the same stylesheet run by a bare `java -cp Saxon-HE.jar
// net.sf.saxon.Transform` without start-up flags and by a new processor per
// call with them (whose report must be the
// worker's byte for byte, for an invoice, a credit note and an invoice with a
// failed assertion).
// Prints the median of each. Usage: xml_validation_bench [runs] (default 5).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_home.h"
#include "clients/client.h"
#include "documents/xml_builder.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "support/json_file.h"
#include "support/subprocess.h"
#include "validation/schematron_validator.h"
#include "validation/syntax_validator.h"
#include "validation/xsd_validator.h"
#include "xml/xslt_worker.h"

namespace fs = std::filesystem;
namespace validation = tarvelo::validation;
using namespace tarvelo;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path kRules = TARVELO_BENCH_SHARED_DIR "/validation";
const fs::path kInvoice = TARVELO_BENCH_SOURCE_DIR "/tests/validation/data/invoice.xml";
const fs::path kCreditNote = TARVELO_BENCH_SOURCE_DIR "/tests/validation/data/credit_note.xml";

std::string read(const fs::path& path) { return support::read_file_bytes(path).value(); }

// A prepared final invoice of 20 lines at 21 % between two Latvian companies.
invoices::Invoice stored_twenty_line_invoice() {
  bench::prepare_bench_home("xml-validation");
  companies::CompanyProfile seller;
  seller.name = "SIA Piemērs";
  seller.registration_number = "40003000001";
  seller.vat_number = "LV40003000001";
  seller.address_line1 = "Brīvības iela 1";
  seller.city = "Rīga";
  seller.postal_code = "LV-1010";
  seller.email = "rekini@piemers.lv";
  seller.iban = "LV80BANK0000435195001";
  seller.bank_name = "Banka";
  companies::save_company_profile(seller);
  clients::Client buyer;
  buyer.company_profile = seller.id;
  buyer.name = "SIA Pircējs";
  buyer.registration_number = "40003000002";
  buyer.vat_number = "LV40003000002";
  buyer.address_line1 = "Lāčplēša iela 2";
  buyer.city = "Rīga";
  buyer.country_code = "LV";
  clients::save_client(buyer);
  invoices::Invoice invoice;
  invoice.company_profile = seller.id;
  invoice.client = buyer.id;
  invoice.invoice_number = "INV-250301/1";
  invoice.issue_date = std::chrono::year(2025) / 3 / 1;
  invoice.due_date = std::chrono::year(2025) / 3 / 15;
  invoice.status = "prepared";
  invoices::invoice_model().insert(invoice);
  for (int i = 1; i <= 20; ++i) {
    invoices::InvoiceLine line;
    line.invoice = invoice.id;
    line.description = "Konsultācija " + std::to_string(i);
    line.quantity = support::Decimal::parse("2.500");
    line.unit = "gab.";
    line.unit_code = "H87";
    line.unit_price = support::Decimal::parse("10.00");
    line.vat_rate = support::Decimal::parse("21.00");
    line.vat_category = "standard";
    line.line_subtotal = support::Decimal::parse("25.00");
    line.line_vat = support::Decimal::parse("5.25");
    line.line_total = support::Decimal::parse("30.25");
    invoices::invoice_line_model().insert(line);
    invoice.subtotal += line.line_subtotal;
    invoice.vat_total += line.line_vat;
    invoice.total += line.line_total;
  }
  invoices::invoice_model().update(invoice, {"subtotal", "vat_total", "total"});
  return invoice;
}

// The one-line invoice with its line repeated to `lines` lines (ids 1..n).
std::string invoice_with_lines(const std::string& invoice, int lines) {
  const std::string open = "  <cac:InvoiceLine>";
  const std::string close = "</cac:InvoiceLine>\n";
  std::size_t from = invoice.find(open);
  std::size_t to = invoice.find(close) + close.size();
  const std::string line = invoice.substr(from, to - from);
  std::string all;
  for (int i = 1; i <= lines; ++i) {
    std::string copy = line;
    copy.replace(copy.find("<cbc:ID>1</cbc:ID>"), 18, "<cbc:ID>" + std::to_string(i) + "</cbc:ID>");
    all += copy;
  }
  return invoice.substr(0, from) + all + invoice.substr(to);
}

template <class F>
double median_ms(int runs, F&& run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  validation::ValidationOptions options;
  options.rule_files = {
      kRules / "xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd",
      kRules / "xsd/ubl21/maindoc/UBL-CreditNote-2.1.xsd",
      kRules / "schematron/en16931/xslt/EN16931-UBL-validation.xslt",
      kRules / "schematron/peppol_bis_billing_3/rules/sch/PEPPOL-EN16931-UBL.sch"};
  const std::string invoice = read(kInvoice);
  const std::string credit_note = read(kCreditNote);
  if (invoice.empty() || credit_note.empty() || !fs::exists(options.rule_files.en16931_xslt)) {
    std::fprintf(stderr, "rule files or %s missing\n", kInvoice.c_str());
    return 1;
  }

  const std::string twenty = invoice_with_lines(invoice, 20);
  bool all_valid = true;
  validation::validate_ubl_xsd(twenty, options.rule_files);  // loads the schema once
  double xml_levels = median_ms(runs * 20, [&] {
    all_valid &= validation::validate_xml_syntax(twenty).is_valid == true;
    all_valid &= validation::validate_ubl_xsd(twenty, options.rule_files).is_valid == true;
  });
  std::printf("syntax + XSD, 20-line invoice:          median %8.2f ms (%d runs)\n", xml_levels,
              runs * 20);

  invoices::Invoice stored = stored_twenty_line_invoice();
  double built_levels = median_ms(runs * 20, [&] {
    const std::string built = documents::build_invoice_xml(stored).bytes;
    all_valid &= validation::validate_xml_syntax(built).is_valid == true;
    all_valid &= validation::validate_ubl_xsd(built, options.rule_files).is_valid == true;
  });
  std::printf("build + syntax + XSD, 20-line invoice:  median %8.2f ms (%d runs, goal 20 ms)\n",
              built_levels, runs * 20);

  // A new worker for each run: its start, the stylesheet's compilation and
  // the first report, as the first validation in a process waits for them.
  double cold = median_ms(runs, [&] {
    xml::stop_xslt_worker();
    all_valid &= validation::validate_en16931_schematron(invoice, options).is_valid == true;
  });
  std::printf("EN 16931 level, first call in a process: median %8.1f ms (%d runs, goal 1500 ms)\n",
              cold, runs);
  double level = median_ms(runs, [&] {
    all_valid &= validation::validate_en16931_schematron(invoice, options).is_valid == true;
  });
  std::printf("EN 16931 level, later calls:            median %8.1f ms (%d runs)\n", level, runs);

  const fs::path input = fs::temp_directory_path() / "tarvelo-bench-invoice.xml";
  std::ofstream(input, std::ios::binary) << invoice;
  tarvelo::support::CapturedRunSpec plain;
  plain.argv = {"java",
                "-cp",
                "/usr/share/java/Saxon-HE.jar",
                "net.sf.saxon.Transform",
                "-xsl:" + options.rule_files.en16931_xslt.string(),
                "-s:" + input.string()};
  double bare =
      median_ms(runs, [&] { all_valid &= tarvelo::support::run_captured(plain).exit_status == 0; });
  fs::remove(input);
  std::printf("plain java ... net.sf.saxon.Transform:  median %8.1f ms (%d runs)\n", bare, runs);

  // The same flags, a new processor per call and the document on standard
  // input: the report must be the worker's byte for byte.
  std::string fresh_report;
  double fresh = median_ms(runs, [&] {
    fresh_report = xml::run_xslt(options.rule_files.en16931_xslt, invoice, options.xslt);
  });
  std::printf("tuned JVM, a new processor per call:    median %8.1f ms (%d runs)\n", fresh, runs);
  // Also for a credit note and for a wrong payable amount (a failed assertion).
  std::string wrong = invoice;
  const std::string payable = "<cbc:PayableAmount currencyID=\"EUR\">121.00</cbc:PayableAmount>";
  if (wrong.find(payable) != std::string::npos)
    wrong.replace(wrong.find(payable), payable.size(),
                  "<cbc:PayableAmount currencyID=\"EUR\">120.00</cbc:PayableAmount>");
  for (const std::string* document :
       std::initializer_list<const std::string*>{&invoice, &credit_note, &wrong}) {
    const std::string once = document == &invoice ? fresh_report
                                                  : xml::run_xslt(options.rule_files.en16931_xslt,
                                                                  *document, options.xslt);
    if (xml::run_xslt_in_worker(options.rule_files.en16931_xslt, *document, options.xslt) != once) {
      std::fprintf(stderr, "the worker's report differs from a new processor's\n");
      return 1;
    }
  }
  if (wrong == invoice || validation::validate_en16931_schematron(wrong, options).errors.empty()) {
    std::fprintf(stderr, "the wrong payable amount was not reported\n");
    return 1;
  }
  if (!all_valid) {
    std::fprintf(stderr, "a run did not validate\n");
    return 1;
  }
  return 0;
}
