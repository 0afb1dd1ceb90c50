// The company profile form: the profile's fields in the page's order, the
// logo checks and re-encoding of a new upload, the country and the e-invoice
// endpoint rules.
//
// A plain value bound to one request; one thread at a time. The logo's
// re-encoding runs during is_valid (it decodes the upload).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "companies/company_profile.h"
#include "framework/forms.h"
#include "framework/request.h"

namespace tarvelo::companies {

class CompanyProfileForm {
 public:
  // The form for `profile` (a new, empty one before the company exists).
  explicit CompanyProfileForm(const CompanyProfile& profile);

  void bind(const framework::Request& request) { form_.bind(request); }
  bool is_valid();

  // The profile with the cleaned values (after is_valid). Its logo is the
  // stored name until the page stores new_logo().
  const CompanyProfile& profile() const { return profile_; }
  // The re-encoded upload, when a new logo was sent.
  const std::optional<framework::UploadedFile>& new_logo() const { return new_logo_; }

  framework::Form& form() { return form_; }
  const framework::Form& form() const { return form_; }

 private:
  void clean(framework::Form& form);

  CompanyProfile profile_;
  framework::Form form_;
  std::optional<framework::UploadedFile> new_logo_;
};

}  // namespace tarvelo::companies
