// The owning wrapper around a libxml2 tree.
#include "xml/document.h"

#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

namespace tarvelo::xml {

Document::Document(xmlDoc* doc) : doc_(doc) {
  // A null tree, which libxml2's constructors return when they fail, throws here instead of being
  // held.
  if (!doc) throw XmlError("no document");
}

Document::~Document() = default;

void Document::Free::operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }

void free_xml_text(xmlChar* text) {
  xmlFreeFunc release = nullptr;
  // Asks libxml2 for its current free function at call time instead of reading xmlFree; null text
  // or a missing function does nothing.
  xmlMemGet(&release, nullptr, nullptr, nullptr);
  if (text && release) release(text);
}

std::string Document::root_name() const {
  const xmlNode* root = xmlDocGetRootElement(doc_.get());
  // No root, or a root without a name, gives an empty string.
  return root && root->name ? reinterpret_cast<const char*>(root->name) : "";
}

std::string Document::root_namespace() const {
  const xmlNode* root = xmlDocGetRootElement(doc_.get());
  return root && root->ns && root->ns->href ? reinterpret_cast<const char*>(root->ns->href) : "";
}

}  // namespace tarvelo::xml
