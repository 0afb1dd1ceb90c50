/*
 * Tests find_soap_operation on the published VIES service description, read from the shared
 * folder, and on a small SOAP 1.2 description. A known operation yields its port address and SOAP
 * action. An unknown operation, a port without a SOAP 1.1 binding, or a name that is not an XML
 * name throws SoapError.
 */
#include "xml/service_description.h"

#include <gtest/gtest.h>

#include "shared_data.h"
#include "test_dirs.h"
#include "xml/safe_parse.h"
#include "xml/soap_error.h"

namespace tarvelo::xml {
namespace {

// EXPECT_FALSE marks the test failed if the file is missing or empty, but the text is still
// returned.
std::string published_description() {
  std::string text =
      testing::read_file(std::string(TARVELO_SHARED_DIR) + "/vies/checkVatService.wsdl");
  EXPECT_FALSE(text.empty());
  return text;
}

TEST(ServiceDescription, FindsTheOperationPortInThePublishedDescription) {
  TARVELO_SKIP_WITHOUT_VIES_DESCRIPTION();
  Document description = parse_untrusted_xml(published_description());
  SoapOperation op = find_soap_operation(description, "checkVat");
  EXPECT_EQ(op.address, "http://ec.europa.eu/taxation_customs/vies/services/checkVatService");
  // The description gives no action for checkVat, so the action is the empty string.
  EXPECT_EQ(op.soap_action, "");
  // Both operations are served through the same port address.
  EXPECT_EQ(find_soap_operation(description, "checkVatApprox").address, op.address);
}

TEST(ServiceDescription, OperationWithoutASoapPortIsMalformed) {
  TARVELO_SKIP_WITHOUT_VIES_DESCRIPTION();
  Document description = parse_untrusted_xml(published_description());
  try {
    find_soap_operation(description, "deleteVat");
    FAIL();
  } catch (const SoapError& e) {
    EXPECT_EQ(e.kind(), SoapError::Kind::Malformed);
  }
  // A port whose binding is not SOAP 1.1 does not count.
  Document other = parse_untrusted_xml(
      "<w:definitions xmlns:w=\"http://schemas.xmlsoap.org/wsdl/\" "
      "xmlns:s12=\"http://schemas.xmlsoap.org/wsdl/soap12/\">"
      "<w:binding name=\"b\"><s12:binding/><w:operation name=\"checkVat\"/></w:binding>"
      "<w:service><w:port binding=\"t:b\"><s12:address location=\"https://x/\"/></w:port>"
      "</w:service></w:definitions>");
  EXPECT_THROW(find_soap_operation(other, "checkVat"), SoapError);
  // The apostrophe makes this no XML name, and it is refused with SoapError too.
  EXPECT_THROW(find_soap_operation(description, "check'Vat"), SoapError);
}

}  // namespace
}  // namespace tarvelo::xml
