// A catalogue item's search text.
#include "products/product_search.h"

#include "support/search_fold.h"

namespace tarvelo::products {

std::string product_search_text(const ProductService& item) {
  std::string search;
  for (const std::string* part : {&item.name, &item.code, &item.description}) {
    if (part->empty()) continue;
    if (!search.empty()) search += ' ';
    search += *part;
  }
  return support::search_fold(search);
}

}  // namespace tarvelo::products
