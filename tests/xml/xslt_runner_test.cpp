#include "xml/xslt_runner.h"

#include <gtest/gtest.h>

#include <fstream>

#include "test_dirs.h"

namespace tarvelo::xml {
namespace {
namespace fs = std::filesystem;

fs::path stylesheet(const std::string& name, const std::string& body) {
  const fs::path path = testing::fresh_test_dir(name) / "sheet.xslt";
  std::ofstream(path) << "<xsl:stylesheet version='2.0' "
                         "xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
                         "xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:f='urn:f'>"
                      << body << "</xsl:stylesheet>";
  return path;
}

std::string failure(const fs::path& sheet, const XsltProcessor& processor = {}) {
  try {
    run_xslt(sheet, "<a/>", processor);
    return "";
  } catch (const XsltError& e) {
    return e.what();
  }
}

TEST(XsltRunnerTest, CommandIsSaxonWithStartUpFlagsAndTheDocumentOnStandardInput) {
  std::vector<std::string> argv = xslt_command("/rules/a b.xslt");
  const std::vector<std::string> expected = {"java",
                                             "-XX:TieredStopAtLevel=1",
                                             "-XX:+UseSerialGC",
                                             "-Xshare:auto",
                                             "-XX:-UsePerfData",
                                             "-cp",
                                             "/usr/share/java/Saxon-HE.jar",
                                             "net.sf.saxon.Transform",
                                             "-xsl:/rules/a b.xslt",
                                             "-s:-"};
  EXPECT_EQ(argv, expected);
}

TEST(XsltRunnerTest, TransformsTheDocumentGivenOnStandardInput) {
  fs::path sheet =
      stylesheet("upper.xslt",
                 "<xsl:output method='text'/><xsl:template match='/'><xsl:value-of "
                 "select='upper-case(/a/@v)'/>|<xsl:value-of select='count(//b)'/></xsl:template>");
  EXPECT_EQ(run_xslt(sheet, "<a v='rīga'><b/><b/></a>"), "RĪGA|2");
}

TEST(XsltRunnerTest, FailuresCarryTheReason) {
  fs::path broken =
      stylesheet("broken.xslt", "<xsl:template match='/'><xsl:bogus/></xsl:template>");
  std::string reason = failure(broken);
  EXPECT_EQ(reason.rfind("the XSLT processor ended with status 2: ", 0), 0u) << reason;
  EXPECT_NE(reason.find("bogus"), std::string::npos) << reason;

  XsltProcessor no_java;
  no_java.java = "/nonexistent/java";
  EXPECT_EQ(failure(broken, no_java).rfind("the XSLT processor could not be started: ", 0), 0u);
}

TEST(XsltRunnerTest, StylesheetThatNeverFinishesIsStoppedAtTheLimit) {
  fs::path spin = stylesheet(
      "spin.xslt",
      "<xsl:function name='f:spin' as='xs:integer'><xsl:param name='n' as='xs:integer'/>"
      "<xsl:sequence select='if ($n lt 0) then $n else f:spin($n + 1)'/></xsl:function>"
      "<xsl:template match='/'><out><xsl:value-of select='f:spin(0)'/></out></xsl:template>");
  XsltProcessor processor;
  processor.time_limit = std::chrono::milliseconds(1500);
  EXPECT_EQ(failure(spin, processor),
            "the XSLT processor did not finish within 1500 ms and was stopped");
}

}  // namespace
}  // namespace tarvelo::xml
