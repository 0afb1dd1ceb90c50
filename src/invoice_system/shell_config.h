// What the shell decides once, when the URL map is loaded: whether the admin
// surface exists and which static and media routes are served. Fixed for the
// life of the server; read from any request thread.
#pragma once

namespace tarvelo::core {
struct Settings;
}

namespace tarvelo::invoice_system {

struct ShellConfig {
  // ADMIN_ACCESS_CODE is set and the run is not explicitly commercial.
  bool admin_surface_enabled = false;
  // Static files under static/ and media under media/ are served by routes
  // (debugging, or LOCAL_DESKTOP_STATIC_SERVE, which the launcher always sets).
  bool serve_static_and_media = false;
};

// From the installed settings and the environment.
ShellConfig shell_config_from_settings(const core::Settings& settings);

}  // namespace tarvelo::invoice_system
