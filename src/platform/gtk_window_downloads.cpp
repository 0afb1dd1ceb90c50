// Where the view's downloads (the attachments the server sends) go: the file
// the owner reserves for the suggested name (WebWindowOptions::
// download_destination), written over; none, or a failure to find one,
// cancels the download, and a failed download leaves nothing behind under
// the reserved name.
#include <glib/gstdio.h>

#include <exception>
#include <filesystem>

#include "platform/gtk_handles.h"
#include "platform/gtk_web_window.h"

namespace tarvelo::platform::gtk {

void GtkWebWindow::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
}

gboolean GtkWebWindow::on_decide_destination(WebKitDownload* download, gchar* suggested_name,
                                             gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  std::filesystem::path target;
  try {
    if (self->options.download_destination) {
      target = self->options.download_destination(suggested_name ? suggested_name : "");
    }
  } catch (const std::exception&) {
    target.clear();
  }
  if (target.empty() || !target.is_absolute()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // WebKit wants a file:// URI of an absolute path; anything else hangs silently.
  Text uri(g_filename_to_uri(target.c_str(), nullptr, nullptr));
  if (!uri.ptr) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.ptr);
  g_object_set_data_full(G_OBJECT(download), "tarvelo-target", g_strdup(target.c_str()), g_free);
  return TRUE;
}

void GtkWebWindow::on_download_failed(WebKitDownload* download, GError*, gpointer) {
  // Leave no empty or partial file behind under the reserved name.
  if (auto* target =
          static_cast<const char*>(g_object_get_data(G_OBJECT(download), "tarvelo-target"))) {
    g_unlink(target);
  }
}

}  // namespace tarvelo::platform::gtk
