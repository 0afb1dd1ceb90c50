// The start page (first run or login), logout, the one-time recovery-code page
// and the two steps of password recovery.
#include "core/document_storage.h"
#include "core/logger.h"
#include "core/login_preferences.h"
#include "core/recovery_codes.h"
#include "db/database.h"
#include "db/transaction.h"
#include "framework/auth.h"
#include "framework/auth_forms.h"
#include "framework/disk_full.h"
#include "framework/dispatcher.h"
#include "framework/messages.h"
#include "framework/templates.h"
#include "invoice_system/account_forms.h"
#include "invoice_system/document_folder_pages.h"
#include "invoice_system/pages.h"
#include "invoice_system/pending_recovery_codes.h"
#include "support/text.h"

namespace tarvelo::invoice_system {
namespace {

using framework::Form;
using framework::TemplateData;

// Session key for the recovery code waiting to be shown. hand_over_recovery_code writes it and
// recovery_code_created_view pops it, so each stored code reaches the code page on one visit only.
constexpr std::string_view kNewRecoveryCodeKey = "new_recovery_code";
// Session key holding the user id between the two recovery steps. The code step sets it after a
// verified code, the reset step reads it as an int and erases it after a successful reset.
constexpr std::string_view kRecoveryUserKey = "password_recovery_user_id";
// Set as the username field's HTML `list` attribute, and only when a last successful username is
// known outside the first run.
constexpr std::string_view kSuggestionList = "last-successful-username-options";

// Puts the plain code where only the next visit of the code page finds it.
void hand_over_recovery_code(Request& request, std::string code) {
  // The session keeps whatever keep_recovery_code_for_display returns, not the argument itself;
  // recovery_code_created_view turns it back with take_recovery_code_for_display.
  request.session.set(kNewRecoveryCodeKey, keep_recovery_code_for_display(std::move(code)));
}

// Errors are marked before to_template so the rendered form carries them. offer_last_username
// needs both a finished first run and a known username. A non-empty typed_folder replaces the
// stored folder path in the context.
Response render_home(Request& request, Form& form, bool first_run, const std::string& last_username,
                     const std::string& typed_folder) {
  mark_invalid_fields(form);
  TemplateData extra{{"form", form.to_template()},
                     {"setup_required", first_run},
                     {"last_successful_username", last_username},
                     {"offer_last_username", !first_run && !last_username.empty()},
                     {"page_title", first_run ? "Sākotnējā iestatīšana" : "Pieslēgšanās"}};
  // An empty typed_folder leaves the stored path from document_folder_context. For example, a
  // refused post with "  /home/docs " shows "/home/docs", because callers pass the trimmed value.
  if (!typed_folder.empty()) extra["document_folder_path"] = typed_folder;
  return framework::render(request, "home.html", document_folder_context(extra));
}

// Creates the first administrator and stores the documents folder, in one
// immediate transaction with the check that nobody exists yet, so two posts
// at once make one administrator.
Response create_first_administrator(Request& request, Form& form) {
  // Every early return below rolls the transaction back explicitly. The user and its recovery code
  // are committed together, and only after the folder was stored.
  db::WriteTransaction tx(db::connection());
  if (framework::any_user_exists()) {
    tx.rollback();
    framework::flash_info(request, "Administrators jau ir izveidots. Pieslēdzieties.");
    return framework::redirect_to(request, "home");
  }
  try {
    save_document_folder_from_request(request);
  } catch (const core::DocumentStorageError& e) {
    // Disk-full errors go up to the unless_disk_full call in home(), which renders its own
    // message. Any other storage error re-shows the first-run form with the folder as typed.
    if (framework::is_disk_full(e)) throw;
    tx.rollback();
    framework::flash_error(request, e.what());
    return render_home(request, form, true, {},
                       support::trim(request.form.value("documents_folder")));
  }
  framework::NewUser account = framework::new_user_from_form(form);
  account.is_staff = true;
  account.is_superuser = true;
  framework::User user = framework::create_user(account);
  // The plain code is kept in a local and handed to the session only after the commit succeeds.
  std::string code = core::create_or_rotate_recovery_code(user);
  tx.commit();
  core::log_info("First administrator created: {}", user.username);
  hand_over_recovery_code(request, std::move(code));
  framework::flash_success(request, "Pirmais administrators izveidots.");
  return framework::redirect_to(request, "recovery_code_created");
}

}  // namespace

// The start page is per request: while no user exists it is account creation, afterwards it is
// login. Logged-in users are sent to the dashboard.
Response home(Request& request) {
  if (request.is_authenticated()) return framework::redirect_to(request, "dashboard");
  const bool first_run = !framework::any_user_exists();
  const std::string last_username =
      first_run ? std::string() : core::get_last_successful_username();
  Form form = first_run ? framework::user_creation_form() : framework::login_form();
  if (!first_run && !last_username.empty())
    form.field("username")->attr("list", std::string(kSuggestionList));
  if (request.method == "POST") {
    form.bind(request);
    if (first_run) {
      // An invalid account form falls through to the error flash and the first-run re-render
      // below.
      if (form.is_valid())
        return framework::unless_disk_full(
            request, [&] { return create_first_administrator(request, form); },
            [&](const std::string& message) {
              // The disk-full message is added with an empty field name and the page is rendered
              // again instead of redirecting.
              form.add_error("", message);
              return render_home(request, form, true, {},
                                 support::trim(request.form.value("documents_folder")));
            });
    } else if (std::optional<framework::User> user = framework::authenticate_login_form(form)) {
      framework::login(request, *user);
      // Stored only after a successful login; it becomes the suggestion on the next visit.
      core::save_last_successful_username(user->username);
      framework::flash_success(request, "Pieslēgšanās veiksmīga.");
      return framework::redirect_to(request, "dashboard");
    }
    // The same message follows a refused first-run form and a refused login.
    framework::flash_error(request, "Pārbaudi lietotājvārdu un paroli.");
    // A refused first run keeps the folder the user typed, as the account form
    // keeps its own values (all but the passwords).
    if (first_run)
      return render_home(request, form, first_run, last_username,
                         support::trim(request.form.value("documents_folder")));
  }
  // GET requests and refused logins both end here, with no typed folder.
  return render_home(request, form, first_run, last_username, {});
}

// Logs out for any method, then flashes and redirects to the start page.
Response logout_view(Request& request) {
  framework::logout(request);
  framework::flash_success(request, "Izrakstīšanās veiksmīga.");
  return framework::redirect_to(request, "home");
}

Response recovery_code_created_view(Request& request) {
  std::optional<std::string> code;
  // pop removes the entry, so a reload after one showing finds nothing. A non-string value
  // likewise leaves `code` empty, and the user is sent home.
  if (auto handle = request.session.pop(kNewRecoveryCodeKey)) {
    if (const auto* text = std::get_if<std::string>(&*handle))
      code = take_recovery_code_for_display(*text);
  }
  if (!code) return framework::redirect_to(request, "home");
  Response response =
      framework::render(request, "recovery_code_created.html",
                        TemplateData{{"page_title", "Recovery kods"}, {"recovery_code", *code}});
  // no-store asks browsers and caches not to keep the page that shows the code.
  response.headers.set("Cache-Control", "no-store");
  return response;
}

// First recovery step. A valid username and recovery code put the user's id in the session and
// lead to the reset step.
Response password_recovery_view(Request& request) {
  if (request.is_authenticated()) return framework::redirect_to(request, "dashboard");
  Form form = recovery_code_form();
  if (request.method == "POST") {
    form.bind(request);
    if (form.is_valid()) {
      // An unknown user, a user without a code and a wrong code all end at the same flash message.
      if (auto user = core::get_user_for_recovery(form.text("username"))) {
        auto code = core::find_recovery_code(user->id);
        // Only the recovery code is trimmed before verify; the username is looked up as the form
        // gives it.
        if (code && code->verify(support::trim(form.text("recovery_code")))) {
          request.session.set(kRecoveryUserKey, framework::Session::Value(user->id));
          return framework::redirect_to(request, "password_recovery_reset");
        }
      }
      framework::flash_error(request,
                             "Atjaunošanas kods nav derīgs. Pārbaudi, vai ievadīts pēdējais "
                             "saglabātais kods.");
    }
  }
  mark_invalid_fields(form);
  return framework::render(request, "password_recovery.html",
                           TemplateData{{"form", form.to_template()},
                                        {"step", "code"},
                                        {"is_code_step", true},
                                        {"page_title", "Paroles atjaunošana"}});
}

// Second recovery step. It works only while the session holds a user id from the code step that
// still names an existing user.
Response password_recovery_reset_view(Request& request) {
  if (request.is_authenticated()) return framework::redirect_to(request, "dashboard");
  std::optional<framework::User> user;
  // No key, a non-int value or a user id that no longer resolves all leave `user` empty.
  if (auto id = request.session.get_int(kRecoveryUserKey)) user = framework::get_user(*id);
  if (!user) {
    framework::flash_error(request, "Paroles atjaunošanas sesija nav derīga.");
    return framework::redirect_to(request, "password_recovery");
  }
  Form form = password_reset_form();
  if (request.method == "POST") {
    form.bind(request);
    if (form.is_valid()) {
      // One transaction: the old code is marked used, the password is set and a new code is made,
      // so either all three are stored or none.
      db::WriteTransaction tx(db::connection());
      if (auto code = core::find_recovery_code(user->id)) code->mark_used();
      framework::set_password(user->id, form.text("new_password1"));
      std::string new_code = core::create_or_rotate_recovery_code(*user);
      tx.commit();
      core::log_info("Password reset with a recovery code: {}", user->username);
      // The id is erased before the new code is handed over, so the reset page cannot be used
      // twice with one verified code.
      request.session.erase(kRecoveryUserKey);
      hand_over_recovery_code(request, std::move(new_code));
      framework::flash_success(request, "Parole atjaunota. Saglabā jauno atjaunošanas kodu.");
      return framework::redirect_to(request, "recovery_code_created");
    }
  }
  // Reached by GET and by an invalid post, which shows the field errors.
  mark_invalid_fields(form);
  return framework::render(request, "password_recovery.html",
                           TemplateData{{"form", form.to_template()},
                                        {"step", "reset"},
                                        {"is_code_step", false},
                                        {"page_title", "Jaunas paroles iestatīšana"}});
}

}  // namespace tarvelo::invoice_system
