// The VIES SOAP exchange over the xml module's client.
#include "clients/vies_client.h"

#include "clients/vies_endpoint.h"
#include "core/settings.h"
#include "xml/http_transport.h"
#include "xml/soap_client.h"
#include "xml/soap_error.h"
#include "xml/xpath.h"

namespace tarvelo::clients {
namespace {

// The answer is left default-constructed; only `result` and the reason text carry meaning.
ViesCall failed(std::string why) {
  ViesCall call;
  call.result = ViesCall::Result::Failed;
  call.failure = std::move(why);
  return call;
}

std::string fault_text(const xml::SoapFault& fault) {
  // The fault string is preferred, and the fault code is used only when the string is empty.
  return "VIES fault " + (fault.string.empty() ? fault.code : fault.string);
}

// Every field is read as text under checkVatResponse. `valid` stays a string here and is
// interpreted later by serialize_vies_response.
ViesAnswer read_answer(const xml::Document& envelope) {
  xml::XPath xpath(envelope,
                   {{"soap", xml::kSoap11EnvelopeNamespace}, {"v", VIES_TYPES_NAMESPACE}});
  const std::string base = "/soap:Envelope/soap:Body/v:checkVatResponse/v:";
  ViesAnswer answer;
  answer.country_code = xpath.first_text(base + "countryCode");
  answer.vat_number = xpath.first_text(base + "vatNumber");
  answer.request_date = xpath.first_text(base + "requestDate");
  answer.valid = xpath.first_text(base + "valid");
  answer.name = xpath.first_text(base + "name");
  answer.address = xpath.first_text(base + "address");
  answer.request_identifier = xpath.first_text(base + "requestIdentifier");
  answer.consultation_number = xpath.first_text(base + "consultationNumber");
  return answer;
}

}  // namespace

ViesServiceOptions default_vies_service_options() {
  ViesServiceOptions options;
  // The URL comes from the loaded settings when there are any, else from the built-in default. The
  // timeouts and size limit keep the struct's own defaults.
  options.wsdl_url =
      core::has_settings() ? core::settings().vies_wsdl_url : core::DEFAULT_VIES_WSDL_URL;
  return options;
}

ViesCall vies_call_from_answer(const xml::SoapAnswer& answer) {
  // A SOAP fault becomes Failed, which validate_vat_number_vies turns into `unavailable`.
  if (answer.fault) return failed(fault_text(*answer.fault));
  xml::XPath xpath(answer.envelope,
                   {{"soap", xml::kSoap11EnvelopeNamespace}, {"v", VIES_TYPES_NAMESPACE}});
  // An envelope without checkVatResponse is Failed even though it parsed, so read_answer only runs
  // on a body that holds one.
  if (!xpath.exists("/soap:Envelope/soap:Body/v:checkVatResponse")) {
    return failed("the VIES answer holds no checkVatResponse");
  }
  ViesCall call;
  call.result = ViesCall::Result::Answered;
  call.answer = read_answer(answer.envelope);
  return call;
}

ViesCall call_vies_check_vat(const std::string& country_code, const std::string& vat_number,
                             const ViesServiceOptions& options) {
  // This runs first, so a missing library is reported as ClientMissing before the URL is examined.
  if (!xml::http_client_available()) {
    ViesCall call;
    call.result = ViesCall::Result::ClientMissing;
    call.failure = "the HTTP client library cannot be used";
    return call;
  }
  // The description URL is checked before anything is downloaded. A rejected URL ends as Failed
  // with the address in the reason.
  if (!is_permitted_vies_description_url(options.wsdl_url)) {
    return failed("VIES_WSDL_URL is not an https address: " + options.wsdl_url);
  }
  try {
    // The description download is bounded by description_timeout and the call by call_timeout, and
    // both by max_answer_bytes: these are the two waits a check can take.
    xml::SoapOperation operation = xml::load_soap_operation(
        options.wsdl_url, "checkVat", {options.description_timeout, options.max_answer_bytes});
    // The endpoint named by the description is replaced by the permitted one. An endpoint on
    // another host ends the call before any request is sent.
    auto endpoint = permitted_vies_endpoint(operation.address, options.wsdl_url);
    if (!endpoint) {
      return failed("the service description names an endpoint off the VIES host: " +
                    operation.address);
    }
    operation.address = *endpoint;
    xml::SoapRequest request{VIES_TYPES_NAMESPACE,
                             "checkVat",
                             {{"countryCode", country_code}, {"vatNumber", vat_number}}};
    return vies_call_from_answer(
        xml::call_soap(operation, request, {options.call_timeout, options.max_answer_bytes}));
  } catch (const xml::SoapError& e) {
    // A ClientMissing error raised during the exchange maps to the same result as the check made
    // up front; every other SoapError kind is Failed.
    if (e.kind() == xml::SoapError::Kind::ClientMissing) {
      ViesCall call;
      call.result = ViesCall::Result::ClientMissing;
      call.failure = e.what();
      return call;
    }
    return failed(e.what());
  } catch (const std::exception& e) {
    return failed(e.what());
  }
}

}  // namespace tarvelo::clients
