// A catalogue item's search text.
#include "products/product_search.h"

#include "support/search_fold.h"

namespace tarvelo::products {

std::string product_search_text(const ProductService& item) {
  return support::search_text({item.name, item.code, item.description});
}

}  // namespace tarvelo::products
