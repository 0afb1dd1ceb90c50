// The products model, registered at start.
#include "products/models.h"

#include "products/product_service.h"

namespace tarvelo::products {

void register_models() { product_service_model(); }

}  // namespace tarvelo::products
