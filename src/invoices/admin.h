// The invoices' registrations on the administration site: documents (with
// their e-invoice references and lines as inline editors) and lines. The
// number counters and XML validation runs are not offered there.
#pragma once

namespace tarvelo::framework {
class AdminSite;
}

namespace tarvelo::invoices {

// Registers the models first (register_models).
void register_admin(framework::AdminSite& site);

}  // namespace tarvelo::invoices
