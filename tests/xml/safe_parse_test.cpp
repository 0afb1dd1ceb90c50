/*
 * Tests parse_untrusted_xml. Documents with namespaces, CDATA, entity references and character
 * references are read. Any DOCTYPE, and any undeclared entity, malformed, empty or oversized
 * input, is refused with an XmlError whose message names the reason. XInclude elements are kept as
 * plain elements and not expanded.
 */
#include "xml/safe_parse.h"

#include <gtest/gtest.h>

#include "xml/xpath.h"

namespace tarvelo::xml {
namespace {

// Returns the refusal message, or an empty string when the text parses.
std::string refusal(std::string_view text, ParseLimits limits = {}) {
  try {
    parse_untrusted_xml(text, limits);
    return "";
  } catch (const XmlError& e) {
    return e.what();
  }
}

TEST(SafeParse, ReadsAPlainDocument) {
  Document doc = parse_untrusted_xml(
      "<?xml version=\"1.0\"?><a:r xmlns:a=\"urn:x\"><a:v><![CDATA[1 < 2]]> &amp; "
      "&#x41;</a:v></a:r>");
  EXPECT_EQ(doc.root_name(), "r");
  EXPECT_EQ(doc.root_namespace(), "urn:x");
  // The CDATA text, the &amp; entity and the &#x41; character reference join into one string
  // value.
  EXPECT_EQ(XPath(doc, {{"x", "urn:x"}}).first_text("/x:r/x:v"), "1 < 2 & A");
}

TEST(SafeParse, RefusesDoctypesEntitiesAndOversizedOrBrokenInput) {
  const char* doctype = "document type declarations are not accepted";
  struct Case {
    const char* what;
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"internal entity expansion",
       "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
       "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]><r>&b;</r>",
       doctype},
      {"external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>",
       doctype},
      {"external DTD", "<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/r.dtd\"><r/>", doctype},
      {"plain doctype", "<!DOCTYPE r><r/>", doctype},
      {"undeclared entity", "<r>&x;</r>", "not well-formed"},
      {"not XML", "<html><body><br></body></html>", "not well-formed"},
      {"truncated", "<r><a>", "not well-formed"},
      {"empty", "", "empty"},
  };
  // Each case is checked by a substring of the message, so the reason must appear in it, whatever
  // the rest of the wording.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(refusal(c.text).find(c.reason), std::string::npos) << refusal(c.text);
  }
  // The text is 17 bytes (3 + 10 + 4), so a limit of 10 refuses it and a limit of 17 accepts it:
  // the size limit includes its bound.
  EXPECT_NE(refusal("<r>0123456789</r>", {10}).find("larger than 10 bytes"), std::string::npos);
  EXPECT_EQ(refusal("<r>0123456789</r>", {17}), "");
}

TEST(SafeParse, XIncludeIsNotProcessed) {
  Document doc = parse_untrusted_xml(
      "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"/etc/hostname\" "
      "parse=\"text\"/></r>");
  // The include is not replaced by the file's text: /r has no text, and the xi:include element is
  // still there.
  EXPECT_EQ(XPath(doc, {}).first_text("/r"), "");
  EXPECT_TRUE(XPath(doc, {{"xi", "http://www.w3.org/2001/XInclude"}}).exists("/r/xi:include"));
}

}  // namespace
}  // namespace tarvelo::xml
