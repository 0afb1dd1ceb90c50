// Telling a full disk apart from other failures.
#include "framework/disk_full.h"

#include <cerrno>
#include <system_error>

#include "db/error.h"
#include "framework/request.h"
#include "support/logging.h"

namespace tarvelo::framework {

bool is_disk_full(const std::exception& error) noexcept {
  if (const auto* database = dynamic_cast<const db::DatabaseError*>(&error))
    return database->is_disk_full();
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
    const int value = system->code().value();
    const bool posix = system->code().category() == std::generic_category() ||
                       system->code().category() == std::system_category();
    if (posix && (value == ENOSPC || value == EDQUOT)) return true;
  }
  try {
    std::rethrow_if_nested(error);
  } catch (const std::exception& nested) {
    return is_disk_full(nested);
  } catch (...) {
  }
  return false;
}

Response unless_disk_full(const Request& request, const std::function<Response()>& save,
                          const std::function<Response(const std::string& message)>& form_again) {
  try {
    return save();
  } catch (const std::exception& e) {
    if (!is_disk_full(e)) throw;
    support::get_logger("framework.request")
        .error("Disk full, form shown again: {} {}: {}", request.method, request.path, e.what());
  }
  Response page = form_again(kDiskFullMessage);
  page.status = kDiskFullStatus;
  return page;
}

}  // namespace tarvelo::framework
