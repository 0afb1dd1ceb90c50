/*
 * Tests the XPath helper. Prefixes in expressions are bound by the map given to XPath, not by the
 * document's own prefixes. texts, first_text and exists return string values, nullopt for a
 * missing node, and number results as text. Bad expressions and unbound prefixes throw XmlError.
 */
#include "xml/xpath.h"

#include <gtest/gtest.h>

#include "xml/safe_parse.h"

namespace tarvelo::xml {
namespace {

TEST(XPath, FindsByNamespaceWhateverThePeersPrefix) {
  Document doc = parse_untrusted_xml(
      "<p:root xmlns:p=\"urn:one\" xmlns:q=\"urn:two\" q:id=\"7\">"
      "<p:item>a</p:item><q:item>b</q:item><item>c</item><p:item>d<p:sub>e</p:sub></p:item>"
      "</p:root>");
  XPath xpath(doc, {{"one", "urn:one"}, {"two", "urn:two"}});
  // Each text is the element's full string value, so the last item, with its sub element, reads
  // "de".
  EXPECT_EQ(xpath.texts("/one:root/one:item"), (std::vector<std::string>{"a", "de"}));
  EXPECT_EQ(xpath.texts("/one:root/two:item"), std::vector<std::string>{"b"});
  // An unprefixed step matches only the element that is in no namespace.
  EXPECT_EQ(xpath.texts("/one:root/item"), std::vector<std::string>{"c"});
  EXPECT_EQ(xpath.first_text("/one:root/@two:id"), "7");
  EXPECT_EQ(xpath.first_text("/one:root/one:missing"), std::nullopt);
  EXPECT_EQ(xpath.first_text("count(/one:root/*)"), "4");
  EXPECT_TRUE(xpath.exists("/one:root/two:item"));
  EXPECT_FALSE(xpath.exists("/one:root/two:missing"));
  // The same prefix bound to another namespace finds nothing.
  EXPECT_FALSE(XPath(doc, {{"one", "urn:other"}}).exists("/one:root"));
}

TEST(XPath, BadExpressionsAndUnknownPrefixesAreErrors) {
  Document doc = parse_untrusted_xml("<r/>");
  XPath xpath(doc, {});
  EXPECT_THROW(xpath.texts("/r["), XmlError);
  EXPECT_THROW(xpath.exists("/nope:r"), XmlError);
}

TEST(XPath, XmlNames) {
  EXPECT_TRUE(is_xml_ncname("checkVat"));
  EXPECT_TRUE(is_xml_ncname("_a-b.c1"));
  for (const char* bad : {"", "1a", "-a", "a:b", "a'b", "a b", "a]"}) {
    EXPECT_FALSE(is_xml_ncname(bad)) << bad;
  }
}

}  // namespace
}  // namespace tarvelo::xml
