// Writing the evidence of a VAT-number check: the check itself, its PDF
// certificate and JSON record in the export folder of the check's Riga date,
// and the client's outcome saved together with the new evidence row.
//
// create_vies_evidence waits for VIES (within the check's two limits) before
// it opens its one write transaction; callers must not hold one either. On
// failure no file of the pair and no row remain, the client's row is as it
// was, and the client object keeps the outcome in memory. Thread safety: one
// client object per call; files are reserved with exclusive creation, so two
// checks at once never share a file pair.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "clients/client.h"
#include "clients/vat_evidence.h"
#include "clients/vies_client.h"

namespace tarvelo::clients {

// Evidence that could not be written; the message is Latvian.
class VatEvidenceError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

inline constexpr const char* VAT_EVIDENCE_PDF_ERROR =
    "VIES pierādījuma PDF failu neizdevās saglabāt.";
inline constexpr const char* VAT_EVIDENCE_JSON_ERROR =
    "VIES pierādījuma JSON failu neizdevās saglabāt.";
inline constexpr const char* VAT_EVIDENCE_DB_ERROR =
    "VIES pārbaudes rezultātu neizdevās saglabāt datubāzē.";

// The document a check is made for (none for a manual check).
struct EvidenceDocument {
  std::optional<std::int64_t> invoice;
  std::string invoice_number;
  std::optional<std::int64_t> delivery_note;
  std::string delivery_note_number;
  std::string document_number;  // given: used in place of the document's own number
};

struct EvidenceWriterOptions {
  std::optional<ViesServiceOptions> vies;          // none: the installed settings'
  std::optional<std::filesystem::path> fonts_dir;  // none: the installed settings'
  // Runs once the PDF exists and before the JSON is written; what it throws
  // fails the writing like any other step (tests inject failures here).
  std::function<void()> after_pdf_written;
  // Off: the check is of a number the client no longer has (a document
  // issued with it asks): its outcome says nothing of the client as it is
  // now, so only the evidence row is stored and the client's row stays.
  bool save_client_outcome = true;
};

// The check source's stored and displayed value, the acting user (a signed-in
// user's id, else none). The row always records this check's outcome; when
// VIES could not be reached (`unavailable`) and the client's `valid` still
// stands, the client keeps that result and its VAT defaults.
VatValidationEvidence create_vies_evidence(Client& client,
                                           std::string_view check_source = CHECK_SOURCE_MANUAL,
                                           const EvidenceDocument& document = {},
                                           std::optional<std::int64_t> user_id = {},
                                           const EvidenceWriterOptions& options = {});

// The safe form of a text for file names: slashes and white-space runs as
// hyphens, other runs of characters outside A-Z a-z 0-9 . _ - as one hyphen,
// hyphen runs collapsed, . - _ stripped from both ends; `fallback` when
// nothing is left.
std::string evidence_safe_name(std::string_view text, std::string_view fallback);

}  // namespace tarvelo::clients
