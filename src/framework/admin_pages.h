// The administration site's pages under /admin/: its own login (active staff
// users only), logout, the index grouped by application, and for each
// registered model the change list (list columns, search, filters, sorting,
// 100 to a page), add, change (with inline editors) and delete with a
// confirmation that lists what goes along or what protects the row. User
// accounts (framework/user_model.h) are managed by superusers only.
//
// Every page answers Cache-Control: no-store; every form posts the CSRF
// token. Pages are Latvian templates under admin/ rendered in the page frame.
// The site must outlive the router; requests may run on any thread.
#pragma once

#include <memory>

#include "framework/admin_site.h"
#include "framework/router.h"

namespace tarvelo::framework {

// Adds the routes (names admin_index, admin_login, admin_logout,
// admin_changelist, admin_add, admin_change, admin_delete, admin_user_add,
// admin_user_password) under "admin/".
void add_admin_routes(Router& router, std::shared_ptr<const AdminSite> site);

}  // namespace tarvelo::framework
