// The GTK 3 + WebKitGTK 4.1 form of the desktop window: the window module,
// tarvelo-window.so, loaded at run time by the process that opens a window.
#include <glib-unix.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <poll.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/web_window_backend.h"
#include "platform/window_fit.h"

// Last: Xlib defines macros (None, Status, Bool) that clash with other headers.
#include <gdk/gdkx.h>

namespace tarvelo::platform {
namespace {

// The name of the script message channel behind the bridge object.
constexpr const char* kMessageHandler = "tarveloBridge";

// Owns a reference of a GObject (or a g_malloc'ed text) for the length of a scope.
template <typename T>
struct Ref {
  T* ptr;
  explicit Ref(T* p) : ptr(p) {}
  ~Ref() {
    if (ptr) g_object_unref(ptr);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
};
struct Text {
  gchar* ptr;
  explicit Text(gchar* p) : ptr(p) {}
  ~Text() { g_free(ptr); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  std::string str() const { return ptr ? ptr : ""; }
};

// True when `uri` belongs to `origin` ("scheme://host:port"): the origin followed
// by the end, a path, a query or a fragment, so a longer port or a user part
// ("...:8700@elsewhere") never passes.
bool is_same_origin(const char* uri, const std::string& origin) {
  if (!uri || origin.empty() || std::strncmp(uri, origin.c_str(), origin.size()) != 0) return false;
  char next = uri[origin.size()];
  return next == '\0' || next == '/' || next == '?' || next == '#';
}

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

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition");
  return disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

// The page-side bridge: defined only when the page is of the trusted origin.
std::string bridge_script(const WebWindowOptions& options) {
  Text origin(g_strescape(options.trusted_origin.c_str(), nullptr));
  std::string functions;
  for (const std::string& op : options.bridge_operations) {
    functions += "    " + op + ": (...args) => post('" + op + "', args),\n";
  }
  return "(() => {\n"
         "  if (window.location.origin !== \"" +
         origin.str() +
         "\") return;\n"
         "  const handler = window.webkit && window.webkit.messageHandlers &&\n"
         "      window.webkit.messageHandlers." +
         std::string(kMessageHandler) +
         ";\n"
         "  if (!handler) return;\n"
         "  const post = (operation, args) => handler.postMessage({operation, arguments: args});\n"
         "  Object.defineProperty(window, '" +
         options.bridge_object +
         "', {\n"
         "    value: Object.freeze({\n" +
         functions +
         "    }),\n"
         "    writable: false, configurable: false});\n"
         "})();\n";
}

// The process's one window, for the display-loss handler.
class GtkWebWindow;
GtkWebWindow* current_window = nullptr;

int on_display_lost(Display*);

class GtkWebWindow final : public WebWindowBackend {
 public:
  explicit GtkWebWindow(WebWindowOptions options);
  ~GtkWebWindow() override;
  void run() override;
  bool close() override;
  bool is_open() const override { return window != nullptr; }
  FolderChoice choose_folder() override;
  void watch(int fd, std::function<void()> ready) override;
  void show_notice(const std::string& title, const std::string& message,
                   const std::string& button_label) override;

  // One watch() of a descriptor, until it fires or the window goes.
  struct Watch {
    GtkWebWindow* self;
    std::function<void()> ready;
    guint source = 0;
  };

  WebWindowOptions options;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* reload_bar = nullptr;  // shown when an answer came without the proof
  GtkWidget* stopped_dialog = nullptr;
  GtkFileChooserNative* folder_dialog = nullptr;  // while choose_folder() waits
  bool end_after_folder_dialog = false;           // a stop signal came meanwhile
  std::vector<std::unique_ptr<Watch>> watches;
  // Counts the pages the view has shown: a late bridge answer knows whether
  // the page that asked is still there.
  unsigned long page_number = 0;
  // Expires with the window: late answers look at it before the window.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  WebKitUserContentManager* content = nullptr;
  gulong download_handler = 0;
  std::vector<guint> signal_sources;
  guint close_source = 0;
  guint server_exit_source = 0;
  bool running = false;
  bool first_load_done = false;
  // The main frame's answer under way carried the server's proof; the page
  // the view shows came with it (only such a page gets the bridge).
  bool answer_proven = false;
  bool page_proven = false;
  bool server_stopped = false;  // said so: nothing more loads from the origin

  bool checks_trust() const { return !options.trust.challenge.empty(); }

  // Looked at when it matters (a call, a navigation), not only when the main
  // loop gets to the descriptor's event.
  bool server_has_stopped() const {
    if (options.trust.server_exit_fd < 0) return false;
    pollfd watched{options.trust.server_exit_fd, POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0 && watched.revents != 0;
  }

  bool carries_proof(WebKitURIResponse* response) const {
    if (!checks_trust()) return true;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* proof =
        headers ? soup_message_headers_get_one(headers, options.trust.proof_header.c_str())
                : nullptr;
    return proof && equal_in_constant_time(proof, options.trust.expected_proof);
  }

  // Once: the page gives way to the notice, and a dialog over the window says
  // the server stopped and offers to close. The server is not started again
  // here; a new start of the program starts a new one.
  void show_server_stopped() {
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
    gtk_dialog_add_button(GTK_DIALOG(dialog), options.trust.close_label.c_str(),
                          GTK_RESPONSE_CLOSE);
    gtk_window_set_title(GTK_WINDOW(dialog), options.trust.stopped_title.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(GtkWebWindow::on_stopped_answer), this);
    g_signal_connect(dialog, "destroy", G_CALLBACK(gtk_widget_destroyed), &stopped_dialog);
    stopped_dialog = dialog;
    if (reload_bar) gtk_widget_hide(reload_bar);
    gtk_widget_show_all(dialog);
  }

  // The page stays as it was, its answer dropped: say why, and offer to load
  // it again (the cookie is set again first, as before every page request).
  void show_reload_bar() {
    if (reload_bar && !server_stopped) gtk_widget_show(reload_bar);
  }

  static void on_reload_answer(GtkInfoBar* bar, gint, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    gtk_widget_hide(GTK_WIDGET(bar));
    if (self->view && !self->server_stopped) webkit_web_view_reload(self->view);
  }

  // Ends the window now, whatever it shows: a modal dialog holds a grab that
  // a close request would wait on, so the window is destroyed, not asked.
  void end_now() {
    if (folder_dialog) {
      // Its own loop runs under a bridge call: that ends first (see choose_folder).
      end_after_folder_dialog = true;
      gtk_native_dialog_hide(GTK_NATIVE_DIALOG(folder_dialog));
      return;
    }
    if (stopped_dialog) gtk_widget_destroy(stopped_dialog);
    if (window) gtk_widget_destroy(window);
  }

  // The challenge cookie: for the trusted host only, this session only, out
  // of the pages' reach. `done` gets `data` once it is in place.
  void set_challenge_cookie(GAsyncReadyCallback done, gpointer data) {
    Text host(nullptr);
    if (GUri* origin = g_uri_parse(options.trusted_origin.c_str(), G_URI_FLAGS_NONE, nullptr)) {
      host.ptr = g_strdup(g_uri_get_host(origin));
      g_uri_unref(origin);
    }
    SoupCookie* cookie =
        soup_cookie_new(options.trust.challenge_cookie.c_str(), options.trust.challenge.c_str(),
                        host.ptr ? host.ptr : "127.0.0.1", "/", -1);
    soup_cookie_set_http_only(cookie, TRUE);
    soup_cookie_set_same_site_policy(cookie, SOUP_SAME_SITE_POLICY_LAX);
    webkit_cookie_manager_add_cookie(webkit_website_data_manager_get_cookie_manager(
                                         webkit_web_view_get_website_data_manager(view)),
                                     cookie, nullptr, done, data);
    soup_cookie_free(cookie);
  }

  // A page request goes on once the cookie is (again) in place: WebKit's
  // network process, which keeps it, may have been started anew since the
  // last request. One that could not be set shows as an answer without the
  // proof.
  static void on_challenge_renewed(GObject* manager, GAsyncResult* result, gpointer data) {
    auto* decision = WEBKIT_POLICY_DECISION(data);
    GError* error = nullptr;
    if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error)) {
      g_printerr("The window could not set its cookie again: %s\n", error ? error->message : "");
      g_clear_error(&error);
    }
    webkit_policy_decision_use(decision);
    g_object_unref(decision);
  }

  static gboolean on_watch_ready(gint, GIOCondition, gpointer data) {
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

  // Whatever the answer (the button, Escape, the dialog closed): the window closes.
  static void on_stopped_answer(GtkDialog* dialog, gint, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    self->close();
  }

  static gboolean on_server_exit(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    self->server_exit_source = 0;
    self->show_server_stopped();
    return G_SOURCE_REMOVE;
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    self->window = nullptr;
    self->view = nullptr;
    if (self->running) gtk_main_quit();
  }

  static gboolean on_close_idle(gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    self->close_source = 0;
    if (self->window) gtk_window_close(GTK_WINDOW(self->window));
    return G_SOURCE_REMOVE;
  }

  static gboolean on_stop_signal(gpointer data) {
    static_cast<GtkWebWindow*>(data)->end_now();
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_end_idle(gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    self->close_source = 0;
    self->end_now();
    return G_SOURCE_REMOVE;
  }

  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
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
          } else if (webkit_response_policy_decision_is_main_frame_main_resource(
                         response_decision)) {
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

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    // The signal does not tell which frame called; frames of other origins cannot
    // load (see on_decide_policy), and the page itself must be ours: of the
    // origin, come with the server's proof, the server still running.
    if (self->server_has_stopped()) self->show_server_stopped();
    if (!self->view || !self->page_proven || self->server_stopped ||
        !is_same_origin(webkit_web_view_get_uri(self->view), self->options.trusted_origin)) {
      webkit_script_message_reply_return_error_message(reply, "The bridge is not available here.");
      return TRUE;
    }
    std::string operation;
    std::string arguments = "[]";
    if (jsc_value_is_object(value)) {
      Ref<JSCValue> op(jsc_value_object_get_property(value, "operation"));
      if (op.ptr && jsc_value_is_string(op.ptr))
        operation = Text(jsc_value_to_string(op.ptr)).str();
      Ref<JSCValue> args(jsc_value_object_get_property(value, "arguments"));
      if (args.ptr && jsc_value_is_array(args.ptr)) {
        arguments = Text(jsc_value_to_json(args.ptr, 0)).str();
      }
    }
    BridgeReply answer = self->reply_to(reply, value);
    try {
      if (!self->options.on_bridge_call) throw std::runtime_error("The bridge gave no answer.");
      self->options.on_bridge_call(operation, arguments, answer);
    } catch (const std::exception& error) {
      answer.reject(error.what());
    }
    return TRUE;
  }

  // One bridge call's answer, now or later: the reply is kept until then. A
  // later answer reaches the page only when that page is still the one shown.
  BridgeReply reply_to(WebKitScriptMessageReply* message_reply, JSCValue* value) {
    struct Pending {
      Pending(WebKitScriptMessageReply* message_reply, JSCValue* value, GtkWebWindow* window)
          : reply(webkit_script_message_reply_ref(message_reply)),
            context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))),
            alive(window->alive),
            self(window),
            page(window->page_number) {}
      // Its end answers (when nothing did) and lets go of the reply.
      Pending(const Pending&) = delete;
      Pending& operator=(const Pending&) = delete;
      WebKitScriptMessageReply* reply;
      JSCContext* context;
      std::weak_ptr<int> alive;
      GtkWebWindow* self;
      unsigned long page;
      bool done = false;
      ~Pending() {
        if (!done && !alive.expired())
          webkit_script_message_reply_return_error_message(reply, "The bridge gave no answer.");
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      }
      bool page_still_shown() const {
        return !alive.expired() && self->view && self->page_number == page && self->page_proven &&
               !self->server_stopped;
      }
    };
    auto pending = std::make_shared<Pending>(message_reply, value, this);
    BridgeReply reply;
    reply.answer = [pending](const std::string& answer_json) {
      if (pending->done || pending->alive.expired()) return false;
      Ref<JSCValue> result(jsc_value_new_from_json(pending->context, answer_json.c_str()));
      if (!result.ptr) throw std::runtime_error("The bridge gave no answer.");
      pending->done = true;
      const bool seen = pending->page_still_shown();
      webkit_script_message_reply_return_value(pending->reply, result.ptr);
      return seen;
    };
    reply.reject = [pending](const std::string& message) {
      if (pending->done || pending->alive.expired()) return;
      pending->done = true;
      webkit_script_message_reply_return_error_message(pending->reply, message.c_str());
    };
    return reply;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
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

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*,
                                 gpointer data) {
    auto* self = static_cast<GtkWebWindow*>(data);
    if (is_same_origin(uri, self->options.trusted_origin) && self->server_has_stopped()) {
      self->show_server_stopped();
      return TRUE;
    }
    return FALSE;
  }

  static gboolean on_web_process_terminated(WebKitWebView* view,
                                            WebKitWebProcessTerminationReason reason, gpointer) {
    // A dead web process leaves a dead page: load it again.
    if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) webkit_web_view_reload(view);
    return FALSE;
  }

  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
  }

  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name,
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

  static void on_download_failed(WebKitDownload* download, GError*, gpointer) {
    // Leave no empty or partial file behind under the reserved name.
    if (auto* target =
            static_cast<const char*>(g_object_get_data(G_OBJECT(download), "tarvelo-target"))) {
      g_unlink(target);
    }
  }
};

GtkWebWindow::GtkWebWindow(WebWindowOptions window_options) : options(std::move(window_options)) {
  static bool gtk_ready = gtk_init_check(nullptr, nullptr);
  if (!gtk_ready) {
    throw WindowError(WindowError::Kind::no_display, "No display is available for the window.");
  }
  // GDK's own handler ends the process at once; ours lets the owner stop what
  // it started first.
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(on_display_lost);
  GtkWebWindow* self = this;

  self->content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(self->content,
                                                                         kMessageHandler, nullptr);
  g_signal_connect(self->content,
                   (std::string("script-message-with-reply-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(GtkWebWindow::on_script_message), self);
  std::string script = bridge_script(self->options);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(self->content, user_script);
  webkit_user_script_unref(user_script);
  if (!self->options.page_script.empty()) {
    Text origin(g_strescape(self->options.trusted_origin.c_str(), nullptr));
    const std::string driver = "if (window.location.origin === \"" + origin.str() + "\") {\n" +
                               self->options.page_script + "\n}\n";
    WebKitUserScript* page_script =
        webkit_user_script_new(driver.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(self->content, page_script);
    webkit_user_script_unref(page_script);
  }

  GtkWidget* view = webkit_web_view_new_with_user_content_manager(self->content);
  if (!view) {
    g_object_unref(self->content);
    self->content = nullptr;
    throw WindowError(WindowError::Kind::no_web_view, "The web view could not be created.");
  }
  self->view = WEBKIT_WEB_VIEW(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(GtkWebWindow::on_decide_policy), self);
  g_signal_connect(view, "load-changed", G_CALLBACK(GtkWebWindow::on_load_changed), self);
  g_signal_connect(view, "load-failed", G_CALLBACK(GtkWebWindow::on_load_failed), self);
  // A page restored from the back-forward cache comes without an answer to
  // look at: every page is loaded (and its answer checked) again.
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(self->view), FALSE);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(GtkWebWindow::on_web_process_terminated), self);
  self->download_handler =
      g_signal_connect(webkit_web_view_get_context(self->view), "download-started",
                       G_CALLBACK(GtkWebWindow::on_download_started), self);

  if (!self->options.languages.empty()) {
    // Date and number inputs and Accept-Language follow these, not the
    // process locale.
    std::vector<const gchar*> languages;
    for (const std::string& language : self->options.languages)
      languages.push_back(language.c_str());
    languages.push_back(nullptr);
    webkit_web_context_set_preferred_languages(webkit_web_view_get_context(self->view),
                                               languages.data());
  }

  self->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(self->window), self->options.title.c_str());
  GdkRectangle area{};
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default()))
    gdk_monitor_get_workarea(monitor, &area);
  else if (GdkMonitor* first = gdk_display_get_monitor(gdk_display_get_default(), 0))
    gdk_monitor_get_workarea(first, &area);
  const WindowFit fit =
      fit_window_to_work_area(self->options.width, self->options.height, self->options.min_width,
                              self->options.min_height, area.width, area.height);
  gtk_window_set_default_size(GTK_WINDOW(self->window), fit.width, fit.height);
  gtk_window_set_position(GTK_WINDOW(self->window), GTK_WIN_POS_CENTER);
  if (fit.maximize) gtk_window_maximize(GTK_WINDOW(self->window));
  GdkGeometry hints{};
  hints.min_width = fit.min_width;
  hints.min_height = fit.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(self->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  if (self->checks_trust()) {
    self->reload_bar = gtk_info_bar_new();
    gtk_info_bar_set_message_type(GTK_INFO_BAR(self->reload_bar), GTK_MESSAGE_WARNING);
    GtkWidget* text = gtk_label_new(self->options.trust.reload_message.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(self->reload_bar))),
                      text);
    gtk_info_bar_add_button(GTK_INFO_BAR(self->reload_bar),
                            self->options.trust.reload_label.c_str(), GTK_RESPONSE_OK);
    g_signal_connect(self->reload_bar, "response", G_CALLBACK(GtkWebWindow::on_reload_answer),
                     self);
    gtk_widget_show_all(self->reload_bar);
    gtk_widget_set_no_show_all(self->reload_bar, TRUE);
    gtk_widget_hide(self->reload_bar);
    gtk_box_pack_start(GTK_BOX(box), self->reload_bar, FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(self->window), box);
  g_signal_connect(self->window, "destroy", G_CALLBACK(GtkWebWindow::on_destroy), self);
}

GtkWebWindow::~GtkWebWindow() {
  if (current_window == this) current_window = nullptr;
  GtkWebWindow* self = this;
  for (guint source : self->signal_sources) g_source_remove(source);
  for (const auto& watch : self->watches) g_source_remove(watch->source);
  self->watches.clear();
  self->alive.reset();
  if (self->close_source) g_source_remove(self->close_source);
  if (self->server_exit_source) g_source_remove(self->server_exit_source);
  if (self->window) gtk_widget_destroy(self->window);
  if (self->download_handler) {
    g_signal_handler_disconnect(webkit_web_context_get_default(), self->download_handler);
  }
  if (self->content) g_object_unref(self->content);
  // Let GTK finish what the destruction queued (idle closes, pending redraws).
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void GtkWebWindow::run() {
  GtkWebWindow* self = this;
  if (!self->window) return;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    self->signal_sources.push_back(
        g_unix_signal_add(signal_number, GtkWebWindow::on_stop_signal, self));
  }
  if (self->options.trust.server_exit_fd >= 0) {
    self->server_exit_source =
        g_unix_fd_add(self->options.trust.server_exit_fd,
                      static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                      GtkWebWindow::on_server_exit, self);
  }
  gtk_widget_show_all(self->window);
  // The first page request, like every one, waits for the challenge cookie.
  webkit_web_view_load_uri(self->view, self->options.url.c_str());
  // A stop asked for before the window listened ends it at once.
  if (self->options.stop_requested && self->options.stop_requested()) self->end_now();
  self->running = true;
  if (self->window) gtk_main();
  self->running = false;
  for (guint source : self->signal_sources) g_source_remove(source);
  self->signal_sources.clear();
}

bool GtkWebWindow::close() {
  if (!window) return false;
  if (!close_source) close_source = g_idle_add(GtkWebWindow::on_close_idle, this);
  return true;
}

FolderChoice GtkWebWindow::choose_folder() {
  FolderChoice choice;
  if (!window) return choice;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(options.folder_dialog_title.c_str(), GTK_WINDOW(window),
                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  if (!dialog) return choice;
  folder_dialog = dialog;
  gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
  folder_dialog = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    Text folder(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (folder.ptr) {
      choice.outcome = FolderChoice::Outcome::chosen;
      choice.folder = folder.ptr;
    }
  } else {
    choice.outcome = FolderChoice::Outcome::cancelled;
  }
  g_object_unref(dialog);
  // Once the bridge call that waited on the dialog has returned.
  if (end_after_folder_dialog && !close_source)
    close_source = g_idle_add(GtkWebWindow::on_end_idle, this);
  return choice;
}

void GtkWebWindow::watch(int fd, std::function<void()> ready) {
  if (!window || fd < 0) return;
  auto record = std::make_unique<Watch>(Watch{this, std::move(ready)});
  record->source = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                 GtkWebWindow::on_watch_ready, record.get());
  watches.push_back(std::move(record));
}

void GtkWebWindow::show_notice(const std::string& title, const std::string& message,
                               const std::string& button_label) {
  if (!window) return;
  GtkWidget* dialog =
      gtk_message_dialog_new(GTK_WINDOW(window), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                             GTK_BUTTONS_NONE, "%s", title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), button_label.c_str(), GTK_RESPONSE_CLOSE);
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  g_signal_connect_swapped(dialog, "response", G_CALLBACK(gtk_widget_destroy), dialog);
  gtk_widget_show_all(dialog);
}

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
}  // namespace tarvelo::platform

extern "C" __attribute__((visibility("default"))) tarvelo::platform::WebWindowBackend*
tarvelo_open_web_window(const tarvelo::platform::WebWindowOptions& options,
                        tarvelo::platform::WindowError::Kind* error_kind,
                        std::string* error_message) {
  using namespace tarvelo::platform;
  try {
    auto* window = new GtkWebWindow(options);
    current_window = window;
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
