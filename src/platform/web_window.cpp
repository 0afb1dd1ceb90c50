// The desktop window as the executable sees it: the window module is loaded on
// first use and every call goes to the window it builds.
#include "platform/web_window.h"

#include <dlfcn.h>

#include "platform/web_window_backend.h"

namespace tarvelo::platform {
namespace {

// The module's entry, loaded once; a failed load is tried again next time.
OpenWebWindow load_window_module(const std::filesystem::path& module) {
  static OpenWebWindow entry = nullptr;
  if (entry) return entry;
  // Never unloaded: GTK cannot be taken out of a process again.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    throw WindowError(WindowError::Kind::no_module, why ? why : module.string());
  }
  entry = reinterpret_cast<OpenWebWindow>(dlsym(handle, WEB_WINDOW_ENTRY));
  if (!entry) {
    throw WindowError(WindowError::Kind::no_module,
                      module.string() + ": " + WEB_WINDOW_ENTRY + " is missing");
  }
  return entry;
}

}  // namespace

std::filesystem::path default_window_module() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return self.parent_path() / "tarvelo-window.so";
}

WebWindow::WebWindow(WebWindowOptions options) {
  OpenWebWindow open =
      load_window_module(options.module.empty() ? default_window_module() : options.module);
  WindowError::Kind kind = WindowError::Kind::no_web_view;
  std::string message;
  backend_.reset(open(options, &kind, &message));
  if (!backend_) throw WindowError(kind, message);
}

WebWindow::~WebWindow() = default;

void WebWindow::run() { backend_->run(); }

bool WebWindow::close() { return backend_->close(); }

bool WebWindow::is_open() const { return backend_->is_open(); }

FolderChoice WebWindow::choose_folder() { return backend_->choose_folder(); }

void WebWindow::watch(int fd, std::function<void()> ready) {
  backend_->watch(fd, std::move(ready));
}

void WebWindow::show_notice(const std::string& title, const std::string& message,
                            const std::string& button_label) {
  backend_->show_notice(title, message, button_label);
}

}  // namespace tarvelo::platform
