// The header form of a document (client, type, number, dates, currency, bank
// account, credit reason, notes, layout) and the form of its e-invoice
// references (prefix "einvoice_metadata").
//
// The header form cleans into a copy of the given document: a locked type
// replaces whatever was posted, a saved document keeps its number, the
// layout id becomes a known one, a document that is not a credit invoice
// loses its credit reason, and the model's own rules run last. Dates are
// accepted only as YYYY-MM-DD. Reads the company's bank accounts through
// this thread's connection. One thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "clients/client.h"
#include "companies/company_profile.h"
#include "framework/forms.h"
#include "framework/query_dict.h"
#include "invoices/invoice.h"
#include "invoices/invoice_einvoice_metadata.h"

namespace tarvelo::invoices {

struct InvoiceFormOptions {
  // Limits and preselects the bank account.
  std::optional<companies::CompanyProfile> company_profile;
  // Fixes the document type (hidden input); empty: the posted type.
  std::string locked_document_type;
  // The clients offered in the client select: id and name.
  std::vector<std::pair<std::int64_t, std::string>> clients;
  // Client and currency keep the document's own values (credit invoices).
  bool lock_client_and_currency = false;
  // The document is issued: client, dates and currency are shown locked with
  // the reason beside them (the client select disabled, keeping the
  // document's client; dates and currency read-only).
  bool lock_figures = false;
  // The PDF layout is chosen on the form (a select of the registry's
  // layouts); otherwise it is a hidden input carrying the chosen one.
  bool choose_layout = false;
  // A PDF or XML of the document not yet handed out was made: the form
  // offers CONFIRM_FILES_NOT_WITH_BUYER.
  bool ask_files_not_with_buyer = false;
};

// The check box by which the user keeps a taxed line for a client whose
// treatment carries no VAT, or a basis that does not fit the buyer (see
// DocumentDraft::client_vat_rate_confirmed).
inline constexpr const char* CONFIRM_CLIENT_VAT_RATE = "confirm_client_vat_rate";
inline constexpr const char* CONFIRM_CLIENT_VAT_RATE_LABEL =
    "Apstiprinu PVN likmi vai pamatojumu, kas neatbilst klienta PVN režīmam";

// The check box by which the user says the PDF or XML made of a document not
// yet handed out has not reached the buyer (see
// DocumentDraft::files_not_with_buyer_confirmed), and what the form says
// beside it.
inline constexpr const char* CONFIRM_FILES_NOT_WITH_BUYER = "confirm_files_not_with_buyer";
inline constexpr const char* CONFIRM_FILES_NOT_WITH_BUYER_LABEL =
    "Apstiprinu, ka izveidotais PDF vai XML fails vēl nav nodots pircējam";
inline constexpr const char* FILES_MADE_EDIT_NOTICE =
    "Šī dokumenta PDF vai XML jau ir izveidots. Rindas, summas, klientu, datumus un valūtu var "
    "labot tikai tad, ja fails vēl nav nodots pircējam; pircējam jau nodotu dokumentu labo ar "
    "kredītrēķinu. Pēc labojuma izveidotie faili būs novecojuši un tie jāizveido no jauna. "
    "Piezīmes, bankas kontu, noformējumu un e-rēķina atsauces var labot bez apstiprinājuma.";

// The reason shown beside a field an issued document keeps.
inline constexpr const char* ISSUED_FIELD_LOCKED_HELP =
    "Izrakstītam dokumentam šo lauku vairs nevar mainīt.";

class InvoiceForm {
 public:
  // `instance` is the saved document, or the new one with its company and
  // starting values; `initial` starting texts by field name override them.
  InvoiceForm(Invoice instance, InvoiceFormOptions options,
              const std::map<std::string, std::string>& initial = {},
              const framework::QueryDict* data = nullptr);

  bool is_bound() const { return form_.is_bound(); }
  bool is_valid();
  // After is_valid(): the document with the form's values (not saved).
  const Invoice& cleaned_invoice() const { return invoice_; }
  // Whether the user ticked CONFIRM_CLIENT_VAT_RATE (never on a credit
  // invoice's form, which has no such box).
  bool client_vat_rate_confirmed() const;
  // Whether the user ticked CONFIRM_FILES_NOT_WITH_BUYER (only offered when
  // InvoiceFormOptions::ask_files_not_with_buyer).
  bool files_not_with_buyer_confirmed() const;
  void add_error(std::string_view field, std::string message) {
    form_.add_error(field, std::move(message));
  }

  framework::Form& form() { return form_; }
  framework::TemplateData to_template() const { return form_.to_template(); }

 private:
  void clean(framework::Form& form);

  Invoice instance_;
  InvoiceFormOptions options_;
  framework::Form form_;
  Invoice invoice_;
  bool validated_ = false;
  bool valid_ = false;
};

// Reads `text` as the header form reads its issue date (YYYY-MM-DD, in the
// years a document may carry): the date, or nothing with the form's message
// in `error`.
std::optional<std::chrono::year_month_day> form_issue_date(const std::string& text,
                                                           std::string& error);

// The five reference fields, all optional texts.
framework::Form invoice_einvoice_metadata_form(
    const std::optional<InvoiceEinvoiceMetadata>& metadata,
    const framework::QueryDict* data = nullptr);

// The references of a valid reference form as posted (the document service
// trims them and fills the blanks it fills).
InvoiceEinvoiceMetadata cleaned_einvoice_metadata(const framework::Form& form);

}  // namespace tarvelo::invoices
