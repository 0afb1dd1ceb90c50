// The list, detail, creation and status pages of delivery notes.
#include "delivery_notes/pages.h"

#include <map>

#include "clients/client.h"
#include "delivery_notes/detail_form.h"
#include "delivery_notes/page_data.h"
#include "delivery_notes/services.h"
#include "framework/dispatcher.h"
#include "framework/errors.h"
#include "framework/messages.h"
#include "framework/model_query.h"
#include "framework/pagination.h"
#include "framework/query_dict.h"
#include "framework/redirects.h"
#include "framework/router.h"
#include "framework/templates.h"
#include "invoices/invoice.h"
#include "support/text.h"

namespace tarvelo::delivery_notes {
namespace {

using framework::TemplateData;

constexpr std::string_view kListTemplate = "delivery_notes/delivery_note_list.html";
constexpr std::string_view kDetailTemplate = "delivery_notes/delivery_note_detail.html";

// True only when the value equals the value of one of STATUS_CHOICES, so the list view can drop
// any other status text from the query before filtering by it.
bool is_status_value(std::string_view value) {
  for (const auto& choice : STATUS_CHOICES())
    if (choice.value == value) return true;
  return false;
}

// Builds the query string of a list link, adding each parameter only when it is non-empty:
// filter_query("", "draft") carries just status=draft, and with both empty the dict stays empty.
std::string filter_query(const std::string& search, std::string_view status) {
  framework::QueryDict query;
  if (!search.empty()) query.add("q", search);
  if (!status.empty()) query.add("status", std::string(status));
  return query.urlencode();
}

// Numbers and names the list shows and searches, read once per page.
struct ListLookups {
  // Client id to name. A client that cannot be read is cached as an empty name, so it is looked up
  // once per page and then never matches a search.
  std::map<std::int64_t, std::string> client_names;
  std::map<std::int64_t, std::string> invoice_numbers;

  const std::string& client_name(std::int64_t id) {
    auto it = client_names.find(id);
    if (it == client_names.end()) {
      auto client = clients::client_model().get(id);
      it = client_names.emplace(id, client ? client->name : std::string()).first;
    }
    return it->second;
  }
  // Serves both final invoices and proformas. Id 0 means no linked invoice and is cached as an
  // empty number without a database read.
  const std::string& invoice_number(std::int64_t id) {
    auto it = invoice_numbers.find(id);
    if (it == invoice_numbers.end()) {
      auto invoice = id ? invoices::invoice_model().get(id) : std::nullopt;
      it = invoice_numbers.emplace(id, invoice ? invoice->invoice_number : std::string()).first;
    }
    return it->second;
  }
};

// True when the casefolded search text is a substring of any of six texts: the note number, the
// client's name, and, for the final invoice and the proforma, both the number snapshotted on the
// note and the invoice's current number. Empty texts are skipped. Each call may fill the lookup
// caches, which the row loop reuses.
bool matches(const DeliveryNote& note, const std::string& folded, ListLookups& lookups) {
  for (const std::string* text :
       {&note.number, &lookups.client_name(note.client), &note.related_invoice_number_snapshot,
        &lookups.invoice_number(note.related_invoice), &note.related_proforma_number_snapshot,
        &lookups.invoice_number(note.related_proforma)})
    if (!text->empty() && support::casefold(*text).find(folded) != std::string::npos) return true;
  return false;
}

// Shared by the GET path and the failed-POST path of the detail view, so the form is rendered as
// it stands next to freshly built note data.
TemplateData detail_page(Request& request, const DeliveryNote& note,
                         const DeliveryNoteDetailForm& form) {
  TemplateData page = TemplateData::object();
  page["delivery_note"] = delivery_note_detail_data(request, note);
  page["form"] = form.to_template();
  page["active_page"] = "delivery_notes";
  page["page_title"] = "Pavadzīmes detaļas";
  return page;
}

}  // namespace

// Filters by a valid status in the database query, then by search text in memory, then paginates,
// so page counts and links cover only the matching notes.
Response delivery_note_list_view(Request& request) {
  const std::string search = support::trim(request.query.value("q"));
  std::string status = support::trim(request.query.value("status"));
  // An unknown status such as ?status=xyz is cleared. That lists every status and makes the ""
  // filter (Visas) the active one.
  if (!is_status_value(status)) status.clear();

  framework::Query query;
  if (!status.empty()) query.where("status", status);
  std::vector<DeliveryNote> notes = delivery_note_model().list(query);
  ListLookups lookups;
  if (!search.empty()) {
    const std::string folded = support::casefold(search);
    std::erase_if(notes, [&](const DeliveryNote& n) { return !matches(n, folded, lookups); });
  }

  auto page_of = framework::paginate_items(request, notes);
  TemplateData rows = TemplateData::list();
  for (const DeliveryNote& note : page_of.items) {
    TemplateData row = delivery_note_row_data(request, note);
    // The client name is added here rather than by delivery_note_row_data; after a search, the
    // name is already in the cache.
    row["client_name"] = lookups.client_name(note.client);
    rows.push_back(std::move(row));
  }
  TemplateData page = framework::pagination_context(request, page_of.info, rows);
  page["delivery_notes"] = rows;
  page["has_delivery_notes"] = !page_of.items.empty();
  page["active_page"] = "delivery_notes";
  // One entry per DELIVERY_NOTE_STATUS_FILTERS item. Each link keeps the current search, and the
  // entry whose value equals the current status is marked active.
  TemplateData& filters = page["status_filters"] = TemplateData::list();
  for (const StatusFilter& f : DELIVERY_NOTE_STATUS_FILTERS)
    filters.push_back(TemplateData{{"value", f.value},
                                   {"label", f.label},
                                   {"query", filter_query(search, f.value)},
                                   {"is_active", f.value == status}});
  page["active_status_filter"] = status;
  page["search_query"] = search;
  // Clearing the search keeps the status filter: with status "signed" this gives the query of
  // status=signed alone.
  page["clear_search_query"] = filter_query({}, status);
  page["current_path"] = request.full_path();
  page["list_path"] = framework::reverse(request, "delivery_note_list");
  page["page_title"] = "Pavadzīmes";
  const std::string others = framework::pagination_query(request);
  // The template appends the page number. If pagination_query returns "q=abc", the link is
  // "?q=abc&page="; if it returns nothing, the link is "?page=".
  page["page_link"] = "?" + (others.empty() ? std::string() : others + "&") + "page=";
  return framework::render(request, kListTemplate, page);
}

// GET shows the note and its form; POST binds and validates the form. A valid save drops the
// stored PDF and redirects to the same page, so a reload does not post again. An invalid POST
// flashes an error and renders the page with the bound form.
Response delivery_note_detail_view(Request& request) {
  DeliveryNote note = delivery_note_or_404(request);
  DeliveryNoteDetailForm form(note);
  if (request.method == "POST") {
    form.bind(request);
    if (form.is_valid()) {
      DeliveryNote& saved = form.save();
      invalidate_delivery_note_pdf(saved);
      framework::flash_success(request, "Pavadzīmes dati saglabāti.");
      return framework::redirect_to(request, "delivery_note_detail", {note.id});
    }
    framework::flash_error(request,
                           "Pavadzīmes datus neizdevās saglabāt. Pārbaudi ievadīto informāciju.");
  }
  return framework::render(request, kDetailTemplate, detail_page(request, note, form));
}

// The requested status is passed on unchecked: update_delivery_note_status decides whether the
// move is allowed and refuses it with DeliveryNoteStatusTransitionError, which becomes a flash
// message. The PDF is dropped only after a successful move, and other exceptions are not caught
// here.
Response delivery_note_update_status_view(Request& request) {
  DeliveryNote note = delivery_note_or_404(request);
  const std::string status = support::trim(request.form.value("status"));
  const std::string next = support::trim(request.form.value("next"));
  try {
    DeliveryNote updated = update_delivery_note_status(note, status);
    invalidate_delivery_note_pdf(updated);
    framework::flash_success(request, "Pavadzīmes statuss atjaunināts.");
  } catch (const DeliveryNoteStatusTransitionError& e) {
    framework::flash_error(request, std::string("Statusu nevar mainīt: ") + e.what());
  }
  // Only a path on this site: an address elsewhere is ignored.
  if (!next.empty() && framework::is_safe_redirect_target(next)) return Response::redirect(next);
  return framework::redirect_to(request, "delivery_note_detail", {note.id});
}

// Asks remake_delivery_note for a replacement note; on success the message names the new number
// and the cancelled old one, and the user goes to the new note. Each of the three caught errors is
// flashed with the same prefix and sends the user back to the old note.
Response delivery_note_remake_view(Request& request) {
  const DeliveryNote note = delivery_note_or_404(request);
  try {
    DeliveryNoteCreationResult result = remake_delivery_note(note);
    for (const std::string& warning : result.warnings) framework::flash_warning(request, warning);
    framework::flash_success(
        request, "Pavadzīme izveidota no jauna: " + result.delivery_note.number + ". Pavadzīme " +
                     note.number + " atcelta.");
    return framework::redirect_to(request, "delivery_note_detail", {result.delivery_note.id});
  } catch (const DeliveryNoteStatusTransitionError& e) {
    framework::flash_error(request, std::string("Pavadzīmi nevar izveidot no jauna: ") + e.what());
  } catch (const DeliveryNoteCreationError& e) {
    framework::flash_error(request, std::string("Pavadzīmi nevar izveidot no jauna: ") + e.what());
  } catch (const framework::ModelValidationError& e) {
    framework::flash_error(request, "Pavadzīmi nevar izveidot no jauna: " + e.errors().joined());
  }
  return framework::redirect_to(request, "delivery_note_detail", {note.id});
}

// Creates a note from the invoice given by invoice_id. An unknown invoice is a 404. Every refusal,
// including creation and validation errors, flashes its reason and returns to the invoice's detail
// page.
Response create_delivery_note_from_invoice_view(Request& request) {
  auto invoice = invoices::invoice_model().get(request.int_param("invoice_id"));
  if (!invoice) throw framework::Http404("No invoice");
  const std::string back = invoice_detail_path(request, invoice->id);
  auto refuse = [&](std::string message) {
    framework::flash_error(request, std::move(message));
    return Response::redirect(back);
  };
  // The checks run in this order: document type first, then whether an active note already exists,
  // then goods lines. Only a final invoice with no active note and at least one goods line reaches
  // creation.
  if (invoice->document_type != invoices::DOCUMENT_TYPE_INVOICE)
    return refuse("Pavadzīmi var izveidot tikai no gala rēķina.");
  if (invoice_has_active_delivery_note(*invoice))
    return refuse("Šim rēķinam pavadzīme jau ir izveidota.");
  if (!invoice_has_goods_lines(*invoice))
    return refuse("Pavadzīmi nevar izveidot: rēķinā nav preču rindu.");
  try {
    DeliveryNoteCreationResult result = create_delivery_note_from_invoice(*invoice);
    for (const std::string& warning : result.warnings) framework::flash_warning(request, warning);
    framework::flash_success(request, "Pavadzīme izveidota.");
    return framework::redirect_to(request, "delivery_note_detail", {result.delivery_note.id});
  } catch (const DeliveryNoteCreationError& e) {
    return refuse(std::string("Pavadzīmi nevar izveidot: ") + e.what());
  } catch (const framework::ModelValidationError& e) {
    // A snapshot the note needs is missing (an empty address, say): the
    // transaction is rolled back and the user is told what to fill in.
    return refuse("Pavadzīmi nevar izveidot: " + e.errors().joined());
  }
}

// The generate-pdf, status and remake routes accept only POST. The list, detail and pdf-file
// routes have no method limit, which lets the detail page receive its own form's POST.
void add_delivery_note_urls(framework::Router& router) {
  router.add("delivery-notes/", "delivery_note_list", delivery_note_list_view);
  router.add("delivery-notes/<int:pk>/", "delivery_note_detail", delivery_note_detail_view);
  router
      .add("delivery-notes/<int:pk>/generate-pdf/", "delivery_note_generate_pdf",
           delivery_note_generate_pdf_view)
      .methods({"POST"});
  router.add("delivery-notes/<int:pk>/pdf/", "delivery_note_pdf_file", delivery_note_pdf_file_view);
  router
      .add("delivery-notes/<int:pk>/status/", "delivery_note_update_status",
           delivery_note_update_status_view)
      .methods({"POST"});
  router.add("delivery-notes/<int:pk>/remake/", "delivery_note_remake", delivery_note_remake_view)
      .methods({"POST"});
}

}  // namespace tarvelo::delivery_notes
