// auth_user as a model and its registration on the administration site.
#include "framework/user_model.h"

#include "framework/model_registry.h"

namespace tarvelo::framework {

const ModelDescriptor& user_model() {
  // The descriptor is built once, on the first call; the static's initialisation is thread-safe.
  static const ModelDescriptor model = [] {
    ModelDescriptor m("auth", "user");
    // Admin lists sort accounts by user name unless told otherwise.
    m.verbose_name("lietotājs", "lietotāji").ordering({"username"});
    m.add(Column::text("username").label("Lietotājvārds").max_length(150));
    m.add(Column::text("first_name").label("Vārds").max_length(150).blank());
    m.add(Column::text("last_name").label("Uzvārds").max_length(150).blank());
    m.add(Column::text("email")
              .label("E-pasta adrese")
              .max_length(254)
              .blank()
              .widget(TextWidget::Email));
    m.add(Column::boolean("is_active")
              .label("Aktīvs")
              .default_value(true)
              .help_text("Norāda, vai lietotājs var pieteikties."));
    m.add(Column::boolean("is_staff")
              .label("Personāla statuss")
              .help_text("Norāda, vai lietotājs var pieteikties administrēšanas vietnē."));
    m.add(Column::boolean("is_superuser")
              .label("Superlietotāja statuss")
              .help_text("Superlietotājs pārvalda arī lietotāju kontus."));
    // `last_login` may be null for accounts that never logged in, and it is never edited through
    // forms.
    m.add(
        Column::datetime("last_login").label("Pēdējā pieteikšanās").null().blank().editable(false));
    m.add(Column::datetime("date_joined").label("Pievienošanās datums").editable(false).blank());
    // A user row is shown by its user name wherever the row is displayed.
    m.display([](const RowData& row) { return row.text("username"); });
    return m;
  }();
  // The comma expression runs `register_model` exactly once, after the descriptor exists, as part
  // of a static's initialisation.
  static const bool registered = (register_model(model), true);
  (void)registered;
  return model;
}

void register_user_admin(AdminSite& site) {
  site.app_name("auth", "Autentifikācija un autorizācija");
  // Only columns of `user_model()` appear here, so the password hash is not in any list, search or
  // form field.
  site.add(ModelAdmin(user_model())
               .list_display({"username", "email", "first_name", "last_name", "is_staff"})
               .search_fields({"username", "first_name", "last_name", "email"})
               .list_filter({"is_staff", "is_superuser", "is_active"})
               .fields({"username", "first_name", "last_name", "email", "is_active", "is_staff",
                        "is_superuser", "last_login", "date_joined"})
               .readonly_fields({"username", "last_login", "date_joined"}));
}

}  // namespace tarvelo::framework
