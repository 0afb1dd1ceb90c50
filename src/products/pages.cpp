// The catalogue's list, create and edit pages.
#include "products/pages.h"

#include "companies/company_profile.h"
#include "framework/disk_full.h"
#include "framework/dispatcher.h"
#include "framework/errors.h"
#include "framework/messages.h"
#include "framework/pagination.h"
#include "framework/query_dict.h"
#include "framework/templates.h"
#include "invoices/codes/invoice_choices.h"
#include "products/decimal_fields.h"
#include "products/product_service.h"
#include "products/product_service_form.h"
#include "support/text.h"

namespace tarvelo::products {
namespace {

using framework::Condition;
using framework::Op;
using framework::Query;
using framework::TemplateData;

// The one success message flashed by both the create and the edit page, just before each redirects
// to the item's edit page.
constexpr std::string_view kSaved = "Kataloga ieraksts saglabāts.";
constexpr std::string_view kListTemplate = "products/product_service_list.html";
constexpr std::string_view kFormTemplate = "products/product_service_form.html";

// Builds one item's template values, used both for each list row and for the item on the edit
// page. The price is shown with two places and a comma ("100,00"), and the rate without trailing
// zeros ("21"). The labels come from the item-type and VAT-category choice lists.
TemplateData item_data(const Request& request, const ProductService& item) {
  return TemplateData{
      {"id", item.id},
      {"name", item.name},
      {"code", item.code},
      {"description", item.description},
      {"item_type", item.item_type},
      {"item_type_label", invoices::choice_label(item_type_choices(), item.item_type)},
      {"is_goods", item.is_goods()},
      {"unit", item.unit},
      {"unit_code", item.unit_code},
      {"default_unit_price", LocalDecimalField::display(item.default_unit_price, 2)},
      {"default_vat_rate", VatRateDecimalField::display_rate(item.default_vat_rate)},
      {"default_vat_category_label",
       invoices::choice_label(invoices::VAT_CATEGORY_CHOICES, item.default_vat_category)},
      {"is_active", item.is_active},
      {"status_label", item.status_label()},
      {"status_badge_class", item.status_badge_class()},
      {"edit_url", framework::reverse(request, "product_service_update", {item.id})},
  };
}

// Without a company, the template gets an empty value rather than an object with id and name.
TemplateData company_data(const std::optional<companies::CompanyProfile>& company) {
  if (!company) return TemplateData();
  return TemplateData{{"id", company->id}, {"name", company->name}};
}

// Where the user fills in the company first, once that page exists.
std::string company_profile_url(const Request& request) {
  // Without a dispatcher, or without a registered company_profile route, this gives an empty
  // string instead of calling reverse.
  if (!request.dispatcher || !request.dispatcher->router().has_route("company_profile")) return {};
  return framework::reverse(request, "company_profile");
}

// Always carries "type"; "q" is added only for a non-empty search. The list's type filters use
// this to keep the current search when the type is switched.
std::string type_query(std::string_view item_type, const std::string& search = {}) {
  framework::QueryDict query{{"type", std::string(item_type)}};
  if (!search.empty()) query.add("q", search);
  return query.urlencode();
}

// Page values shared by the create and the edit page; list_url leads back to the list of the same
// item type.
TemplateData form_page(const Request& request, std::string_view title, std::string_view item_type) {
  TemplateData page = TemplateData::object();
  page["active_page"] = "products";
  page["page_heading"] = title;
  page["page_title"] = title;
  page["active_item_type"] = item_type;
  page["is_goods"] = item_type == ITEM_TYPE_GOODS;
  page["list_url"] = list_url_for(request, item_type);
  return page;
}

// The session key of the type of the item saved last.
constexpr std::string_view kLastSavedType = "products_last_saved_type";

// Reads the saved row back by id, so the session holds the type as stored. If no row is found, the
// session keeps its earlier value.
void remember_saved_type(Request& request, std::int64_t id) {
  if (auto saved = product_service_model().get(id))
    request.session.set(kLastSavedType, saved->item_type);
}

}  // namespace

// Only the exact text "service" selects services. "", "Service" or any other text gives goods.
std::string active_item_type(std::string_view text) {
  return std::string(text == ITEM_TYPE_SERVICE ? ITEM_TYPE_SERVICE : ITEM_TYPE_GOODS);
}

std::string list_url_for(const Request& request, std::string_view item_type) {
  return framework::reverse(request, "product_service_list") + "?" + type_query(item_type);
}

// Reads the search and the type as trimmed query values, falling back to the session's last saved
// type. Without a current company, no query runs and the page shows an empty list.
Response product_service_list_view(Request& request) {
  const std::string search = support::trim(request.query.value("q"));
  const auto company = companies::current_company_profile();
  std::string type_text = support::trim(request.query.value("type"));
  // Without a type the list opens on the type of the item this session saved
  // last, so a service just saved is not hidden behind the goods.
  if (type_text.empty()) type_text = request.session.get_string(kLastSavedType).value_or("");
  const std::string item_type = active_item_type(type_text);

  std::vector<ProductService> items;
  // Pagination for zero items, so the page context exists even when there is no company.
  framework::PageInfo info = framework::paginate(request, 0);
  if (company) {
    Query query;
    // Rows are limited to the current company and the chosen type. A search matches when any one
    // of name, code or description contains it.
    query.where("company_profile", company->id).where("item_type", item_type);
    if (!search.empty())
      query.any_of({Condition::of("name", Op::Contains, search),
                    Condition::of("code", Op::Contains, search),
                    Condition::of("description", Op::Contains, search)});
    // Counting first gives the paginator its total. Rows are fetched only when the page has any,
    // limited and offset to that page.
    info = framework::paginate(request, product_service_model().count(query));
    if (info.length > 0)
      items = product_service_model().list(query.limit(info.per_page).offset(info.offset));
  }

  TemplateData rows = TemplateData::list();
  for (const ProductService& item : items) rows.push_back(item_data(request, item));
  TemplateData page = framework::pagination_context(request, info, rows);
  page["has_items"] = !items.empty();
  page["items"] = rows;
  page["query"] = search;
  TemplateData& filters = page["type_filters"] = TemplateData::list();
  for (const ItemTypeFilter& filter : ITEM_TYPE_FILTERS)
    filters.push_back(TemplateData{{"value", filter.value},
                                   {"label", filter.label},
                                   {"query", type_query(filter.value, search)},
                                   {"is_active", filter.value == item_type}});
  page["active_item_type"] = item_type;
  page["is_goods"] = item_type == ITEM_TYPE_GOODS;
  // The create link carries only the type, not the search.
  page["create_query"] = type_query(item_type);
  page["create_url"] =
      framework::reverse(request, "product_service_create") + "?" + type_query(item_type);
  page["list_path"] = framework::reverse(request, "product_service_list");
  page["company_profile"] = company_data(company);
  page["missing_company_profile"] = !company.has_value();
  page["company_profile_url"] = company_profile_url(request);
  page["active_page"] = "products";
  page["page_title"] = "Produkti / Pakalpojumi";
  // page_link ends in "page=" so the template can append a number. For example, other query
  // "type=goods" gives "?type=goods&page=", and no other query gives "?page=".
  const std::string others = framework::pagination_query(request);
  page["page_link"] = "?" + (others.empty() ? std::string() : others + "&") + "page=";
  return framework::render(request, kListTemplate, page);
}

// The type comes from the query string. form_action repeats it, so a posted form comes back to the
// same type.
Response product_service_create_view(Request& request) {
  const std::string item_type = active_item_type(support::trim(request.query.value("type")));
  TemplateData page = form_page(request, "Pievienot produktu vai pakalpojumu", item_type);
  page["item"] = TemplateData();
  page["form_action"] =
      framework::reverse(request, "product_service_create") + "?" + type_query(item_type);
  const auto company = companies::current_company_profile();
  // Without a company, the page is rendered with no form and the missing-company flag. A POST is
  // then not processed at all.
  if (!company) {
    page["form"] = TemplateData();
    page["missing_company_profile"] = true;
    page["company_profile_url"] = company_profile_url(request);
    return framework::render(request, kFormTemplate, page);
  }
  // The new item belongs to the current company and has the chosen type before the form is built,
  // so the form's initial type matches the page.
  ProductService item;
  item.company_profile = company->id;
  item.item_type = item_type;
  ProductServiceForm form(item);
  const auto form_page = [&] {
    page["form"] = form.to_template();
    page["missing_company_profile"] = false;
    return framework::render(request, kFormTemplate, page);
  };
  // A GET shows the unbound form. A POST whose validation fails re-renders it with the posted
  // values and errors.
  if (request.method != "POST") return form_page();
  form.bind(request);
  if (!form.is_valid()) return form_page();
  const auto save = [&] {
    std::int64_t id = form.save();
    remember_saved_type(request, id);
    framework::flash_success(request, std::string(kSaved));
    return framework::redirect_to(request, "product_service_update", {id});
  };
  // If saving hits a full disk, the message becomes a non-field error (empty field name) and the
  // form is shown again instead of redirecting.
  return framework::unless_disk_full(request, save, [&](const std::string& message) {
    form.form().add_error("", message);
    return form_page();
  });
}

Response product_service_update_view(Request& request) {
  const std::int64_t id = request.int_param("pk");
  const auto company = companies::current_company_profile();
  std::optional<ProductService> item;
  // Only the current company's items are found. With no company, or with another company's id, the
  // page answers 404.
  if (company) item = find_company_product_service(company->id, id);
  if (!item) throw framework::Http404("No catalogue item");

  ProductServiceForm form(*item);
  const auto edit_page = [&] {
    // The heading and list link use the stored item type. The item block shows the loaded row, not
    // the unsaved posted values.
    TemplateData page =
        form_page(request, "Labot kataloga ierakstu", active_item_type(item->item_type));
    page["item"] = item_data(request, *item);
    page["form"] = form.to_template();
    page["form_action"] = framework::reverse(request, "product_service_update", {id});
    page["missing_company_profile"] = false;
    return framework::render(request, kFormTemplate, page);
  };
  if (request.method != "POST") return edit_page();
  form.bind(request);
  if (!form.is_valid()) return edit_page();
  const auto save = [&] {
    // The id from the URL is used for the redirect; save's return value is not needed here.
    form.save();
    remember_saved_type(request, id);
    framework::flash_success(request, std::string(kSaved));
    return framework::redirect_to(request, "product_service_update", {id});
  };
  return framework::unless_disk_full(request, save, [&](const std::string& message) {
    form.form().add_error("", message);
    return edit_page();
  });
}

}  // namespace tarvelo::products
