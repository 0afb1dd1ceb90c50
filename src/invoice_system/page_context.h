// The page context every template rendered with a request receives, and the
// application's navigation in the page frame.
//
// Entries: app_name, app_version, app_mode, app_build, app_build_channel (and
// its Latvian app_build_channel_label),
// app_env, enable_debug_tools, latest_backup, admin_surface_enabled,
// update_notice, footer_update_status, startup_update_retry_seconds,
// show_update_notice; for the frame: `nav` (label, url, active) and
// `show_admin_link`; the processor adds `open_source`, the open-source
// component catalogue of the Help window. Computed anew for every page;
// thread-safe.
#pragma once

#include "framework/dispatcher.h"
#include "framework/template_data.h"
#include "invoice_system/shell_config.h"

namespace tarvelo::invoice_system {

// The page context entries for `request`.
framework::TemplateData app_meta(const framework::Request& request, const ShellConfig& shell);

// The context processor that adds app_meta to every rendered page.
framework::ContextProcessor page_context_processor(ShellConfig shell);

}  // namespace tarvelo::invoice_system
