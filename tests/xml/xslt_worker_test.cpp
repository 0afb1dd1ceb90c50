#include "xml/xslt_worker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "xslt_sheets.h"

namespace tarvelo::xml {
namespace {
namespace fs = std::filesystem;
using testing::write_stylesheet;

fs::path stylesheet(const std::string& body) { return testing::stylesheet("sheet", body); }

std::string failure(const fs::path& sheet, const XsltProcessor& processor = {}) {
  try {
    run_xslt_in_worker(sheet, "<a/>", processor);
    return "";
  } catch (const XsltError& e) {
    return e.what();
  }
}

// The worker processes this process started (their command line names the class).
std::vector<pid_t> worker_children() {
  std::vector<pid_t> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent != ::getpid() || state == 'Z') continue;
    if (tarvelo::testing::read_file(entry.path() / "cmdline").find("XsltWorker") !=
        std::string::npos)
      pids.push_back(std::stoi(entry.path().filename().string()));
  }
  return pids;
}

TEST(XsltWorkerTest, GivesTheOutputOfANewProcessorAndCompilesAChangedStylesheetAgain) {
  ASSERT_FALSE(XsltProcessor{}.worker_jar.empty()) << "the build makes the worker jar";
  // The serialisation the rule stylesheets ask for, and what a stylesheet
  // may read of its source document.
  const fs::path sheet = stylesheet(
      "<xsl:output indent='yes' method='xml' omit-xml-declaration='no' standalone='yes'/>"
      "<xsl:template match='/'><r n='{count(//b)}' u='{document-uri(/)}' s='{static-base-uri()}'>"
      "<v><xsl:value-of select='upper-case(/a/@v)'/></v><xsl:copy-of select='//b'/></r>"
      "</xsl:template>");
  const std::string document = "<a v='rīga'><b x='1'>č</b><b/></a>";
  const std::string once = run_xslt(sheet, document);
  EXPECT_EQ(run_xslt_in_worker(sheet, document), once);
  EXPECT_EQ(run_xslt_in_worker(sheet, document), once);
  EXPECT_EQ(worker_children().size(), 1u);

  write_stylesheet(sheet,
                   "<xsl:output method='text'/><xsl:template match='/'>changed"
                   "</xsl:template>");
  EXPECT_EQ(run_xslt_in_worker(sheet, document), "changed");
}

TEST(XsltWorkerTest, FailuresAreReportedAndTheWorkerServesTheNextCall) {
  const fs::path good =
      stylesheet("<xsl:output method='text'/><xsl:template match='/'>ok</xsl:template>");
  const fs::path broken = tarvelo::testing::fresh_test_dir("broken") / "broken.xslt";
  write_stylesheet(broken, "<xsl:template match='/'><xsl:bogus/></xsl:template>");
  std::string reason = failure(broken);
  EXPECT_EQ(reason.rfind("the XSLT processor failed: ", 0), 0u) << reason;
  EXPECT_NE(reason.find("bogus"), std::string::npos) << reason;
  EXPECT_EQ(run_xslt_in_worker(good, "<a/>"), "ok");

  // A worker that died between calls is started again.
  for (pid_t pid : worker_children()) ::kill(pid, SIGKILL);
  EXPECT_EQ(run_xslt_in_worker(good, "<a/>"), "ok");

  const fs::path big = tarvelo::testing::fresh_test_dir("big") / "big.xslt";
  write_stylesheet(big,
                   "<xsl:output method='text'/><xsl:template match='/'>"
                   "<xsl:for-each select='1 to 5000'>0123456789</xsl:for-each>"
                   "</xsl:template>");
  XsltProcessor small;
  small.max_output_bytes = 10000;
  EXPECT_EQ(failure(big, small), "the XSLT output exceeded 10000 bytes");

  XsltProcessor no_java;
  no_java.java = "/nonexistent/java";
  EXPECT_EQ(failure(good, no_java).rfind("the XSLT processor could not be started: ", 0), 0u);
  EXPECT_EQ(run_xslt_in_worker(good, "<a/>"), "ok");
}

TEST(XsltWorkerTest, StylesheetThatNeverFinishesIsStoppedAtTheLimitAndTheWorkerRestarts) {
  const fs::path good =
      stylesheet("<xsl:output method='text'/><xsl:template match='/'>ok</xsl:template>");
  EXPECT_EQ(run_xslt_in_worker(good, "<a/>"), "ok");
  const std::vector<pid_t> before = worker_children();

  const fs::path spin = tarvelo::testing::fresh_test_dir("spin") / "spin.xslt";
  write_stylesheet(spin, testing::kSpinningBody);
  XsltProcessor processor;
  processor.time_limit = std::chrono::milliseconds(1500);
  EXPECT_EQ(failure(spin, processor),
            "the XSLT processor did not finish within 1500 ms and was stopped");
  EXPECT_TRUE(worker_children().empty()) << "the stopped worker is gone";

  EXPECT_EQ(run_xslt_in_worker(good, "<a/>"), "ok");
  EXPECT_NE(worker_children(), before);
}

TEST(XsltWorkerTest, WithoutAWorkerJarEachCallStartsANewProcessor) {
  const fs::path good =
      stylesheet("<xsl:output method='text'/><xsl:template match='/'>ok</xsl:template>");
  stop_xslt_worker();
  XsltProcessor processor;
  processor.worker_jar.clear();
  EXPECT_EQ(run_xslt_in_worker(good, "<a/>", processor), "ok");
  EXPECT_TRUE(worker_children().empty());
}

}  // namespace
}  // namespace tarvelo::xml
