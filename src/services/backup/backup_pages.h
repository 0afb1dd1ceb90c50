// The data-security page and its three POST-only actions: create a ZIP
// backup, open the backups folder, delete old backups. Each action ends with
// a redirect to the page and a fixed Latvian flash message; the backup's own
// messages go to the log only.
//
// Pages run on request threads and keep no state between requests.
#pragma once

#include "framework/request.h"
#include "framework/response.h"

namespace tarvelo::services {

framework::Response backups_page(framework::Request& request);        // backups, data_security
framework::Response create_backup_view(framework::Request& request);  // settings_backup
framework::Response open_backup_folder_view(
    framework::Request& request);  // settings_backup_open_folder
framework::Response delete_old_backups_view(
    framework::Request& request);  // settings_backup_delete_old

}  // namespace tarvelo::services
