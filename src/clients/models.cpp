// The clients models, registered at start.
#include "clients/models.h"

#include "clients/client.h"

namespace tarvelo::clients {

void register_models() { client_model(); }

}  // namespace tarvelo::clients
