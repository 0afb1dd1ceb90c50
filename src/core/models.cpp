// The core tables' model descriptors.
#include "core/models.h"

#include "framework/model_query.h"
#include "framework/model_registry.h"
#include "framework/user_model.h"

namespace tarvelo::core {

const framework::ModelDescriptor& recovery_code_model() {
  // The descriptor is built once, on the first call, by an immediately invoked lambda; C++ makes
  // this function-local static initialisation thread-safe.
  static const framework::ModelDescriptor model = [] {
    using framework::Column;
    framework::ModelDescriptor m("core", "localrecoverycode");
    m.verbose_name("Lokālais paroles atjaunošanas kods", "Lokālie paroles atjaunošanas kodi");
    m.add(
        Column::foreign_key("user", "auth_user", framework::OnDelete::Cascade).label("Lietotājs"));
    m.add(Column::text("code_hash").max_length(255).editable(false));
    m.add(Column::datetime("created_at").auto_now_add());
    m.add(Column::datetime("updated_at").auto_now());
    m.add(Column::datetime("used_at").null().blank());
    // The label names the user by the user model's display text. A row with no user id uses 0, and
    // an id with no display text shows as the number, e.g. "Atjaunošanas kods: 7".
    m.display([](const framework::RowData& row) {
      auto id = row.integer("user").value_or(0);
      auto names = framework::display_texts(framework::user_model(), {id});
      return "Atjaunošanas kods: " + (names.count(id) ? names[id] : std::to_string(id));
    });
    return m;
  }();
  return model;
}

// The user model is registered before the recovery code model, whose foreign key points at
// auth_user.
void register_models() {
  framework::register_model(framework::user_model());
  framework::register_model(recovery_code_model());
}

}  // namespace tarvelo::core
