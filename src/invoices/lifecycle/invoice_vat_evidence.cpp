// VIES evidence at issue.
#include "invoices/lifecycle/invoice_vat_evidence.h"

#include <algorithm>
#include <filesystem>

#include "clients/client.h"
#include "clients/vat_countries.h"
#include "clients/vat_number.h"
#include "core/document_storage.h"
#include "invoices/invoice_line.h"
#include "invoices/lifecycle/issued_parties.h"
#include "support/crypto.h"
#include "support/text.h"

namespace tarvelo::invoices {

namespace {

namespace fs = std::filesystem;
using clients::VatValidationEvidence;

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The client record as it is now.
std::optional<clients::Client> current_client_of(const Invoice& document) {
  if (document.id == 0 || document.client == 0) return std::nullopt;
  return clients::client_model().get(document.client);
}

// The buyer as the document names it: the client it kept when it was issued,
// else the client record. A later edit of the client (a new VAT number, a
// name) does not reach a document the buyer already holds.
std::optional<clients::Client> client_of(const Invoice& document) {
  std::optional<clients::Client> client = current_client_of(document);
  if (!client) return client;
  std::optional<companies::CompanyProfile> company;
  apply_issued_parties(document, company, client);
  return client;
}

// Whether the stored file of `reference` exists; its path in `file`.
bool stored_file(const std::string& reference, fs::path& file) {
  if (support::trim(reference).empty()) return false;
  try {
    file = core::resolve_stored_document_path(reference);
    return fs::is_regular_file(file);
  } catch (const std::exception&) {
    return false;
  }
}

// Evidence is only as good as its files: both must still be there and the
// certificate must be the one whose digest was recorded.
bool files_intact(const VatValidationEvidence& evidence) {
  fs::path json, pdf;
  if (!stored_file(evidence.evidence_json_path, json) ||
      !stored_file(evidence.evidence_pdf_path, pdf))
    return false;
  try {
    return support::to_lower_ascii(evidence.evidence_pdf_sha256) == support::sha256_file_hex(pdf);
  } catch (const std::exception&) {
    return false;
  }
}

// Whether the evidence was made for the client's VAT number; the evidence
// keeps it with its country prefix, so a client number stored without one
// matches in that form too.
bool same_number(const VatValidationEvidence& evidence, const clients::Client& client) {
  const std::string current = clients::normalize_vat_number(client.vat_number);
  if (current.empty()) return true;
  const std::string stored = clients::normalize_vat_number(evidence.vat_number);
  const clients::VatNumberParts parts = clients::split_vat_number(current, client.country_code);
  return stored == current || stored == parts.prefix + parts.rest;
}

}  // namespace

bool invoice_uses_eu_b2b_zero_vat(const Invoice& document) {
  if (document.id == 0) return false;
  for (const InvoiceLine& line : lines_of(document.id)) {
    if (!line.vat_rate.is_zero()) continue;
    if (listed(EU_B2B_ZERO_VAT_CATEGORIES, line.vat_category) ||
        listed(EU_B2B_ZERO_VAT_REFERENCES, line.vat_reference))
      return true;
  }
  return false;
}

bool invoice_requires_vies_evidence(const Invoice& document) {
  if (document.id == 0) return false;
  if (!listed(AUTO_VIES_DOCUMENT_TYPES, document.document_type)) return false;
  if (support::trim(document.invoice_number).empty()) return false;
  auto client = client_of(document);
  if (!client || client->client_type != clients::CLIENT_TYPE_LEGAL_PERSON) return false;
  const std::string vat = clients::normalize_vat_number(client->vat_number);
  if (vat.empty() || vat.rfind("LV", 0) == 0) return false;
  if (!clients::is_eu_country(clients::normalize_country_code(client->country_code))) return false;
  return invoice_uses_eu_b2b_zero_vat(document);
}

std::optional<VatValidationEvidence> invoice_issue_vies_evidence(const Invoice& document) {
  auto client = client_of(document);
  if (!client) return std::nullopt;
  const auto candidates = clients::vat_validation_evidence_model().list(
      framework::Query()
          .where("invoice", document.id)
          .where("client", client->id)
          .where("check_source", std::string(clients::CHECK_SOURCE_INVOICE_ISSUE))
          .where("validation_status", std::string(clients::VAT_STATUS_VALID))
          .order_by({"-checked_at", "-created_at", "-id"}));
  for (const VatValidationEvidence& evidence : candidates) {
    if (evidence.evidence_json_path.empty() || evidence.evidence_pdf_path.empty() ||
        evidence.evidence_pdf_sha256.empty())
      continue;
    if (!same_number(evidence, *client)) continue;
    if (!files_intact(evidence)) continue;
    return evidence;
  }
  return std::nullopt;
}

bool has_invoice_issue_vies_evidence(const Invoice& document) {
  return invoice_issue_vies_evidence(document).has_value();
}

bool should_create_invoice_issue_vies_evidence(const Invoice& document) {
  return invoice_requires_vies_evidence(document) && !has_invoice_issue_vies_evidence(document);
}

std::optional<VatValidationEvidence> create_invoice_issue_vies_evidence(
    const Invoice& document, std::optional<std::int64_t> user_id,
    const clients::EvidenceWriterOptions& options) {
  if (!should_create_invoice_issue_vies_evidence(document)) return std::nullopt;
  clients::Client client = *client_of(document);
  clients::EvidenceWriterOptions writer = options;
  // The number the document kept is checked. While the client still has it,
  // the check is the client's too (its VIES state and VAT defaults follow);
  // once the client has another, the client's row says nothing of the kept
  // one and stays as it is.
  const std::optional<clients::Client> current = current_client_of(document);
  if (current && clients::normalize_vat_number(current->vat_number) ==
                     clients::normalize_vat_number(client.vat_number))
    client = *current;
  else
    writer.save_client_outcome = false;
  clients::EvidenceDocument related;
  related.invoice = document.id;
  related.invoice_number = document.invoice_number;
  related.document_number = document.invoice_number;
  return clients::create_vies_evidence(client, clients::CHECK_SOURCE_INVOICE_ISSUE, related,
                                       user_id, writer);
}

std::optional<VatValidationEvidence> ensure_invoice_vies_evidence_if_required(
    const Invoice& document, std::optional<std::int64_t> user_id,
    const clients::EvidenceWriterOptions& options) {
  if (!invoice_requires_vies_evidence(document)) return std::nullopt;
  if (auto reusable = invoice_issue_vies_evidence(document)) return reusable;
  auto fresh = create_invoice_issue_vies_evidence(document, user_id, options);
  if (fresh && fresh->validation_status == clients::VAT_STATUS_VALID) return fresh;
  throw clients::VatEvidenceError(std::string(VIES_EVIDENCE_EXPORT_ERROR));
}

}  // namespace tarvelo::invoices
