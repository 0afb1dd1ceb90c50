// The client pages.
#include "clients/pages.h"

#include <map>

#include "clients/client_form.h"
#include "clients/client_vat.h"
#include "clients/vat_check_pages.h"
#include "clients/vat_evidence.h"
#include "clients/vat_evidence_writer.h"
#include "core/addressing.h"
#include "db/database.h"
#include "db/transaction.h"
#include "framework/disk_full.h"
#include "framework/dispatcher.h"
#include "framework/errors.h"
#include "framework/forms.h"
#include "framework/messages.h"
#include "framework/model_query.h"
#include "framework/model_values.h"
#include "framework/pagination.h"
#include "framework/templates.h"
#include "invoices/codes/einvoice_vat_references.h"
#include "invoices/codes/invoice_choices.h"
#include "support/text.h"

namespace tarvelo::clients {

using framework::Op;
using framework::Query;
using framework::Request;
using framework::Response;
using framework::TemplateData;

namespace {

// Flash text for a create or a plain save; a save that also runs the VAT check flashes the check's
// own outcome instead.
constexpr const char* kSaved = "Klienta dati saglabāti.";
// The detail query adds no order_by, so these are the first 20 rows in the evidence model's own
// order.
constexpr std::size_t kDetailEvidenceRows = 20;

// Throws Http404 when there is no current company profile; the restore page needs the company id
// before it opens its write transaction.
companies::CompanyProfile require_company() {
  auto company = _current_company_profile();
  if (!company) throw framework::Http404("Uzņēmuma profils nav atrasts.");
  return *company;
}

// The client `pk` of the current company, or 404.
Client company_client(const Request& request) {
  // The client is looked up only within the current company, so an id that belongs to another
  // company gets the same 404 as one that does not exist; with no profile the lookup is skipped.
  auto company = _current_company_profile();
  const std::int64_t pk = request.int_param("pk");
  auto client = company ? find_company_client(company->id, pk) : std::nullopt;
  if (!client) throw framework::Http404("Klients nav atrasts.");
  return *client;
}

// Reverses the named route with the id as its only argument.
std::string url(const Request& request, std::string_view name, std::int64_t id) {
  return request.dispatcher->router().reverse(name, {id});
}

// A listed VAT reference by its Latvian text (the derived defaults store a
// key or an alias); free text as it was written.
std::string vat_reference_display(const std::string& reference) {
  // A reference that find_vat_reference recognises, as a key or as an alias, shows the label of
  // its key from VAT_REFERENCE_CHOICES; any other text comes back unchanged.
  const invoices::VatReference* listed = invoices::find_vat_reference(reference);
  if (!listed) return reference;
  return invoices::choice_label(invoices::VAT_REFERENCE_CHOICES, listed->key);
}

// What the templates show of a client; `lookup` finds the evidence row of
// its last check for the effective VAT status.
TemplateData client_data(const Request& request, Client& c, const ViesEvidenceLookup& lookup) {
  // All three VAT status fields and vies_pending use the same lookup, so the badge, its text and
  // the notice describe one evidence row.
  TemplateData out{
      {"id", c.id},
      {"name", c.name},
      {"client_type", c.client_type},
      {"client_type_display",
       client_model().descriptor().column("client_type")->choice_label(c.client_type)},
      {"is_natural_person", c.client_type == CLIENT_TYPE_NATURAL_PERSON},
      {"identification_label", c.identification_label()},
      {"registration_number", c.registration_number},
      {"vat_number", c.vat_number},
      {"email", c.email},
      {"phone", c.phone},
      {"contact_person", c.contact_person},
      {"country_code", c.country_code},
      {"country_name", core::country_name(c.country_code)},
      {"legal_address", core::format_structured_address(core::structured_address_of(c))},
      {"delivery_address", c.resolved_delivery_address()},
      {"notes", c.notes},
      {"is_active", c.is_active},
      {"vat_status", effective_vat_validation_status(c, lookup)},
      {"vat_status_display", effective_vat_validation_status_display(c, lookup)},
      {"vat_status_badge_class", effective_vat_status_badge_class(c, lookup)},
      {"vat_validation_message", c.vat_validation_message},
      {"vies_company_name", c.vies_company_name},
      {"vies_company_address", c.vies_company_address},
      {"transaction_vat_type_display", client_model()
                                           .descriptor()
                                           .column("transaction_vat_type")
                                           ->choice_label(c.transaction_vat_type)},
      {"default_vat_rate",
       framework::format_form_decimal(c.default_vat_rate.quantize(2, support::Rounding::HalfUp))},
      {"default_vat_category", c.default_vat_category},
      {"default_vat_reference", vat_reference_display(c.default_vat_reference)},
      {"endpoint_id", c.resolved_endpoint_id()},
      {"endpoint_scheme", c.resolved_endpoint_scheme()},
      {"endpoint_error", c.endpoint_resolution_error()},
      {"detail_url", url(request, "client_detail", c.id)},
      {"edit_url", url(request, "client_update", c.id)},
      {"deactivate_url", url(request, "client_deactivate", c.id)},
      {"restore_url", url(request, "client_restore", c.id)},
      {"validate_vat_url", url(request, "client_validate_vat", c.id)}};
  // Trimmed, so a VAT number made only of spaces counts as none.
  out["has_vat_number"] = !support::trim(c.vat_number).empty();
  // Until VIES confirms the number, the client's invoices carry Latvian VAT.
  const bool pending = reverse_charge_awaits_vies(c, lookup);
  out["vies_pending"] = pending;
  out["vies_pending_notice"] = pending ? std::string(VIES_PENDING_NOTICE) : std::string();
  out["has_vat_message"] = !c.vat_validation_message.empty();
  out["has_vies_name"] = !c.vies_company_name.empty();
  out["has_vies_address"] = !c.vies_company_address.empty();
  out["has_vat_reference"] = !c.default_vat_reference.empty();
  // Tests the resolved endpoint id already placed in out, not the raw endpoint_id column.
  out["has_endpoint"] = !out["endpoint_id"].as_string().empty();
  // The detail page's list of particulars; a blank one shows a dash.
  TemplateData& details = out["details"] = TemplateData::list();
  // The registration number row takes the client's identification_label, the same label the
  // template gets on its own.
  const std::pair<std::string, std::string> rows[] = {
      {"Klienta tips", out["client_type_display"].as_string()},
      {c.identification_label(), c.registration_number},
      {"PVN numurs", c.vat_number},
      {"Juridiskā adrese", out["legal_address"].as_string()},
      {"Piegādes adrese", out["delivery_address"].as_string()},
      {"Valsts", out["country_name"].as_string()},
      {"E-pasts", c.email},
      {"Tālrunis", c.phone},
      {"Kontaktpersona", c.contact_person},
      {"Piezīmes", c.notes}};
  // Values are not trimmed, so only a truly empty value shows the dash.
  for (const auto& [label, value] : rows)
    details.push_back(TemplateData{{"label", label}, {"value", value.empty() ? "—" : value}});
  return out;
}

// With no duplicate the template gets an empty value; otherwise it gets the duplicate's id, name
// and detail link.
TemplateData duplicate_data(const Request& request, const std::optional<Client>& c) {
  if (!c) return TemplateData();
  return TemplateData{
      {"id", c->id}, {"name", c->name}, {"detail_url", url(request, "client_detail", c->id)}};
}

// The document an evidence row belongs to; "manual", the record's word for a
// check made on the client page, is said in words (no number looks like it).
std::string related_document_words(const VatValidationEvidence& evidence) {
  // The shown text is related_document_display; only the exact word "manual" is replaced.
  std::string related = evidence.related_document_display();
  return related == "manual" ? std::string("Bez dokumenta (manuāla pārbaude)") : related;
}

// The detail page's evidence rows, as the model orders them.
TemplateData evidence_data(const Request& request, const Client& client,
                           const std::vector<VatValidationEvidence>& rows) {
  // The checked_at column is looked up once and used to format every row's time through
  // display_value.
  const auto& checked_at = *vat_validation_evidence_model().descriptor().column("checked_at");
  TemplateData out = TemplateData::list();
  for (const VatValidationEvidence& e : rows) {
    // PDF and JSON links are built for every row even when a path is empty; has_pdf and has_json
    // tell the template whether to offer them.
    auto file_url = [&](const char* type) {
      return request.dispatcher->router().reverse("client_vat_evidence_file",
                                                  {client.id, e.id, std::string(type)});
    };
    out.push_back(TemplateData{{"checked_at", framework::display_value(checked_at, e.checked_at)},
                               {"vat_number", e.vat_number},
                               {"status_display", evidence_status_label(e.validation_status)},
                               {"status_badge_class", e.status_badge_class()},
                               {"check_source_display", check_source_label(e.check_source)},
                               {"related_document", related_document_words(e)},
                               {"vies_company_name", e.vies_company_name},
                               {"has_pdf", !e.evidence_pdf_path.empty()},
                               {"has_json", !e.evidence_json_path.empty()},
                               {"pdf_url", file_url("pdf")},
                               {"json_url", file_url("json")}});
  }
  return out;
}

// Shared by create and edit: a null client (create) leaves the client data empty and sends cancel
// to the list; a null form is used when there is no company profile.
Response render_form(Request& request, ClientForm* form, const Client* client,
                     bool missing_company_profile, const char* heading) {
  TemplateData page{
      {"client", TemplateData()}, {"form", TemplateData()},
      {"active_page", "clients"}, {"missing_company_profile", missing_company_profile},
      {"page_heading", heading},  {"page_title", heading}};
  if (client) {
    // client_data takes a non-const Client, so it works on this copy and the caller's client is
    // left as it was.
    Client shown = *client;
    page["client"] = client_data(request, shown, evidence_lookup_for(shown.id));
  }
  if (form) {
    page["form"] = form->form().to_template();
    page["active_duplicate"] = duplicate_data(request, form->active_duplicate());
    page["inactive_duplicate"] = duplicate_data(request, form->inactive_duplicate());
  }
  page["cancel_url"] = client ? url(request, "client_detail", client->id)
                              : request.dispatcher->router().reverse("client_list");
  return framework::render(request, "clients/client_form.html", page);
}

}  // namespace

// Thin wrapper over companies::current_company_profile.
std::optional<companies::CompanyProfile> _current_company_profile() {
  return companies::current_company_profile();
}

// Empty without a profile; otherwise every client of the company, since no is_active filter is
// applied.
std::vector<Client> _current_company_clients() {
  auto company = _current_company_profile();
  if (!company) return {};
  return client_model().list(Query().where("company_profile", company->id));
}

Response client_list_view(Request& request) {
  // Status is trimmed and lowercased, and anything other than "all" or "inactive", including a
  // missing value, becomes "active"; for example " ALL " becomes "all" and "x" becomes "active".
  const std::string q = support::trim(request.query.value("q"));
  std::string status = support::to_lower_ascii(support::trim(request.query.value("status")));
  if (status != "all" && status != "inactive") status = "active";

  std::vector<Client> clients;
  // Paginating over zero rows gives usable page info for the no-profile case, so the page still
  // renders an empty list.
  framework::PageInfo info = framework::paginate(request, 0);
  if (auto company = _current_company_profile()) {
    Query query = Query().where("company_profile", company->id);
    // "active" filters is_active true and "inactive" filters it false; "all" adds no filter.
    if (status != "all") query.where("is_active", status == "active");
    // The four Contains conditions are combined with OR and applied alongside the company and
    // status filters.
    if (!q.empty())
      query.any_of({framework::Condition::of("name", Op::Contains, q),
                    framework::Condition::of("registration_number", Op::Contains, q),
                    framework::Condition::of("vat_number", Op::Contains, q),
                    framework::Condition::of("email", Op::Contains, q)});
    // Counted before ordering, offset and limit, so the page count covers every match, not just
    // this page.
    info = framework::paginate(request, client_model().count(query));
    clients = client_model().list(query.order_by({"name"}).offset(info.offset).limit(info.length));
  }

  // One query for the evidence of every listed client, newest first, so the
  // effective VAT status of a row costs no query of its own.
  std::map<std::int64_t, std::vector<VatValidationEvidence>> evidence;
  // Skips the evidence query when the page lists no clients, so where_in never gets an empty id
  // list.
  if (!clients.empty()) {
    std::vector<db::Value> ids;
    for (const Client& c : clients) ids.emplace_back(c.id);
    // Rows come newest first, created_at then id, and push_back keeps that order inside each
    // client's vector.
    for (VatValidationEvidence& e : vat_validation_evidence_model().list(
             Query().where_in("client", ids).order_by({"-created_at", "-id"})))
      evidence[e.client].push_back(std::move(e));
  }
  TemplateData rows = TemplateData::list();
  for (Client& c : clients)
    rows.push_back(client_data(request, c, evidence_lookup_in(evidence[c.id])));
  const char* heading = status == "inactive" ? "Deaktivizētie klienti"
                        : status == "all"    ? "Visi klienti"
                                             : "Aktīvie klienti";
  std::string empty_title = "Klienti nav atrasti";
  std::string empty_message =
      "Pievieno pirmo klientu, lai varētu sagatavot rēķinus un saglabāt rekvizītus.";
  // A search takes precedence: with a query the message speaks of the search even in the inactive
  // view.
  if (!q.empty()) {
    empty_message = "Meklēšanai neatbilst neviens klients izvēlētajā skatā.";
  } else if (status == "inactive") {
    empty_title = "Nav deaktivizētu klientu";
    empty_message = "Deaktivizētie klienti būs redzami šeit un tos varēs atjaunot.";
  }
  TemplateData page = framework::pagination_context(request, info, rows);
  page["clients"] = rows;
  const std::string others = framework::pagination_query(request);
  // Other query parameters are given a trailing "&" so the template can append the page parameter;
  // for example "q=abc" becomes "q=abc&", and none stays empty.
  page["page_query_prefix"] = others.empty() ? others : others + "&";
  // Reflects only the clients on the current page.
  page["has_clients"] = !clients.empty();
  page["query"] = q;
  page["client_status"] = status;
  page["status_active"] = status == "active";
  page["status_inactive"] = status == "inactive";
  page["status_all"] = status == "all";
  page["client_list_heading"] = heading;
  page["empty_title"] = empty_title;
  page["empty_message"] = empty_message;
  page["active_page"] = "clients";
  page["page_title"] = "Klienti";
  return framework::render(request, "clients/client_list.html", page);
}

Response client_create_view(Request& request) {
  auto company = _current_company_profile();
  // Without a profile the page shows no form and the missing-profile notice, whatever the request
  // method.
  if (!company) return render_form(request, nullptr, nullptr, true, "Pievienot klientu");
  Client fresh;
  fresh.company_profile = company->id;
  fresh.country_code = "LV";
  ClientForm form(fresh);
  const auto page = [&] {
    return render_form(request, &form, nullptr, false, "Pievienot klientu");
  };
  // A request that is not POST renders the blank form with the company id and country code "LV"
  // preset.
  if (request.method != "POST") return page();
  form.bind(request);
  if (!form.is_valid()) return page();
  Client& client = form.client();
  // Set again after binding, so the saved row carries the current company's id whatever the bound
  // data held.
  client.company_profile = company->id;
  // Called without an evidence lookup, since a client not yet saved has no evidence rows.
  apply_client_vat_logic(client, /*save=*/false);
  // When the duplicate guard refuses the save, the form is shown again instead of redirecting.
  const auto save = [&] {
    if (!save_client_with_duplicate_guard(form)) return page();
    framework::flash_success(request, kSaved);
    return framework::redirect_to(request, "client_detail", {form.client().id});
  };
  // On a full disk, the message becomes a form-wide error (empty field name) and the form is shown
  // again.
  return framework::unless_disk_full(request, save, [&](const std::string& message) {
    form.form().add_error("", message);
    return page();
  });
}

Response client_detail_view(Request& request) {
  Client client = company_client(request);
  // The evidence table uses these rows, while the status in client_data comes from its own
  // evidence_lookup_for call.
  const std::vector<VatValidationEvidence> rows = vat_validation_evidence_model().list(
      Query().where("client", client.id).limit(kDetailEvidenceRows));
  TemplateData page{{"client", client_data(request, client, evidence_lookup_for(client.id))},
                    {"vat_evidence", evidence_data(request, client, rows)},
                    {"has_vat_evidence", !rows.empty()},
                    {"active_page", "clients"},
                    {"page_title", "Klienta detaļas"}};
  return framework::render(request, "clients/client_detail.html", page);
}

Response client_update_view(Request& request) {
  // Kept for the redirect target and the cancel link.
  const Client stored = company_client(request);
  ClientForm form(stored);
  const auto page = [&] { return render_form(request, &form, &stored, false, "Labot klientu"); };
  if (request.method != "POST") return page();
  form.bind(request);
  // With validate_vat the check decides the VAT defaults once it is saved.
  const bool validate_vat = request.form.get("validate_vat").has_value();
  if (!form.is_valid()) return page();
  // The same evidence lookup as the VAT payload: a plain save keeps the
  // defaults that the client's standing VIES result gives.
  if (!validate_vat)
    apply_client_vat_logic(form.client(), /*save=*/false, evidence_lookup_for(stored.id));
  const auto save = [&] {
    if (!save_client_with_duplicate_guard(form)) return page();
    // A plain save flashes kSaved; with validate_vat a VIES check runs after the client is saved.
    if (!validate_vat) {
      framework::flash_success(request, kSaved);
    } else {
      // A VatEvidenceError is flashed as an error, but the client stays saved and the page still
      // redirects.
      try {
        // Left empty when no user is logged in, so the evidence row gets no creator.
        std::optional<std::int64_t> user;
        if (request.user) user = request.user->id;
        flash_vat_check_outcome(request,
                                create_vies_evidence(form.client(), CHECK_SOURCE_MANUAL, {}, user));
      } catch (const VatEvidenceError& e) {
        framework::flash_error(
            request, std::string("PVN pārbaudes pierādījumu neizdevās saglabāt: ") + e.what());
      }
    }
    // Both paths end with a redirect to the edit page instead of rendering the POST response.
    return framework::redirect_to(request, "client_update", {stored.id});
  };
  return framework::unless_disk_full(request, save, [&](const std::string& message) {
    form.form().add_error("", message);
    return page();
  });
}

// An already inactive client gets an info message and a redirect to its detail page, with no
// write.
Response client_deactivate_view(Request& request) {
  Client client = company_client(request);
  if (!client.is_active) {
    framework::flash_info(request, "Klients jau ir deaktivizēts.");
    return framework::redirect_to(request, "client_detail", {client.id});
  }
  client.is_active = false;
  // Only the is_active column is written.
  save_client(client, {"is_active"});
  framework::flash_success(request, "Klients deaktivizēts. Vēsturiskie dokumenti ir saglabāti.");
  return framework::redirect_to(request, "client_list");
}

Response client_restore_view(Request& request) {
  // The company is resolved outside the transaction; only the client read and its write happen
  // under the lock.
  const companies::CompanyProfile company = require_company();
  const std::int64_t pk = request.int_param("pk");
  // The transaction alone serialises writers on SQLite: the row is read
  // under the write lock.
  const std::optional<bool> was_active =
      db::write_transaction(db::connection(), [&]() -> std::optional<bool> {
        auto client = find_company_client(company.id, pk);
        if (!client) return std::nullopt;
        if (client->is_active) return true;
        client->is_active = true;
        save_client(*client, {"is_active"});
        return false;
      });
  // The 404 is raised after the transaction has ended.
  if (!was_active) throw framework::Http404("Klients nav atrasts.");
  if (*was_active)
    framework::flash_info(request, "Klients jau ir aktīvs.");
  else
    framework::flash_success(request,
                             "Klients atjaunots. Tas atkal ir pieejams jauniem dokumentiem.");
  // Redirects with pk, since the client object existed only inside the transaction lambda.
  return framework::redirect_to(request, "client_detail", {pk});
}

}  // namespace tarvelo::clients
