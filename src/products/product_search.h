// The text a catalogue item is found by in the invoice lines' item picker:
// its name, code and description, folded as every search is
// (support/search_fold.h), so that any word of them, in any case and with or
// without accents, finds the item.
#pragma once

#include <string>

#include "products/product_service.h"

namespace tarvelo::products {

// The non-empty parts joined by single blanks, folded: {"Konsultācija",
// "S-01", ""} gives "konsultacija s-01".
std::string product_search_text(const ProductService& item);

}  // namespace tarvelo::products
