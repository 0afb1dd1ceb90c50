// The window's ends that come from outside its pages: SIGINT, SIGTERM and
// SIGHUP end it from the main loop whatever it shows; a watched descriptor
// calls its owner back once; a lost X display lets the owner stop what it
// started, then ends the process.
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "platform/gtk_web_window.h"

// Last: Xlib defines macros (None, Status, Bool) that clash with other headers.
#include <gdk/gdkx.h>

namespace tarvelo::platform::gtk {
namespace {

// Xlib ends the process when this returns, and GTK cannot go on without its
// display anyway: the owner's last word, then the end without exit handlers
// (they would talk to the lost display).
int on_display_lost(Display*) {
  if (current_window && current_window->options.on_display_lost) {
    try {
      current_window->options.on_display_lost();
    } catch (...) {
    }
  }
  _exit(1);
}

}  // namespace

GtkWebWindow* current_window = nullptr;

// GDK's own handler ends the process at once; ours lets the owner stop what
// it started first.
void watch_for_display_loss() {
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(on_display_lost);
}

void GtkWebWindow::end_now() {
  if (folder_dialog) {
    // Its own loop runs under a bridge call: that ends first (see choose_folder).
    end_after_folder_dialog = true;
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(folder_dialog));
    return;
  }
  if (stopped_dialog) gtk_widget_destroy(stopped_dialog);
  if (window) gtk_widget_destroy(window);
}

void GtkWebWindow::listen_for_stop_signals() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    signal_sources.push_back(g_unix_signal_add(signal_number, GtkWebWindow::on_stop_signal, this));
  }
}

void GtkWebWindow::stop_listening_for_stop_signals() {
  for (guint source : signal_sources) g_source_remove(source);
  signal_sources.clear();
}

void GtkWebWindow::watch(int fd, std::function<void()> ready) {
  if (!window || fd < 0) return;
  auto record = std::make_unique<Watch>(Watch{this, std::move(ready)});
  record->source = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                 GtkWebWindow::on_watch_ready, record.get());
  watches.push_back(std::move(record));
}

gboolean GtkWebWindow::on_watch_ready(gint, GIOCondition, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  GtkWebWindow* self = watch->self;
  // Taken out first: `ready` may watch again, and it keeps the descriptor
  // open until it has run.
  std::function<void()> ready = std::move(watch->ready);
  g_source_remove(watch->source);
  self->watches.erase(std::find_if(self->watches.begin(), self->watches.end(),
                                   [watch](const auto& w) { return w.get() == watch; }));
  try {
    ready();
  } catch (const std::exception& error) {
    g_printerr("A window callback failed: %s\n", error.what());
  }
  return G_SOURCE_REMOVE;
}

gboolean GtkWebWindow::on_stop_signal(gpointer data) {
  static_cast<GtkWebWindow*>(data)->end_now();
  return G_SOURCE_CONTINUE;
}

gboolean GtkWebWindow::on_end_idle(gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  self->close_source = 0;
  self->end_now();
  return G_SOURCE_REMOVE;
}

}  // namespace tarvelo::platform::gtk
