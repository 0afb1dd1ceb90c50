// The desktop window and its bridge.
#include "launcher/webview.h"

#include <system_error>

#include "core/path_guards.h"
#include "framework/server_proof.h"
#include "launcher/constants.h"
#include "launcher/desktop_update_api.h"
#include "launcher/launcher_error.h"
#include "platform/download_path.h"
#include "platform/web_window.h"
#include "support/crypto.h"

namespace tarvelo::launcher {
namespace fs = std::filesystem;
namespace {

// Adapts BridgeWindow to a window that exists only while open_webview runs it. It holds a
// reference to the caller's pointer variable, so each call sees the current value. While that
// pointer is null, is_open and close give false, choose_folder gives an empty choice, watch gives
// false and show_notice does nothing.
class WindowBridge : public BridgeWindow {
 public:
  // The referenced pointer must outlive the bridge; in open_webview both are locals of the same
  // call.
  explicit WindowBridge(platform::WebWindow*& window) : window_(window) {}
  bool is_open() const override { return window_ && window_->is_open(); }
  bool close() override { return window_ && window_->close(); }
  platform::FolderChoice choose_folder() override {
    return window_ ? window_->choose_folder() : platform::FolderChoice{};
  }
  // True only means the callback was handed to the window; no result comes back from the window's
  // watch.
  bool watch(int fd, std::function<void()> ready) override {
    if (!window_) return false;
    window_->watch(fd, std::move(ready));
    return true;
  }
  void show_notice(const std::string& title, const std::string& message) override {
    // "Labi" is the notice's single button label.
    if (window_) window_->show_notice(title, message, "Labi");
  }

 private:
  platform::WebWindow*& window_;
};

// A download the server sends as an attachment: the user's downloads folder, a
// plain name, never over an existing file.
fs::path download_destination(const std::string& suggested_name) {
  // The folder is created before a free name is looked for. This overload throws
  // std::filesystem_error when creation fails. The suggested name is made safe before uniqueness
  // is checked.
  fs::path folder = platform::user_downloads_folder();
  fs::create_directories(folder);
  return platform::unique_download_path(folder / core::safe_download_filename(suggested_name));
}

// The window's challenge, fresh for this window, and the proof it expects.
platform::ServerTrust server_trust(const WebviewRequest& request) {
  platform::ServerTrust trust;
  // With no secret the challenge and proof fields stay empty, which matches the header's rule that
  // any answer is then taken.
  if (!request.server_secret.empty()) {
    trust.challenge_cookie = framework::SERVER_CHALLENGE_COOKIE;
    // 32 random bytes, hex-encoded into 64 characters, and different for each window.
    trust.challenge = support::hex_encode(support::random_bytes(32));
    trust.proof_header = framework::SERVER_PROOF_HEADER;
    trust.expected_proof = framework::server_proof(request.server_secret, trust.challenge);
  }
  // The exit descriptor and the Latvian texts are set whether or not a secret is given.
  trust.server_exit_fd = request.server_exit_fd;
  trust.stopped_title = "Tarvelo serveris ir apstājies";
  trust.stopped_message =
      "Šajā logā darbu turpināt nevar: lietotnes serveris vairs nedarbojas. Aizveriet logu un "
      "atveriet Tarvelo no jauna.";
  trust.close_label = "Aizvērt logu";
  trust.reload_message =
      "Logs zaudēja savienojumu ar Tarvelo serveri, tāpēc šī lapa netika atvērta. "
      "Pārlādējiet lapu, lai turpinātu darbu.";
  trust.reload_label = "Pārlādēt";
  return trust;
}

}  // namespace

// The declaration order matters. window and bridge_window come first, then api, which keeps a
// pointer to the bridge. options' callback refers to api. web_window is built inside the try
// block, so it is destroyed before api and the bridge.
void open_webview(const WebviewRequest& request) {
  platform::WebWindow* window = nullptr;
  WindowBridge bridge_window(window);
  DesktopUpdateApi api(&bridge_window, request.env);

  platform::WebWindowOptions options;
  options.title = WINDOW_TITLE;
  options.url = request.url;
  options.trusted_origin = request.origin;
  options.width = WINDOW_WIDTH;
  options.height = WINDOW_HEIGHT;
  options.min_width = WINDOW_MIN_WIDTH;
  options.min_height = WINDOW_MIN_HEIGHT;
  options.languages = {"lv"};
  options.folder_dialog_title = "Izvēlieties dokumentu mapi";
  options.trust = server_trust(request);
  options.bridge_object = BRIDGE_OBJECT;
  options.bridge_operations = DesktopUpdateApi::operations();
  // Captures api by reference; this is valid because web_window ends at the close of the try
  // block, before api.
  options.on_bridge_call = [&api](const std::string& operation, const std::string& arguments,
                                  platform::BridgeReply reply) {
    api.call(operation, arguments, reply.answer);
  };
  options.download_destination = download_destination;
  options.on_first_page_loaded = request.on_first_page_loaded;
  options.stop_requested = request.stop_requested;
  options.on_display_lost = request.on_display_lost;
  // Passes the address of the contained environment, or null so the process's environment is used.
  options.cookie_folder = core::get_window_state_dir(request.env ? &*request.env : nullptr);
  options.module = request.window_module;
  options.page_script = request.page_script;

  try {
    platform::WebWindow web_window(std::move(options));
    // Set only once construction succeeded, and cleared after run returns, before web_window is
    // destroyed, so the bridge never sees a destroyed window.
    window = &web_window;
    web_window.run();
    window = nullptr;
  } catch (const platform::WindowError& error) {
    // By this point web_window no longer exists, so the bridge must see null.
    window = nullptr;
    // Only no_display gets the English message. Every other kind gets the Latvian message about
    // the web view component, and only no_module adds the error text naming what is missing.
    if (error.kind() == platform::WindowError::Kind::no_display) {
      throw DesktopLauncherError("No display is available for the desktop window.");
    }
    std::string message =
        "Neizdevās atvērt lietotnes logu: tīmekļa skata komponents (WebKitGTK) nav instalēts.";
    // Which file is missing (the window module, or a library it needs).
    if (error.kind() == platform::WindowError::Kind::no_module) {
      message += " (" + std::string(error.what()) + ")";
    }
    throw DesktopLauncherError(message);
  }
}

}  // namespace tarvelo::launcher
