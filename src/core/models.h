// The core tables as models: known to the model registry so that deleting a
// user lists (and removes) the user's recovery code. Not on the admin site.
#pragma once

#include "framework/model.h"

namespace tarvelo::core {

// core_localrecoverycode ("Lokālais paroles atjaunošanas kods").
const framework::ModelDescriptor& recovery_code_model();

// Registers the core models.
void register_models();

}  // namespace tarvelo::core
