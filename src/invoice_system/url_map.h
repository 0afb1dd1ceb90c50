// The URL map: every path of the shell with its URL names. Later modules add
// their own routes here under the names the map gives them. Static and media
// routes come last.
#pragma once

#include "framework/router.h"
#include "invoice_system/shell_config.h"

namespace tarvelo::invoice_system {

void add_url_map(framework::Router& router, const ShellConfig& shell);

}  // namespace tarvelo::invoice_system
