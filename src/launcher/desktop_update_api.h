// The window's script bridge: what page scripts may ask of the desktop program.
// Saving a download into the documents folder, opening a document the
// application made (openable_document.h) or the documents or backups folder on
// the desktop, choosing a folder with the native dialog, and closing the
// window for an update. Every failure is answered (with a
// Latvian text for the user), never thrown.
//
// The desktop's opener may answer long after it was started: that answer is
// given when it comes (the page's Promise waits), and one whose page has gone
// meanwhile is told over the window.
//
// Lifetime: the bridge keeps a pointer to its window (which must outlive it, or
// be null when there is none) and holds no other state: the documents folder is
// read from the configuration file on every save. Threads: the window's.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/data_home.h"
#include "platform/desktop_open.h"
#include "platform/web_window.h"

namespace tarvelo::launcher {

// What the bridge needs of the window it serves.
class BridgeWindow {
 public:
  virtual ~BridgeWindow() = default;
  virtual bool is_open() const = 0;
  // Closes the window; false when that failed.
  virtual bool close() = 0;
  virtual platform::FolderChoice choose_folder() = 0;
  // Calls `ready` from the window's loop once `fd` is readable or hung up;
  // false when it cannot (the bridge then waits for the descriptor itself).
  virtual bool watch(int /*fd*/, std::function<void()> /*ready*/) { return false; }
  // Says `message` over the window, outside any page.
  virtual void show_notice(const std::string& /*title*/, const std::string& /*message*/) {}
};

struct SaveDownloadAnswer {
  bool success = false;
  std::filesystem::path path;         // the written file
  std::string filename;               // its name
  std::filesystem::path folder_path;  // its folder
  std::string error;                  // when not successful
};

// The answer of opening a document or the documents folder.
struct OpenAnswer {
  bool success = false;
  std::string error;  // when not successful
};

struct FolderAnswer {
  bool success = false;
  bool cancelled = false;
  std::string folder_path;
  std::string error;  // when neither chosen nor cancelled
};

// The last segment of `name` (slash or backslash) reduced to ASCII letters,
// digits, '.', '_' and '-' (each other run becomes one '-'), stripped of '.' and
// '-' at both ends, "document.pdf" when nothing is left, and ".pdf" appended
// unless it ends in .pdf or .xml (any case).
std::string safe_download_filename(const std::string& name);

// The documents folder stored in `config/document_storage.json` of the data
// home (`documents_folder`, `~` expanded), or nothing. Not validated here.
std::optional<std::filesystem::path> configured_documents_folder(
    const core::Environment* env = nullptr);

class DesktopUpdateApi {
 public:
  // Starts opening a file or folder on the desktop (platform::start_desktop_opener
  // unless replaced); throws when it could not start (platform::DesktopOpenError
  // says why). Its answer comes with the opening.
  using Opener = std::function<platform::DesktopOpening(const std::filesystem::path&)>;
  // Takes one answer (JSON text); false when the page that asked is gone.
  using Answer = std::function<bool(const std::string& answer_json)>;

  // `env`: where to find the data home; the process environment when none.
  explicit DesktopUpdateApi(BridgeWindow* window, std::optional<core::Environment> env = {},
                            Opener opener = {});

  // The operation names page scripts may call.
  static const std::vector<std::string>& operations();

  bool close_for_update();
  SaveDownloadAnswer save_download(const std::string& filename, const std::string& content_base64);
  FolderAnswer choose_document_folder();
  // Opens `path` when it is a document the application made, in a folder it
  // writes such documents to (see openable_document.h); anything else is
  // refused. A failure of the desktop's opener is answered naming the path.
  // These three wait for the opener's answer.
  OpenAnswer open_document_file(const std::string& path);
  // Opens the configured documents folder when it is an existing folder.
  OpenAnswer open_document_folder();
  // Opens the folder of `backup` (the backup the page names, a file in the
  // data home's backups folder), or that backups folder, made first when
  // missing, when `backup` is empty. A path elsewhere is refused.
  OpenAnswer open_backup_folder(const std::string& backup = {});

  // Runs `operation` with its arguments (a JSON array) and answers JSON: true or
  // false for close_for_update, else an object with `success` and the answer's
  // other keys. `answer` gets it at once, or for an opening the desktop has
  // not answered yet from the window's loop once it has (a failure whose page
  // has gone is then told over the window). An unknown operation throws
  // std::invalid_argument.
  void call(const std::string& operation, const std::string& arguments_json, Answer answer);
  // The same, waiting for the opener's answer where there is one to wait for.
  std::string call(const std::string& operation, const std::string& arguments_json);

 private:
  using OpenDone = std::function<void(const OpenAnswer&)>;
  const core::Environment* env() const { return env_ ? &*env_ : nullptr; }
  void open_document_file(const std::string& path, bool wait, OpenDone done);
  void open_document_folder(bool wait, OpenDone done);
  void open_backup_folder(const std::string& backup, bool wait, OpenDone done);
  // Starts the opener on `target` (a folder when `folder`) and answers `done`
  // with what it said: now, or from the window's loop unless `wait`.
  void open_on_desktop(const std::filesystem::path& target, bool folder, bool wait, OpenDone done);
  void dispatch(const std::string& operation, const std::string& arguments_json, bool wait,
                Answer answer);

  BridgeWindow* window_;
  std::optional<core::Environment> env_;
  Opener opener_;
};

}  // namespace tarvelo::launcher
