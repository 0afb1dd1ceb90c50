// The shell's load-time decisions.
#include "invoice_system/shell_config.h"

#include "core/admin_access.h"
#include "core/settings.h"

namespace tarvelo::invoice_system {

// The admin surface needs a non-empty access code and a run that is not explicitly commercial;
// static and media routes are on under debug or local desktop serving.
ShellConfig shell_config_from_settings(const core::Settings& settings) {
  ShellConfig shell;
  shell.admin_surface_enabled =
      !settings.admin_access_code.empty() && !core::is_explicit_commercial_runtime();
  shell.serve_static_and_media = settings.debug || settings.local_desktop_static_serve;
  return shell;
}

}  // namespace tarvelo::invoice_system
