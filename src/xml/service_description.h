// Reading a WSDL 1.1 service description: where and how to call one operation
// of its SOAP 1.1 binding.
//
// Thread safety: may be called from any thread. Errors: SoapError (Malformed
// for a description without the operation; the transport's kinds while loading).
#pragma once

#include <string>
#include <string_view>

#include "xml/document.h"
#include "xml/http_transport.h"

namespace tarvelo::xml {

struct SoapOperation {
  std::string address;      // the soap:address location of the operation's port, as written
  std::string soap_action;  // the operation's soapAction (often empty)
};

// The operation as `description` describes it: the binding that carries a
// SOAP 1.1 binding and the operation, then the service port of that binding.
SoapOperation find_soap_operation(const Document& description, std::string_view operation);

// Loads the description from `url` (one GET within `limits`, status 200, parsed
// as outside XML) and finds the operation in it.
SoapOperation load_soap_operation(const std::string& url, std::string_view operation,
                                  const HttpLimits& limits);

}  // namespace tarvelo::xml
