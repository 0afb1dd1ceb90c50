// The GTK 3 + WebKitGTK 4.1 form of the desktop window, as the files of the
// window module (tarvelo-window.so) share it: one class, whose members are
// defined by concern in their own files.
//
//   gtk_web_window.cpp      building the window, its main loop, closing; the module's entry
//   gtk_window_navigation.cpp  which pages and answers the view takes, loads, reload keys
//   gtk_window_trust.cpp    the server's proof, the stopped-server notice, the reload bar
//   gtk_window_cookies.cpp  the challenge cookie and the private cookie store
//   gtk_window_bridge.cpp   the page-side bridge and its calls' replies
//   gtk_window_downloads.cpp  where attachment downloads go
//   gtk_window_dialogs.cpp  the folder dialog and notices over the window
//   gtk_window_signals.cpp  stop signals, descriptor watches, losing the display
//
// Everything runs on GTK's main thread. The class is internal to the module
// (its symbols stay hidden); WebWindowBackend is the only way in.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/web_window_backend.h"

namespace tarvelo::platform::gtk {

// The name of the script message channel behind the bridge object.
inline constexpr const char* kMessageHandler = "tarveloBridge";

// True when `uri` belongs to `origin` ("scheme://host:port"): the origin followed
// by the end, a path, a query or a fragment, so a longer port or a user part
// ("...:8700@elsewhere") never passes.
bool is_same_origin(const char* uri, const std::string& origin);

class GtkWebWindow final : public WebWindowBackend {
 public:
  // Throws WindowError when there is no display or no web view.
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
  bool server_stopped = false;         // said so: nothing more loads from the origin
  std::filesystem::path cookie_store;  // this window's store, while it has one

  // --- trust (gtk_window_trust.cpp) ---
  bool checks_trust() const { return !options.trust.challenge.empty(); }
  // Looked at when it matters (a call, a navigation), not only when the main
  // loop gets to the descriptor's event.
  bool server_has_stopped() const;
  bool carries_proof(WebKitURIResponse* response) const;
  // Once: the page gives way to the notice, and a dialog over the window says
  // the server stopped and offers to close.
  void show_server_stopped();
  // The page stays as it was, its answer dropped: say why, and offer to load
  // it again.
  void show_reload_bar();
  // The hidden bar over the page that show_reload_bar() shows, packed into `box`.
  void add_reload_bar(GtkWidget* box);
  static void on_reload_answer(GtkInfoBar* bar, gint, gpointer data);
  static void on_stopped_answer(GtkDialog* dialog, gint, gpointer data);
  static gboolean on_server_exit(gint, GIOCondition, gpointer data);

  // --- cookies (gtk_window_cookies.cpp) ---
  // The challenge cookie: for the trusted host only, this session only, out
  // of the pages' reach. `done` gets `data` once it is in place.
  void set_challenge_cookie(GAsyncReadyCallback done, gpointer data);
  static void on_challenge_renewed(GObject* manager, GAsyncResult* result, gpointer data);
  // Keeps the pages' own lasting cookies (the login) where a restarted
  // network process finds them again; see WebWindowOptions::cookie_folder.
  void use_private_cookie_store();
  // The store is this window's alone: gone once the window is.
  void remove_private_cookie_store();

  // --- navigation (gtk_window_navigation.cpp) ---
  void connect_view_signals();
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*,
                                 gpointer data);
  static gboolean on_web_process_terminated(WebKitWebView* view,
                                            WebKitWebProcessTerminationReason reason, gpointer);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data);

  // --- bridge (gtk_window_bridge.cpp) ---
  // The bridge's message channel and the page scripts, into `content`.
  void install_page_scripts();
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer data);
  // One bridge call's answer, now or later: the reply is kept until then. A
  // later answer reaches the page only when that page is still the one shown.
  BridgeReply reply_to(WebKitScriptMessageReply* message_reply, JSCValue* value);

  // --- downloads (gtk_window_downloads.cpp) ---
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name,
                                        gpointer data);
  static void on_download_failed(WebKitDownload* download, GError*, gpointer);

  // --- signals and watches (gtk_window_signals.cpp) ---
  // Ends the window now, whatever it shows: a modal dialog holds a grab that
  // a close request would wait on, so the window is destroyed, not asked.
  void end_now();
  // SIGINT, SIGTERM and SIGHUP end the window from the main loop.
  void listen_for_stop_signals();
  void stop_listening_for_stop_signals();
  static gboolean on_watch_ready(gint, GIOCondition, gpointer data);
  static gboolean on_stop_signal(gpointer data);
  static gboolean on_end_idle(gpointer data);

  // --- the window itself (gtk_web_window.cpp) ---
  static void on_destroy(GtkWidget*, gpointer data);
  static gboolean on_close_idle(gpointer data);
};

// The process's one window, for the display-loss handler.
extern GtkWebWindow* current_window;
// Makes a lost X display end the process through the window's owner.
void watch_for_display_loss();

}  // namespace tarvelo::platform::gtk
