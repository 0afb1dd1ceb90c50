// The evidence of one VAT-number check: the row that points to the check's
// PDF certificate and JSON record, holds the PDF's SHA-256 and keeps the
// outcome as it was at the check. Rows are only ever created by the evidence
// writer (clients/vat_evidence_writer.h); nothing edits them.
//
// Data access uses this thread's database connection; errors are
// db::DatabaseError.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clients/vies_validity.h"
#include "framework/model_record.h"

namespace tarvelo::clients {

struct Client;

// check_source values.
inline constexpr const char* CHECK_SOURCE_MANUAL = "manual";
inline constexpr const char* CHECK_SOURCE_INVOICE_ISSUE = "invoice_issue";
inline constexpr const char* CHECK_SOURCE_DELIVERY_NOTE_ISSUE = "delivery_note_issue";
inline constexpr const char* CHECK_SOURCE_PAYMENT_REGISTRATION = "payment_registration";

struct VatValidationEvidence {
  std::int64_t id = 0;
  std::int64_t client = 0;                    // deleted with its client
  std::optional<std::int64_t> invoice;        // emptied when the invoice goes
  std::optional<std::int64_t> delivery_note;  // emptied when the note goes
  std::string check_source = CHECK_SOURCE_MANUAL;
  std::string vat_number;    // with its country prefix
  std::string country_code;  // that prefix (the client's country without one)
  std::string validation_status;
  std::string validation_message;
  std::string vies_company_name;
  std::string vies_company_address;
  std::string checked_at;          // UTC text
  std::string raw_response_json;   // the whole evidence JSON payload, as text
  std::string evidence_json_path;  // stored document references
  std::string evidence_pdf_path;
  std::string evidence_pdf_sha256;         // lower-case hex
  std::string created_at;                  // UTC text
  std::optional<std::int64_t> created_by;  // emptied when the user goes

  // The CSS class of the status (as the client's VAT badge).
  std::string status_badge_class() const;
  // The invoice's number, else the delivery note's, else "manual".
  std::string related_document_display() const;
};

// Ordered newest check first, then newest created; text: the VAT number and
// the check time "%Y-%m-%d %H:%M".
const framework::Model<VatValidationEvidence>& vat_validation_evidence_model();

// The Latvian label of a check source / an evidence status (the value itself
// for an unknown one).
std::string check_source_label(std::string_view check_source);
std::string evidence_status_label(std::string_view status);

// The client's evidence, newest first.
std::vector<VatValidationEvidence> evidence_of_client(std::int64_t client_id);

// The lookup the current-validity rule needs: the client's latest created
// evidence row of a check time and outcome (ties by the highest id).
ViesEvidenceLookup evidence_lookup_for(std::int64_t client_id);
// The same over rows a page already holds (newest first).
ViesEvidenceLookup evidence_lookup_in(const std::vector<VatValidationEvidence>& rows);

}  // namespace tarvelo::clients
