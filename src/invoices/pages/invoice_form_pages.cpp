// Creating final and advance invoices, creating a credit invoice and editing
// any document: the pages bind and validate the forms, hand the cleaned
// header, lines and references to the document service (document_service.h)
// and redirect, or show its refusal on the form. The credit and edit posts
// hold the service's lock from before they bind, so the remaining credit and
// the earlier credits of each line are the ones the save sees.
#include <cctype>
#include <optional>

#include "clients/client.h"
#include "clients/client_vat.h"
#include "clients/vat_evidence.h"
#include "companies/bank_account.h"
#include "companies/company_profile.h"
#include "framework/disk_full.h"
#include "framework/dispatcher.h"
#include "framework/errors.h"
#include "framework/json_response.h"
#include "framework/messages.h"
#include "framework/model_query.h"
#include "framework/templates.h"
#include "invoices/lifecycle/business_validator.h"
#include "invoices/lifecycle/credit_order.h"
#include "invoices/lifecycle/document_service.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/lifecycle/invoice_status.h"
#include "invoices/lifecycle/issued_documents.h"
#include "invoices/pages/invoice_editor_data.h"
#include "invoices/pages/invoice_form.h"
#include "invoices/pages/invoice_line_formset.h"
#include "invoices/pages/invoice_page_data.h"
#include "invoices/pages/pages.h"
#include "invoices/template_registry.h"
#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::invoices {
namespace {

using framework::TemplateData;
using support::Decimal;

constexpr std::string_view kFormTemplate = "invoices/invoice_form.html";

// Clients as a page holds them: a company's thousand active clients are
// shared with the kept data, not copied for each request.
using ClientList = std::shared_ptr<const std::vector<clients::Client>>;

ClientList client_list(std::vector<clients::Client> clients = {}) {
  return std::make_shared<const std::vector<clients::Client>>(std::move(clients));
}

// The company's active clients, plus `also` (a document's own client).
ClientList offered_clients(std::int64_t company_id, std::int64_t also = 0) {
  const std::shared_ptr<const EditorData> kept = editor_clients(company_id);
  const std::vector<clients::Client>& active = kept->active_clients;
  if (!also || std::any_of(active.begin(), active.end(),
                           [&](const clients::Client& c) { return c.id == also; }))
    return ClientList(kept, &active);
  std::vector<clients::Client> clients = active;
  if (auto own = clients::client_model().get(also)) clients.push_back(*own);
  return client_list(std::move(clients));
}

// The client select's choices of `clients`.
std::vector<std::pair<std::int64_t, std::string>> client_choices(
    const std::vector<clients::Client>& clients) {
  std::vector<std::pair<std::int64_t, std::string>> choices;
  choices.reserve(clients.size());
  for (const clients::Client& client : clients) choices.emplace_back(client.id, client.name);
  return choices;
}

// The record id a posted (or asked) text names, or none.
std::optional<std::int64_t> posted_id(const std::string& posted) {
  const std::string id = support::trim(posted);
  if (id.empty() || id.size() > 18 ||
      !std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  return std::stoll(id);
}

// The posted client alone when it is one of offered_clients(company_id),
// else none: a post that saves needs no other, and a company of thousands
// of clients need not read them all for it.
ClientList posted_client(std::int64_t company_id, const std::string& posted) {
  const std::optional<std::int64_t> id = posted_id(posted);
  if (!id) return client_list();
  std::optional<clients::Client> client = clients::client_model().get(*id);
  if (!client || client->company_profile != company_id || !client->is_active) return client_list();
  return client_list({std::move(*client)});
}

// A typo in the year (2062 for 2026) still makes a valid date, but it opens
// a number series outside every report year: the user is told at once.
void warn_about_distant_issue_date(Request& request, const Invoice& saved) {
  const auto today = std::chrono::sys_days(support::local_today());
  const auto issued = std::chrono::sys_days(saved.issue_date);
  if (std::chrono::abs(issued - today) > std::chrono::days(365))
    framework::flash_warning(request,
                             "Izrakstīšanas datums ir vairāk nekā gadu attālu no šodienas. "
                             "Pārbaudiet, vai tas ir pareizs.");
}

Response save_redirect(Request& request, const Invoice& saved) {
  warn_about_distant_issue_date(request, saved);
  if (request.form.value("save_action") == "save_back")
    return framework::redirect_to(request, "invoice_list");
  return framework::redirect_to(request, "invoice_detail", {saved.id});
}

TemplateData company_data(const companies::CompanyProfile& company) {
  return TemplateData{{"id", company.id}, {"name", company.name}};
}

// A saved line whose VAT contradicts the client's treatment is named at once,
// not only when the e-invoice is validated.
void flash_client_vat_warnings(Request& request, const DocumentSaveResult& saved) {
  for (const std::string& warning : saved.vat_warnings) framework::flash_warning(request, warning);
}

// The client of `clients` that `id` names, or none.
const clients::Client* client_among(const std::vector<clients::Client>& clients, std::int64_t id) {
  for (const clients::Client& client : clients)
    if (client.id == id) return &client;
  return nullptr;
}

struct Editor {
  std::optional<InvoiceForm> form;
  std::optional<InvoiceLineFormSet> formset;
  std::optional<framework::Form> metadata;
  std::shared_ptr<LineFormContext> context;
  ClientList clients = client_list();
  std::set<std::int64_t> selected_items;
  // The form asks the user to confirm taxed lines for a client treated
  // without VAT: the save refused them, or the stored lines carry them.
  bool ask_client_vat_confirmation = false;

  bool is_valid() {
    bool valid = form->is_valid();
    valid = formset->is_valid() && valid;
    if (metadata) valid = metadata->is_valid() && valid;
    return valid;
  }

  // What the valid forms give the document service.
  DocumentDraft draft() const {
    DocumentDraft out;
    out.header = form->cleaned_invoice();
    out.lines = formset->cleaned_lines();
    if (metadata) out.references = cleaned_einvoice_metadata(*metadata);
    out.client_vat_rate_confirmed = form->client_vat_rate_confirmed();
    out.files_not_with_buyer_confirmed = form->files_not_with_buyer_confirmed();
    return out;
  }
  // A refused save's messages, on the form, which asks for the confirmation
  // when the refusal can be confirmed.
  void show_refusals(const DocumentSaveResult& result) {
    for (const std::string& message : result.refusals) form->add_error("", message);
    ask_client_vat_confirmation = ask_client_vat_confirmation || result.client_vat_rate_unconfirmed;
  }
};

// Where the user checks a client's VAT number: the check on its detail page.
std::string vies_check_url(Request& request, std::int64_t client_id) {
  if (!request.dispatcher || !request.dispatcher->router().has_route("client_detail")) return {};
  return framework::reverse(request, "client_detail", {client_id}) + "#vies-check";
}

// The value a field of the form's template data shows.
std::string shown_value(const TemplateData& form, std::string_view field) {
  const TemplateData* data = form.find(field);
  const TemplateData* value = data ? data->find("value") : nullptr;
  return value ? value->as_string() : std::string();
}

// The notice that the chosen client's reverse charge waits for VIES, shown
// for the client the form holds; the page script follows the client select.
TemplateData vies_pending_data(Request& request, const Editor& editor, const TemplateData& form) {
  const std::string chosen = shown_value(form, "client");
  TemplateData out{{"shown", false},
                   {"notice", std::string(clients::VIES_PENDING_NOTICE)},
                   {"check_url", std::string()}};
  for (const clients::Client& offered : *editor.clients) {
    if (std::to_string(offered.id) != chosen) continue;
    clients::Client client = offered;
    if (clients::reverse_charge_awaits_vies(client, clients::evidence_lookup_for(client.id))) {
      out["shown"] = true;
      out["check_url"] = vies_check_url(request, client.id);
    }
    break;
  }
  return out;
}

TemplateData form_page(Request& request, const Editor& editor, const std::string& heading,
                       const companies::CompanyProfile& company) {
  TemplateData page = TemplateData::object();
  page["form"] = editor.form->to_template();
  const TemplateData* confirm = page["form"].find(CONFIRM_CLIENT_VAT_RATE);
  page["show_client_vat_confirmation"] =
      confirm && (editor.ask_client_vat_confirmation || confirm->find("checked")->as_bool());
  page["vies_pending"] = vies_pending_data(request, editor, page["form"]);
  page["formset"] = editor.formset->to_template();
  page["active_page"] = "invoices";
  page["page_heading"] = heading;
  page["page_title"] = heading;
  page["missing_company_profile"] = false;
  page["missing_clients"] = false;
  page["company_profile"] = company_data(company);
  // The page carries the chosen client's entry; the script asks for any
  // other one the user picks (a company's thousand clients would make the
  // page too heavy to show at once).
  std::vector<clients::Client> chosen;
  const std::string chosen_id = shown_value(page["form"], "client");
  for (const clients::Client& client : *editor.clients)
    if (std::to_string(client.id) == chosen_id) chosen.push_back(client);
  page["client_vat_defaults"] = client_vat_defaults_json(
      std::move(chosen), [&](std::int64_t id) { return vies_check_url(request, id); },
      editor_clients(company.id).get());
  if (request.dispatcher && request.dispatcher->router().has_route("invoice_client_vat_defaults"))
    page["client_vat_defaults_url"] = framework::reverse(request, "invoice_client_vat_defaults");
  // The same for the catalogue: the items of the stored lines, the others
  // as a line picks them.
  page["product_service_defaults"] =
      product_service_defaults_payload(*editor.context, editor.selected_items, true);
  if (request.dispatcher &&
      request.dispatcher->router().has_route("invoice_product_service_defaults"))
    page["product_service_defaults_url"] =
        framework::reverse(request, "invoice_product_service_defaults");
  page["client_search"] = client_search_payload(*editor.clients, editor_clients(company.id).get());
  page["product_service_search"] =
      product_service_search_payload(*editor.context, editor.selected_items);
  page["vat_reference_meanings"] = vat_reference_meanings_payload();
  page["hide_document_type"] = true;
  page["show_einvoice_metadata"] = editor.metadata.has_value();
  page["einvoice_metadata_form"] = TemplateData();
  if (editor.metadata) {
    // The optional references stay folded unless they hold something.
    TemplateData metadata = editor.metadata->to_template();
    bool filled = false;
    for (const TemplateData& field : metadata["fields"].items())
      filled = filled || !field.find("value")->as_string().empty() ||
               field.find("has_errors")->as_bool();
    metadata["has_values_or_errors"] = filled;
    page["einvoice_metadata_form"] = metadata;
  }
  page["list_url"] = framework::reverse(request, "invoice_list");
  page["form_action"] = request.full_path();
  // The chosen PDF layout stays named on the form.
  const framework::TemplateData* layout = page["form"].find("selected_template");
  page["layout_name"] =
      get_template_by_id(layout ? layout->find("value")->as_string() : std::string()).name;
  page["layout_choice"] = layout && !layout->find("is_hidden")->as_bool();
  return page;
}

// A create page's form, whose number preview follows the typed issue date.
TemplateData preview_page(Request& request, const Editor& editor, const std::string& heading,
                          const companies::CompanyProfile& company, std::string_view type) {
  TemplateData page = form_page(request, editor, heading, company);
  framework::QueryDict query{{"type", std::string(type)}};
  page["number_preview_url"] =
      framework::reverse(request, "invoice_number_preview") + "?" + query.urlencode();
  // Back to the layout step, for a layout other than the one taken.
  page["layout_change_url"] =
      framework::reverse(request, "invoice_template_select") +
      (type == DOCUMENT_TYPE_PROFORMA ? std::string("?type=avansa-rekini") : std::string());
  return page;
}

Response missing_page(Request& request, const std::string& heading, bool no_company) {
  TemplateData page{{"form", TemplateData()},
                    {"formset", TemplateData()},
                    {"hide_document_type", true},
                    {"page_heading", heading},
                    {"page_title", heading},
                    {"active_page", "invoices"},
                    {"missing_company_profile", no_company},
                    {"missing_clients", !no_company},
                    {"list_url", framework::reverse(request, "invoice_list")}};
  if (request.dispatcher && request.dispatcher->router().has_route("company_profile"))
    page["company_profile_url"] = framework::reverse(request, "company_profile");
  if (request.dispatcher && request.dispatcher->router().has_route("client_create"))
    page["client_create_url"] = framework::reverse(request, "client_create");
  return framework::render(request, kFormTemplate, page);
}

Response create_page(Request& request, std::string_view type, const std::string& heading,
                     const std::string& message) {
  const std::optional<companies::CompanyProfile> company = companies::current_company_profile();
  if (!company) return missing_page(request, heading, true);
  Editor editor;
  // A post reads its own client only; a page shown (or a post that does not
  // name an offered client) every offered one.
  const bool posted = request.method == "POST";
  if (posted) editor.clients = posted_client(company->id, request.form.value("client"));
  const bool narrowed = !editor.clients->empty();
  if (!narrowed) editor.clients = offered_clients(company->id);
  if (editor.clients->empty()) return missing_page(request, heading, false);

  const LayoutDescriptor layout = get_template_by_id(request.query.get("template"));
  const auto today = support::local_today();
  Invoice start;
  start.company_profile = company->id;
  start.document_type = std::string(type);
  // A post that carries the shown preview keeps it on a second showing, and a
  // save draws the number anyway: only a blank one needs the preview again.
  const bool number_posted =
      request.method == "POST" && !support::trim(request.form.value("invoice_number")).empty();
  if (!number_posted) start.invoice_number = next_invoice_number(*company, type);
  start.issue_date = today;
  start.due_date =
      std::chrono::year_month_day(std::chrono::sys_days(today) + std::chrono::days(14));
  start.currency = company->default_currency;
  start.selected_template = layout.id;
  const bool is_final = type == DOCUMENT_TYPE_INVOICE;

  editor.context = std::make_shared<LineFormContext>();
  editor.context->company_id = company->id;
  editor.context->load();
  InvoiceFormOptions options{company, std::string(type), client_choices(*editor.clients), false};

  if (request.method != "POST") {
    editor.form.emplace(start, options);
    editor.formset.emplace(editor.context, 0);
    if (is_final) editor.metadata = invoice_einvoice_metadata_form(std::nullopt);
    return framework::render(request, kFormTemplate,
                             preview_page(request, editor, heading, *company, type));
  }

  framework::QueryDict data = request.form;
  if (support::trim(data.value("selected_template")).empty())
    data.set("selected_template", layout.id);
  const auto bind = [&] {
    editor.context->client_vat = client_line_vat(*editor.clients, data.value("client"));
    editor.form.emplace(start, options, std::map<std::string, std::string>{}, &data);
    editor.formset.emplace(editor.context, 0, &data);
    if (is_final) editor.metadata = invoice_einvoice_metadata_form(std::nullopt, &data);
  };
  bind();
  // The page shown again offers every client, as its first showing did, with
  // the save's refusals on it.
  const auto form_again = [&](const std::vector<std::string>& refusals) {
    if (narrowed) {
      editor.clients = offered_clients(company->id);
      options.clients = client_choices(*editor.clients);
      bind();
      editor.is_valid();
    }
    for (const std::string& refusal : refusals) editor.form->add_error("", refusal);
    return framework::render(request, kFormTemplate,
                             preview_page(request, editor, heading, *company, type));
  };
  if (!editor.is_valid()) return form_again({});

  DocumentDraft draft = editor.draft();
  draft.header.company_profile = company->id;
  draft.header.document_type = std::string(type);
  const clients::Client* client = client_among(*editor.clients, draft.header.client);
  return framework::unless_disk_full(
      request,
      [&] {
        DocumentSaveResult saved = create_document(std::move(draft), {&*company, client});
        if (!saved.saved) {
          editor.ask_client_vat_confirmation = saved.client_vat_rate_unconfirmed;
          return form_again(saved.refusals);
        }
        framework::flash_success(
            request,
            message + " " + invoice_save_status_message(saved.document, saved.status_before));
        flash_client_vat_warnings(request, saved);
        return save_redirect(request, saved.document);
      },
      [&](const std::string& full) {
        editor.form->add_error("", full);
        return framework::render(request, kFormTemplate,
                                 preview_page(request, editor, heading, *company, type));
      });
}

// What the edit page of a cancelled document still lets change: nothing of
// its figures, and no credit either (a cancelled invoice is not credited).
std::string cancelled_document_edit_notice(const Invoice& document) {
  return document.document_type_label() +
         " ir atcelts: tā rindas, summas, klientu, datumus un valūtu vairs nevar labot; " +
         (document.is_credit_note() ? "piezīmes, noformējumu un kreditēšanas iemeslu"
          : document.is_proforma()  ? "piezīmes un noformējumu"
                                    : "piezīmes, noformējumu un e-rēķina atsauces") +
         " vari labot.";
}

// The edit page of a document whose lines are locked says what can no
// longer change (`message`, `lines_locked`) and, for a final invoice that
// can still be credited (the invoice itself, or the original of a credit
// invoice, with something left to credit), where the credit is made.
TemplateData locked_notice(Request& request, const Invoice& document,
                           const std::optional<Invoice>& original, std::string message,
                           std::string lines_locked) {
  std::optional<Invoice> creditable;
  if (document.document_type == DOCUMENT_TYPE_INVOICE) creditable = document;
  if (document.is_credit_note()) creditable = original;
  const bool can_credit = creditable && can_be_credited(*creditable) &&
                          credit_left(*creditable).left > Decimal() && request.dispatcher &&
                          request.dispatcher->router().has_route("credit_invoice_create");
  return TemplateData{
      {"message", std::move(message)},
      {"lines_locked", std::move(lines_locked)},
      {"credit_url", can_credit
                         ? framework::reverse(request, "credit_invoice_create", {creditable->id})
                         : std::string()},
      {"credit_label", document.is_credit_note() ? "Izveidot jaunu kredītrēķinu par atlikušo summu"
                                                 : "Izveidot kredītrēķinu"}};
}

// The edit page of one stored document: the document as read (under the
// save's lock for a post), its company and, for a credit invoice, its
// original with what is left to credit (`left`, the lock's, when given).
struct EditPage {
  EditPage(const Invoice& stored, const companies::CompanyProfile& owner,
           const CreditLeft* locked_left, bool is_issued)
      : document(stored), company(owner), issued(is_issued) {
    if (document.is_credit_note() && document.original_invoice)
      original = invoice_model().get(document.original_invoice);
    if (original) {
      left = locked_left ? *locked_left : credit_left(*original, &document);
      // A cancelled credit credits nothing: no remaining amount is its to name.
      if (document.status != STATUS_CANCELLED) remaining = left.left;
      later = later_counting_credit(document);
    }
    load_editor();
  }

  const Invoice document;
  const companies::CompanyProfile company;
  // Whether the document is issued, decided once (it reads its delivery
  // notes): by the save's lock for a post.
  const bool issued;
  // A file of it was made while it is not issued: a change of its figures
  // asks the user's word that the file has not reached the buyer.
  bool files_made_not_issued() const { return files_made_not_handed_out(document, issued); }
  std::optional<Invoice> original;
  // The newest later credit of the same original: it builds on this one's
  // figures, so the lines cannot change (credit_order.h).
  std::optional<Invoice> later;
  CreditLeft left;
  std::optional<Decimal> remaining;
  Editor editor;

 private:
  // The offered clients (a credit invoice keeps its own) and the line
  // forms' catalogue and earlier credits.
  void load_editor() {
    if (document.is_credit_note()) {
      if (auto client = clients::client_model().get(document.client))
        editor.clients = client_list({*client});
    } else {
      editor.clients = offered_clients(company.id, document.client);
    }
    editor.selected_items = selected_product_service_ids(lines_of(document.id));
    editor.context = std::make_shared<LineFormContext>();
    editor.context->company_id = company.id;
    if (original) {
      editor.context->credit_original_invoice = *original;
      editor.context->editing_credit_invoice = document.id;
    }
    editor.context->figures_locked = issued || later.has_value();
    editor.context->load(original ? &left : nullptr);
  }
};

// The forms over the stored document, bound to `data` when given.
void bind_edit(EditPage& edit, const framework::QueryDict* data) {
  const Invoice& document = edit.document;
  const bool is_credit = document.is_credit_note();
  InvoiceFormOptions options{edit.company, document.document_type,
                             client_choices(*edit.editor.clients), is_credit};
  options.lock_figures = edit.issued;
  // The layout is the one thing of how a stored document prints that its
  // form chooses: issued or not, a new layout changes none of its figures.
  options.choose_layout = true;
  options.ask_files_not_with_buyer = edit.files_made_not_issued();
  if (data && !is_credit)
    edit.editor.context->client_vat = client_line_vat(*edit.editor.clients, data->value("client"));
  if (data)
    edit.editor.form.emplace(document, options, std::map<std::string, std::string>{}, data);
  else
    edit.editor.form.emplace(document, options);
  edit.editor.formset.emplace(edit.editor.context, document.id, data);
  if (document.document_type == DOCUMENT_TYPE_INVOICE)
    edit.editor.metadata =
        invoice_einvoice_metadata_form(einvoice_metadata_or_none(document), data);
}

TemplateData edit_page(Request& request, const EditPage& edit) {
  const Invoice& document = edit.document;
  const bool is_credit = document.is_credit_note();
  const std::string heading = std::string("Labot ") + (is_credit                ? "kredītrēķinu"
                                                       : document.is_proforma() ? "avansa rēķinu"
                                                                                : "rēķinu");
  TemplateData ctx = form_page(request, edit.editor, heading, edit.company);
  if (edit.issued)
    ctx["issued_notice"] =
        locked_notice(request, document, edit.original,
                      document.status == STATUS_CANCELLED ? cancelled_document_edit_notice(document)
                                                          : issued_document_edit_refusal(document),
                      "Rindas ir tikai lasāmas: dokuments ir izrakstīts.");
  else if (edit.later)
    ctx["issued_notice"] = locked_notice(
        request, document, edit.original, later_credit_edit_refusal(*edit.later),
        "Rindas ir tikai lasāmas: uz tām balstās kredītrēķins " + edit.later->invoice_number + ".");
  else
    ctx["issued_notice"] = TemplateData();
  ctx["files_made_notice"] = edit.files_made_not_issued()
                                 ? TemplateData(std::string(FILES_MADE_EDIT_NOTICE))
                                 : TemplateData();
  ctx["is_credit_invoice"] = is_credit;
  ctx["original_invoice"] =
      edit.original ? invoice_row_data(request, *edit.original, "") : TemplateData();
  ctx["remaining_credit"] =
      edit.remaining ? TemplateData(display_money(*edit.remaining)) : TemplateData();
  ctx["invoice"] = invoice_row_data(request, document, "");
  return ctx;
}

// What the saved edit tells the user, and where it goes next.
Response edit_saved_redirect(Request& request, const DocumentSaveResult& saved) {
  framework::flash_success(request,
                           saved.document.document_type_label() + " saglabāts. " +
                               invoice_save_status_message(saved.document, saved.status_before));
  if (!saved.status_warning.empty()) framework::flash_warning(request, saved.status_warning);
  flash_client_vat_warnings(request, saved);
  return save_redirect(request, saved.document);
}

}  // namespace

Response invoice_number_preview_view(Request& request) {
  const std::optional<companies::CompanyProfile> company = companies::current_company_profile();
  const std::string type = request.query.value("type") == DOCUMENT_TYPE_PROFORMA
                               ? std::string(DOCUMENT_TYPE_PROFORMA)
                               : std::string(DOCUMENT_TYPE_INVOICE);
  std::string error;
  const auto date = form_issue_date(request.query.value("issue_date"), error);
  if (!company || !date)
    return framework::json_response({{"invoice_number", ""}, {"error", error}}, 400);
  return framework::json_response(
      {{"invoice_number", preview_invoice_number(*company, *date, type)}});
}

Response invoice_client_vat_defaults_view(Request& request) {
  const std::optional<std::int64_t> id = posted_id(request.query.value("client"));
  std::optional<clients::Client> client;
  if (id) client = clients::client_model().get(*id);
  if (!client || !client->is_active) return framework::Response::json_text("{}", 404);
  return framework::Response::json_text(client_vat_defaults_json(
      {*client}, [&](std::int64_t client_id) { return vies_check_url(request, client_id); },
      editor_clients(client->company_profile).get()));
}

Response invoice_product_service_defaults_view(Request& request) {
  const std::optional<std::int64_t> id = posted_id(request.query.value("product_service"));
  std::optional<products::ProductService> item;
  if (id) item = products::product_service_model().get(*id);
  if (!item || !item->is_active) return framework::Response::json_text("{}", 404);
  const std::shared_ptr<const EditorData> kept = editor_catalogue(item->company_profile);
  const auto found = kept->item_entries.find(item->id);
  return framework::Response::json_text(
      "{" + (found != kept->item_entries.end() ? found->second : item_entry_of(*item)) + "}");
}

Response invoice_create_view(Request& request) {
  return create_page(request, DOCUMENT_TYPE_INVOICE, "Izveidot rēķinu", "Rēķins saglabāts.");
}

Response proforma_create_view(Request& request) {
  return create_page(request, DOCUMENT_TYPE_PROFORMA, "Avansa rēķins", "Avansa rēķins saglabāts.");
}

Response credit_invoice_create_view(Request& request) {
  std::optional<Invoice> original = invoice_model().get(request.int_param("original_pk"));
  if (!original || original->document_type != DOCUMENT_TYPE_INVOICE)
    throw framework::Http404("No final invoice");
  if (!can_be_credited(*original)) {
    framework::flash_error(request, NOT_CREDITABLE);
    return framework::redirect_to(request, "credit_source_select");
  }
  const std::optional<companies::CompanyProfile> company =
      companies::company_profile_model().get(original->company_profile);
  if (!company) throw framework::Http404("No company");

  // Holding the save's lock from here on makes the remaining credit and the
  // earlier credits of each line the ones the save will see: what is left
  // is read once, and the page, its lines and the save all take it.
  std::optional<DocumentLock> lock;
  if (request.method == "POST") {
    lock.emplace(original->id);
    original = lock->document();
    if (!original) throw framework::Http404("No final invoice");
  }
  const CreditLeft left = lock ? lock->credit_left() : credit_left(*original);
  if (left.left <= Decimal()) {
    framework::flash_error(request, "Šis rēķins jau ir pilnībā kreditēts.");
    return framework::redirect_to(request, "invoice_detail", {original->id});
  }
  const std::vector<InvoiceLine> original_lines = lines_of(original->id);
  Invoice start;
  start.company_profile = original->company_profile;
  start.client = original->client;
  start.document_type = std::string(DOCUMENT_TYPE_CREDIT);
  start.invoice_number = next_credit_note_number(*original);
  start.issue_date = support::local_today();
  start.due_date = original->due_date;
  start.currency = original->currency;
  start.bank_account = original->bank_account;
  start.selected_template = original->selected_template;
  start.original_invoice = original->id;
  start.status = std::string(STATUS_PREPARED);

  Editor editor;
  if (auto client = clients::client_model().get(original->client))
    editor.clients = client_list({*client});
  editor.selected_items = selected_product_service_ids(original_lines);
  editor.context = std::make_shared<LineFormContext>();
  editor.context->company_id = original->company_profile;
  editor.context->credit_original_invoice = *original;
  editor.context->load(&left);
  InvoiceFormOptions options{company, std::string(DOCUMENT_TYPE_CREDIT),
                             client_choices(*editor.clients), true};
  const int extra = std::max<int>(0, static_cast<int>(original_lines.size()) - 1);
  const Decimal remaining = left.left;
  // All that is left of each group can be credited in one credit whatever
  // came before, so no cent stays that no return or discount reaches. Once
  // every line came back in full (credits an earlier release let run
  // apart), that is the one credit left to make.
  const bool rest = !rest_credit_lines(original_lines, left.groups).empty();
  const bool all_returned = rest && every_line_returned(*original);

  const auto page = [&] {
    TemplateData ctx = form_page(request, editor, "Izveidot kredītrēķinu", *company);
    ctx.merge(TemplateData{{"is_credit_invoice", true},
                           {"original_invoice", invoice_row_data(request, *original, "")},
                           {"remaining_credit", display_money(remaining)}});
    if (!rest) {
      ctx["credit_rest"] = TemplateData();
    } else if (all_returned) {
      ctx["credit_rest"] = TemplateData{
          {"only", true},
          {"text", "Visas rēķina rindas jau ir atgrieztas, bet noapaļošanas dēļ palikuši " +
                       display_money(remaining) + " " + original->currency +
                       ". Saglabā šo kredītrēķinu: tas kreditē atlikumu, un rēķins būs pilnībā "
                       "kreditēts."}};
    } else {
      ctx["credit_rest"] = TemplateData{
          {"only", false},
          {"checked", request.method == "POST" && request.form.value("credit_rest") == "1"},
          {"text", "Kreditēt visu atlikušo summu " + display_money(remaining) + " " +
                       original->currency +
                       " vienā kredītrēķinā: rindas zemāk netiek ņemtas vērā, un rēķins būs "
                       "pilnībā kreditēts."}};
    }
    ctx["show_einvoice_metadata"] = TemplateData();
    return ctx;
  };

  if (request.method != "POST") {
    editor.form.emplace(start, options);
    editor.formset.emplace(editor.context, 0, nullptr, extra, credit_line_initial(original_lines));
    return framework::render(request, kFormTemplate, page());
  }

  framework::QueryDict data = request.form;
  data.set("document_type", std::string(DOCUMENT_TYPE_CREDIT));
  data.set("client", std::to_string(original->client));
  data.set("currency", original->currency);
  data.set("invoice_number", start.invoice_number);
  data.set("selected_template", original->selected_template);
  editor.form.emplace(start, options, std::map<std::string, std::string>{}, &data);
  editor.formset.emplace(editor.context, 0, &data, extra, credit_line_initial(original_lines));
  if (!editor.is_valid()) {
    lock->release();
    return framework::render(request, kFormTemplate, page());
  }
  return framework::unless_disk_full(
      request,
      [&] {
        DocumentDraft draft = editor.draft();
        draft.credit_rest = rest && data.value("credit_rest") == "1";
        DocumentSaveResult saved = lock->credit(
            std::move(draft), {&*company, client_among(*editor.clients, original->client)});
        if (!saved.saved) {
          editor.show_refusals(saved);
          return framework::render(request, kFormTemplate, page());
        }
        framework::flash_success(request, "Kredītrēķins saglabāts.");
        return save_redirect(request, saved.document);
      },
      [&](const std::string& full) {
        editor.form->add_error("", full);
        return framework::render(request, kFormTemplate, page());
      });
}

Response invoice_update_view(Request& request) {
  std::optional<Invoice> document = invoice_model().get(request.int_param("pk"));
  if (!document) throw framework::Http404("No document");
  const std::optional<companies::CompanyProfile> company =
      companies::company_profile_model().get(document->company_profile);
  if (!company) throw framework::Http404("No company");

  std::optional<DocumentLock> lock;
  if (request.method == "POST") {
    lock.emplace(document->id);
    document = lock->document();
    if (!document) throw framework::Http404("No document");
  }
  EditPage edit(*document, *company,
                lock && document->is_credit_note() ? &lock->credit_left() : nullptr,
                lock ? lock->issued() : is_issued_document(*document));
  const auto page = [&] { return edit_page(request, edit); };
  if (request.method != "POST") {
    bind_edit(edit, nullptr);
    // Stored lines that contradict the client's treatment are confirmed
    // again with the next save; an issued document's cannot change.
    if (!document->is_credit_note() && !edit.issued)
      edit.editor.ask_client_vat_confirmation =
          !client_vat_confirmation_conflicts(load_rule_context(*document)).empty();
    return framework::render(request, kFormTemplate, page());
  }
  bind_edit(edit, &request.form);
  if (!edit.editor.is_valid()) {
    lock->release();
    return framework::render(request, kFormTemplate, page());
  }
  DocumentDraft draft = edit.editor.draft();
  const clients::Client* client = client_among(*edit.editor.clients, draft.header.client);
  return framework::unless_disk_full(
      request,
      [&] {
        DocumentSaveResult saved = lock->edit(std::move(draft), {&*company, client});
        if (!saved.saved) {
          edit.editor.show_refusals(saved);
          return framework::render(request, kFormTemplate, page());
        }
        return edit_saved_redirect(request, saved);
      },
      [&](const std::string& full) {
        edit.editor.form->add_error("", full);
        return framework::render(request, kFormTemplate, page());
      });
}

}  // namespace tarvelo::invoices
