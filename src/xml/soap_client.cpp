// The SOAP 1.1 exchange: envelope out, envelope or fault back, all found by
// namespace.
#include "xml/soap_client.h"

#include "support/text.h"
#include "xml/safe_parse.h"
#include "xml/soap_error.h"
#include "xml/xpath.h"

namespace tarvelo::xml {

SoapAnswer read_soap_answer(const HttpAnswer& http, const std::string& address,
                            const HttpLimits& limits) {
  const std::string status = std::to_string(http.status);
  // A 500 is let through because SOAP 1.1 faults come with HTTP 500; it is refused below if no
  // Fault is inside.
  if (http.status != 200 && http.status != 500) {
    throw SoapError(SoapError::Kind::HttpStatus, address + " answered HTTP " + status);
  }
  std::optional<Document> parsed;
  try {
    parsed.emplace(parse_untrusted_xml(http.body, {limits.max_bytes}));
  } catch (const XmlError& e) {
    // The content type only appears in the message; it is never checked.
    throw SoapError(SoapError::Kind::Malformed,
                    "answer (HTTP " + status + ", " + http.content_type + "): " + e.what());
  }
  XPath xpath(*parsed, {{"soap", kSoap11EnvelopeNamespace}});
  if (!xpath.exists("/soap:Envelope/soap:Body")) {
    throw SoapError(SoapError::Kind::Malformed, "answer (HTTP " + status + ") is no SOAP envelope");
  }
  // After the move, the first XPath's document is empty, so later queries use a new XPath over
  // answer.envelope.
  SoapAnswer answer{std::move(*parsed), std::nullopt};
  XPath body(answer.envelope, {{"soap", kSoap11EnvelopeNamespace}});
  if (body.exists("/soap:Envelope/soap:Body/soap:Fault")) {
    SoapFault fault;
    // faultcode and faultstring are read without a namespace, as SOAP 1.1 places them; missing
    // ones become empty strings.
    fault.code = support::trim(
        body.first_text("/soap:Envelope/soap:Body/soap:Fault/faultcode").value_or(""));
    fault.string = support::trim(
        body.first_text("/soap:Envelope/soap:Body/soap:Fault/faultstring").value_or(""));
    answer.fault = std::move(fault);
  } else if (http.status != 200) {
    throw SoapError(SoapError::Kind::HttpStatus,
                    address + " answered HTTP " + status + " without a fault");
  }
  return answer;
}

SoapAnswer call_soap(const SoapOperation& operation, const SoapRequest& request,
                     const HttpLimits& limits) {
  std::string envelope;
  try {
    // Bad names or non-UTF-8 values in the request surface as a Malformed SoapError, so callers
    // catch a single error type.
    envelope = build_soap_envelope(request);
  } catch (const XmlError& e) {
    throw SoapError(SoapError::Kind::Malformed, std::string("request: ") + e.what());
  }
  const HttpHeaders headers = {{"Content-Type", "text/xml; charset=utf-8"},
                               {"SOAPAction", "\"" + operation.soap_action + "\""}};
  HttpAnswer http = http_post(operation.address, envelope, headers, limits);
  return read_soap_answer(http, operation.address, limits);
}

}  // namespace tarvelo::xml
