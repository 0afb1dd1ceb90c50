// The company page.
#include "companies/pages.h"

#include <mutex>

#include "companies/bank_account_formset.h"
#include "companies/company_form.h"
#include "companies/logo_storage.h"
#include "framework/disk_full.h"
#include "framework/dispatcher.h"
#include "framework/messages.h"
#include "framework/templates.h"

namespace tarvelo::companies {

using framework::Request;
using framework::Response;
using framework::TemplateData;

namespace {

// Flash texts: kSaved after a successful save, kNotSaved beside form errors, kLogoDeleted after
// the logo is removed.
constexpr const char* kSaved = "Uzņēmuma dati saglabāti.";
constexpr const char* kNotSaved = "Uzņēmuma datus neizdevās saglabāt. Pārbaudi formas kļūdas.";
constexpr const char* kLogoDeleted = "Uzņēmuma logo dzēsts.";

// Deletes the file first, then writes only the logo column. A profile that has no logo still gets
// the message and the redirect, so a repeated POST changes nothing.
Response delete_logo(Request& request, CompanyProfile profile) {
  if (!profile.logo.empty()) {
    delete_company_logo(profile.logo);
    profile.logo.clear();
    company_profile_model().update(profile, {"logo"});
  }
  framework::flash_success(request, kLogoDeleted);
  return framework::redirect_to(request, "company_profile");
}

// A refusal from the models at save time, shown where it belongs.
void show_refusal(const framework::ModelValidationError& error, CompanyProfileForm& form,
                  CompanyBankAccountFormSet& accounts) {
  // An error keyed on the empty field, or on a field the profile form lacks, is shown on the
  // bank-account formset.
  for (const auto& [field, message] : error.errors().entries()) {
    if (!field.empty() && form.form().field(field))
      form.form().add_error(field, message);
    else
      accounts.add_error(message);
  }
}

// Serialises only the saves that upload a logo; saves without a new logo never take it.
std::mutex logo_replacement;

}  // namespace

Response company_profile_view(Request& request) {
  std::optional<CompanyProfile> current = current_company_profile();
  const bool post = request.method == "POST";
  // Without a stored profile, a delete_logo POST is not treated as a deletion and goes on to the
  // ordinary save path.
  if (post && current && request.form.value("delete_logo") == "1")
    return delete_logo(request, *current);

  const CompanyProfile profile = current.value_or(CompanyProfile{});
  CompanyProfileForm form(profile);
  CompanyBankAccountFormSet accounts(profile.id);
  // Captures form and accounts by reference, so a render after binding shows the typed values and
  // their errors. logo_url comes from the stored profile, not from an upload in this request.
  const auto page = [&] {
    TemplateData data{
        {"form", form.form().to_template()},  {"bank_account_formset", accounts.to_template()},
        {"active_page", "company"},           {"page_title", "Uzņēmuma profils"},
        {"has_profile", current.has_value()}, {"has_logo", current && !current->logo.empty()}};
    if (current && !current->logo.empty()) data["logo_url"] = "/media/" + current->logo;
    return framework::render(request, "companies/company_profile.html", data);
  };
  if (!post) return page();

  form.bind(request);
  accounts.bind(request);
  // Both checks run before either result is tested, so a failing profile form does not hide the
  // formset's errors.
  const bool form_ok = form.is_valid();
  const bool accounts_ok = accounts.is_valid();
  if (!form_ok || !accounts_ok) {
    framework::flash_error(request, kNotSaved);
    return page();
  }
  const auto save = [&] {
    CompanyProfile updated = form.profile();
    std::string stored_logo;
    // Saves that bring a logo take turns, so that each removes the file of
    // the logo it replaced, as stored at that moment, and none is left over.
    std::unique_lock<std::mutex> turn(logo_replacement, std::defer_lock);
    std::string replaced_logo;
    if (form.new_logo()) {
      // The lock is taken before the stored profile is read, so no other upload can change the
      // logo between reading replaced_logo and saving.
      turn.lock();
      if (auto stored = current_company_profile()) replaced_logo = stored->logo;
      updated.logo = stored_logo = store_company_logo(*form.new_logo());
    }
    try {
      save_profile_and_bank_accounts(updated, accounts.changes());
    } catch (const framework::ModelValidationError& error) {
      // stored_logo is empty when no logo was uploaded, and delete_company_logo returns at once on
      // an empty name.
      delete_company_logo(stored_logo);  // nothing points at it
      show_refusal(error, form, accounts);
      framework::flash_error(request, kNotSaved);
      return page();
    } catch (...) {
      delete_company_logo(stored_logo);  // the transaction rolled back
      throw;
    }
    // The old file goes only after the save succeeds, and never when the new stored name is the
    // same as the old one.
    if (!replaced_logo.empty() && replaced_logo != stored_logo) delete_company_logo(replaced_logo);
    framework::flash_success(request, kSaved);
    return framework::redirect_to(request, "company_profile");
  };
  // On a full disk, the handler given here puts the message on the form under the empty field name
  // and shows the page again.
  return framework::unless_disk_full(request, save, [&](const std::string& message) {
    form.form().add_error("", message);
    return page();
  });
}

}  // namespace tarvelo::companies
