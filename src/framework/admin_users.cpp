// The user-account pages of the administration site that a generic form
// cannot be: adding a user with the password twice, and setting a password,
// both through the password validators.
#include "framework/admin_pages_internal.h"
#include "framework/auth.h"
#include "framework/auth_forms.h"
#include "framework/dispatcher.h"
#include "framework/errors.h"
#include "framework/messages.h"
#include "framework/password_validation.h"
#include "framework/templates.h"

namespace tarvelo::framework::admin_detail {

// Renders the creation form on GET. On a valid POST it creates the user and redirects to that
// user's change page; otherwise it re-renders the bound form with its errors. new_user_from_form
// fills only the name and password, so the flags keep NewUser's defaults: active, not staff, not
// superuser.
Response user_add_page(Request& request, const AdminSite& site, const ModelAdmin& admin) {
  Form form = user_creation_form();
  if (request.method == "POST") {
    form.bind(request);
    if (form.is_valid()) {
      try {
        User user = create_user(new_user_from_form(form));
        flash_success(request, "Pievienots lietotājs “" + user.username +
                                   "”. Tālāk varat norādīt pārējo informāciju.");
        return Response::redirect(change_url(admin.model(), user.id));
      } catch (const UserExistsError&) {
        form.add_error("username", "Lietotājs ar šādu lietotājvārdu jau eksistē.");
      }
    }
  }
  TemplateData ctx = page_context(request, site, "Pievienot: lietotājs", &admin);
  ctx["intro"] =
      "Vispirms ievadiet lietotājvārdu un paroli. Pēc tam varēsiet rediģēt pārējos "
      "lietotāja datus.";
  ctx["form"] = form.to_template();
  ctx["submit"] = "Saglabāt";
  ctx["back_url"] = changelist_url(admin.model());
  return render(request, "admin/simple_form.html", ctx);
}

// Builds its own two-field form rather than using user_creation_form, so the password validators
// compare against all of this user's attributes, not only the name.
Response user_password_page(Request& request, const AdminSite& site, const ModelAdmin& admin,
                            std::int64_t pk) {
  std::optional<User> user = get_user(pk);
  // An unknown pk ends the request before any form handling, so set_password is only reached for
  // an existing user.
  if (!user) throw Http404("No such user");
  Form form;
  form.add(Field::password("password1").label("Parole").attr("autocomplete", "new-password"));
  form.add(Field::password("password2")
               .label("Parole (atkārtoti)")
               .help_text("Ievadiet to pašu paroli vēlreiz.")
               .attr("autocomplete", "new-password"));
  // Captures `user` by reference, so the form must be validated within this call. Matching is
  // checked before the validators, so a mismatch gives a single message and the validators never
  // see unequal passwords.
  form.on_clean([&user](Form& f) {
    const std::string p1 = f.text("password1"), p2 = f.text("password2");
    if (p1.empty() || p2.empty()) return;
    if (p1 != p2) {
      f.add_error("password2", "Abi paroles lauki nesakrīt.");
      return;
    }
    PasswordUserAttributes attrs{user->username, user->first_name, user->last_name, user->email};
    for (std::string& message : validate_password(p2, &attrs))
      f.add_error("password2", std::move(message));
  });
  if (request.method == "POST") {
    form.bind(request);
    if (form.is_valid()) {
      // After set_password the row holds a new hash, but `user` still holds the old one. That is
      // why the session hash below is computed from a fresh get_user(pk); a hash from the old one
      // would fail the middleware's comparison and flush the session.
      set_password(pk, form.text("password1"));
      // Changing one's own password keeps one logged in.
      if (request.user && request.user->id == pk)
        request.session.set(
            kSessionUserHashKey,
            session_auth_hash(*get_user(pk), request.dispatcher->config().secret_key));
      flash_success(request, "Parole nomainīta.");
      return Response::redirect(change_url(admin.model(), pk));
    }
  }
  TemplateData ctx = page_context(request, site, "Mainīt paroli: " + user->username, &admin);
  ctx["intro"] = "Ievadiet jaunu paroli lietotājam “" + user->username + "”.";
  ctx["form"] = form.to_template();
  ctx["submit"] = "Mainīt paroli";
  ctx["back_url"] = change_url(admin.model(), pk);
  return render(request, "admin/simple_form.html", ctx);
}

}  // namespace tarvelo::framework::admin_detail
