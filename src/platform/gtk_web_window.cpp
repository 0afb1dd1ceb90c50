// The GTK 3 + WebKitGTK 4.1 form of the desktop window: the window module,
// tarvelo-window.so, loaded at run time by the process that opens a window.
// This file builds the window (its view, page scripts, reload bar and
// cookie store), runs its main loop and closes it, and holds the module's
// one exported entry; the other concerns have files of their own (see
// gtk_web_window.h).
#include "platform/gtk_web_window.h"

#include <glib-unix.h>

#include <exception>

#include "platform/window_fit.h"

namespace tarvelo::platform::gtk {

GtkWebWindow::GtkWebWindow(WebWindowOptions window_options) : options(std::move(window_options)) {
  static bool gtk_ready = gtk_init_check(nullptr, nullptr);
  if (!gtk_ready) {
    throw WindowError(WindowError::Kind::no_display, "No display is available for the window.");
  }
  watch_for_display_loss();

  content = webkit_user_content_manager_new();
  install_page_scripts();

  GtkWidget* web_view = webkit_web_view_new_with_user_content_manager(content);
  if (!web_view) {
    g_object_unref(content);
    content = nullptr;
    throw WindowError(WindowError::Kind::no_web_view, "The web view could not be created.");
  }
  view = WEBKIT_WEB_VIEW(web_view);
  connect_view_signals();
  download_handler = g_signal_connect(webkit_web_view_get_context(view), "download-started",
                                      G_CALLBACK(GtkWebWindow::on_download_started), this);
  use_private_cookie_store();

  if (!options.languages.empty()) {
    // Date and number inputs and Accept-Language follow these, not the
    // process locale.
    std::vector<const gchar*> languages;
    for (const std::string& language : options.languages) languages.push_back(language.c_str());
    languages.push_back(nullptr);
    webkit_web_context_set_preferred_languages(webkit_web_view_get_context(view), languages.data());
  }

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  GdkRectangle area{};
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default()))
    gdk_monitor_get_workarea(monitor, &area);
  else if (GdkMonitor* first = gdk_display_get_monitor(gdk_display_get_default(), 0))
    gdk_monitor_get_workarea(first, &area);
  const WindowFit fit = fit_window_to_work_area(options.width, options.height, options.min_width,
                                                options.min_height, area.width, area.height);
  gtk_window_set_default_size(GTK_WINDOW(window), fit.width, fit.height);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (fit.maximize) gtk_window_maximize(GTK_WINDOW(window));
  GdkGeometry hints{};
  hints.min_width = fit.min_width;
  hints.min_height = fit.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  if (checks_trust()) add_reload_bar(box);
  gtk_box_pack_start(GTK_BOX(box), web_view, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  g_signal_connect(window, "destroy", G_CALLBACK(GtkWebWindow::on_destroy), this);
  g_signal_connect(window, "key-press-event", G_CALLBACK(GtkWebWindow::on_key_press), this);
}

GtkWebWindow::~GtkWebWindow() {
  if (current_window == this) current_window = nullptr;
  stop_listening_for_stop_signals();
  for (const auto& watch : watches) g_source_remove(watch->source);
  watches.clear();
  alive.reset();
  if (close_source) g_source_remove(close_source);
  if (server_exit_source) g_source_remove(server_exit_source);
  if (window) gtk_widget_destroy(window);
  if (download_handler) {
    g_signal_handler_disconnect(webkit_web_context_get_default(), download_handler);
  }
  if (content) g_object_unref(content);
  // Let GTK finish what the destruction queued (idle closes, pending redraws).
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  remove_private_cookie_store();
}

void GtkWebWindow::run() {
  if (!window) return;
  listen_for_stop_signals();
  if (options.trust.server_exit_fd >= 0) {
    server_exit_source = g_unix_fd_add(options.trust.server_exit_fd,
                                       static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                       GtkWebWindow::on_server_exit, this);
  }
  gtk_widget_show_all(window);
  // The first page request, like every one, waits for the challenge cookie.
  webkit_web_view_load_uri(view, options.url.c_str());
  // A stop asked for before the window listened ends it at once.
  if (options.stop_requested && options.stop_requested()) end_now();
  running = true;
  if (window) gtk_main();
  running = false;
  stop_listening_for_stop_signals();
}

bool GtkWebWindow::close() {
  if (!window) return false;
  if (!close_source) close_source = g_idle_add(GtkWebWindow::on_close_idle, this);
  return true;
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  self->window = nullptr;
  self->view = nullptr;
  if (self->running) gtk_main_quit();
}

gboolean GtkWebWindow::on_close_idle(gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  self->close_source = 0;
  if (self->window) gtk_window_close(GTK_WINDOW(self->window));
  return G_SOURCE_REMOVE;
}

}  // namespace tarvelo::platform::gtk

extern "C" __attribute__((visibility("default"))) tarvelo::platform::WebWindowBackend*
tarvelo_open_web_window(const tarvelo::platform::WebWindowOptions& options,
                        tarvelo::platform::WindowError::Kind* error_kind,
                        std::string* error_message) {
  using namespace tarvelo::platform;
  try {
    auto* window = new gtk::GtkWebWindow(options);
    gtk::current_window = window;
    return window;
  } catch (const WindowError& error) {
    *error_kind = error.kind();
    *error_message = error.what();
  } catch (const std::exception& error) {
    *error_kind = WindowError::Kind::no_web_view;
    *error_message = error.what();
  }
  return nullptr;
}
