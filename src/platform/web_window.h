// The desktop window: a GTK window holding one web view that shows the pages of
// one trusted origin (the local server), offers those pages a script bridge,
// saves attachment answers as downloads and opens a native folder dialog.
//
// Page scripts call the bridge as `window.<bridge_object>.<operation>(args...)`,
// which returns a Promise of the operation's answer. The bridge object exists
// only in pages of the trusted origin, and every call is checked again against
// the page the view shows. Navigation to any other origin is refused in the
// window (frames included); a link to another site that the user clicked opens
// in the system browser instead.
//
// The trusted origin is an address, which any program can take once the
// server has stopped; the window trusts the server itself (see ServerTrust): a
// page or download whose answer lacks the server's proof is not shown, a page
// not shown that way gets no bridge, and once the server has stopped the
// window loads nothing more, says so and offers to close.
//
// GTK and WebKitGTK live in the window module (tarvelo-window.so) that the
// first WebWindow loads; a process that never opens a window never maps them.
//
// Threads: GTK's; construct, run and call a WebWindow on the main thread only.
// One WebWindow per process at a time. Every callback runs on that thread,
// inside run().
//
// WebKit keeps the window's cookies in its network process, which may end and
// be started again under a running window. The window sets its challenge
// cookie (see ServerTrust) again before each page request, and an answer that
// still comes without the proof while the server runs makes the window say
// that the page must be loaded again and offer to. The pages' lasting cookies
// (the login) are kept in a private store of the window (see cookie_folder),
// where the restarted process finds them.
//
// F5 and Ctrl+R load the page shown again.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvelo::platform {

class WindowError : public std::runtime_error {
 public:
  enum class Kind {
    no_display,   // GTK could not open a display
    no_web_view,  // the web view component could not be created
    no_module,    // the window module (or a library it needs) could not be loaded
  };
  WindowError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

struct FolderChoice {
  enum class Outcome { chosen, cancelled, failed };
  Outcome outcome = Outcome::failed;
  std::filesystem::path folder;  // set when chosen
};

// How the window knows its server's answers from another program's on the
// same address: a challenge of this window sent with every request as a
// cookie (HttpOnly, kept for this session only), and the proof the server's
// answers carry for it, which the owner computes. See framework/server_proof.h.
struct ServerTrust {
  std::string challenge_cookie;  // the cookie's name
  std::string challenge;         // its value, fresh for each window; empty: no check at all
  std::string proof_header;      // the header of the answer that carries the proof
  std::string expected_proof;    // its only accepted value
  // A descriptor that becomes readable once the server has stopped (a pidfd of
  // its process); owned by the caller, open while the window runs. -1: none.
  int server_exit_fd = -1;
  // What the window says once the server has stopped: a dialog with this
  // title, text and one button that closes the window (the text also replaces
  // the page).
  std::string stopped_title;
  std::string stopped_message;
  std::string close_label;
  // What the window says when an answer comes without the proof while the
  // server runs (WebKit lost the cookie): a bar over the page with this text
  // and a button that loads the page again.
  std::string reload_message;
  std::string reload_label;
};

// The answer to one bridge call; copyable, only its first use counts. Call
// it on the main thread, while the window runs.
struct BridgeReply {
  // Resolves the page's Promise with the answer (JSON text). False when the
  // page that called is no longer the one shown (left, reloaded, the window
  // closed, the server stopped): nobody saw the answer.
  std::function<bool(const std::string& answer_json)> answer;
  // Rejects the Promise with `message`.
  std::function<void(const std::string& message)> reject;
};

struct WebWindowOptions {
  std::string title;
  std::string url;             // the first page
  std::string trusted_origin;  // "http://127.0.0.1:8700": scheme, host and port, no path
  int width = 1200;
  int height = 800;
  int min_width = 1024;
  int min_height = 700;  // the window opens smaller, or maximised, on a smaller work area
  // The pages' preferred languages ("lv"): date and number inputs and
  // Accept-Language follow them. Empty: the web view's own choice.
  std::vector<std::string> languages;
  std::string folder_dialog_title;
  ServerTrust trust;

  // The bridge's global object and its operations (each a function of the page).
  std::string bridge_object;
  std::vector<std::string> bridge_operations;
  // Takes one call: the operation and its arguments as a JSON array. The
  // answer goes through `reply`, before returning or later from a callback of
  // the main loop (the page's Promise waits for it). An exception rejects the
  // Promise with its message.
  std::function<void(const std::string& operation, const std::string& arguments_json,
                     BridgeReply reply)>
      on_bridge_call;

  // Reserves the file for a download that the server proposed under
  // `suggested_name`: returns its absolute path (the file may already exist and
  // is overwritten), or an empty path to refuse the download.
  std::function<std::filesystem::path(const std::string& suggested_name)> download_destination;

  // A further script run in every page of the trusted origin once its
  // document is parsed, for a program that drives the window (tests read
  // and work the pages with it). Empty: none.
  std::string page_script;

  // Asked once the window listens for SIGINT, SIGTERM and SIGHUP itself: true
  // when one of them came before (the window then closes at once).
  std::function<bool()> stop_requested;

  // Called once, when the first page has finished loading.
  std::function<void()> on_first_page_loaded;

  // Called when the window's display goes away under it (the X server stops,
  // the session ends). Nothing of the window can be used after that: once the
  // function returns, the process ends at once with status 1, without exit
  // handlers. Stop what must not outlive the window here.
  std::function<void()> on_display_lost;

  // A folder of this user's own for the window's cookie store, made private
  // (mode 0700) when the window opens: the pages' lasting cookies (a login)
  // are kept there, each with its HttpOnly flag, while the window is open,
  // and removed with the window (or, after a crash, when the next window
  // opens). Session cookies never reach it. Empty, or a folder that cannot be
  // made private: the cookies live in WebKit's network process only, and a
  // restart of that process costs the login.
  std::filesystem::path cookie_folder;

  // The window module; empty: tarvelo-window.so beside the executable.
  std::filesystem::path module;
};

class WebWindowBackend;

class WebWindow {
 public:
  // Loads the window module (once per process), initialises GTK and builds the
  // window without showing it. Throws WindowError.
  explicit WebWindow(WebWindowOptions options);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  // Shows the window on its first page and runs the main loop until the window
  // is closed: by the user, by close(), or by SIGINT, SIGTERM or SIGHUP, which
  // end it whatever it shows (a dialog of its own, the folder dialog).
  void run();

  // Asks the window to close once the current callback has returned. False when
  // the window is already gone.
  bool close();
  bool is_open() const;

  // Runs the native folder dialog over the window and waits for the user.
  FolderChoice choose_folder();

  // Calls `ready` from the main loop once `fd` is readable or hung up, once.
  // The descriptor stays the caller's: `ready` (or what it holds) must keep it
  // open until it runs; it never runs once the window is gone (and is then
  // destroyed with the window).
  void watch(int fd, std::function<void()> ready);

  // Tells the user `message` in a dialog over the window, which does not wait
  // for the answer: for what comes when the page it concerns is gone.
  void show_notice(const std::string& title, const std::string& message,
                   const std::string& button_label);

 private:
  std::unique_ptr<WebWindowBackend> backend_;
};

// <folder of this executable>/tarvelo-window.so
std::filesystem::path default_window_module();

}  // namespace tarvelo::platform
