// The script bridge's operations.
#include "launcher/desktop_update_api.h"

#include <sodium.h>

#include <fstream>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/document_storage.h"
#include "core/path_guards.h"
#include "launcher/constants.h"
#include "launcher/openable_document.h"
#include "platform/desktop_open.h"
#include "platform/download_path.h"
#include "support/json_file.h"
#include "support/text.h"

namespace tarvelo::launcher {
namespace fs = std::filesystem;
namespace {

constexpr const char* kDefaultName = "document.pdf";

// Only ASCII letters, digits, '.', '_' and '-' pass. Each byte of a non-ASCII character fails on
// its own.
bool is_safe_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Strict Base64 (standard alphabet, padding required, nothing else allowed).
std::optional<std::string> decode_base64(const std::string& text) {
  // Every 4 input characters decode to at most 3 bytes, so 8 characters get a 9-byte buffer. The
  // null ignore set means any whitespace makes the decode fail. `length` receives the real decoded
  // size.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// Writes the whole content into the reserved file; removes it on failure so no
// half-written file is left under the name.
void write_bytes(const fs::path& path, const std::string& bytes) {
  // trunc drops any earlier content. Closing before the check makes flush failures count as write
  // failures.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::error_code ignored;
    fs::remove(path, ignored);
    throw std::runtime_error("write failed");
  }
}

// A JSON argument as text: a string itself, no value as "", anything else as JSON.
std::string text_argument(const nlohmann::json& args, size_t index) {
  // A non-array, an index past the end or a null gives "". A number or object is passed on as its
  // JSON text, so 5 becomes "5".
  if (!args.is_array() || index >= args.size() || args[index].is_null()) return "";
  if (args[index].is_string()) return args[index].get<std::string>();
  return args[index].dump();
}

// The documents folder the user chose, or none (also when its setting
// cannot be read).
std::optional<fs::path> chosen_documents_folder(const core::Environment* environment) {
  // Reading the setting can throw. Any exception counts as no folder, so callers answer with
  // kNoDocumentsFolder.
  try {
    return configured_documents_folder(environment);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

constexpr const char* kNoDocumentsFolder = "Dokumentu saglabāšanas mape vēl nav izvēlēta.";

// What the page says when the desktop did not open `path`, naming it.
std::string open_failure(const std::exception& error, const fs::path& path, bool folder) {
  // Only a DesktopOpenError of kind no_application adds the "no program" clause; any other
  // exception gives the plain sentence. Example for folder /x: "Mapi neizdevās atvērt. Mape: /x".
  const auto* refused = dynamic_cast<const platform::DesktopOpenError*>(&error);
  const bool no_application =
      refused && refused->kind() == platform::DesktopOpenError::Kind::no_application;
  std::string text = folder ? "Mapi neizdevās atvērt" : "Failu neizdevās atvērt";
  if (no_application) text += ": šajā datorā nav programmas, kas to atvērtu";
  return text + ". " + (folder ? "Mape: " : "Fails: ") + path.string();
}

// An answer that nothing was opened, saying why.
OpenAnswer refusal(const std::string& error) {
  OpenAnswer answer;
  answer.error = error;
  return answer;
}

nlohmann::ordered_json open_reply(const OpenAnswer& opened) {
  nlohmann::ordered_json reply;
  reply["success"] = opened.success;
  // The error key appears only on failure, so a success reply is just {"success":true}.
  if (!opened.success) reply["error"] = opened.error;
  return reply;
}

std::string dump(const nlohmann::ordered_json& reply) {
  // The replace handler substitutes invalid UTF-8 in paths or messages instead of throwing, so a
  // reply can always be serialised.
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string safe_download_filename(const std::string& name) {
  std::string text = name.empty() ? kDefaultName : name;
  auto slash = text.find_last_of("/\\");
  if (slash != std::string::npos) text = text.substr(slash + 1);
  std::string cleaned;
  bool in_run = false;  // inside a run of other characters, already written as one '-'
  for (char c : text) {
    if (is_safe_char(c)) {
      cleaned += c;
      in_run = false;
    } else if (!in_run) {
      cleaned += '-';
      in_run = true;
    }
  }
  // Dots and hyphens are trimmed from both ends, so a leading dot is removed. A name made only of
  // them, such as "...", empties and falls back to kNameDefault.
  auto first = cleaned.find_first_not_of(".-");
  auto last = cleaned.find_last_not_of(".-");
  cleaned = first == std::string::npos ? "" : cleaned.substr(first, last - first + 1);
  if (cleaned.empty()) cleaned = kDefaultName;
  // The extension is compared case-insensitively, so "X.PDF" is kept unchanged.
  std::string extension = support::to_lower_ascii(fs::path(cleaned).extension().string());
  if (extension != ".pdf" && extension != ".xml") cleaned += ".pdf";
  return cleaned;
}

// Reads the storage JSON in the config directory. A missing or unreadable file, a non-object, an
// absent or non-string key, or a blank value all give none. Otherwise the trimmed text goes
// through core::expand_user.
std::optional<fs::path> configured_documents_folder(const core::Environment* env) {
  fs::path config =
      core::get_runtime_directories({}, env).at("config") / core::DOCUMENT_STORAGE_FILE;
  std::optional<nlohmann::ordered_json> stored = support::read_json_value(config);
  if (!stored || !stored->is_object()) return std::nullopt;
  auto it = stored->find(core::DOCUMENTS_FOLDER_KEY);
  if (it == stored->end() || !it->is_string()) return std::nullopt;
  std::string folder = support::trim(it->get<std::string>());
  if (folder.empty()) return std::nullopt;
  return core::expand_user(folder);
}

DesktopUpdateApi::DesktopUpdateApi(BridgeWindow* window, std::optional<core::Environment> env,
                                   Opener opener)
    : window_(window),
      env_(std::move(env)),
      opener_(opener ? std::move(opener) : Opener(platform::start_desktop_opener)) {}

const std::vector<std::string>& DesktopUpdateApi::operations() {
  // The operations dispatch knows. Any other name makes dispatch throw.
  static const std::vector<std::string> names = {"close_for_update",       "save_download",
                                                 "choose_document_folder", "open_document_file",
                                                 "open_document_folder",   "open_backup_folder"};
  return names;
}

// False when there is no window, it is not open, close reports failure, or close throws.
bool DesktopUpdateApi::close_for_update() {
  try {
    return window_ && window_->is_open() && window_->close();
  } catch (const std::exception&) {
    return false;
  }
}

SaveDownloadAnswer DesktopUpdateApi::save_download(const std::string& filename,
                                                   const std::string& content_base64) {
  SaveDownloadAnswer answer;
  // The name is cleaned first. Then the content must decode, be non-empty, and a folder must be
  // chosen, each failure with its own message in that order.
  const std::string name = safe_download_filename(filename);
  std::optional<std::string> bytes = decode_base64(content_base64);
  if (!bytes) {
    answer.error = "Lejupielādes saturs nav derīgs.";
    return answer;
  }
  if (bytes->empty()) {
    answer.error = "Lejupielādes fails ir tukšs.";
    return answer;
  }
  const std::optional<fs::path> folder = chosen_documents_folder(env());
  if (!folder) {
    answer.error = kNoDocumentsFolder;
    return answer;
  }
  try {
    fs::create_directories(*folder);
    fs::path target = platform::unique_download_path(*folder / name);
    write_bytes(target, *bytes);
    answer.success = true;
    answer.path = target;
    answer.filename = target.filename().string();
    answer.folder_path = target.parent_path();
  } catch (const std::exception&) {
    // Failures in creating the folder, picking the unique path and writing the file all end in
    // this one message.
    answer.error = "Neizdevās saglabāt failu Downloads mapē.";
  }
  return answer;
}

FolderAnswer DesktopUpdateApi::choose_document_folder() {
  FolderAnswer answer;
  if (!window_ || !window_->is_open()) {
    answer.error = "Mapes izvēles logs nav pieejams.";
    return answer;
  }
  platform::FolderChoice choice;
  try {
    choice = window_->choose_folder();
  } catch (const std::exception&) {
    // An exception from the dialog is answered like a dialog that reported failure.
    choice.outcome = platform::FolderChoice::Outcome::failed;
  }
  switch (choice.outcome) {
    case platform::FolderChoice::Outcome::chosen:
      answer.success = true;
      answer.folder_path = choice.folder.string();
      break;
    case platform::FolderChoice::Outcome::cancelled:
      answer.cancelled = true;
      break;
    case platform::FolderChoice::Outcome::failed:
      answer.error = "Neizdevās atvērt mapes izvēles dialogu.";
      break;
  }
  return answer;
}

// `done` receives the outcome. If starting the opener throws, `done` is called once with the
// refusal. Otherwise `finish` waits on the opening and reports through `done`, either here or
// later from the window's watch.
void DesktopUpdateApi::open_on_desktop(const fs::path& target, bool folder, bool wait,
                                       OpenDone done) {
  auto finish = [target, folder, done](platform::DesktopOpening& opening) {
    OpenAnswer answer;
    try {
      opening.finish();
      answer.success = true;
    } catch (const std::exception& error) {
      answer.error = open_failure(error, target, folder);
    }
    done(answer);
  };
  std::shared_ptr<platform::DesktopOpening> opening;
  try {
    opening = std::make_shared<platform::DesktopOpening>(opener_(target));
  } catch (const std::exception& error) {
    done(refusal(open_failure(error, target, folder)));
    return;
  }
  const int fd = opening->descriptor();
  // The opening holds the descriptor open until its answer has been read.
  if (fd < 0 || wait || !window_ || !window_->watch(fd, [opening, finish] { finish(*opening); }))
    finish(*opening);
}

void DesktopUpdateApi::open_document_file(const std::string& path, bool wait, OpenDone done) {
  fs::path file;
  try {
    // openable_document checks the path against the document places, and its refusal text goes
    // straight to the page. Other exceptions pass on.
    file = openable_document(path, document_places(env()));
  } catch (const DocumentOpenRefused& refused) {
    done(refusal(refused.what()));
    return;
  }
  open_on_desktop(file, /*folder=*/false, wait, std::move(done));
}

void DesktopUpdateApi::open_document_folder(bool wait, OpenDone done) {
  const std::optional<fs::path> folder = chosen_documents_folder(env());
  if (!folder) return done(refusal(kNoDocumentsFolder));
  std::error_code ec;
  // The resolved form is what gets checked and opened.
  const fs::path resolved = core::resolve_path(*folder);
  if (!fs::is_directory(resolved, ec)) return done(refusal("Norādītā dokumentu mape neeksistē."));
  open_on_desktop(resolved, /*folder=*/true, wait, std::move(done));
}

void DesktopUpdateApi::open_backup_folder(const std::string& backup, bool wait, OpenDone done) {
  // Made on first need, as the backup page does before it names the folder.
  const fs::path folder = backups_folder(env());
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path resolved = core::resolve_path(folder);
  if (!fs::is_directory(resolved, ec))
    return done(refusal("Rezerves kopiju mapi neizdevās izveidot: " + folder.string()));
  // With no backup named, the backups folder itself opens.
  if (backup.empty()) return open_on_desktop(resolved, /*folder=*/true, wait, std::move(done));
  // The backups lie in folders of their own below it (by profile and year):
  // the one the user looks for is the named backup's. A page may name any
  // path, so only a file that lies inside the backups folder is taken.
  const fs::path file = fs::path(backup).is_absolute() && fs::is_regular_file(backup, ec)
                            ? core::resolve_path(backup)
                            : fs::path();
  if (file.empty() || !core::is_within(file, resolved))
    return done(refusal("Rezerves kopija nav atrasta rezerves kopiju mapē: " + backup));
  open_on_desktop(file.parent_path(), /*folder=*/true, wait, std::move(done));
}

// wait=true makes `done` run before the call returns, so the reference capture has been filled by
// then.
OpenAnswer DesktopUpdateApi::open_document_file(const std::string& path) {
  OpenAnswer answer;
  open_document_file(path, /*wait=*/true, [&answer](const OpenAnswer& a) { answer = a; });
  return answer;
}

OpenAnswer DesktopUpdateApi::open_document_folder() {
  OpenAnswer answer;
  open_document_folder(/*wait=*/true, [&answer](const OpenAnswer& a) { answer = a; });
  return answer;
}

OpenAnswer DesktopUpdateApi::open_backup_folder(const std::string& backup) {
  OpenAnswer answer;
  open_backup_folder(backup, /*wait=*/true, [&answer](const OpenAnswer& a) { answer = a; });
  return answer;
}

void DesktopUpdateApi::call(const std::string& operation, const std::string& arguments_json,
                            Answer answer) {
  dispatch(operation, arguments_json, /*wait=*/false, std::move(answer));
}

std::string DesktopUpdateApi::call(const std::string& operation,
                                   const std::string& arguments_json) {
  std::string reply;
  // Returning true marks the reply as delivered, so the synchronous path never raises a window
  // notice.
  dispatch(operation, arguments_json, /*wait=*/true, [&reply](const std::string& answer) {
    reply = answer;
    return true;
  });
  return reply;
}

void DesktopUpdateApi::dispatch(const std::string& operation, const std::string& arguments_json,
                                bool wait, Answer answer) {
  // Invalid JSON yields a discarded value, not an array, so text_argument reads every argument as
  // "".
  nlohmann::json args = nlohmann::json::parse(arguments_json, nullptr, /*allow_exceptions=*/false);
  if (operation == "open_document_file" || operation == "open_document_folder" ||
      operation == "open_backup_folder") {
    BridgeWindow* window = window_;
    // A failure that comes once its page has gone is said over the window.
    OpenDone done = [answer, window](const OpenAnswer& opened) {
      if (!answer(dump(open_reply(opened))) && !opened.success && window)
        window->show_notice(WINDOW_TITLE, opened.error);
    };
    if (operation == "open_document_file") {
      open_document_file(text_argument(args, 0), wait, std::move(done));
    } else if (operation == "open_document_folder") {
      open_document_folder(wait, std::move(done));
    } else {
      open_backup_folder(text_argument(args, 0), wait, std::move(done));
    }
    return;
  }
  nlohmann::ordered_json reply;
  if (operation == "close_for_update") {
    // For this operation the reply is a bare JSON boolean, not an object.
    reply = close_for_update();
  } else if (operation == "save_download") {
    SaveDownloadAnswer saved = save_download(text_argument(args, 0), text_argument(args, 1));
    reply["success"] = saved.success;
    if (saved.success) {
      reply["path"] = saved.path.string();
      reply["filename"] = saved.filename;
      reply["folder_path"] = saved.folder_path.string();
    } else {
      reply["error"] = saved.error;
    }
  } else if (operation == "choose_document_folder") {
    FolderAnswer chosen = choose_document_folder();
    reply["success"] = chosen.success;
    if (chosen.success) {
      reply["folder_path"] = chosen.folder_path;
    } else if (chosen.cancelled) {
      reply["cancelled"] = true;
    } else {
      reply["error"] = chosen.error;
    }
  } else {
    // An unknown operation throws before `answer` is called, so the caller gets no reply.
    throw std::invalid_argument("Unknown bridge operation: " + operation);
  }
  answer(dump(reply));
}

}  // namespace tarvelo::launcher
