// libxml2's XML Schema parser and validator with their complaints collected
// instead of printed.
#include "xml/xsd_schema.h"

#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <iterator>

#include "xml/safe_parse.h"

namespace tarvelo::xml {
namespace {

// libxml2's names of its error domains, in the order of xmlErrorDomain.
constexpr const char* DOMAIN_NAMES[] = {
    "NONE",        "PARSER",   "TREE",     "NAMESPACE", "DTD",      "HTML",     "MEMORY",
    "OUTPUT",      "IO",       "FTP",      "HTTP",      "XINCLUDE", "XPATH",    "XPOINTER",
    "REGEXP",      "DATATYPE", "SCHEMASP", "SCHEMASV",  "RELAXNGP", "RELAXNGV", "CATALOG",
    "C14N",        "XSLT",     "VALID",    "CHECK",     "WRITER",   "MODULE",   "I18N",
    "SCHEMATRONV", "BUFFER",   "URI"};

// The schema validity error codes, which libxml2 numbers without a gap.
constexpr const char* SCHEMAV_NAMES[] = {"SCHEMAV_NOROOT",
                                         "SCHEMAV_UNDECLAREDELEM",
                                         "SCHEMAV_NOTTOPLEVEL",
                                         "SCHEMAV_MISSING",
                                         "SCHEMAV_WRONGELEM",
                                         "SCHEMAV_NOTYPE",
                                         "SCHEMAV_NOROLLBACK",
                                         "SCHEMAV_ISABSTRACT",
                                         "SCHEMAV_NOTEMPTY",
                                         "SCHEMAV_ELEMCONT",
                                         "SCHEMAV_HAVEDEFAULT",
                                         "SCHEMAV_NOTNILLABLE",
                                         "SCHEMAV_EXTRACONTENT",
                                         "SCHEMAV_INVALIDATTR",
                                         "SCHEMAV_INVALIDELEM",
                                         "SCHEMAV_NOTDETERMINIST",
                                         "SCHEMAV_CONSTRUCT",
                                         "SCHEMAV_INTERNAL",
                                         "SCHEMAV_NOTSIMPLE",
                                         "SCHEMAV_ATTRUNKNOWN",
                                         "SCHEMAV_ATTRINVALID",
                                         "SCHEMAV_VALUE",
                                         "SCHEMAV_FACET",
                                         "SCHEMAV_CVC_DATATYPE_VALID_1_2_1",
                                         "SCHEMAV_CVC_DATATYPE_VALID_1_2_2",
                                         "SCHEMAV_CVC_DATATYPE_VALID_1_2_3",
                                         "SCHEMAV_CVC_TYPE_3_1_1",
                                         "SCHEMAV_CVC_TYPE_3_1_2",
                                         "SCHEMAV_CVC_FACET_VALID",
                                         "SCHEMAV_CVC_LENGTH_VALID",
                                         "SCHEMAV_CVC_MINLENGTH_VALID",
                                         "SCHEMAV_CVC_MAXLENGTH_VALID",
                                         "SCHEMAV_CVC_MININCLUSIVE_VALID",
                                         "SCHEMAV_CVC_MAXINCLUSIVE_VALID",
                                         "SCHEMAV_CVC_MINEXCLUSIVE_VALID",
                                         "SCHEMAV_CVC_MAXEXCLUSIVE_VALID",
                                         "SCHEMAV_CVC_TOTALDIGITS_VALID",
                                         "SCHEMAV_CVC_FRACTIONDIGITS_VALID",
                                         "SCHEMAV_CVC_PATTERN_VALID",
                                         "SCHEMAV_CVC_ENUMERATION_VALID",
                                         "SCHEMAV_CVC_COMPLEX_TYPE_2_1",
                                         "SCHEMAV_CVC_COMPLEX_TYPE_2_2",
                                         "SCHEMAV_CVC_COMPLEX_TYPE_2_3",
                                         "SCHEMAV_CVC_COMPLEX_TYPE_2_4",
                                         "SCHEMAV_CVC_ELT_1",
                                         "SCHEMAV_CVC_ELT_2",
                                         "SCHEMAV_CVC_ELT_3_1",
                                         "SCHEMAV_CVC_ELT_3_2_1",
                                         "SCHEMAV_CVC_ELT_3_2_2",
                                         "SCHEMAV_CVC_ELT_4_1",
                                         "SCHEMAV_CVC_ELT_4_2",
                                         "SCHEMAV_CVC_ELT_4_3",
                                         "SCHEMAV_CVC_ELT_5_1_1",
                                         "SCHEMAV_CVC_ELT_5_1_2",
                                         "SCHEMAV_CVC_ELT_5_2_1",
                                         "SCHEMAV_CVC_ELT_5_2_2_1",
                                         "SCHEMAV_CVC_ELT_5_2_2_2_1",
                                         "SCHEMAV_CVC_ELT_5_2_2_2_2",
                                         "SCHEMAV_CVC_ELT_6",
                                         "SCHEMAV_CVC_ELT_7",
                                         "SCHEMAV_CVC_ATTRIBUTE_1",
                                         "SCHEMAV_CVC_ATTRIBUTE_2",
                                         "SCHEMAV_CVC_ATTRIBUTE_3",
                                         "SCHEMAV_CVC_ATTRIBUTE_4",
                                         "SCHEMAV_CVC_COMPLEX_TYPE_3_1",
                                         "SCHEMAV_CVC_COMPLEX_TYPE_3_2_1",
                                         "SCHEMAV_CVC_COMPLEX_TYPE_3_2_2",
                                         "SCHEMAV_CVC_COMPLEX_TYPE_4",
                                         "SCHEMAV_CVC_COMPLEX_TYPE_5_1",
                                         "SCHEMAV_CVC_COMPLEX_TYPE_5_2",
                                         "SCHEMAV_ELEMENT_CONTENT",
                                         "SCHEMAV_DOCUMENT_ELEMENT_MISSING",
                                         "SCHEMAV_CVC_COMPLEX_TYPE_1",
                                         "SCHEMAV_CVC_AU",
                                         "SCHEMAV_CVC_TYPE_1",
                                         "SCHEMAV_CVC_TYPE_2",
                                         "SCHEMAV_CVC_IDC",
                                         "SCHEMAV_CVC_WILDCARD",
                                         "SCHEMAV_MISC"};
// Any gap or extra entry in SCHEMAV_NAMES breaks the build rather than shifting every name by one.
static_assert(XML_SCHEMAV_MISC - XML_SCHEMAV_NOROOT + 1 == std::size(SCHEMAV_NAMES));

// The error's domain number is the index into DOMAIN_NAMES. A number outside the table is written
// as the decimal number itself.
std::string domain_name(int domain) {
  if (domain >= 0 && domain < static_cast<int>(std::size(DOMAIN_NAMES)))
    return DOMAIN_NAMES[domain];
  return std::to_string(domain);
}

// A code in the schema validity range is mapped by its offset from XML_SCHEMAV_NOROOT, which is
// entry 0. Any other code comes out as its decimal number.
std::string type_name(int code) {
  if (code >= XML_SCHEMAV_NOROOT && code <= XML_SCHEMAV_MISC) {
    return SCHEMAV_NAMES[code - XML_SCHEMAV_NOROOT];
  }
  return std::to_string(code);
}

std::string level_name(xmlErrorLevel level) {
  switch (level) {
    case XML_ERR_WARNING:
      return "WARNING";
    case XML_ERR_ERROR:
      return "ERROR";
    case XML_ERR_FATAL:
      return "FATAL";
    default:
      return "NONE";
  }
}

// libxml2 messages end in a line break. Trailing line breaks and blanks are cut so the message
// fits on one line of an entry.
std::string message_of(const xmlError* error) {
  std::string message = error->message ? error->message : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// `sink` is the std::vector<std::string> passed to xmlSchemaSetValidStructuredErrors. A document
// parsed from memory has no file, hence "<string>". The column comes from int2.
void collect_entry(void* sink, xmlErrorPtr error) {
  if (!error) return;
  std::string place = error->file ? error->file : "<string>";
  static_cast<std::vector<std::string>*>(sink)->push_back(
      place + ":" + std::to_string(error->line) + ":" + std::to_string(error->int2) + ":" +
      level_name(error->level) + ":" + domain_name(error->domain) + ":" + type_name(error->code) +
      ": " + message_of(error));
}

// Builds "message (file, line N)", omitting the place when libxml2 names no file. Load keeps only
// the first of these entries.
void collect_load_error(void* sink, xmlErrorPtr error) {
  if (!error) return;
  std::string text = message_of(error);
  if (error->file)
    text += " (" + std::string(error->file) + ", line " + std::to_string(error->line) + ")";
  static_cast<std::vector<std::string>*>(sink)->push_back(text);
}

struct ParserContextFree {
  void operator()(xmlSchemaParserCtxt* ctxt) const { xmlSchemaFreeParserCtxt(ctxt); }
};
struct ValidContextFree {
  void operator()(xmlSchemaValidCtxt* ctxt) const { xmlSchemaFreeValidCtxt(ctxt); }
};

}  // namespace

// The library is made ready before any parser context exists. Imports and includes are resolved
// relative to the file name given to the parser context.
std::shared_ptr<const XsdSchema> XsdSchema::load(const std::filesystem::path& path) {
  ensure_xml_library();
  const std::string file = path.string();
  std::unique_ptr<xmlSchemaParserCtxt, ParserContextFree> parser(
      xmlSchemaNewParserCtxt(file.c_str()));
  if (!parser) throw SchemaLoadError("schema parser could not be created for " + file);
  std::vector<std::string> problems;
  // The callback appends into `problems`, which lives only for this call. Nothing is printed.
  xmlSchemaSetParserStructuredErrors(parser.get(), collect_load_error, &problems);
  xmlSchema* schema = xmlSchemaParse(parser.get());
  if (!schema) {
    throw SchemaLoadError(problems.empty() ? "schema could not be parsed: " + file
                                           : problems.front());
  }
  // The constructor is private, so make_shared cannot reach it. From here on, the XsdSchema owns
  // `schema` and frees it in its destructor.
  return std::shared_ptr<const XsdSchema>(new XsdSchema(schema));
}

XsdSchema::~XsdSchema() { xmlSchemaFree(schema_); }

XsdSchema::Outcome XsdSchema::validate(const Document& document) const {
  // Each call builds its own validation context, which is why one schema can be validated against
  // from many threads at once.
  std::unique_ptr<xmlSchemaValidCtxt, ValidContextFree> context(xmlSchemaNewValidCtxt(schema_));
  if (!context) throw XmlError("schema validation context could not be created");
  Outcome outcome;
  xmlSchemaSetValidStructuredErrors(context.get(), collect_entry, &outcome.errors);
  // A negative status is an internal failure and throws. 0 means valid. A positive status means
  // invalid, with the reasons in outcome.errors.
  int status = xmlSchemaValidateDoc(context.get(), document.native());
  if (status < 0) throw XmlError("schema validation could not run (internal error)");
  outcome.valid = status == 0;
  return outcome;
}

// The key is the path's text, so two spellings of one file are cached as two entries. The lock is
// held during a load as well, so concurrent calls wait while one schema is parsed.
std::shared_ptr<const XsdSchema> SchemaCache::get(const std::filesystem::path& path) {
  const std::string key = path.string();
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      // A hit is moved to the front without copying, which keeps the list ordered from most to
      // least recently used.
      entries_.splice(entries_.begin(), entries_, it);
      return entries_.front().second;
    }
  }
  // If this throws, nothing has been inserted, so the next call for this path loads again.
  std::shared_ptr<const XsdSchema> schema = XsdSchema::load(path);
  entries_.emplace_front(key, schema);
  while (entries_.size() > capacity_) entries_.pop_back();
  return schema;
}

std::size_t SchemaCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// Unlike get, this lookup does not move the entry forward.
bool SchemaCache::contains(const std::filesystem::path& path) const {
  std::lock_guard lock(mutex_);
  const std::string key = path.string();
  for (const Entry& entry : entries_) {
    if (entry.first == key) return true;
  }
  return false;
}

SchemaCache& shared_schema_cache() {
  // A function-local static is initialised once, even when first reached by several threads.
  static SchemaCache cache(4);
  return cache;
}

}  // namespace tarvelo::xml
