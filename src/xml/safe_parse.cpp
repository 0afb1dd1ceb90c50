// The hardened libxml2 parse: the document type declaration is refused from
// the SAX callback that announces it, before any of its declarations is read,
// so entity expansion and external loads never start.
#include "xml/safe_parse.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <mutex>
#include <string>

namespace tarvelo::xml {
namespace {

// Lets the SAX callback report back to the parse through the context's _private pointer.
struct ParseState {
  bool saw_doctype = false;
};

// Installed as internalSubset, which the parser calls when it meets the DOCTYPE. Stopping there
// leaves every declaration in it unread.
void refuse_doctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
  static_cast<ParseState*>(ctxt->_private)->saw_doctype = true;
  xmlStopParser(ctxt);
}

struct ContextFree {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

}  // namespace

void ensure_xml_library() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

Document parse_untrusted_xml(std::string_view bytes, const ParseLimits& limits) {
  // The INT_MAX check is needed because the memory parser takes an int length.
  if (bytes.size() > limits.max_bytes || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    throw XmlError("XML document larger than " + std::to_string(limits.max_bytes) + " bytes");
  }
  if (bytes.empty()) throw XmlError("empty XML document");
  ensure_xml_library();
  std::unique_ptr<xmlParserCtxt, ContextFree> ctxt(
      xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())));
  if (!ctxt || !ctxt->sax) throw XmlError("XML parser could not be created");
  // Deliberately absent: XML_PARSE_NOENT, XML_PARSE_DTDLOAD, XML_PARSE_DTDATTR,
  // XML_PARSE_DTDVALID, XML_PARSE_XINCLUDE, XML_PARSE_HUGE, XML_PARSE_RECOVER.
  xmlCtxtUseOptions(ctxt.get(),
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
  ParseState state;
  // The callback finds ParseState through _private, so both are set before parsing starts.
  ctxt->_private = &state;
  ctxt->sax->internalSubset = refuse_doctype;
  xmlParseDocument(ctxt.get());
  // Taken out of the context so freeing the context does not free the tree. From here this
  // function owns it until Document takes it or a throw frees it.
  xmlDocPtr doc = ctxt->myDoc;
  ctxt->myDoc = nullptr;
  // Stopping the parser also leaves the parse not well-formed, so the DOCTYPE check comes first to
  // give its own reason.
  if (state.saw_doctype) {
    if (doc) xmlFreeDoc(doc);
    throw XmlError("XML document type declarations are not accepted");
  }
  if (!doc || !ctxt->wellFormed) {
    if (doc) xmlFreeDoc(doc);
    std::string reason = "XML document is not well-formed";
    if (const xmlError* error = xmlCtxtGetLastError(ctxt.get()); error && error->message) {
      std::string message = error->message;
      // Trailing newlines and spaces are cut so the reason reads on one line, followed by the
      // error's line number.
      while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
      reason += ": " + message + " (line " + std::to_string(error->line) + ")";
    }
    throw XmlError(reason);
  }
  return Document(doc);
}

}  // namespace tarvelo::xml
