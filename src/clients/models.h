// Registers the clients models with the framework's model registry, so
// their references are known before the first deletion. Called once at start.
#pragma once

namespace tarvelo::clients {

void register_models();

}  // namespace tarvelo::clients
