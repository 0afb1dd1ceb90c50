// The evidence writer: check, certificate, record, one transaction.
#include "clients/vat_evidence_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <tuple>

#include "clients/client_vat.h"
#include "clients/vat_countries.h"
#include "clients/vat_evidence_pdf.h"
#include "clients/vat_service.h"
#include "clients/vies_response_json.h"
#include "core/profile_storage.h"
#include "db/database.h"
#include "db/error.h"
#include "db/transaction.h"
#include "framework/timestamps.h"
#include "support/clock.h"
#include "support/crypto.h"

namespace tarvelo::clients {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Goes into the JSON record's system_note only; the PDF and pdf_system_note use the status note
// instead.
constexpr const char* SYSTEM_NOTE =
    "Šis fails saglabā VIES pārbaudes rezultātu pārbaudes veikšanas brīdī.";

struct EvidenceIdentity {
  std::string vat_number;
  std::string country_code;
};

// The number with its country prefix: a number stored without one (a Latvian
// "40003000000") gets the client's country in front.
EvidenceIdentity evidence_identity(const Client& client) {
  // When the normalised number already starts with the resolved prefix it is kept as is. An empty
  // number stays empty, since the rebuild below needs a non-empty number.
  const std::string number = normalize_vat_number(client.vat_number);
  VatNumberParts parts = split_vat_number(number, client.country_code);
  EvidenceIdentity id;
  id.country_code =
      parts.prefix.empty() ? normalize_country_code(client.country_code) : parts.prefix;
  id.vat_number = number;
  // rfind(x, 0) != 0 means "does not start with x". The prefix then goes in front of parts.rest.
  if (!number.empty() && number.rfind(id.country_code, 0) != 0)
    id.vat_number = id.country_code + parts.rest;
  return id;
}

struct Related {
  std::optional<std::string> type;
  std::string number;
};

// A given document_number overrides the invoice or note number. With neither reference the type
// stays null, and the number is "manual" unless one was given.
Related related_document(const EvidenceDocument& d) {
  if (d.invoice)
    return {"invoice", d.document_number.empty() ? d.invoice_number : d.document_number};
  if (d.delivery_note)
    return {"delivery_note",
            d.document_number.empty() ? d.delivery_note_number : d.document_number};
  return {std::nullopt, d.document_number.empty() ? "manual" : d.document_number};
}

std::string two(int n) { return fmt::format("{:02d}", n); }

// "YYYYMMDD_HHMMSS" in local time, used in the file stem so names sort by check time.
std::string local_stamp(const support::LocalDateTime& t) {
  return fmt::format("{:04d}{:02d}{:02d}_{:02d}{:02d}{:02d}", int(t.date.year()),
                     unsigned(t.date.month()), unsigned(t.date.day()), t.hour, t.minute, t.second);
}

// "DD.MM.YYYY HH:MM", the format ViesEvidencePdfContent.checked_at_local expects. Seconds are
// dropped.
std::string local_display(const support::LocalDateTime& t) {
  return two(unsigned(t.date.day())) + "." + two(unsigned(t.date.month())) + "." +
         fmt::format("{:04d}", int(t.date.year())) + " " + two(t.hour) + ":" + two(t.minute);
}

// ISO 8601 in UTC with the offset "+00:00" (microseconds only when not zero).
std::string iso_utc(std::chrono::system_clock::time_point when) {
  // Only the sub-second part. The writer passes times floored to whole seconds, so its JSON times
  // carry no fraction.
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count() %
      1000000;
  std::string text = framework::utc_timestamp_text(when);
  // Replaces the character right after the ten-character date with 'T', the ISO date-time
  // separator.
  text[10] = 'T';
  if (micros > 0) text += fmt::format(".{:06d}", micros);
  return text + "+00:00";
}

// Both files of the stem, created empty and exclusively; `_2`, `_3` ... when
// either is taken.
std::pair<fs::path, fs::path> reserve_pair(const fs::path& folder, const std::string& stem) {
  // Unbounded loop; the first try has no suffix, so suffixes start at _2.
  for (int n = 1;; ++n) {
    const std::string name = n == 1 ? stem : stem + "_" + std::to_string(n);
    fs::path pdf = folder / (name + ".pdf");
    fs::path json = folder / (name + ".json");
    std::error_code ec;
    // A name is skipped when either file exists, so the PDF and JSON always share one stem. This
    // check is only advisory; the O_EXCL opens below make the actual claim.
    if (fs::exists(pdf, ec) || fs::exists(json, ec)) continue;
    int fd = ::open(pdf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      // The name was taken between the check and the open, e.g. by a parallel request, so try the
      // next suffix.
      if (errno == EEXIST) continue;
      throw VatEvidenceError(VAT_EVIDENCE_PDF_ERROR);
    }
    ::close(fd);
    fd = ::open(json.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      // The PDF just created is removed so that no lone half of a pair stays behind.
      fs::remove(pdf, ec);
      if (errno == EEXIST) continue;
      throw VatEvidenceError(VAT_EVIDENCE_JSON_ERROR);
    }
    ::close(fd);
    return {pdf, json};
  }
}

bool non_empty_file(const fs::path& file) {
  std::error_code ec;
  // On error file_size returns its error value and sets ec; the final !ec rejects that case.
  return fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0 && !ec;
}

// Used when the client holds no raw VIES response: one is rebuilt from the client's fields, with
// the number without its prefix and "valid" only for the valid status.
ordered_json substitute_raw_response(const Client& client, const EvidenceIdentity& id) {
  ViesRawResponse raw;
  raw.country_code = id.country_code;
  raw.vat_number = split_vat_number(id.vat_number, id.country_code).rest;
  raw.valid = client.vat_validation_status == VAT_STATUS_VALID;
  raw.name = client.vies_company_name;
  raw.address = client.vies_company_address;
  return vies_raw_response_json(raw);
}

// Puts back the check outcome and VAT defaults `before` held.
void keep_vies_outcome(Client& client, const Client& before) {
  client.vat_validation_status = before.vat_validation_status;
  client.vat_validation_message = before.vat_validation_message;
  client.vat_validation_checked_at = before.vat_validation_checked_at;
  client.vies_company_name = before.vies_company_name;
  client.vies_company_address = before.vies_company_address;
  client.vies_raw_response = before.vies_raw_response;
  client.transaction_vat_type = before.transaction_vat_type;
  client.default_vat_rate = before.default_vat_rate;
  client.default_vat_category = before.default_vat_category;
  client.default_vat_reference = before.default_vat_reference;
}

// What the check left on the client, for the steps after it.
struct CheckedClient {
  std::chrono::system_clock::time_point checked;  // whole seconds, as stored
  // A check that could not be made says nothing about the number: a valid
  // result that still stands stays on the client, with its check time, so
  // that its evidence row keeps deciding; the attempt is only recorded.
  bool keep_last_valid = false;
  Client before;  // the client as it was before the check
};

// The check, with no transaction open while VIES is asked; its
// outcome and the derived VAT defaults go onto the client object.
CheckedClient run_vies_check(Client& client, const EvidenceWriterOptions& options) {
  // options.vies replaces the default VIES service, for example in tests.
  ViesCheckOutcome outcome =
      options.vies
          ? validate_vat_number_vies(client.client_type, client.country_code, client.vat_number,
                                     *options.vies)
          : validate_vat_number_vies(client.client_type, client.country_code, client.vat_number);
  // The time is floored to whole seconds, so the stored text, the JSON time and the file stamp all
  // agree. `before` is the client copied before any change.
  CheckedClient checked{std::chrono::floor<std::chrono::seconds>(outcome.checked_at), false,
                        client};
  // Evaluated before the client is overwritten, because the validity rule reads the old status and
  // check time. It applies only to an unavailable outcome while a valid result still counts as
  // current.
  checked.keep_last_valid =
      outcome.status == VAT_STATUS_UNAVAILABLE &&
      client.vat_validation_status == VAT_STATUS_VALID &&
      is_current_vies_validation_valid(client, evidence_lookup_for(client.id));
  client.vat_validation_status = outcome.status;
  client.vat_validation_message = outcome.message;
  // The floored time's text is what evidence_lookup_for later matches exactly against the evidence
  // row's checked_at.
  client.vat_validation_checked_at = framework::utc_timestamp_text(checked.checked);
  client.vies_company_name = outcome.vies_company_name;
  client.vies_company_address = outcome.vies_company_address;
  client.vies_raw_response = outcome.raw_response;
  mark_current_vies_identity(client);
  // The defaults are derived on the object only (save=false); the database write happens later in
  // save_evidence, inside its transaction.
  apply_client_vat_logic(client, /*save=*/false, evidence_lookup_for(client.id));
  return checked;
}

// Where the evidence of one check goes: the file pair reserved and their
// stored document references.
struct EvidenceFiles {
  EvidenceIdentity id;
  Related related;
  support::LocalDateTime local;
  fs::path pdf_file, json_file;
  std::string pdf_reference, json_reference;
};

// The evidence number and country, the related document, the
// folder of the check's local date and the free file pair of the stem.
EvidenceFiles reserve_evidence_files(const Client& client, const EvidenceDocument& document,
                                     std::chrono::system_clock::time_point checked) {
  // The paths and references are filled in below, once the pair is reserved.
  EvidenceFiles files{evidence_identity(client),
                      related_document(document),
                      support::riga_local_time(checked),
                      {},
                      {},
                      {},
                      {}};
  // Each part is sanitised with its own fallback, then the whole stem again. An invoice "INV/7"
  // gives "vies_INV-7_<number>_<stamp>".
  const std::string stem = evidence_safe_name(
      "vies_" + evidence_safe_name(files.related.number, "manual") + "_" +
          evidence_safe_name(files.id.vat_number, "no-vat") + "_" + local_stamp(files.local),
      "vies_manual");
  fs::path folder;
  // Any failure to get the date folder is reported as the PDF error.
  try {
    folder = core::get_profile_vat_evidence_dir(files.local.date);
  } catch (const std::exception&) {
    throw VatEvidenceError(VAT_EVIDENCE_PDF_ERROR);
  }
  // From here both files exist on disk, empty; create_vies_evidence removes them on any later
  // failure.
  std::tie(files.pdf_file, files.json_file) = reserve_pair(folder, stem);
  const std::string date_folder = core::date_folder_name(files.local.date);
  // References are profile-relative, under exports/<date folder>/vat_evidence/, and use the
  // reserved file names, so they keep any _n suffix.
  files.pdf_reference = core::profile_relative_path(
      {"exports", date_folder, "vat_evidence", files.pdf_file.filename().string()});
  files.json_reference = core::profile_relative_path(
      {"exports", date_folder, "vat_evidence", files.json_file.filename().string()});
  return files;
}

// The payload, its digest still empty.
ordered_json evidence_payload(const Client& client, std::string_view check_source,
                              const EvidenceFiles& files,
                              std::chrono::system_clock::time_point checked) {
  const EvidenceIdentity& id = files.id;
  // ordered_json keeps insertion order, so the record's keys appear in the order written here.
  ordered_json payload;
  payload["source"] = "European Commission VIES";
  payload["checked_at"] = iso_utc(checked);
  payload["check_source"] = std::string(check_source);
  payload["client"] = {{"id", client.id},
                       {"name", client.name},
                       {"registration_number", client.registration_number},
                       {"vat_number", id.vat_number},
                       {"country_code", id.country_code},
                       {"legal_address", client.legal_address}};
  ordered_json related_json;
  // JSON null for a check tied to no invoice or delivery note.
  related_json["type"] =
      files.related.type ? ordered_json(*files.related.type) : ordered_json(nullptr);
  related_json["number"] = files.related.number;
  payload["related_document"] = related_json;
  payload["vies_result"] = {{"status", client.vat_validation_status},
                            {"message", client.vat_validation_message},
                            {"country_code", id.country_code},
                            {"vat_number", id.vat_number},
                            {"vies_company_name", client.vies_company_name},
                            {"vies_company_address", client.vies_company_address}};
  payload["vies_raw_response"] = client.vies_raw_response
                                     ? vies_raw_response_json(*client.vies_raw_response)
                                     : substitute_raw_response(client, id);
  // A placeholder. The digest is filled in after the PDF exists, and the JSON is written after
  // that, so the record holds the hash while the PDF cannot.
  payload["pdf_sha256"] = "";
  payload["system_note"] = SYSTEM_NOTE;
  payload["pdf_system_note"] = vies_evidence_note(client.vat_validation_status);
  return payload;
}

// The certificate; any failure, the fonts included, is the PDF error.
void write_evidence_certificate(const Client& client, std::string_view check_source,
                                const EvidenceFiles& files, const EvidenceWriterOptions& options) {
  // Every exception, font registration included, becomes the single PDF error.
  try {
    ViesEvidencePdfContent content;
    content.checked_at_local = local_display(files.local);
    content.check_source_label = check_source_label(check_source);
    content.client_name = client.name;
    content.registration_number = client.registration_number;
    content.legal_address = client.legal_address;
    content.vat_number = files.id.vat_number;
    content.country_code = files.id.country_code;
    content.status_label = evidence_status_label(client.vat_validation_status);
    content.vies_company_name = client.vies_company_name;
    content.vies_company_address = client.vies_company_address;
    // related_document can give an empty number, e.g. an invoice whose number and document_number
    // are both empty; the PDF then shows "manual".
    content.related_document = files.related.number.empty() ? "manual" : files.related.number;
    content.note = vies_evidence_note(client.vat_validation_status);
    write_vies_evidence_pdf(files.pdf_file, content, options.fonts_dir);
  } catch (const std::exception&) {
    throw VatEvidenceError(VAT_EVIDENCE_PDF_ERROR);
  }
  // Even when the renderer reports no error, a missing or empty file counts as a failure.
  if (!non_empty_file(files.pdf_file)) throw VatEvidenceError(VAT_EVIDENCE_PDF_ERROR);
}

// The certificate's SHA-256, lower-case hexadecimal.
std::string certificate_digest(const fs::path& pdf_file) {
  try {
    return support::sha256_file_hex(pdf_file);
  } catch (const std::exception&) {
    throw VatEvidenceError(VAT_EVIDENCE_PDF_ERROR);
  }
}

// The JSON record; returns the text written.
std::string write_evidence_record(const fs::path& json_file, const ordered_json& payload) {
  const std::string json_text = payload.dump(2, ' ', false);
  {
    // Truncates the reserved empty file. Closing before checking the stream state also catches
    // errors raised while flushing.
    std::ofstream out(json_file, std::ios::binary | std::ios::trunc);
    out << json_text;
    out.close();
    if (!out) throw VatEvidenceError(VAT_EVIDENCE_JSON_ERROR);
  }
  if (!non_empty_file(json_file)) throw VatEvidenceError(VAT_EVIDENCE_JSON_ERROR);
  return json_text;
}

// The evidence row of the check as the client object holds it.
VatValidationEvidence evidence_row(const Client& client, std::string_view check_source,
                                   const EvidenceDocument& document, const EvidenceFiles& files,
                                   std::string json_text, std::string digest,
                                   std::optional<std::int64_t> user_id) {
  VatValidationEvidence row;
  row.client = client.id;
  row.invoice = document.invoice;
  row.delivery_note = document.delivery_note;
  row.check_source = std::string(check_source);
  row.vat_number = files.id.vat_number;
  row.country_code = files.id.country_code;
  row.validation_status = client.vat_validation_status;
  row.validation_message = client.vat_validation_message;
  row.vies_company_name = client.vies_company_name;
  row.vies_company_address = client.vies_company_address;
  // Dereferenced without a check: run_vies_check has just set this value.
  row.checked_at = *client.vat_validation_checked_at;
  // The full JSON record text, the same bytes as the file on disk.
  row.raw_response_json = std::move(json_text);
  row.evidence_json_path = files.json_reference;
  row.evidence_pdf_path = files.pdf_reference;
  row.evidence_pdf_sha256 = std::move(digest);
  row.created_by = user_id;
  return row;
}

// The client's outcome and the row, in one transaction.
void save_evidence(Client& client, VatValidationEvidence& row, bool save_client_outcome) {
  try {
    // The client's VIES fields and the evidence row commit together or not at all.
    db::write_transaction(db::connection(), [&] {
      if (save_client_outcome) {
        // Only the VIES state and derived VAT fields are written, so other client fields edited
        // elsewhere are left alone.
        std::vector<std::string> fields(VIES_STATE_FIELDS.begin(), VIES_STATE_FIELDS.end());
        fields.insert(fields.end(), VIES_DERIVED_VAT_FIELDS.begin(), VIES_DERIVED_VAT_FIELDS.end());
        save_client(client, fields);
      }
      vat_validation_evidence_model().insert(row);
    });
  } catch (const std::exception&) {
    // Clears any id the failed insert may have set before reporting the database error.
    row.id = 0;
    throw VatEvidenceError(VAT_EVIDENCE_DB_ERROR);
  }
}

}  // namespace

// ASCII letters, digits, '.' and '_' are kept. Every other run of bytes, '-' and non-ASCII
// included, collapses to one hyphen, and then leading and trailing '.', '_' and '-' are stripped.
// " Ā/12 " gives "-12-", then "12"; a text of nothing kept gives the fallback.
std::string evidence_safe_name(std::string_view text, std::string_view fallback) {
  std::string out;
  bool pending_hyphen = false;
  auto allowed = [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '_' || c == '-';
  };
  // Trimming is implied: leading and trailing runs become hyphens, which are
  // stripped below.
  for (unsigned char c : text) {
    if (c < 0x80 && allowed(c) && c != '-') {
      if (pending_hyphen) out += '-';
      pending_hyphen = false;
      out += static_cast<char>(c);
    } else {
      pending_hyphen = true;  // '/', '\\', white space, other runs and '-' alike
    }
  }
  if (pending_hyphen) out += '-';
  const auto first = out.find_first_not_of("._-");
  if (first == std::string::npos) return std::string(fallback);
  const auto last = out.find_last_not_of("._-");
  return out.substr(first, last - first + 1);
}

VatValidationEvidence create_vies_evidence(Client& client, std::string_view check_source,
                                           const EvidenceDocument& document,
                                           std::optional<std::int64_t> user_id,
                                           const EvidenceWriterOptions& options) {
  // The order is check (no transaction open), reserve files, payload, PDF, digest, hook, JSON,
  // row, optional restore, save. A failure in the first two steps leaves no files to clean up.
  const CheckedClient checked = run_vies_check(client, options);
  const EvidenceFiles files = reserve_evidence_files(client, document, checked.checked);
  // The try starts after reservation, so the handler knows both paths to remove.
  try {
    ordered_json payload = evidence_payload(client, check_source, files, checked.checked);
    write_evidence_certificate(client, check_source, files, options);
    std::string digest = certificate_digest(files.pdf_file);
    payload["pdf_sha256"] = digest;
    // A hook between the digest and the JSON write; if it throws, the reserved files are removed
    // too.
    if (options.after_pdf_written) options.after_pdf_written();
    std::string json_text = write_evidence_record(files.json_file, payload);
    VatValidationEvidence row = evidence_row(client, check_source, document, files,
                                             std::move(json_text), std::move(digest), user_id);
    // The row was built first, so it records this attempt's unavailable outcome, while the client
    // gets its earlier valid outcome back before saving.
    if (checked.keep_last_valid) keep_vies_outcome(client, checked.before);
    save_evidence(client, row, options.save_client_outcome);
    return row;
  } catch (...) {
    // No file of the pair outlives a failed writing.
    std::error_code ec;
    fs::remove(files.pdf_file, ec);
    fs::remove(files.json_file, ec);
    throw;
  }
}

}  // namespace tarvelo::clients
