// Registers the delivery-note models with the framework's model registry,
// so their references are known before the first deletion. Called once at
// start.
#pragma once

namespace tarvelo::delivery_notes {

void register_models();

}  // namespace tarvelo::delivery_notes
