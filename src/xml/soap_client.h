// One SOAP 1.1 call: the document/literal request posted to the operation's
// address, and the answer read back as a parsed envelope or a fault.
//
//   SoapOperation op = load_soap_operation(description_url, "checkVat", limits);
//   SoapAnswer answer = call_soap(op, request, limits);
//   if (answer.fault) ... else XPath(answer.envelope, {...}).first_text(...)
//
// Thread safety: may be called from any thread. Errors: SoapError for every
// exchange that gives no envelope (transport, time-out, size, HTTP status,
// an answer that is not a SOAP envelope).
#pragma once

#include <optional>
#include <string>

#include "xml/document.h"
#include "xml/http_transport.h"
#include "xml/service_description.h"
#include "xml/soap_envelope.h"

namespace tarvelo::xml {

struct SoapFault {
  std::string code;    // faultcode, trimmed (a qualified name such as "soap:Server")
  std::string string;  // faultstring, trimmed (e.g. "MS_UNAVAILABLE")
};

struct SoapAnswer {
  Document envelope;               // the whole answer; its Body holds the result
  std::optional<SoapFault> fault;  // set when the Body holds a Fault
};

// Posts `request` to `operation.address` with its SOAPAction within `limits`.
// An HTTP 200 or 500 answer that is a SOAP 1.1 envelope with a Body is an answer
// (a Fault in it sets `fault`); anything else throws SoapError.
SoapAnswer call_soap(const SoapOperation& operation, const SoapRequest& request,
                     const HttpLimits& limits);

// The answer part of call_soap: `http` as `address` answered it, read the same
// way (within `limits.max_bytes`, outside XML, envelope, fault, status).
SoapAnswer read_soap_answer(const HttpAnswer& http, const std::string& address,
                            const HttpLimits& limits);

}  // namespace tarvelo::xml
