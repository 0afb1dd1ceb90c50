// A fresh database with the company, client and catalogue tables, a current
// company, and a maker of stored catalogue items.
#pragma once

#include <string>

#include "companies/master_data_db.h"
#include "products/migrations.h"
#include "products/models.h"
#include "products/product_service.h"

namespace tarvelo::testing {

class CatalogueDb : public MasterDataDb {
 protected:
  void SetUp() override {
    MasterDataDb::SetUp();
    products::register_models();
    company_ = make_company().id;
  }

  products::ProductService make_item(const std::string& name, std::string_view type = "goods",
                                     std::int64_t company = 0) {
    products::ProductService item;
    item.company_profile = company ? company : company_;
    item.item_type = std::string(type);
    item.name = name;
    item.unit = "gab.";
    item.unit_code = "H87";
    products::product_service_model().insert(item);
    return item;
  }

  std::int64_t company_ = 0;
};

}  // namespace tarvelo::testing
