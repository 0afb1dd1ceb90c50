// The URL map of the shell. Paths are matched exactly; where two names stand
// on one path, both reverse to it.
#include "invoice_system/url_map.h"

#include "clients/pages.h"
#include "clients/vat_check_pages.h"
#include "companies/pages.h"
#include "delivery_notes/pages.h"
#include "framework/admin_pages.h"
#include "framework/request.h"
#include "framework/response.h"
#include "invoice_system/pages.h"
#include "invoice_system/registry.h"
#include "invoices/pages/document_pages.h"
#include "invoices/pages/pages.h"
#include "products/pages.h"
#include "services/backup/backup_pages.h"
#include "services/reports/report_pages.h"
#include "updater/pages.h"

namespace tarvelo::invoice_system {

// Routes are added in the order written; the shell settings decide only the admin routes and the
// static and media routes at the end.
void add_url_map(framework::Router& router, const ShellConfig& shell) {
  router.add("favicon.ico", "favicon", product_favicon_serve);
  // The licence route is unconditional, so licence files are served even when the general static
  // route below is not added.
  router.add("static/licenses/<path:rest>", "desktop_license_resource",
             desktop_license_resource_serve);

  // The empty path is the site root.
  router.add("", "home", home);
  // Logout accepts only POST, as do the other routes below that change data.
  router.add("logout/", "logout", logout_view).methods({"POST"});
  router.add("password-recovery/", "password_recovery", password_recovery_view);
  router.add("password-recovery/reset/", "password_recovery_reset", password_recovery_reset_view);
  router.add("password-recovery/code/", "recovery_code_created", recovery_code_created_view);
  router.add("admin-access/", "admin_access", admin_access);

  router.add("dashboard/", "dashboard", services::dashboard_page);
  router.add("overdue/", "overdue_invoices", services::overdue_invoices);
  router.add("reports/", "reports", services::reports);
  router.add("reports/pdf/", "reports_pdf", services::reports_pdf);

  router.add("company/", "company_profile", companies::company_profile_view);
  // also_named gives a second name that reverses to the same path; the navigation looks up
  // client_list.
  router.add("clients/", "clients", clients::client_list_view).also_named("client_list");
  router.add("clients/add/", "client_add", clients::client_create_view).also_named("client_create");
  router.add("clients/<int:pk>/", "client_detail", clients::client_detail_view);
  router.add("clients/<int:pk>/edit/", "client_update", clients::client_update_view);
  router.add("clients/<int:pk>/deactivate/", "client_deactivate", clients::client_deactivate_view)
      .methods({"POST"});
  router.add("clients/<int:pk>/restore/", "client_restore", clients::client_restore_view)
      .methods({"POST"});
  // GET and POST are both accepted on this route.
  router
      .add("clients/<int:pk>/validate-vat/", "client_validate_vat",
           clients::client_validate_vat_view)
      .methods({"GET", "POST"});
  router
      .add("clients/<int:pk>/validate-vat.json", "client_validate_vat_json",
           clients::client_validate_vat_json_view)
      .methods({"POST"});
  // Three captures: the client, the evidence record and the file type as text.
  router.add("clients/<int:pk>/vat-evidence/<int:evidence_pk>/<str:file_type>/",
             "client_vat_evidence_file", clients::client_vat_evidence_file_view);

  router.add("produkti-pakalpojumi/", "product_service_list", products::product_service_list_view);
  router.add("produkti-pakalpojumi/add/", "product_service_create",
             products::product_service_create_view);
  router.add("produkti-pakalpojumi/<int:pk>/edit/", "product_service_update",
             products::product_service_update_view);

  // The delivery note module adds its own routes, including whatever the navigation needs for
  // delivery_note_list.
  delivery_notes::add_delivery_note_urls(router);
  // The path sits under invoices/, but the page belongs to the delivery notes module.
  router
      .add("invoices/<int:invoice_id>/create-delivery-note/", "create_delivery_note_from_invoice",
           delivery_notes::create_delivery_note_from_invoice_view)
      .methods({"POST"});

  // invoice_list is the name that the navigation and the payments redirect reverse.
  router.add("invoices/", "invoices", invoices::invoice_list_view).also_named("invoice_list");
  router.add("invoices/template-select/", "invoice_template_select",
             invoices::invoice_template_select);
  router.add("invoices/number-preview/", "invoice_number_preview",
             invoices::invoice_number_preview_view);
  router.add("invoices/client-vat-defaults/", "invoice_client_vat_defaults",
             invoices::invoice_client_vat_defaults_view);
  router.add("invoices/product-service-defaults/", "invoice_product_service_defaults",
             invoices::invoice_product_service_defaults_view);
  router.add("invoices/add/", "invoice_create", invoices::invoice_create_view)
      .also_named("invoice_add");
  // The target of proforma_add_redirect; its path is the same as that redirect's fixed fallback.
  router.add("avansa-rekini/add/", "advance_invoice_create", invoices::proforma_create_view);
  router.add("kreditrekini/select/", "credit_source_select", invoices::credit_source_select_view);
  router.add("kreditrekini/add/<int:original_pk>/", "credit_invoice_create",
             invoices::credit_invoice_create_view);
  router.add("invoices/<int:pk>/", "invoice_detail", invoices::invoice_detail_view);
  router.add("invoices/<int:pk>/edit/", "invoice_update", invoices::invoice_update_view);
  router.add("invoices/<int:pk>/status/", "invoice_update_status",
             invoices::update_invoice_status_view);
  router.add("invoices/<int:pk>/download/pdf/", "invoice_download_pdf_auto",
             invoices::invoice_download_pdf_auto_view);
  router.add("invoices/<int:pk>/pdf/download/", "invoice_pdf_file_download",
             invoices::invoice_pdf_file_download_view);
  router.add("invoices/<int:pk>/download/xml/", "invoice_download_xml_auto",
             invoices::invoice_download_xml_auto_view);
  router
      .add("invoices/<int:pk>/validate/xml/", "invoice_validate_xml",
           invoices::invoice_validate_xml_view)
      .methods({"POST"});
  router.add("invoices/<int:pk>/xml/download/", "invoice_xml_file_download",
             invoices::invoice_xml_file_download_view);

  // The old proforma address and both of its names only redirect to the advance invoice page.
  router.add("proformas/add/", "proforma_add", proforma_add_redirect).also_named("proforma_create");
  // payments and maksajumi are two paths to the same redirect.
  router.add("payments/", "payments", payments);
  router.add("maksajumi/", "maksajumi", payments);

  router.add("privacy-policy/", "privacy_policy", privacy_policy_page);
  router.add("terms/", "terms", terms_page);
  router.add("documentation/", "documentation", documentation_page);
  router.add("system-info/", "system_info", system_info_page);

  // The document folder page is added before the settings page.
  router.add("settings/document-folder/", "document_folder_setup", document_folder_setup_page);
  router.add("settings/", "settings", settings_page);

  // The updates page takes GET and POST; the three update actions below take POST only.
  router.add("updates/", "updates", updater::updates_page).methods({"GET", "POST"});
  router.add("updates/startup-check/", "startup_update_check", updater::startup_update_check)
      .methods({"POST"});
  router.add("updates/dismiss-notice/", "dismiss_update_notice", updater::dismiss_update_notice)
      .methods({"POST"});
  router.add("updates/remind-later/", "remind_update_later", updater::remind_update_later)
      .methods({"POST"});

  // One backups page under two paths and two names; the navigation uses backups.
  router.add("backups/", "backups", services::backups_page);
  router.add("settings/data-security/", "data_security", services::backups_page);
  // Creating, opening the folder and deleting old backups are all POST-only actions.
  router.add("settings/backup/", "settings_backup", services::create_backup_view).methods({"POST"});
  router
      .add("settings/backup/open-folder/", "settings_backup_open_folder",
           services::open_backup_folder_view)
      .methods({"POST"});
  router
      .add("settings/backup/delete-old/", "settings_backup_delete_old",
           services::delete_old_backups_view)
      .methods({"POST"});

  // The administration site exists only while the admin surface is on.
  if (shell.admin_surface_enabled) framework::add_admin_routes(router, application_admin_site());

  // When this is off, static_file_serve and desktop_media_serve cannot be reached through this
  // map.
  if (shell.serve_static_and_media) {
    router.add("static/<path:path>", "static", static_file_serve);
    router.add("media/<path:path>", "media", desktop_media_serve);
  }
}

}  // namespace tarvelo::invoice_system
