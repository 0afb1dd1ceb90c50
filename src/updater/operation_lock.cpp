// The update-operation lock.
#include "updater/operation_lock.h"

#include <unistd.h>

#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/file_lock.h"
#include "support/crypto.h"
#include "support/text.h"
#include "updater/manifest.h"
#include "updater/update_error.h"
#include "updater/updates_folder.h"

namespace tarvelo::updater {
namespace {

std::mutex operation_mutex;  // the in-process lock, only ever tried
std::mutex active_id_mutex;
std::optional<std::string> active_id;

void set_active_id(std::optional<std::string> id) {
  std::lock_guard lock(active_id_mutex);
  active_id = std::move(id);
}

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

}  // namespace

std::string new_operation_id() { return support::hex_encode(support::random_bytes(16)); }

bool is_valid_operation_id(std::string_view id) {
  std::string text = support::to_lower_ascii(support::trim(id));
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return false;
  return true;
}

std::string normalize_operation_id(std::string_view id) {
  if (!is_valid_operation_id(id))
    throw UpdateError("Atjauninājuma operācijas identifikators nav derīgs.");
  return support::to_lower_ascii(support::trim(id));
}

std::optional<std::string> active_update_operation_id() {
  {
    std::lock_guard lock(active_id_mutex);
    if (active_id) return active_id;
  }
  return state_id_without_release();
}

Json with_update_operation_lock(const std::optional<std::string>& operation_id,
                                const std::function<Json(const std::string&)>& work) {
  const std::string id = operation_id ? normalize_operation_id(*operation_id) : new_operation_id();
  std::unique_lock in_process(operation_mutex, std::try_to_lock);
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
  auto cleanup = [&] {
    try {
      std::optional<Json> state = read_json_if_exists(state_path);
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
    set_active_id(id);
    write_json(state_path, Json{{"operation_id", id},
                                {"pid", static_cast<long>(::getpid())},
                                {"acquired_at", utc_now_iso()}});
    append_update_log("Update operation acquired: operation_id=" + id);
    result = work(id);
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
  return result;
}

}  // namespace tarvelo::updater
