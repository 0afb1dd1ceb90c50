// The registry of model descriptors.
#include "framework/model_registry.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace tarvelo::framework {
namespace {

// One mutex guards the map, keyed by table name; std::less<> lets find_model look up a string_view
// without building a std::string.
struct Registry {
  std::mutex mu;
  std::map<std::string, const ModelDescriptor*, std::less<>> by_table;
};

// A function-local static is built on first call, with thread-safe initialization, so
// register_model works even when called from other static initializers.
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void register_model(const ModelDescriptor& model) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  // emplace keeps the first entry for a table; registering the same descriptor again finds its own
  // pointer and does nothing, while a different one throws and the first stays.
  auto [it, added] = r.by_table.emplace(model.table_name(), &model);
  if (!added && it->second != &model)
    throw std::logic_error("two models describe the table " + model.table_name());
}

const ModelDescriptor* find_model(std::string_view table) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.by_table.find(table);
  return it == r.by_table.end() ? nullptr : it->second;
}

const ModelDescriptor& model_for_table(std::string_view table) {
  if (const ModelDescriptor* m = find_model(table)) return *m;
  throw std::logic_error("no model registered for the table " + std::string(table));
}

// Scans every column of every registered model under the lock; results come in table-name order of
// the referencing models.
std::vector<ModelReference> references_to(std::string_view table) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  std::vector<ModelReference> out;
  for (const auto& [name, model] : r.by_table)
    for (const Column& c : model->columns())
      if (c.type() == ColumnType::ForeignKey && c.target_table() == table)
        out.push_back({model, &c});
  return out;
}

}  // namespace tarvelo::framework
