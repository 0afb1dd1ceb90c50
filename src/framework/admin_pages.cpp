// The administration site's routes, its staff gate, login, logout and index.
#include "framework/admin_pages.h"

#include <map>

#include "framework/admin_pages_internal.h"
#include "framework/auth.h"
#include "framework/auth_forms.h"
#include "framework/dispatcher.h"
#include "framework/errors.h"
#include "framework/messages.h"
#include "framework/model_query.h"
#include "framework/model_registry.h"
#include "framework/model_values.h"
#include "framework/query_dict.h"
#include "framework/redirects.h"
#include "framework/templates.h"
#include "support/text.h"

namespace tarvelo::framework {
namespace admin_detail {

// A request with no signed-in user returns false before `user` is dereferenced; a user must be
// both active and staff.
bool is_staff(const Request& request) {
  return request.user && request.user->is_active && request.user->is_staff;
}

namespace {

constexpr const char* kStaffLoginError =
    "Ievadiet pareizu personāla konta lietotājvārdu un paroli. Ņemiet vērā, ka abos laukos "
    "lielajiem un mazajiem burtiem ir nozīme.";

// The admin page `next` may lead back to.
std::string next_target(const Request& request) {
  // A `next` posted in the form wins over one in the query string.
  std::string next = request.form.get("next").value_or(request.query.value("next"));
  // The target must be safe and lie under /admin/. For example, "/admin/clients/client/" is kept,
  // while "/invoices/" or an empty value becomes "/admin/".
  if (!is_safe_redirect_target(next) || !support::starts_with(next, "/admin/")) return "/admin/";
  return next;
}

}  // namespace

// Each segment is quoted. For app "clients" and model "client" this gives
// "/admin/clients/client/", and the helpers below append "add/" or "7/change/" and "7/delete/".
std::string changelist_url(const ModelDescriptor& m) {
  return "/admin/" + url_quote_path(m.app_label()) + "/" + url_quote_path(m.model_name()) + "/";
}
std::string add_url(const ModelDescriptor& m) { return changelist_url(m) + "add/"; }
std::string change_url(const ModelDescriptor& m, std::int64_t id) {
  return changelist_url(m) + std::to_string(id) + "/change/";
}
std::string delete_url(const ModelDescriptor& m, std::int64_t id) {
  return changelist_url(m) + std::to_string(id) + "/delete/";
}

// The user model is recognised by its table name, not by its app label or model name.
bool is_user_model(const ModelDescriptor& model) { return model.table_name() == "auth_user"; }

bool may_manage(const Request& request, const ModelAdmin& admin) {
  if (!is_staff(request)) return false;
  // is_staff has already proven `request.user` non-null, so is_superuser can be read. The user
  // model is for superusers only.
  return !is_user_model(admin.model()) || request.user->is_superuser;
}

// A reference holding an integer id to a known model shows that row's display text. A non-integer
// value, an unknown target table or a missing row falls back to display_value.
std::string shown_value(const Column& column, const db::Value& value) {
  if (column.type() == ColumnType::ForeignKey) {
    auto* id = std::get_if<std::int64_t>(&value);
    const ModelDescriptor* target = find_model(column.target_table());
    if (!id || !target) return display_value(column, value);
    auto texts = display_texts(*target, {*id});
    auto it = texts.find(*id);
    return it == texts.end() ? display_value(column, value) : it->second;
  }
  return display_value(column, value);
}

TemplateData page_context(Request& request, const AdminSite& site, std::string title,
                          const ModelAdmin* model) {
  TemplateData ctx;
  ctx["page_title"] = title;
  // page_title copies `title` before this line moves it, so the two assignments must stay in this
  // order.
  ctx["title"] = std::move(title);
  ctx["active_page"] = "admin";
  ctx["admin_username"] = request.user ? request.user->username : std::string();
  if (model) {
    const ModelDescriptor& m = model->model();
    ctx["crumb_app"] = site.app_title(m.app_label());
    ctx["crumb_model"] = m.plural();
    ctx["crumb_model_url"] = changelist_url(m);
  }
  return ctx;
}

}  // namespace admin_detail

namespace {

using namespace admin_detail;

// Runs an admin page; its answer, error answers included, is never cached.
Response no_store(Request& request, const std::function<Response()>& page) {
  Response response;
  // Http404 and PermissionDenied thrown by the page become 404 and 403 answers through the
  // dispatcher. Any other exception leaves this function uncaught, without the header set below.
  try {
    response = page();
  } catch (const Http404& e) {
    response = request.dispatcher->error_response(request, 404, e.what());
  } catch (const PermissionDenied& e) {
    response = request.dispatcher->error_response(request, 403, e.what());
  }
  response.headers.set("Cache-Control", "no-store");
  return response;
}

// Every page but the login: active staff only; others go to the login.
Response staff_only(Request& request, const std::function<Response(Request&)>& page) {
  return no_store(request, [&] {
    if (!is_staff(request)) {
      // The full path goes into `next`, so next_target can send the user back to this page after
      // login.
      QueryDict q{{"next", request.full_path()}};
      return Response::redirect("/admin/login/?" + q.urlencode());
    }
    return page(request);
  });
}

// An unknown app or model is a 404. A known model the user may not manage, such as auth/user for a
// staff user who is not a superuser, is a 403.
const ModelAdmin& registered(const AdminSite& site, const Request& request) {
  const ModelAdmin* admin = site.find(request.param("app_label"), request.param("model_name"));
  if (!admin) throw Http404("No such model in the administration site");
  if (!may_manage(request, *admin)) throw PermissionDenied();
  return *admin;
}

// Models are grouped by app label. The `order` vector keeps the order of first appearance among
// registrations, because iterating the map would sort by label.
Response index_page(Request& request, const AdminSite& site) {
  TemplateData ctx = page_context(request, site, "Vietnes administrēšana");
  TemplateData& apps = ctx["apps"] = TemplateData::list();
  std::vector<std::string> order;
  std::map<std::string, TemplateData> groups;
  for (const ModelAdmin& admin : site.models()) {
    // Skipping models the user may not manage means an app with no manageable model gets no group
    // at all.
    if (!may_manage(request, admin)) continue;
    const ModelDescriptor& m = admin.model();
    if (!groups.count(m.app_label())) {
      order.push_back(m.app_label());
      TemplateData group;
      group["title"] = site.app_title(m.app_label());
      group["models"] = TemplateData::list();
      groups[m.app_label()] = std::move(group);
    }
    groups[m.app_label()]["models"].push_back(TemplateData{
        {"name", m.plural()}, {"list_url", changelist_url(m)}, {"add_url", add_url(m)}});
  }
  for (const std::string& label : order) apps.push_back(std::move(groups[label]));
  // has_apps is false when the user may manage nothing.
  ctx["has_apps"] = !order.empty();
  return render(request, "admin/index.html", ctx);
}

Response login_page(Request& request, const AdminSite& site) {
  const std::string next = next_target(request);
  // Only a GET by active staff skips the form. A POST always checks the credentials, so a
  // signed-in user can switch accounts.
  if (request.method == "GET" && is_staff(request)) return Response::redirect(next);
  Form form = login_form();
  TemplateData ctx = page_context(request, site, "Pieteikties administrēšanas vietnē");
  if (request.method == "POST") {
    form.bind(request);
    if (form.is_valid()) {
      std::optional<User> user = authenticate(form.text("username"), form.text("password"));
      // Correct credentials alone are not enough: a user who is not staff gets the same message as
      // for a wrong password.
      if (user && user->is_staff) {
        login(request, *user);
        return Response::redirect(next);
      }
      // The empty field name makes this an error for the whole form rather than for one field.
      form.add_error("", kStaffLoginError);
    }
  } else if (request.user) {
    ctx["refused"] = "Jūs esat pieteicies kā " + request.user->username +
                     ", taču jums nav piekļuves šai lapai. Vai vēlaties pieteikties ar citu kontu?";
  }
  ctx["form"] = form.to_template();
  ctx["next"] = next;
  return render(request, "admin/login.html", ctx);
}

Response logout_page(Request& request) {
  logout(request);
  flash_success(request, "Izrakstīšanās veiksmīga.");
  return Response::redirect("/");
}

}  // namespace

void add_admin_routes(Router& router, std::shared_ptr<const AdminSite> site) {
  // Each helper wraps a page in staff_only. Each handler captures the shared_ptr by value, so the
  // handlers hold a reference to the site.
  auto staff = [site](Response (*page)(Request&, const AdminSite&)) {
    return [site, page](Request& request) {
      return staff_only(request, [&](Request& r) { return page(r, *site); });
    };
  };
  auto model_page = [site](auto page) {
    return [site, page](Request& request) {
      // registered() resolves the ModelAdmin from the route's app_label and model_name, and may
      // throw 404 or 403 before the page runs.
      return staff_only(request, [&](Request& r) { return page(r, *site, registered(*site, r)); });
    };
  };
  auto user_page = [site](auto page) {
    return [site, page](Request& request) {
      return staff_only(request, [&](Request& r) {
        // The fixed auth/user routes have no app_label or model_name parameters, so the
        // registration is looked up directly and checked the same way as in registered().
        const ModelAdmin* users = site->find("auth", "user");
        if (!users) throw Http404("User accounts are not registered");
        if (!may_manage(r, *users)) throw PermissionDenied();
        return page(r, *site, *users);
      });
    };
  };

  // Login and logout are wrapped only in no_store, so anonymous users can reach them. Logout
  // accepts POST only.
  router.add("admin/", "admin_index", staff(index_page));
  router.add("admin/login/", "admin_login",
             [site](Request& r) { return no_store(r, [&] { return login_page(r, *site); }); });
  router
      .add("admin/logout/", "admin_logout",
           [](Request& r) { return no_store(r, [&] { return logout_page(r); }); })
      .methods({"POST"});
  // These user routes are added ahead of the generic patterns, although the generic add pattern
  // would also match "admin/auth/user/add/".
  router.add("admin/auth/user/add/", "admin_user_add",
             user_page([](Request& r, const AdminSite& s, const ModelAdmin& a) {
               return user_add_page(r, s, a);
             }));
  router.add("admin/auth/user/<int:pk>/password/", "admin_user_password",
             user_page([](Request& r, const AdminSite& s, const ModelAdmin& a) {
               return user_password_page(r, s, a, r.int_param("pk"));
             }));
  router.add("admin/<str:app_label>/<str:model_name>/", "admin_changelist",
             model_page([](Request& r, const AdminSite& s, const ModelAdmin& a) {
               return changelist_page(r, s, a);
             }));
  router.add("admin/<str:app_label>/<str:model_name>/add/", "admin_add",
             model_page([](Request& r, const AdminSite& s, const ModelAdmin& a) {
               // std::nullopt as the pk makes change_page work as the add page.
               return change_page(r, s, a, std::nullopt);
             }));
  router.add("admin/<str:app_label>/<str:model_name>/<int:pk>/change/", "admin_change",
             model_page([](Request& r, const AdminSite& s, const ModelAdmin& a) {
               return change_page(r, s, a, r.int_param("pk"));
             }));
  router.add("admin/<str:app_label>/<str:model_name>/<int:pk>/delete/", "admin_delete",
             model_page([](Request& r, const AdminSite& s, const ModelAdmin& a) {
               return delete_page(r, s, a, r.int_param("pk"));
             }));
}

}  // namespace tarvelo::framework
