// The framework's tables, as migrations for the application's registry:
// auth.0001_initial (auth_user) and sessions.0001_initial (sessions_session).
// The application adds them before its own (its tables refer to auth_user).
#pragma once

namespace tarvelo::db {
class MigrationRegistry;
}

namespace tarvelo::framework {

void register_framework_migrations(db::MigrationRegistry& registry);

}  // namespace tarvelo::framework
