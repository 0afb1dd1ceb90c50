// XPath 1.0 queries on a Document with namespace prefixes of the caller's
// choosing, so that elements are found by namespace URI and local name and
// never by the prefixes a peer happened to use.
//
// Lifetime: an XPath refers to its Document, which must outlive it. Threads:
// as the Document. Errors: an expression that does not compile, or uses a
// prefix that was not given, throws XmlError.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xml/document.h"

namespace tarvelo::xml {

struct Namespace {
  std::string prefix;
  std::string uri;
};
using Namespaces = std::vector<Namespace>;

class XPath {
 public:
  XPath(const Document& document, Namespaces namespaces)
      : document_(document), namespaces_(std::move(namespaces)) {}

  // The text of each node the expression selects, in document order: an
  // element's text content (its descendants' text joined), an attribute's
  // value. An expression of another type (string(), count()) gives its value
  // as the one text.
  std::vector<std::string> texts(std::string_view expression) const;

  // The first of texts(); nothing when the expression selects no node.
  std::optional<std::string> first_text(std::string_view expression) const;

  // Whether the expression selects at least one node (or is true).
  bool exists(std::string_view expression) const;

  // For each node the expression selects, in document order, the value of
  // its attribute `attribute` (one without namespace): empty when the node
  // has no such attribute or is no element.
  std::vector<std::string> attribute_values(std::string_view expression,
                                            std::string_view attribute) const;

 private:
  const Document& document_;
  Namespaces namespaces_;
};

// Whether `name` may stand in an expression as an XML name without quoting
// (letters, digits, '_', '-', '.', not starting with a digit, '-' or '.').
bool is_xml_ncname(std::string_view name);

}  // namespace tarvelo::xml
