// Registers the invoice models with the framework's model registry, so
// their references are known before the first deletion. Called once at
// start (after the companies and clients models).
#pragma once

namespace tarvelo::invoices {

void register_models();

}  // namespace tarvelo::invoices
