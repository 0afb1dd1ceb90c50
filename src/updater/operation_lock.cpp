// The update-operation lock.
#include "updater/operation_lock.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/file_lock.h"
#include "support/crypto.h"
#include "support/json_file.h"
#include "support/text.h"
#include "updater/manifest.h"
#include "updater/update_error.h"
#include "updater/update_status.h"
#include "updater/updates_folder.h"

namespace tarvelo::updater {
namespace {

// This mutex is only ever tried, never waited for. A failed try means another thread of this
// process holds an operation.
std::mutex operation_mutex;  // the in-process lock, only ever tried
// Guards active_id on its own, so readers can see the running operation without trying
// operation_mutex.
std::mutex active_id_mutex;
// Id of the operation running in this process. It is set just before the state is written and
// cleared during clean-up, after the OS lock is let go.
std::optional<std::string> active_id;

void set_active_id(std::optional<std::string> id) {
  std::lock_guard lock(active_id_mutex);
  active_id = std::move(id);
}

// The state names a holder only when it is an object without `released_at` and with a non-blank
// operation_id. Any read or parse error gives no value.
std::optional<std::string> state_id_without_release() {
  try {
    std::optional<Json> state = read_json_if_exists(updates_file(OPERATION_STATE_FILE));
    if (!state || !state->is_object() || state->contains("released_at")) return std::nullopt;
    std::string id = support::trim(json_text(*state, "operation_id"));
    if (id.empty()) return std::nullopt;
    return id;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

struct CleanupWarning {
  std::string stage;
  std::string kind;
  std::string detail;
};

// With the operation lock held no operation runs, so whatever one left
// behind belongs to a process that is gone: its partial installer files are
// removed, its state gets `released_at`, and a status it left mid-way becomes
// `interrupted`, which the update centre shows with the way forward.
void recover_interrupted_operation_locked() {
  std::error_code ec;
  // An error while listing the folder ends the loop quietly.
  for (std::filesystem::directory_iterator it(get_updates_dir(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // "<package>.<operation id>.part"; a manifest download is no operation.
    if (!name.ends_with(".part") || name.starts_with("manifest-")) continue;
    // Example: "Setup.exe.0a1b2c.part" gives the stem "Setup.exe.0a1b2c" and the id "0a1b2c",
    // which passes, so the file is removed. "Setup.part" has no dot and is kept.
    const std::string stem = name.substr(0, name.size() - 5);
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string::npos || !is_valid_operation_id(stem.substr(dot + 1))) continue;
    std::error_code removed;
    // Removal errors are ignored. Only files actually removed are logged.
    if (std::filesystem::remove(it->path(), removed))
      append_update_log("Removed partial file of an interrupted update operation: file=" + name);
  }

  const auto state_path = updates_file(OPERATION_STATE_FILE);
  std::optional<std::string> dead_id = state_id_without_release();
  if (dead_id) {
    // The state is rewritten in place, keeping its fields and adding `released_at` and
    // `interrupted`. Unlike the lookup above, errors here propagate.
    Json state = read_json(state_path);
    state["released_at"] = utc_now_iso();
    state["interrupted"] = true;
    write_json(state_path, state);
    append_update_log("Update operation interrupted: operation_id=" + *dead_id);
  }

  std::optional<Json> status = read_update_status_file();
  const std::string name = status && status->is_object() ? json_text(*status, "status") : "";
  // Only the two in-progress statuses become `interrupted`. Failed, prepared and other statuses
  // are left as they are.
  if (name != "preparing" && name != "downloading") return;
  Json keys = Json{{"operation_id", json_text(*status, "operation_id")},
                   {"interrupted_status", name},
                   {"message", UPDATE_INTERRUPTED_MESSAGE}};
  // Carries over only these context fields, and only when present, so the interrupted status still
  // shows the manifest and versions.
  for (const char* key : {"manifest", "manifest_source", "current_version", "target_version"})
    if (status->contains(key)) keys[key] = (*status)[key];
  save_update_status("interrupted", keys);
}

}  // namespace

bool recover_interrupted_update_operation() {
  // The in-process lock is tried first, then the file lock. Either failing means an operation
  // runs, and the answer is false at once.
  std::unique_lock in_process(operation_mutex, std::try_to_lock);
  if (!in_process.owns_lock()) return false;
  platform::FileLock file(updates_file(OPERATION_LOCK_FILE));
  // Every caller writes one byte into an empty lock file before trying the lock.
  if (file.size() == 0) file.append("0");
  if (!file.try_lock()) return false;
  recover_interrupted_operation_locked();
  // The file lock is let go here. `file` is destroyed before `in_process`, so the in-process lock
  // is let go last.
  file.unlock();
  return true;
}

bool update_operation_running() {
  {
    std::lock_guard lock(active_id_mutex);
    // An operation of this process answers true without trying either lock.
    if (active_id) return true;
  }
  std::unique_lock in_process(operation_mutex, std::try_to_lock);
  if (!in_process.owns_lock()) return true;
  platform::FileLock file(updates_file(OPERATION_LOCK_FILE));
  if (file.size() == 0) file.append("0");
  if (!file.try_lock()) return true;
  // Getting both locks proves nothing runs; they are let go at once.
  file.unlock();
  return false;
}

bool while_no_update_operation(const std::function<void()>& work) {
  {
    std::lock_guard lock(active_id_mutex);
    if (active_id) return false;
  }
  std::unique_lock in_process(operation_mutex, std::try_to_lock);
  if (!in_process.owns_lock()) return false;
  platform::FileLock file(updates_file(OPERATION_LOCK_FILE));
  if (file.size() == 0) file.append("0");
  if (!file.try_lock()) return false;
  // The file lock is let go before the work's error is rethrown, so a failing `work` never leaves
  // it held. The in-process lock is let go when the scope ends.
  try {
    work();
  } catch (...) {
    file.unlock();
    throw;
  }
  file.unlock();
  return true;
}

std::string update_operation_generation() {
  // Callers compare these raw bytes between readings. A missing or unreadable file gives an empty
  // text.
  return support::read_file_bytes(updates_file(OPERATION_STATE_FILE)).value_or("");
}

// 16 random bytes give 32 lower-case hex digits.
std::string new_operation_id() { return support::hex_encode(support::random_bytes(16)); }

bool is_valid_operation_id(std::string_view id) {
  // Example: " AB-12 " becomes "ab-12" and passes. Any length and any number of '-' are accepted.
  std::string text = support::to_lower_ascii(support::trim(id));
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return false;
  return true;
}

std::string normalize_operation_id(std::string_view id) {
  if (!is_valid_operation_id(id))
    throw UpdateError("Atjauninājuma operācijas identifikators nav derīgs.");
  // Returns exactly the form that the check above tested.
  return support::to_lower_ascii(support::trim(id));
}

std::optional<std::string> active_update_operation_id() {
  {
    std::lock_guard lock(active_id_mutex);
    // The in-process id wins. Otherwise the state file may name an operation of another process.
    if (active_id) return active_id;
  }
  return state_id_without_release();
}

Json with_update_operation_lock(const std::optional<std::string>& operation_id,
                                const std::function<Json(const std::string&)>& work) {
  // The id is checked before any lock is tried, so an invalid id throws UpdateError without
  // touching the locks.
  const std::string id = operation_id ? normalize_operation_id(*operation_id) : new_operation_id();
  std::unique_lock in_process(operation_mutex, std::try_to_lock);
  // The busy error carries the holder's id when one can be found.
  if (!in_process.owns_lock()) throw UpdateOperationAlreadyActive(active_update_operation_id());

  const auto lock_path = updates_file(OPERATION_LOCK_FILE);
  const auto state_path = updates_file(OPERATION_STATE_FILE);
  std::optional<platform::FileLock> file;
  try {
    file.emplace(lock_path);
    if (file->size() == 0) file->append("0");
    if (!file->try_lock()) throw UpdateOperationAlreadyActive(state_id_without_release());
  } catch (const UpdateOperationAlreadyActive&) {
    throw;
  } catch (const std::exception&) {
    throw UpdateOperationAlreadyActive(state_id_without_release());
  }

  std::vector<CleanupWarning> warnings;
  // Clean-up order: release the state, drop the OS lock, clear the active id, close the handle,
  // let go the in-process lock, then log. Each step catches its own error so the later ones still
  // run. Warnings are logged only after both locks are gone, and logging errors are swallowed.
  auto cleanup = [&] {
    try {
      std::optional<Json> state = read_json_if_exists(state_path);
      // `released_at` is added only while the state still names this operation, so a state written
      // by another operation is left alone.
      if (state && state->is_object() && json_text(*state, "operation_id") == id) {
        (*state)["released_at"] = utc_now_iso();
        write_json(state_path, *state);
      }
    } catch (const std::exception& e) {
      warnings.push_back({"state", error_kind(e), e.what()});
    }
    try {
      file->unlock();
    } catch (const std::exception& e) {
      warnings.push_back({"os_lock", error_kind(e), e.what()});
    }
    set_active_id(std::nullopt);
    try {
      file->close();
    } catch (const std::exception& e) {
      warnings.push_back({"handle", error_kind(e), e.what()});
    }
    in_process.unlock();
    for (const CleanupWarning& w : warnings) {
      try {
        append_update_log("Update operation cleanup warning: operation_id=" + id +
                          " stage=" + w.stage + " error_type=" + w.kind +
                          " detail=" + flatten_detail(w.detail));
      } catch (const std::exception&) {
      }
    }
  };

  Json result;
  try {
    // Recovery runs with both locks held and before the new state is written. A dead predecessor's
    // state therefore gets its `released_at` and `interrupted` first.
    recover_interrupted_operation_locked();
    set_active_id(id);
    write_json(state_path, Json{{"operation_id", id},
                                {"pid", static_cast<long>(::getpid())},
                                {"acquired_at", utc_now_iso()}});
    append_update_log("Update operation acquired: operation_id=" + id);
    // Clean-up runs on both paths. A failure of `work` is rethrown after clean-up, and a result is
    // returned only after it.
    result = work(id);
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
  return result;
}

}  // namespace tarvelo::updater
