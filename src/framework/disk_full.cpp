// Telling a full disk apart from other failures.
#include "framework/disk_full.h"

#include "db/error.h"
#include "framework/request.h"
#include "support/logging.h"

namespace tarvelo::framework {

bool is_disk_full(const std::exception& error) noexcept { return db::is_disk_full_error(error); }

Response unless_disk_full(const Request& request, const std::function<Response()>& save,
                          const std::function<Response(const std::string& message)>& form_again) {
  try {
    return save();
  } catch (const std::exception& e) {
    // Any failure that is not a full disk is rethrown unchanged, and the dispatcher handles it as
    // usual.
    if (!is_disk_full(e)) throw;
    support::get_logger("framework.request")
        .error("Disk full, form shown again: {} {}: {}", request.method, request.path, e.what());
  }
  // The form is built after the catch block has ended, so an exception from form_again leaves as a
  // failure of its own.
  Response page = form_again(kDiskFullMessage);
  // This overrides whatever status form_again set.
  page.status = kDiskFullStatus;
  return page;
}

}  // namespace tarvelo::framework
