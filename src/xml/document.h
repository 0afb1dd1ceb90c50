// A parsed XML document: the tree that the parsing, XPath and (later)
// validation helpers of this module share.
//
// Ownership: a Document owns its tree and frees it when destroyed; it is
// movable, not copyable. Threads: one Document is used from one thread at a
// time; distinct documents may be used on distinct threads.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

struct _xmlDoc;

namespace tarvelo::xml {

// A document that could not be parsed, or a helper given something that is not
// valid for it (an XPath expression that does not compile). The message is
// English and meant for the log.
class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Document {
 public:
  // Takes ownership of `doc` (must not be null).
  explicit Document(_xmlDoc* doc);
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();

  // The tree, for the helpers inside this module; stays owned by the Document.
  _xmlDoc* native() const { return doc_.get(); }

  // Local name and namespace URI of the root element (empty for none).
  std::string root_name() const;
  std::string root_namespace() const;

 private:
  struct Free {
    void operator()(_xmlDoc* doc) const;
  };
  std::unique_ptr<_xmlDoc, Free> doc_;
};

// Frees text that libxml2 allocated, as xmlFree does. For the helpers inside
// this module: libxml2 is loaded on first use, and xmlFree is one of its
// variables, which only a function call can reach then.
void free_xml_text(unsigned char* text);

}  // namespace tarvelo::xml
