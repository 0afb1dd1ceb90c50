// Registers the products model with the framework's model registry, so its
// references are known before the first deletion. Called once at start.
#pragma once

namespace tarvelo::products {

void register_models();

}  // namespace tarvelo::products
