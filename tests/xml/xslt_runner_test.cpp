/*
 * Tests run_xslt, which runs a stylesheet in a separate Java process. It checks the command line
 * that is built, a transform of a document passed on standard input, the messages for a failing
 * stylesheet and for a missing Java, and the stop at the processor's time limit.
 */
#include "xml/xslt_runner.h"

#include <gtest/gtest.h>

#include "xslt_sheets.h"

namespace tarvelo::xml {
namespace {
namespace fs = std::filesystem;
using testing::stylesheet;

// Runs the sheet on <a/> and returns the XsltError message, or an empty string on success.
std::string failure(const fs::path& sheet, const XsltProcessor& processor = {}) {
  try {
    run_xslt(sheet, "<a/>", processor);
    return "";
  } catch (const XsltError& e) {
    return e.what();
  }
}

TEST(XsltRunnerTest, CommandIsSaxonWithStartUpFlagsAndTheDocumentOnStandardInput) {
  // The path with a space must stay one argument, which holds because the command is an argument
  // list rather than a shell line.
  std::vector<std::string> argv = xslt_command("/rules/a b.xslt");
  const std::vector<std::string> expected = {"java",
                                             "-XX:TieredStopAtLevel=1",
                                             "-Xshare:auto",
                                             "-XX:-UsePerfData",
                                             "-XX:+UseTransparentHugePages",
                                             "-cp",
                                             "/usr/share/java/Saxon-HE.jar",
                                             "net.sf.saxon.Transform",
                                             "-xsl:/rules/a b.xslt",
                                             "-s:-"};
  // "-s:-" makes the processor read the source document from standard input.
  EXPECT_EQ(argv, expected);
}

TEST(XsltRunnerTest, TransformsTheDocumentGivenOnStandardInput) {
  fs::path sheet =
      stylesheet("upper.xslt",
                 "<xsl:output method='text'/><xsl:template match='/'><xsl:value-of "
                 "select='upper-case(/a/@v)'/>|<xsl:value-of select='count(//b)'/></xsl:template>");
  // upper-case on a non-ASCII letter and a count of elements show that the document reached the
  // processor intact.
  EXPECT_EQ(run_xslt(sheet, "<a v='rīga'><b/><b/></a>"), "RĪGA|2");
}

TEST(XsltRunnerTest, FailuresCarryTheReason) {
  fs::path broken =
      stylesheet("broken.xslt", "<xsl:template match='/'><xsl:bogus/></xsl:template>");
  std::string reason = failure(broken);
  // Both the exit status and the processor's own message, which names the bad element, are kept.
  EXPECT_EQ(reason.rfind("the XSLT processor ended with status 2: ", 0), 0u) << reason;
  EXPECT_NE(reason.find("bogus"), std::string::npos) << reason;

  XsltProcessor no_java;
  // A path that does not exist makes starting the process fail, rather than the transform.
  no_java.java = "/nonexistent/java";
  EXPECT_EQ(failure(broken, no_java).rfind("the XSLT processor could not be started: ", 0), 0u);
}

TEST(XsltRunnerTest, StylesheetThatNeverFinishesIsStoppedAtTheLimit) {
  fs::path spin = stylesheet("spin.xslt", testing::kSpinningBody);
  XsltProcessor processor;
  processor.time_limit = std::chrono::milliseconds(1500);
  // The spinning function never returns, so only the time limit can end the run.
  EXPECT_EQ(failure(spin, processor),
            "the XSLT processor did not finish within 1500 ms and was stopped");
}

}  // namespace
}  // namespace tarvelo::xml
