// Building a SOAP 1.1 document/literal request: the operation's element in the
// body, in its schema's namespace, with one child element per parameter.
//
// Thread safety: may be called from any thread. Errors: XmlError for a name
// that is not an XML name or a value that is not UTF-8.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarvelo::xml {

inline constexpr const char* kSoap11EnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

struct SoapRequest {
  std::string body_namespace;  // the namespace of the operation's element and its children
  std::string operation;       // the element's local name, e.g. "checkVat"
  std::vector<std::pair<std::string, std::string>> parameters;  // child name, text
};

// The whole envelope as UTF-8 text with an XML declaration; values are escaped.
std::string build_soap_envelope(const SoapRequest& request);

}  // namespace tarvelo::xml
