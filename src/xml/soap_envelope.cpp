// The request envelope through libxml2's tree API, so every value is escaped
// by the serialiser and never pasted into markup.
#include "xml/soap_envelope.h"

#include <libxml/tree.h>

#include <memory>

#include "support/text.h"
#include "xml/document.h"
#include "xml/safe_parse.h"
#include "xml/xpath.h"

namespace tarvelo::xml {
namespace {

const xmlChar* u(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

void require_name(const std::string& name) {
  if (!is_xml_ncname(name)) throw XmlError("not an XML name: " + name);
}

}  // namespace

std::string build_soap_envelope(const SoapRequest& request) {
  // All names and values are checked before any tree is built, so a bad parameter throws with
  // nothing allocated.
  require_name(request.operation);
  for (const auto& [name, value] : request.parameters) {
    require_name(name);
    if (!support::is_valid_utf8(value)) throw XmlError("parameter " + name + " is not UTF-8");
  }
  ensure_xml_library();
  // The Document owns the tree from here, so it is freed on every return or throw.
  Document doc(xmlNewDoc(BAD_CAST "1.0"));
  xmlNode* envelope = xmlNewNode(nullptr, BAD_CAST "Envelope");
  xmlDocSetRootElement(doc.native(), envelope);
  // Declared on the Envelope, so Body and everything below it can use the soapenv prefix.
  xmlNs* soap = xmlNewNs(envelope, u(kSoap11EnvelopeNamespace), BAD_CAST "soapenv");
  xmlSetNs(envelope, soap);
  xmlNode* body = xmlNewChild(envelope, soap, BAD_CAST "Body", nullptr);
  xmlNode* call = xmlNewChild(body, nullptr, u(request.operation), nullptr);
  // The operation's namespace is declared on its own element with the prefix tns, and each
  // parameter element is placed in it as well.
  xmlNs* tns = xmlNewNs(call, u(request.body_namespace), BAD_CAST "tns");
  xmlSetNs(call, tns);
  for (const auto& [name, value] : request.parameters) {
    // xmlNewTextChild escapes the value, so characters such as < and & stay text, not markup.
    xmlNewTextChild(call, tns, u(name), u(value));
  }
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(doc.native(), &text, &size, "UTF-8");
  if (!text) throw XmlError("SOAP envelope could not be serialised");
  std::string out(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
  // Released through libxml2's own free function, as the dump allocated it.
  free_xml_text(text);
  return out;
}

}  // namespace tarvelo::xml
