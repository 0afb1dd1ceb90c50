// W3C XML Schema validation with libxml2: a schema read from its file (the
// files it imports and includes resolved beside it), kept parsed in a small
// cache, and documents validated against it.
//
// Thread safety: a loaded XsdSchema is only read while validating, so one
// schema serves any number of threads at once; each validation has a
// validation context of its own. SchemaCache is safe to share.
#pragma once

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "xml/document.h"

struct _xmlSchema;

namespace tarvelo::xml {

// A schema that could not be read or parsed; the text is libxml2's first
// complaint (file error, schema error, XML error) with its place.
class SchemaLoadError : public XmlError {
 public:
  using XmlError::XmlError;
};

class XsdSchema {
 public:
  // Reads and parses the schema at `path`. Throws SchemaLoadError.
  static std::shared_ptr<const XsdSchema> load(const std::filesystem::path& path);

  XsdSchema(const XsdSchema&) = delete;
  XsdSchema& operator=(const XsdSchema&) = delete;
  ~XsdSchema();

  struct Outcome {
    bool valid = false;
    // One text per reported problem, as libxml2 reports it:
    // "<string>:LINE:COLUMN:LEVEL:DOMAIN:TYPE: message".
    std::vector<std::string> errors;
  };
  // Validates `document` against this schema.
  Outcome validate(const Document& document) const;

 private:
  explicit XsdSchema(_xmlSchema* schema) : schema_(schema) {}
  _xmlSchema* schema_;
};

// Parsed schemas by path, at most `capacity` of them, the least recently used
// dropped first. A failed load is not remembered, so the next call tries
// again; a file changed on disk is not read again while its schema is kept.
class SchemaCache {
 public:
  explicit SchemaCache(std::size_t capacity = 4) : capacity_(capacity) {}
  SchemaCache(const SchemaCache&) = delete;
  SchemaCache& operator=(const SchemaCache&) = delete;

  // The schema of `path`, loaded on first need. Throws SchemaLoadError. A
  // schema handed out stays usable after the cache drops it.
  std::shared_ptr<const XsdSchema> get(const std::filesystem::path& path);

  // How many schemas are kept, and whether `path` is among them.
  std::size_t size() const;
  bool contains(const std::filesystem::path& path) const;

 private:
  using Entry = std::pair<std::string, std::shared_ptr<const XsdSchema>>;
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // most recently used first
};

// The cache of this process (4 schemas), shared by every request thread.
SchemaCache& shared_schema_cache();

}  // namespace tarvelo::xml
