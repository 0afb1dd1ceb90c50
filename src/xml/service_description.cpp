// WSDL lookups by namespace; names read from the description are checked as
// XML names before they enter a second query.
#include "xml/service_description.h"

#include "support/text.h"
#include "xml/safe_parse.h"
#include "xml/soap_error.h"
#include "xml/xpath.h"

namespace tarvelo::xml {
namespace {

// The WSDL 1.1 namespace and its SOAP 1.1 binding namespace. A binding in any other namespace is
// never matched.
constexpr const char* kWsdl = "http://schemas.xmlsoap.org/wsdl/";
constexpr const char* kWsdlSoap11 = "http://schemas.xmlsoap.org/wsdl/soap/";

SoapError malformed(const std::string& what) {
  return SoapError(SoapError::Kind::Malformed, "service description: " + what);
}

}  // namespace

SoapOperation find_soap_operation(const Document& description, std::string_view operation) {
  // The name is spliced into XPath string literals, and an NCName cannot hold a quote that would
  // end the literal.
  if (!is_xml_ncname(operation)) throw malformed("operation name not valid");
  const std::string op(operation);
  XPath xpath(description, {{"wsdl", kWsdl}, {"soap", kWsdlSoap11}});
  if (!xpath.exists("/wsdl:definitions")) throw malformed("no wsdl:definitions root");
  // Takes only bindings that carry a soap:binding child and an operation of that name, in document
  // order.
  const std::vector<std::string> bindings = xpath.texts(
      "/wsdl:definitions/wsdl:binding[soap:binding][wsdl:operation/@name='" + op + "']/@name");
  for (const std::string& binding : bindings) {
    // Binding names come from the description and are spliced into the next queries too, so names
    // that are not NCNames are skipped.
    if (!is_xml_ncname(binding)) continue;
    // The port names its binding by a qualified name ("impl:checkVatBinding").
    auto address = xpath.first_text("/wsdl:definitions/wsdl:service/wsdl:port[@binding='" +
                                    binding + "' or substring-after(@binding, ':')='" + binding +
                                    "']/soap:address/@location");
    if (!address) continue;
    SoapOperation found;
    found.address = support::trim(*address);
    // A missing soapAction becomes empty, and call_soap still sends it as a quoted empty
    // SOAPAction.
    found.soap_action =
        xpath
            .first_text("/wsdl:definitions/wsdl:binding[@name='" + binding +
                        "']/wsdl:operation[@name='" + op + "']/soap:operation/@soapAction")
            .value_or("");
    // An address that trims to empty skips this binding, and the next one is tried.
    if (found.address.empty()) continue;
    return found;
  }
  throw malformed("no SOAP 1.1 port for operation " + op);
}

SoapOperation load_soap_operation(const std::string& url, std::string_view operation,
                                  const HttpLimits& limits) {
  HttpAnswer answer = http_get(url, limits);
  // Any status but 200 is refused here, redirects included, since they are not followed.
  if (answer.status != 200) {
    throw SoapError(SoapError::Kind::HttpStatus,
                    "service description " + url + " answered " + std::to_string(answer.status));
  }
  try {
    // Parsed with the same byte cap as the download.
    Document description = parse_untrusted_xml(answer.body, {limits.max_bytes});
    return find_soap_operation(description, operation);
  } catch (const XmlError& e) {
    // Both parse errors and XPath errors become Malformed, so callers see only SoapError.
    throw malformed(e.what());
  }
}

}  // namespace tarvelo::xml
