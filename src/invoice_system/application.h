// The application assembled on the framework: the framework configuration
// from the settings, the middleware chain in its fixed order, the page
// context, the error pages and the URL map.
//
// make_application_dispatcher() needs installed settings (core::settings())
// and the default database path set; the dispatcher it returns serves any
// number of request threads.
#pragma once

#include <memory>

#include "framework/config.h"
#include "framework/dispatcher.h"
#include "invoice_system/shell_config.h"

namespace tarvelo::core {
struct Settings;
}

namespace tarvelo::invoice_system {

framework::FrameworkConfig framework_config_from_settings(const core::Settings& settings);

// The whole application on `config` with `shell` (tests pass their own).
std::shared_ptr<framework::Dispatcher> make_application_dispatcher(
    framework::FrameworkConfig config, const ShellConfig& shell);
// The same from the installed settings.
std::shared_ptr<framework::Dispatcher> make_application_dispatcher();

}  // namespace tarvelo::invoice_system
