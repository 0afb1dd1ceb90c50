// What the validation levels share about UBL 2.1 documents: the safe parse
// with its size cap, the namespaces, the XPath prefixes `cac` and `cbc`, and
// which of the two document kinds a parsed document is.
#pragma once

#include <cstddef>
#include <string_view>

#include "xml/document.h"
#include "xml/xpath.h"

namespace tarvelo::validation {

inline constexpr std::string_view UBL_INVOICE_NAMESPACE =
    "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2";
inline constexpr std::string_view UBL_CREDIT_NOTE_NAMESPACE =
    "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2";
inline constexpr std::string_view UBL_CAC_NAMESPACE =
    "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2";
inline constexpr std::string_view UBL_CBC_NAMESPACE =
    "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2";

// Documents larger than this are refused unread.
inline constexpr std::size_t MAX_DOCUMENT_BYTES = 16 * 1024 * 1024;

// The document parsed with no network, no document type declaration and the
// size cap. Throws xml::XmlError, whose text is the parser's message.
xml::Document parse_document(std::string_view bytes);

// The prefixes cac and cbc for XPath queries.
xml::Namespaces ubl_namespaces();

enum class UblKind { invoice, credit_note, other };
// `Invoice` in the Invoice namespace, `CreditNote` in the CreditNote
// namespace, or anything else.
UblKind ubl_kind(const xml::Document& document);

}  // namespace tarvelo::validation
