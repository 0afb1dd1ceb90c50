// Shared pieces of the administration site's pages (not for modules).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/admin_site.h"
#include "framework/request.h"
#include "framework/response.h"
#include "framework/template_data.h"

namespace tarvelo::framework::admin_detail {

// The context every admin page starts from: title, frame entries, the
// breadcrumb of the application and model when given.
TemplateData page_context(Request& request, const AdminSite& site, std::string title,
                          const ModelAdmin* model = nullptr);

std::string changelist_url(const ModelDescriptor& model);
std::string add_url(const ModelDescriptor& model);
std::string change_url(const ModelDescriptor& model, std::int64_t id);
std::string delete_url(const ModelDescriptor& model, std::int64_t id);

bool is_staff(const Request& request);
// User accounts are for superusers; other models for every staff user.
bool may_manage(const Request& request, const ModelAdmin& admin);
bool is_user_model(const ModelDescriptor& model);

// A stored value as a list or read-only field shows it; references show the
// referenced row's text.
std::string shown_value(const Column& column, const db::Value& value);

Response changelist_page(Request& request, const AdminSite& site, const ModelAdmin& admin);
// `pk` none: the add page.
Response change_page(Request& request, const AdminSite& site, const ModelAdmin& admin,
                     std::optional<std::int64_t> pk);
Response delete_page(Request& request, const AdminSite& site, const ModelAdmin& admin,
                     std::int64_t pk);
Response user_add_page(Request& request, const AdminSite& site, const ModelAdmin& admin);
Response user_password_page(Request& request, const AdminSite& site, const ModelAdmin& admin,
                            std::int64_t pk);

}  // namespace tarvelo::framework::admin_detail
