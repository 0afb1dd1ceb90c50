// VIES evidence at issue: a final or advance invoice that zero-rates a supply
// to a VAT-registered business in another EU country must carry a valid VIES
// check of the buyer made for that document before its PDF or XML is
// produced. The buyer is the client as the document names it: an issued
// document that kept its parties (issued_parties.h) is checked for the VAT
// number, country and type it kept, whatever the client record says since;
// any other document for the client as it is now. Stored valid evidence of
// the document is reused while it still belongs to that VAT number and both
// its files are intact; otherwise a new check is made through the evidence
// writer (which records the outcome on the client only while the client
// still has the number checked).
//
// Reads through this thread's connection. A new check waits for VIES (within
// the check's limits) and must be made with no write transaction open; the
// writer stores the client's outcome and the evidence row itself. Errors:
// clients::VatEvidenceError, db::DatabaseError.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "clients/vat_evidence.h"
#include "clients/vat_evidence_writer.h"
#include "invoices/invoice.h"

namespace tarvelo::invoices {

inline constexpr std::array<std::string_view, 2> AUTO_VIES_DOCUMENT_TYPES = {
    DOCUMENT_TYPE_INVOICE, DOCUMENT_TYPE_PROFORMA};
inline constexpr std::array<std::string_view, 2> EU_B2B_ZERO_VAT_CATEGORIES = {
    VAT_CATEGORY_REVERSE_CHARGE, VAT_CATEGORY_ZERO};
inline constexpr std::array<std::string_view, 3> EU_B2B_ZERO_VAT_REFERENCES = {
    VAT_REFERENCE_EU_SUPPLY, VAT_REFERENCE_SERVICE_EU, VAT_REFERENCE_REVERSE_CHARGE};
inline constexpr std::string_view VIES_EVIDENCE_EXPORT_ERROR =
    "PVN/VIES pārbaude neizdevās, tāpēc dokumentu nevar sagatavot nosūtīšanai. Pārbaudi klienta "
    "PVN numuru vai mēģini vēlreiz.";

// Whether a saved document has a line at exactly 0.00 % whose category is
// reverse_charge or zero, or whose reference is eu_supply, service_eu or
// reverse_charge.
bool invoice_uses_eu_b2b_zero_vat(const Invoice& document);

// A saved, numbered final or advance invoice to a legal-person client in an
// EU country whose VAT number is not Latvian, zero-rating a line as above.
bool invoice_requires_vies_evidence(const Invoice& document);

// The newest valid invoice-issue evidence of this document and client that
// has both files on disk, a PDF matching its stored SHA-256 and the client's
// current VAT number; nothing when there is none.
std::optional<clients::VatValidationEvidence> invoice_issue_vies_evidence(const Invoice& document);
bool has_invoice_issue_vies_evidence(const Invoice& document);

// Required and nothing to reuse.
bool should_create_invoice_issue_vies_evidence(const Invoice& document);

// When a new check should be made: makes it and returns the stored evidence,
// whatever its status; else nothing.
std::optional<clients::VatValidationEvidence> create_invoice_issue_vies_evidence(
    const Invoice& document, std::optional<std::int64_t> user_id = {},
    const clients::EvidenceWriterOptions& options = {});

// Nothing when not required; else reusable or new valid evidence. A new check
// that is not valid stays stored and raises VatEvidenceError with
// VIES_EVIDENCE_EXPORT_ERROR; the writer's own errors pass through.
std::optional<clients::VatValidationEvidence> ensure_invoice_vies_evidence_if_required(
    const Invoice& document, std::optional<std::int64_t> user_id = {},
    const clients::EvidenceWriterOptions& options = {});

}  // namespace tarvelo::invoices
