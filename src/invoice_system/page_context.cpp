// The page context and the navigation of the page frame.
#include "invoice_system/page_context.h"

#include <array>

#include "core/build_channel.h"
#include "core/open_source_catalogue.h"
#include "core/settings.h"
#include "services/backup/backup_service.h"
#include "updater/update_notice.h"

namespace tarvelo::invoice_system {
namespace {

// One navigation link: route is the URL name looked up and reversed in the router, label is the
// text shown, and active_page is emitted as the entry's `key`.
struct NavEntry {
  std::string_view route;
  std::string_view label;
  std::string_view active_page;
};

// The main navigation; an entry shows once its page is in the URL map.
constexpr std::array<NavEntry, 9> kNavigation = {{
    {"dashboard", "Sākums", "dashboard"},
    {"invoice_list", "Rēķini", "invoices"},
    {"delivery_note_list", "Pavadzīmes", "delivery_notes"},
    {"client_list", "Klienti", "clients"},
    {"product_service_list", "Produkti un pakalpojumi", "products"},
    {"reports", "Atskaites", "reports"},
    {"company_profile", "Uzņēmums", "company"},
    {"backups", "Datu drošība", "backups"},
    {"settings", "Iestatījumi", "settings"},
}};

}  // namespace

// Builds a new object on every call from core::app_meta, the latest backup display and the update
// notice entries, then adds the frame's nav list and admin link flag.
framework::TemplateData app_meta(const framework::Request& request, const ShellConfig& shell) {
  const core::AppMeta meta = core::app_meta();
  framework::TemplateData ctx = framework::TemplateData::object();
  ctx["app_name"] = meta.app_name;
  ctx["app_version"] = meta.app_version;
  ctx["app_mode"] = meta.app_mode;
  ctx["app_build"] = meta.app_build;
  ctx["app_build_channel"] = meta.app_build_channel;
  ctx["app_build_channel_label"] = core::build_channel_label(meta.app_build_channel);
  ctx["app_env"] = meta.app_env;
  ctx["enable_debug_tools"] = meta.enable_debug_tools;
  ctx["latest_backup"] = services::latest_backup_display();
  ctx["admin_surface_enabled"] = shell.admin_surface_enabled;
  updater::add_update_notice_context(request, ctx);

  // `nav` is always set, and stays an empty list when there is no dispatcher or the request is not
  // authenticated.
  framework::TemplateData& nav = ctx["nav"] = framework::TemplateData::list();
  if (request.dispatcher && request.is_authenticated()) {
    const framework::Router& router = request.dispatcher->router();
    for (const NavEntry& entry : kNavigation) {
      // Routes missing from the map are skipped and the rest keep kNavigation's order; with only
      // dashboard and invoice_list registered, nav holds those two items in that order.
      if (!router.has_route(entry.route)) continue;
      nav.push_back(framework::TemplateData{{"label", entry.label},
                                            {"url", router.reverse(entry.route)},
                                            {"key", entry.active_page}});
    }
  }
  // Needs the admin surface on and a staff user; has_value() is tested first, so is_staff is read
  // only when a user is present.
  ctx["show_admin_link"] =
      shell.admin_surface_enabled && request.user.has_value() && request.user->is_staff;
  return ctx;
}

// `shell` is captured by value, so the processor keeps its own copy however long it is used.
framework::ContextProcessor page_context_processor(ShellConfig shell) {
  return [shell](framework::Request& request, framework::TemplateData& ctx) {
    // The app_meta entries are merged in first, and open_source is set after them.
    ctx.merge(app_meta(request, shell));
    // The Help window of the frame lists the open-source components.
    ctx["open_source"] = *core::component_data();
  };
}

}  // namespace tarvelo::invoice_system
