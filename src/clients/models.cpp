// The clients models, registered at start.
#include "clients/models.h"

#include "clients/client.h"
#include "clients/vat_evidence.h"

namespace tarvelo::clients {

void register_models() {
  client_model();
  vat_validation_evidence_model();
}

}  // namespace tarvelo::clients
