// Fuzz target: what comes back from the VIES service -- the service
// description (the checkVat port address and the endpoint rule) and the
// checkVat answer (envelope, fault, the response's fields) down to the record
// that is kept with a check.
//
// The first byte picks the reader and the HTTP status (200 or 500); the rest
// is the XML.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "clients/vies_client.h"
#include "clients/vies_endpoint.h"
#include "clients/vies_response.h"
#include "clients/vies_response_json.h"
#include "xml/safe_parse.h"
#include "xml/service_description.h"
#include "xml/soap_client.h"
#include "xml/soap_error.h"

using namespace tarvelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 256 * 1024) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const xml::HttpLimits limits{std::chrono::milliseconds(1000), 128 * 1024};
  if (data[0] % 3 == 0) {
    try {
      xml::Document description = xml::parse_untrusted_xml(bytes, {limits.max_bytes});
      xml::SoapOperation operation = xml::find_soap_operation(description, "checkVat");
      (void)clients::permitted_vies_endpoint(
          operation.address, "https://ec.europa.eu/taxation_customs/vies/checkVatService.wsdl");
      (void)clients::permitted_vies_endpoint(operation.address, "http://127.0.0.1:8080/x.wsdl");
    } catch (const std::exception&) {
    }
    return 0;
  }
  xml::HttpAnswer http;
  http.status = data[0] % 3 == 1 ? 200 : 500;
  http.content_type = "text/xml";
  http.body = bytes;
  try {
    xml::SoapAnswer answer = xml::read_soap_answer(http, "https://vies.example/", limits);
    clients::ViesCall call = clients::vies_call_from_answer(answer);
    if (call.result == clients::ViesCall::Result::Answered) {
      clients::ViesRawResponse raw = clients::serialize_vies_response(call.answer, "LV", "40003");
      (void)clients::parse_vies_boolean(call.answer.valid);
      (void)clients::vies_raw_response_json(raw).dump();
    }
  } catch (const xml::SoapError&) {
  }
  return 0;
}
