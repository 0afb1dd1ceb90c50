// The text a client is found by in the invoice form's client picker: its
// name, registration number, VAT number and e-mail, folded as every search
// is (support/search_fold.h), so that any word of them, in any case and
// with or without accents, finds the client.
#pragma once

#include <string>

#include "clients/client.h"

namespace tarvelo::clients {

// The non-empty parts joined by single blanks, folded:
// {"SIA Bērziņš", "40003012345", "LV40003012345", ""} gives
// "sia berzins 40003012345 lv40003012345".
std::string client_search_text(const Client& client);

}  // namespace tarvelo::clients
