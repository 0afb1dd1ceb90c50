// XPath evaluation over libxml2 with the caller's prefixes registered.
#include "xml/xpath.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>

#include "xml/safe_parse.h"

namespace tarvelo::xml {
namespace {

struct ContextFree {
  void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); }
};
struct ObjectFree {
  void operator()(xmlXPathObject* o) const { xmlXPathFreeObject(o); }
};
using Object = std::unique_ptr<xmlXPathObject, ObjectFree>;

// Only reinterprets the bytes as xmlChar. The pointer is valid only while `s` lives unchanged.
const xmlChar* u(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// Keeps libxml2 from printing compile errors; the XmlError reports them.
void quiet(void*, xmlErrorPtr) {}

// The context is made fresh for each call, so prefixes never carry over between queries. Each
// prefix is registered before compilation, so an expression using one that was not given fails to
// compile. A null result, from a compile or evaluation error, becomes XmlError.
Object evaluate(const Document& document, const Namespaces& namespaces,
                std::string_view expression) {
  ensure_xml_library();
  std::unique_ptr<xmlXPathContext, ContextFree> context(xmlXPathNewContext(document.native()));
  if (!context) throw XmlError("XPath context could not be created");
  context->error = quiet;
  for (const Namespace& ns : namespaces) {
    if (xmlXPathRegisterNs(context.get(), u(ns.prefix), u(ns.uri)) != 0) {
      throw XmlError("XPath namespace prefix not accepted: " + ns.prefix);
    }
  }
  const std::string text(expression);
  Object result(xmlXPathEvalExpression(u(text), context.get()));
  if (!result) throw XmlError("XPath expression not valid: " + text);
  return result;
}

// For an element this is the joined text of all descendants, and for an attribute its value. A
// null content gives "".
std::string node_text(xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  free_xml_text(content);
  return text;
}

}  // namespace

std::vector<std::string> XPath::texts(std::string_view expression) const {
  Object result = evaluate(document_, namespaces_, expression);
  std::vector<std::string> out;
  // An empty node set may have a null nodesetval, which gives an empty vector.
  if (result->type == XPATH_NODESET) {
    if (xmlNodeSet* nodes = result->nodesetval) {
      for (int i = 0; i < nodes->nodeNr; ++i) out.push_back(node_text(nodes->nodeTab[i]));
    }
    return out;
  }
  // Any other result type (number, string, boolean) gives exactly one entry, so first_text never
  // returns nothing for it. count(//x) with three matches gives {"3"}.
  xmlChar* value = xmlXPathCastToString(result.get());
  out.emplace_back(value ? reinterpret_cast<const char*>(value) : "");
  free_xml_text(value);
  return out;
}

std::optional<std::string> XPath::first_text(std::string_view expression) const {
  std::vector<std::string> all = texts(expression);
  if (all.empty()) return std::nullopt;
  return all.front();
}

bool XPath::exists(std::string_view expression) const {
  Object result = evaluate(document_, namespaces_, expression);
  // The usual XPath boolean conversion: a non-empty node set, a non-zero number, a non-empty
  // string or true.
  return xmlXPathCastToBoolean(result.get()) != 0;
}

std::vector<std::string> XPath::attribute_values(std::string_view expression,
                                                 std::string_view attribute) const {
  Object result = evaluate(document_, namespaces_, expression);
  std::vector<std::string> out;
  // A result that is not a node set gives an empty vector, not an error.
  if (result->type != XPATH_NODESET || !result->nodesetval) return out;
  const std::string name(attribute);
  xmlNodeSet* nodes = result->nodesetval;
  for (int i = 0; i < nodes->nodeNr; ++i) {
    xmlNode* node = nodes->nodeTab[i];
    // Only attributes without a namespace are looked up. A non-element node still gets an ""
    // entry, so the vector stays one-to-one with the selected nodes.
    xmlChar* value = node->type == XML_ELEMENT_NODE ? xmlGetNoNsProp(node, u(name)) : nullptr;
    out.emplace_back(value ? reinterpret_cast<const char*>(value) : "");
    free_xml_text(value);
  }
  return out;
}

// ASCII only: any byte above 127 fails. "a-1.b" and "_x" pass, while "1a", "-a" and "" fail.
bool is_xml_ncname(std::string_view name) {
  if (name.empty()) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(name.front())) return false;
  for (char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace tarvelo::xml
