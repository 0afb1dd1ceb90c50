// Which pages and answers the view takes. Only the trusted origin is shown:
// its answers must carry the server's proof (see gtk_window_trust.cpp), each
// of its page requests waits for the challenge cookie, a request for a new
// window opens in this one, and a link to another site the user clicked goes
// to the system browser. Attachments and what the view cannot show become
// downloads. Also the load events (which page is proven, the first page
// loaded), a dead web process's page loaded again, and the reload keys.
#include <gdk/gdkkeysyms.h>
#include <libsoup/soup.h>

#include <cstring>

#include "platform/gtk_handles.h"
#include "platform/gtk_web_window.h"

namespace tarvelo::platform::gtk {
namespace {

bool is_blank_page(const char* uri) {
  return uri && (std::strcmp(uri, "about:blank") == 0 || std::strcmp(uri, "about:srcdoc") == 0);
}

// Opens an outside link in the user's browser (argv only, never a shell); the
// spawned helper is reaped by GLib.
void open_in_system_browser(const char* uri) {
  Text scheme(g_uri_parse_scheme(uri));
  std::string s = scheme.str();
  if (s != "http" && s != "https" && s != "mailto") return;
  const gchar* argv[] = {"xdg-open", uri, nullptr};
  g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                         G_SPAWN_STDERR_TO_DEV_NULL),
                nullptr, nullptr, nullptr, nullptr);
}

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition");
  return disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

}  // namespace

bool is_same_origin(const char* uri, const std::string& origin) {
  if (!uri || origin.empty() || std::strncmp(uri, origin.c_str(), origin.size()) != 0) return false;
  char next = uri[origin.size()];
  return next == '\0' || next == '/' || next == '?' || next == '#';
}

void GtkWebWindow::connect_view_signals() {
  g_signal_connect(view, "decide-policy", G_CALLBACK(GtkWebWindow::on_decide_policy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(GtkWebWindow::on_load_changed), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(GtkWebWindow::on_load_failed), this);
  // A page restored from the back-forward cache comes without an answer to
  // look at: every page is loaded (and its answer checked) again.
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(view), FALSE);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(GtkWebWindow::on_web_process_terminated), this);
}

gboolean GtkWebWindow::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    const char* uri = webkit_uri_response_get_uri(response);
    if (is_same_origin(uri, self->options.trusted_origin)) {
      // An answer without the proof came from another program on the port
      // (the server has stopped) or from no server of ours: not shown, not
      // saved.
      if (self->server_stopped || !self->carries_proof(response)) {
        webkit_policy_decision_ignore(decision);
        // Without a watch of the server, a page of another program says
        // as much.
        const bool unwatched =
            self->options.trust.server_exit_fd < 0 &&
            webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
        if (unwatched || self->server_has_stopped()) {
          self->show_server_stopped();
        } else if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
          // Our server answered without the proof: the cookie was gone.
          self->show_reload_bar();
        }
        return TRUE;
      }
      if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision))
        self->answer_proven = true;
    }
    if (is_attachment(response) ||
        !webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
      webkit_policy_decision_download(decision);
    } else {
      webkit_policy_decision_use(decision);
    }
    return TRUE;
  }
  auto* navigation_decision = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation_decision);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (is_same_origin(uri, self->options.trusted_origin)) {
    // Once the server has stopped, no request goes to whoever takes its port.
    if (self->server_stopped || self->server_has_stopped()) {
      webkit_policy_decision_ignore(decision);
      self->show_server_stopped();
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // One window only: a page of our own that asks for a new window opens here.
      webkit_web_view_load_request(view, request);
      webkit_policy_decision_ignore(decision);
    } else if (self->checks_trust()) {
      self->set_challenge_cookie(GtkWebWindow::on_challenge_renewed, g_object_ref(decision));
    } else {
      webkit_policy_decision_use(decision);
    }
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_blank_page(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (webkit_navigation_action_is_user_gesture(action)) open_in_system_browser(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkWebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  if (event == WEBKIT_LOAD_STARTED) self->answer_proven = false;
  if (event == WEBKIT_LOAD_COMMITTED) {
    // Error pages and the notice commit without a proven answer.
    self->page_proven = self->answer_proven && !self->server_stopped;
    self->answer_proven = false;
    ++self->page_number;
    if (self->page_proven && self->reload_bar) gtk_widget_hide(self->reload_bar);
  }
  // Downloads end with another "finished" event: only the first one counts.
  if (event != WEBKIT_LOAD_FINISHED || self->first_load_done) return;
  self->first_load_done = true;
  if (self->options.on_first_page_loaded) self->options.on_first_page_loaded();
}

gboolean GtkWebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*,
                                      gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  if (is_same_origin(uri, self->options.trusted_origin) && self->server_has_stopped()) {
    self->show_server_stopped();
    return TRUE;
  }
  return FALSE;
}

gboolean GtkWebWindow::on_web_process_terminated(WebKitWebView* view,
                                                 WebKitWebProcessTerminationReason reason,
                                                 gpointer) {
  // A dead web process leaves a dead page: load it again.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) webkit_web_view_reload(view);
  return FALSE;
}

// F5 and Ctrl+R load the page again, as in a browser; the page goes through
// the same checks as any other request (and nothing loads once the server
// has stopped). Every other key goes on to the page.
gboolean GtkWebWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  const GdkModifierType held =
      static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
  const bool reload =
      (event->keyval == GDK_KEY_F5 && held == 0) ||
      ((event->keyval == GDK_KEY_r || event->keyval == GDK_KEY_R) && held == GDK_CONTROL_MASK);
  if (!reload) return FALSE;
  if (self->view && !self->server_stopped && !self->stopped_dialog)
    webkit_web_view_reload(self->view);
  return TRUE;
}

}  // namespace tarvelo::platform::gtk
