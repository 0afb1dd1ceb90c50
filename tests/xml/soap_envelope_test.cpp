/*
 * Tests build_soap_envelope. The envelope it writes must parse back, hold the operation element in
 * the given namespace with one child per parameter and escaped values, and start with an XML
 * declaration. Names that are not XML names and values that are not UTF-8 are refused with
 * XmlError.
 */
#include "xml/soap_envelope.h"

#include <gtest/gtest.h>

#include "xml/safe_parse.h"
#include "xml/xpath.h"

namespace tarvelo::xml {
namespace {

TEST(SoapEnvelope, DocumentLiteralBodyInTheOperationsNamespace) {
  std::string text = build_soap_envelope(
      {"urn:types", "checkVat", {{"countryCode", "DE"}, {"vatNumber", "<&\"'>"}}});
  Document doc = parse_untrusted_xml(text);
  XPath xpath(doc, {{"s", kSoap11EnvelopeNamespace}, {"t", "urn:types"}});
  EXPECT_EQ(xpath.first_text("/s:Envelope/s:Body/t:checkVat/t:countryCode"), "DE");
  EXPECT_EQ(xpath.first_text("/s:Envelope/s:Body/t:checkVat/t:vatNumber"), "<&\"'>");
  // Exactly the two parameters are written, and no other children.
  EXPECT_EQ(xpath.first_text("count(/s:Envelope/s:Body/t:checkVat/*)"), "2");
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
}

TEST(SoapEnvelope, RefusesNamesThatAreNotXmlNamesAndTextThatIsNotUtf8) {
  EXPECT_THROW(build_soap_envelope({"urn:t", "check Vat", {}}), XmlError);
  EXPECT_THROW(build_soap_envelope({"urn:t", "c", {{"a><b", "x"}}}), XmlError);
  // A lone 0xFF byte never occurs in UTF-8.
  EXPECT_THROW(build_soap_envelope({"urn:t", "c", {{"a", "\xff"}}}), XmlError);
}

}  // namespace
}  // namespace tarvelo::xml
