// The process's registry of model descriptors, by table. Deleting a row asks
// it which models reference the row's table (cascade / protect / set-null),
// and queries follow references through it ("client.name").
//
// Each module registers its models at start (register_model is also safe to
// call again for the same descriptor, e.g. from the function-local static
// that builds it). Registered descriptors must live until the process ends.
// Thread-safe.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "framework/model.h"

namespace tarvelo::framework {

// Keeps a pointer to `model`. Throws std::logic_error when another descriptor
// already claims the same table.
void register_model(const ModelDescriptor& model);
// The model of `table`, or null.
const ModelDescriptor* find_model(std::string_view table);
// The model of `table`; throws std::logic_error when none is registered.
const ModelDescriptor& model_for_table(std::string_view table);

struct ModelReference {
  const ModelDescriptor* model;  // the referencing model
  const Column* column;          // its foreign key
};
// Every registered foreign key whose target is `table`.
std::vector<ModelReference> references_to(std::string_view table);

}  // namespace tarvelo::framework
