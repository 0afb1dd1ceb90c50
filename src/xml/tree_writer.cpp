// The element writer over libxml2's tree API and its save module.
#include "xml/tree_writer.h"

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <memory>

#include "support/text.h"
#include "xml/safe_parse.h"
#include "xml/xpath.h"

namespace tarvelo::xml {
namespace {

// Written by hand in front of the body because the save module is told to leave its own
// declaration out.
constexpr std::string_view kDeclaration = "<?xml version='1.0' encoding='UTF-8'?>\n";

std::string checked(std::string_view text, std::string_view what) {
  if (!support::is_valid_utf8(text)) throw XmlError(std::string(what) + " is not UTF-8 text");
  return std::string(text);
}

// Every prefix, element name and attribute name passes here. A name with a colon is refused, so
// prefixes enter only through namespace_of.
std::string checked_name(std::string_view name) {
  std::string out(name);
  if (!is_xml_ncname(out)) throw XmlError("not an XML name: " + out);
  return out;
}

const xmlChar* u(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

_xmlDoc* new_document() {
  ensure_xml_library();
  return xmlNewDoc(BAD_CAST "1.0");
}

}  // namespace

// The root takes the default namespace, and each given prefix is declared on the root, so later
// elements anywhere in the tree can use it.
TreeWriter::TreeWriter(std::string_view root_name, std::string_view default_namespace,
                       const Prefixes& prefixes)
    : document_(new_document()) {
  root_ = xmlNewDocNode(document_.native(), nullptr, u(checked_name(root_name)), nullptr);
  xmlDocSetRootElement(document_.native(), root_);
  // A null prefix makes this the default namespace. It is filed under "" so element() with an
  // empty prefix finds it.
  xmlNs* default_ns = xmlNewNs(root_, u(checked(default_namespace, "namespace")), nullptr);
  xmlSetNs(root_, default_ns);
  namespaces_.emplace_back("", default_ns);
  for (const auto& [prefix, uri] : prefixes) {
    xmlNs* ns = xmlNewNs(root_, u(checked(uri, "namespace")), u(checked_name(prefix)));
    namespaces_.emplace_back(prefix, ns);
  }
}

// Linear search in declaration order, so the first entry wins if a prefix repeats. An unknown
// prefix throws instead of writing an unbound one.
xmlNs* TreeWriter::namespace_of(std::string_view prefix) const {
  for (const auto& [name, ns] : namespaces_) {
    if (name == prefix) return ns;
  }
  throw XmlError("undeclared prefix: " + std::string(prefix));
}

TreeWriter::Node TreeWriter::element(Node parent, std::string_view prefix, std::string_view name) {
  return xmlNewChild(parent, namespace_of(prefix), u(checked_name(name)), nullptr);
}

TreeWriter::Node TreeWriter::text_element(Node parent, std::string_view prefix,
                                          std::string_view name, std::string_view text) {
  // xmlNewTextChild escapes the content; xmlNewChild would read it as markup.
  return xmlNewTextChild(parent, namespace_of(prefix), u(checked_name(name)),
                         u(checked(text, name)));
}

void TreeWriter::attribute(Node node, std::string_view name, std::string_view value) {
  // The attribute gets no namespace, and its value is escaped by the serialiser.
  xmlSetProp(node, u(checked_name(name)), u(checked(value, name)));
}

std::string TreeWriter::serialize() const {
  std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
  if (!buffer) throw XmlError("out of memory while writing XML");
  // libxml2 writes the declaration with double quotes; ours is written by hand.
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_FORMAT | XML_SAVE_NO_DECL);
  if (!save) throw XmlError("XML could not be written");
  const long written = xmlSaveDoc(save, document_.native());
  // The save context is closed before the count is checked, so it is released even when writing
  // failed.
  xmlSaveClose(save);
  if (written < 0) throw XmlError("XML could not be written");
  std::string out(kDeclaration);
  out.append(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
             static_cast<std::size_t>(xmlBufferLength(buffer.get())));
  // out holds at least the declaration, so it is never empty here; a final newline is added if the
  // body lacks one.
  if (out.back() != '\n') out.push_back('\n');
  return out;
}

}  // namespace tarvelo::xml
