// Building a small XML document element by element and writing it out: the
// tree is libxml2's, so every text and attribute value is escaped by the
// serialiser and never pasted into markup.
//
// The output is UTF-8 bytes that begin with the declaration
// <?xml version='1.0' encoding='UTF-8'?>, indent elements by two blanks per
// level (one element per line) and end with a line break.
//
// Ownership: a TreeWriter owns its tree; the Node handles it gives out stay
// valid while it lives. Threads: one writer is used from one thread at a
// time. Errors: XmlError for a text or name that is not valid UTF-8 or not an
// XML name, and for a prefix that was never declared.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/document.h"

struct _xmlNode;
struct _xmlNs;

namespace tarvelo::xml {

class TreeWriter {
 public:
  using Node = _xmlNode*;
  using Prefixes = std::vector<std::pair<std::string, std::string>>;  // (prefix, namespace)

  // A document whose root `root_name` is in `default_namespace`, with
  // `prefixes` declared on the root. No other namespace is ever declared.
  TreeWriter(std::string_view root_name, std::string_view default_namespace,
             const Prefixes& prefixes);
  TreeWriter(const TreeWriter&) = delete;
  TreeWriter& operator=(const TreeWriter&) = delete;

  Node root() const { return root_; }
  // A new last child of `parent`; an empty prefix is the default namespace.
  Node element(Node parent, std::string_view prefix, std::string_view name);
  // The same with `text` as its content.
  Node text_element(Node parent, std::string_view prefix, std::string_view name,
                    std::string_view text);
  void attribute(Node node, std::string_view name, std::string_view value);

  std::string serialize() const;

 private:
  _xmlNs* namespace_of(std::string_view prefix) const;

  Document document_;
  Node root_ = nullptr;
  std::vector<std::pair<std::string, _xmlNs*>> namespaces_;
};

}  // namespace tarvelo::xml
