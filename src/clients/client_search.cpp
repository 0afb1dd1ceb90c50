// A client's search text.
#include "clients/client_search.h"

#include "support/search_fold.h"

namespace tarvelo::clients {

std::string client_search_text(const Client& client) {
  std::string search;
  for (const std::string* part :
       {&client.name, &client.registration_number, &client.vat_number, &client.email}) {
    if (part->empty()) continue;
    if (!search.empty()) search += ' ';
    search += *part;
  }
  return support::search_fold(search);
}

}  // namespace tarvelo::clients
