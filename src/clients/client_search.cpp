// A client's search text.
#include "clients/client_search.h"

#include "support/search_fold.h"

namespace tarvelo::clients {

std::string client_search_text(const Client& client) {
  return support::search_text(
      {client.name, client.registration_number, client.vat_number, client.email});
}

}  // namespace tarvelo::clients
