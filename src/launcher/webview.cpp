// The desktop window and its bridge.
#include "launcher/webview.h"

#include <system_error>

#include "core/path_guards.h"
#include "launcher/constants.h"
#include "launcher/desktop_update_api.h"
#include "launcher/launcher_error.h"
#include "platform/download_path.h"
#include "platform/web_window.h"

namespace tarvelo::launcher {
namespace fs = std::filesystem;
namespace {

class WindowBridge : public BridgeWindow {
 public:
  explicit WindowBridge(platform::WebWindow*& window) : window_(window) {}
  bool is_open() const override { return window_ && window_->is_open(); }
  bool close() override { return window_ && window_->close(); }
  platform::FolderChoice choose_folder() override {
    return window_ ? window_->choose_folder() : platform::FolderChoice{};
  }

 private:
  platform::WebWindow*& window_;
};

// A download the server sends as an attachment: the user's downloads folder, a
// plain name, never over an existing file.
fs::path download_destination(const std::string& suggested_name) {
  fs::path folder = platform::user_downloads_folder();
  fs::create_directories(folder);
  return platform::unique_download_path(folder / core::safe_download_filename(suggested_name));
}

}  // namespace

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
  options.bridge_object = BRIDGE_OBJECT;
  options.bridge_operations = DesktopUpdateApi::operations();
  options.on_bridge_call = [&api](const std::string& operation, const std::string& arguments) {
    return api.call(operation, arguments);
  };
  options.download_destination = download_destination;
  options.on_first_page_loaded = request.on_first_page_loaded;
  options.on_display_lost = request.on_display_lost;
  options.module = request.window_module;
  options.page_script = request.page_script;

  try {
    platform::WebWindow web_window(std::move(options));
    window = &web_window;
    web_window.run();
    window = nullptr;
  } catch (const platform::WindowError& error) {
    window = nullptr;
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
