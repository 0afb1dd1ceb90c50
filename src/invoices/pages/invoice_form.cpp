// The document header form and the e-invoice reference form.
#include "invoices/pages/invoice_form.h"

#include <algorithm>
#include <regex>

#include "companies/bank_account.h"
#include "companies/iban.h"
#include "framework/model.h"
#include "invoices/codes/einvoice_currencies.h"
#include "invoices/template_registry.h"
#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::invoices {
namespace {

using framework::Field;
using framework::Form;

// Only YYYY-MM-DD: anything else is handed on as text no date reads.
std::string iso_only(std::string text) {
  // Compiled once and reused by every form that uses this normalizer.
  static const std::regex iso(R"(\d{4}-\d{2}-\d{2})");
  if (text.empty() || std::regex_match(text, iso)) return text;
  // Empty text passes through, so an optional due date stays blank. Anything else that is not
  // exactly YYYY-MM-DD, such as day-first text or text with slashes, becomes `-`, which the date
  // field then refuses.
  return "-";
}

// Ties each reference field's name, label and placeholder to the member it reads and writes, so
// building the form and reading it back loop over one table.
struct MetadataField {
  const char* name;
  const char* label;
  const char* placeholder;
  std::string InvoiceEinvoiceMetadata::*member;
};

// Field order on the form follows this table's order.
const MetadataField kMetadataFields[] = {
    {"buyer_reference", "Pircēja atsauce",
     "Piemēram: struktūrvienība, nodaļa vai iestādes norādītais kods",
     &InvoiceEinvoiceMetadata::buyer_reference},
    {"order_reference", "Pasūtījuma atsauce", "Piemēram: pasūtījuma Nr. vai PO numurs",
     &InvoiceEinvoiceMetadata::order_reference},
    {"contract_reference", "Līguma atsauce", "Piemēram: līguma numurs",
     &InvoiceEinvoiceMetadata::contract_reference},
    {"project_reference", "Projekta atsauce", "Piemēram: objekts, projekts vai finansējuma kods",
     &InvoiceEinvoiceMetadata::project_reference},
    {"accounting_cost", "Grāmatvedības kods",
     "Piemēram: izmaksu centrs vai iekšējās uzskaites kods",
     &InvoiceEinvoiceMetadata::accounting_cost},
};

}  // namespace

// Steps run in a fixed order: fields are added, starting values come from the document and then
// `initial`, locks are applied, the clean hook is set, and only then is the posted data bound.
InvoiceForm::InvoiceForm(Invoice instance, InvoiceFormOptions options,
                         const std::map<std::string, std::string>& initial,
                         const framework::QueryDict* data)
    : instance_(std::move(instance)), options_(std::move(options)) {
  Field client = Field::model_choice("client", options_.clients).label("Klients");
  if (options_.lock_client_and_currency) client.attr("disabled", "disabled");
  form_.add(std::move(client));

  // A fixed document type is kept out of the user's reach as an optional hidden field; `clean`
  // takes the type from the options, not from the post.
  const bool locked = !options_.locked_document_type.empty();
  form_.add(locked ? Field::hidden("document_type").optional()
                   : Field::choice("document_type", DOCUMENT_TYPE_CHOICES).label("Dokumenta tips"));
  form_.add(Field::text("invoice_number")
                .label("Rēķina numurs")
                .optional()
                .max_length(50)
                .attr("class", "form-control document-number-readonly")
                .attr("readonly", "readonly")
                .attr("aria-readonly", "true")
                .attr("aria-describedby", "invoice-number-help"));
  form_.add(Field::date("issue_date").label("Izrakstīšanas datums").normalizer(iso_only));
  form_.add(Field::date("due_date").label("Apmaksas termiņš").optional().normalizer(iso_only));
  Field currency = Field::text("currency").label("Valūta").max_length(3);
  if (options_.lock_client_and_currency) {
    currency.attr("readonly", "readonly");  // a credit invoice keeps its original's
  } else {
    // The e-invoice accepts only ISO 4217 codes; refused here, not at export.
    currency.validator([](const framework::FieldValue& value) -> std::optional<std::string> {
      const auto* code = std::get_if<std::string>(&value);
      // Any value that is not a string passes this check untouched.
      return code ? currency_code_error(*code) : std::nullopt;
    });
  }
  form_.add(std::move(currency));

  std::vector<std::pair<std::int64_t, std::string>> accounts;
  std::int64_t preselected = 0;
  if (options_.company_profile) {
    for (const companies::CompanyBankAccount& account :
         companies::bank_accounts_of(options_.company_profile->id)) {
      // A saved document keeps offering its own account even once it is inactive.
      if (!account.is_active && account.id != instance_.bank_account) continue;
      accounts.emplace_back(account.id,
                            account.label + " - " + companies::format_iban(account.iban));
      if (account.is_active && !preselected && account.is_default) preselected = account.id;
    }
    if (!preselected && !accounts.empty()) preselected = accounts.front().first;
  }
  form_.add(Field::model_choice("bank_account", accounts).label("Bankas konts rēķinam").optional());
  // The blank choice comes first, so an unset reason shows as the dashes.
  ChoiceList reasons = {{"", "---------"}};
  reasons.insert(reasons.end(), CREDIT_REASON_CHOICES.begin(), CREDIT_REASON_CHOICES.end());
  form_.add(Field::choice("credit_reason", reasons).label("Korekcijas iemesls").optional());
  form_.add(Field::text("credit_reason_other").label("Paskaidrojums").optional().max_length(255));
  form_.add(Field::textarea("notes")
                .label("Piezīmes")
                .optional()
                .max_length(framework::FREE_TEXT_MAX_LENGTH));
  if (options_.choose_layout) {
    std::vector<framework::Choice> layouts;
    for (const LayoutDescriptor& layout : get_invoice_templates())
      if (layout.is_active || layout.id == instance_.selected_template)
        layouts.push_back({layout.id, layout.name});
    form_.add(Field::choice("selected_template", std::move(layouts))
                  .label("PDF noformējums")
                  .optional()
                  .attr("class", "form-select-sm"));
  } else {
    form_.add(Field::hidden("selected_template").optional());
  }
  // A credit invoice follows its original's VAT and is never asked.
  if (!options_.lock_client_and_currency)
    form_.add(Field::checkbox(CONFIRM_CLIENT_VAT_RATE).label(CONFIRM_CLIENT_VAT_RATE_LABEL));
  // When this flag is off the checkbox is never added, and `files_not_with_buyer_confirmed` then
  // reports false.
  if (options_.ask_files_not_with_buyer)
    form_.add(
        Field::checkbox(CONFIRM_FILES_NOT_WITH_BUYER).label(CONFIRM_FILES_NOT_WITH_BUYER_LABEL));

  // Starting values: the document, then `initial`.
  if (instance_.client) form_.set_initial("client", std::to_string(instance_.client));
  form_.set_initial("document_type",
                    locked ? options_.locked_document_type : instance_.document_type);
  form_.set_initial("invoice_number", instance_.invoice_number);
  // A new document with no usable issue date leaves the field blank instead of showing an unset
  // date.
  if (instance_.id || instance_.issue_date.ok())
    form_.set_initial("issue_date", support::format_iso_date(instance_.issue_date));
  if (instance_.due_date)
    form_.set_initial("due_date", support::format_iso_date(*instance_.due_date));
  form_.set_initial("currency", instance_.currency);
  // The preselected account only seeds new documents; a saved document without an account stays
  // blank.
  if (instance_.bank_account)
    form_.set_initial("bank_account", std::to_string(instance_.bank_account));
  else if (!instance_.id && preselected)
    form_.set_initial("bank_account", std::to_string(preselected));
  form_.set_initial("credit_reason", instance_.credit_reason);
  form_.set_initial("credit_reason_other", instance_.credit_reason_other);
  form_.set_initial("notes", instance_.notes);
  // A stored id the registry does not know prints in the default layout: the
  // select shows that one.
  form_.set_initial("selected_template", options_.choose_layout
                                             ? get_template_by_id(instance_.selected_template).id
                                             : instance_.selected_template);
  // `initial` overrides the document's values, and names with no field, such as a checkbox that
  // was not added, are ignored.
  for (const auto& [name, value] : initial)
    if (form_.field(name)) form_.set_initial(name, value);

  if (options_.lock_figures) {
    form_.field("client")->attr("disabled", "disabled").help_text(ISSUED_FIELD_LOCKED_HELP);
    // All three fields are added unconditionally above, so the lookups never come back empty here.
    for (const char* name : {"issue_date", "due_date", "currency"})
      form_.field(name)
          ->attr("readonly", "readonly")
          .attr("aria-readonly", "true")
          .help_text(ISSUED_FIELD_LOCKED_HELP);
  }

  // The hook captures `this`, so cleaning reads this object's instance and options and writes
  // `invoice_`.
  form_.on_clean([this](Form& form) { clean(form); });
  if (data) {
    // The post is bound from a copy, so the caller's data is never changed by the overrides below.
    framework::QueryDict posted = *data;
    // A disabled select is not posted: the client stays the document's.
    // Read-only dates and currency are posted as shown, so a changed one is
    // still refused by the issued-document check.
    if (options_.lock_client_and_currency || options_.lock_figures)
      posted.set("client", std::to_string(instance_.client));
    if (options_.lock_client_and_currency) posted.set("currency", instance_.currency);
    form_.bind(posted);
  }
}

bool InvoiceForm::is_valid() {
  if (!form_.is_bound()) return false;
  // Validation and `clean` run at most once; later calls return the cached result. An unbound form
  // is invalid without validating.
  if (!validated_) {
    validated_ = true;
    valid_ = form_.is_valid();
  }
  return valid_;
}

bool InvoiceForm::client_vat_rate_confirmed() const { return form_.flag(CONFIRM_CLIENT_VAT_RATE); }

bool InvoiceForm::files_not_with_buyer_confirmed() const {
  return options_.ask_files_not_with_buyer && form_.flag(CONFIRM_FILES_NOT_WITH_BUYER);
}

void InvoiceForm::clean(Form& form) {
  Invoice invoice = instance_;
  // The client is replaced only when the posted value parses as an integer; otherwise the
  // document's client is kept.
  if (auto client = form.integer("client")) invoice.client = *client;
  invoice.document_type = options_.locked_document_type.empty() ? form.text("document_type")
                                                                : options_.locked_document_type;
  // The create pages draw the number when saving; a blank one keeps the preview.
  if (!instance_.id && !form.text("invoice_number").empty())
    invoice.invoice_number = form.text("invoice_number");
  if (auto date = form.date("issue_date")) invoice.issue_date = *date;
  invoice.due_date = form.date("due_date");
  invoice.currency = form.text("currency");
  // No chosen account is stored as 0.
  invoice.bank_account = form.integer("bank_account").value_or(0);
  // Passing the value through the registry stores an unknown id as the id of the layout the
  // registry returns, as the select showed it.
  invoice.selected_template = get_template_by_id(form.text("selected_template")).id;
  invoice.notes = form.text("notes");
  invoice.credit_reason = form.text("credit_reason");
  invoice.credit_reason_other = form.text("credit_reason_other");
  // A document that is not a credit never keeps a reason. A credit with the "other" reason needs a
  // non-blank explanation, so whitespace alone is refused.
  if (invoice.document_type != DOCUMENT_TYPE_CREDIT) {
    invoice.credit_reason.clear();
    invoice.credit_reason_other.clear();
  } else if (invoice.credit_reason == CREDIT_REASON_OTHER &&
             support::trim(invoice.credit_reason_other).empty()) {
    form.add_error("credit_reason_other", "Norādi kredītrēķina iemeslu.");
  }
  // `invoice_` is set even when errors follow, so it always holds the posted values. Model checks
  // run only once the form itself has no errors.
  invoice_ = invoice;
  if (form.has_errors()) return;
  try {
    invoice_model().full_clean(invoice_);
  } catch (const framework::ModelValidationError& error) {
    for (const auto& [field, message] : error.errors().entries())
      form.add_error(form.field(field) ? field : std::string(), message);
  }
}

// Reads one posted date with the same normalizer as the header form. On failure it returns none
// and puts the field's first message, or a general one, in `error`.
std::optional<std::chrono::year_month_day> form_issue_date(const std::string& text,
                                                           std::string& error) {
  Form form;
  form.add(Field::date("issue_date").normalizer(iso_only));
  form.bind(framework::QueryDict{{"issue_date", text}});
  if (form.is_valid()) return form.date("issue_date");
  const auto& errors = form.errors("issue_date");
  error = errors.empty() ? "Ievadiet derīgu datumu." : errors.front();
  return std::nullopt;
}

Form invoice_einvoice_metadata_form(const std::optional<InvoiceEinvoiceMetadata>& metadata,
                                    const framework::QueryDict* data) {
  Form form;
  // The prefix keeps these names apart from the header form's when both are posted together.
  form.set_prefix("einvoice_metadata");
  for (const MetadataField& field : kMetadataFields) {
    form.add(Field::text(field.name)
                 .label(field.label)
                 .optional()
                 .max_length(255)
                 .attr("placeholder", field.placeholder));
    // Starting values are set only when metadata exists; otherwise every field starts blank.
    if (metadata) form.set_initial(field.name, (*metadata).*(field.member));
  }
  if (data) form.bind(*data);
  return form;
}

InvoiceEinvoiceMetadata cleaned_einvoice_metadata(const Form& form) {
  InvoiceEinvoiceMetadata record;
  // Reads each field's text as it stands; it does not check that the form validated.
  for (const MetadataField& field : kMetadataFields) record.*(field.member) = form.text(field.name);
  return record;
}

}  // namespace tarvelo::invoices
