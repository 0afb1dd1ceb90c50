// Telling a full disk apart from other failures.
#include "framework/disk_full.h"

#include <cerrno>
#include <system_error>

#include "db/error.h"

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

}  // namespace tarvelo::framework
