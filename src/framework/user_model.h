// The framework's user accounts (auth_user) as a model, for the
// administration site and for references from other models ("user"). The
// password hash is not a column here: it changes only through
// framework/auth.h.
#pragma once

#include "framework/admin_site.h"
#include "framework/model.h"

namespace tarvelo::framework {

// The registered descriptor of auth_user (display: the user name).
const ModelDescriptor& user_model();

// Offers user accounts on the site (application "auth"): the list (user name,
// e-mail, names, staff), add (user name and the password twice), change
// (names, e-mail, active, staff, superuser) and the password page.
void register_user_admin(AdminSite& site);

}  // namespace tarvelo::framework
