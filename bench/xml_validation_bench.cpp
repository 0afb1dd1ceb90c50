// Benchmark of the e-invoice validation levels on the rule files beside the
// checkout: the syntax and XSD levels of a 20-line invoice (schemas cached,
// as in the server), and the EN 16931 level (a Java child per validation)
// next to the same stylesheet run by a bare
// `java -cp Saxon-HE.jar net.sf.saxon.Transform` without start-up flags.
// Prints the median of each. Usage: xml_validation_bench [runs] (default 5).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "validation/schematron_validator.h"
#include "validation/syntax_validator.h"
#include "validation/xsd_validator.h"

namespace fs = std::filesystem;
namespace validation = tarvelo::validation;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path kRules = TARVELO_BENCH_SHARED_DIR "/validation";
const fs::path kInvoice = TARVELO_BENCH_SOURCE_DIR "/tests/validation/data/invoice.xml";

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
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
  if (invoice.empty() || !fs::exists(options.rule_files.en16931_xslt)) {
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

  double level = median_ms(runs, [&] {
    all_valid &= validation::validate_en16931_schematron(invoice, options).is_valid == true;
  });
  std::printf("EN 16931 level (tuned JVM, stdin):      median %8.1f ms (%d runs)\n", level, runs);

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
  if (!all_valid) {
    std::fprintf(stderr, "a run did not validate\n");
    return 1;
  }
  return 0;
}
