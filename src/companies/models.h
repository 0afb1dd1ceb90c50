// Registers the companies models with the framework's model registry, so
// their references are known before the first deletion. Called once at start.
#pragma once

namespace tarvelo::companies {

void register_models();

}  // namespace tarvelo::companies
