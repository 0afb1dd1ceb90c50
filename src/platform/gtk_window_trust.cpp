// How the window trusts its server rather than its port: an answer of the
// origin counts only with the server's proof; once the server has stopped the
// page gives way to a notice and a dialog that offers to close; an answer
// that came without the proof while the server runs leaves the page as it
// was, with a bar over it that offers to load it again.
#include <poll.h>

#include <cstring>

#include "platform/gtk_handles.h"
#include "platform/gtk_web_window.h"

namespace tarvelo::platform::gtk {
namespace {

// Compares without a timing difference that depends on where the texts differ.
bool equal_in_constant_time(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// The notice that takes the page's place once the server has stopped.
std::string stopped_page(const ServerTrust& trust) {
  Text title(g_markup_escape_text(trust.stopped_title.c_str(), -1));
  Text message(g_markup_escape_text(trust.stopped_message.c_str(), -1));
  return "<!DOCTYPE html><html lang=\"lv\"><head><meta charset=\"utf-8\"><title>" + title.str() +
         "</title></head><body style=\"font-family: sans-serif; margin: 4em auto; "
         "max-width: 40em;\"><h1>" +
         title.str() + "</h1><p>" + message.str() + "</p></body></html>";
}

}  // namespace

bool GtkWebWindow::server_has_stopped() const {
  if (options.trust.server_exit_fd < 0) return false;
  pollfd watched{options.trust.server_exit_fd, POLLIN, 0};
  return ::poll(&watched, 1, 0) > 0 && watched.revents != 0;
}

bool GtkWebWindow::carries_proof(WebKitURIResponse* response) const {
  if (!checks_trust()) return true;
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* proof =
      headers ? soup_message_headers_get_one(headers, options.trust.proof_header.c_str()) : nullptr;
  return proof && equal_in_constant_time(proof, options.trust.expected_proof);
}

// The server is not started again here; a new start of the program starts a
// new one.
void GtkWebWindow::show_server_stopped() {
  if (server_stopped) return;
  server_stopped = true;
  page_proven = false;
  answer_proven = false;
  if (!view || !window) return;
  webkit_web_view_stop_loading(view);
  webkit_web_view_load_html(view, stopped_page(options.trust).c_str(), nullptr);
  GtkWidget* dialog = gtk_message_dialog_new(
      GTK_WINDOW(window),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", options.trust.stopped_title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           options.trust.stopped_message.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), options.trust.close_label.c_str(), GTK_RESPONSE_CLOSE);
  gtk_window_set_title(GTK_WINDOW(dialog), options.trust.stopped_title.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(GtkWebWindow::on_stopped_answer), this);
  g_signal_connect(dialog, "destroy", G_CALLBACK(gtk_widget_destroyed), &stopped_dialog);
  stopped_dialog = dialog;
  if (reload_bar) gtk_widget_hide(reload_bar);
  gtk_widget_show_all(dialog);
}

// The cookie is set again first, as before every page request.
void GtkWebWindow::show_reload_bar() {
  if (reload_bar && !server_stopped) gtk_widget_show(reload_bar);
}

void GtkWebWindow::add_reload_bar(GtkWidget* box) {
  reload_bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(reload_bar), GTK_MESSAGE_WARNING);
  GtkWidget* text = gtk_label_new(options.trust.reload_message.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(reload_bar))), text);
  gtk_info_bar_add_button(GTK_INFO_BAR(reload_bar), options.trust.reload_label.c_str(),
                          GTK_RESPONSE_OK);
  g_signal_connect(reload_bar, "response", G_CALLBACK(GtkWebWindow::on_reload_answer), this);
  gtk_widget_show_all(reload_bar);
  gtk_widget_set_no_show_all(reload_bar, TRUE);
  gtk_widget_hide(reload_bar);
  gtk_box_pack_start(GTK_BOX(box), reload_bar, FALSE, FALSE, 0);
}

void GtkWebWindow::on_reload_answer(GtkInfoBar* bar, gint, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  gtk_widget_hide(GTK_WIDGET(bar));
  if (self->view && !self->server_stopped) webkit_web_view_reload(self->view);
}

// Whatever the answer (the button, Escape, the dialog closed): the window closes.
void GtkWebWindow::on_stopped_answer(GtkDialog* dialog, gint, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  self->close();
}

gboolean GtkWebWindow::on_server_exit(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  self->server_exit_source = 0;
  self->show_server_stopped();
  return G_SOURCE_REMOVE;
}

}  // namespace tarvelo::platform::gtk
