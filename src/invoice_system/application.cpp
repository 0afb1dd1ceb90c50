// Builds the application's dispatcher: configuration, middleware, page
// context, error pages and routes.
#include "invoice_system/application.h"

#include "backups/backup_metadata.h"
#include "clients/models.h"
#include "companies/models.h"
#include "core/path_guards.h"
#include "core/settings.h"
#include "delivery_notes/models.h"
#include "framework/disk_full.h"
#include "framework/middleware.h"
#include "framework/password_validation.h"
#include "invoice_system/local_login.h"
#include "invoice_system/page_context.h"
#include "invoice_system/pages.h"
#include "invoice_system/url_map.h"
#include "invoices/models.h"
#include "products/models.h"

namespace tarvelo::invoice_system {
namespace {

// The open-source notice files under /static/licenses/ are answered by their
// own route, which gives JSON and plain text their UTF-8 content types; the
// static-file filter leaves them alone.
framework::Middleware static_files_except_notices(framework::Middleware static_files) {
  return [static_files = std::move(static_files)](framework::Request& request,
                                                  const framework::Handler& next) {
    if (request.path.rfind("/static/licenses/", 0) == 0) return next(request);
    return static_files(request, next);
  };
}

}  // namespace

framework::FrameworkConfig framework_config_from_settings(const core::Settings& settings) {
  framework::FrameworkConfig config;
  config.debug = settings.debug;
  config.secret_key = settings.secret_key;
  config.allowed_hosts = settings.allowed_hosts;
  config.server_token = settings.server_token;
  config.template_dirs = {settings.base_dir / "templates"};
  // The application's static files first, then the project folder's, then
  // the collected ones.
  config.static_roots = {settings.base_dir / "static", settings.static_dir, settings.static_root};
  config.media_root = settings.media_dir;
  config.path_guard = [](const std::filesystem::path& root, std::string_view relative) {
    return core::safe_path_join(root, relative);
  };
  return config;
}

std::shared_ptr<framework::Dispatcher> make_application_dispatcher(
    framework::FrameworkConfig config, const ShellConfig& shell) {
  companies::register_models();
  clients::register_models();
  products::register_models();
  invoices::register_models();
  delivery_notes::register_models();
  backups::register_models();
  auto dispatcher = std::make_shared<framework::Dispatcher>(std::move(config));
  // security headers, static files, sessions, common handling, CSRF,
  // authentication, the local-login rule, flash messages, clickjacking.
  dispatcher->use(framework::security_headers_middleware());
  dispatcher->use(static_files_except_notices(framework::static_files_middleware()));
  dispatcher->use(framework::session_middleware());
  dispatcher->use(framework::common_middleware());
  dispatcher->use(framework::csrf_middleware());
  dispatcher->use(framework::authentication_middleware());
  dispatcher->use(local_login_required_middleware(shell));
  dispatcher->use(framework::messages_middleware());
  dispatcher->use(framework::clickjacking_middleware());
  dispatcher->add_context_processor(page_context_processor(shell));
  dispatcher->set_error_renderer([](framework::Request& request, int status,
                                    std::string_view) -> std::optional<framework::Response> {
    // A request that failed after changing its session (a login, a logout)
    // stored none of it: the frame shows whoever the stored session names,
    // not the user the failed request was about to log in.
    if (status >= 500 && request.session.modified()) request.user.reset();
    if (status == 404) return page_not_found_view(request);
    if (status == 500) return server_error_view(request);
    if (status == framework::kDiskFullStatus) return disk_full_view(request);
    return std::nullopt;
  });
  add_url_map(dispatcher->router(), shell);
  return dispatcher;
}

std::shared_ptr<framework::Dispatcher> make_application_dispatcher() {
  const core::Settings& settings = core::settings();
  framework::set_common_passwords_file(settings.base_dir / "passwords/common-passwords.json");
  return make_application_dispatcher(framework_config_from_settings(settings),
                                     shell_config_from_settings(settings));
}

}  // namespace tarvelo::invoice_system
