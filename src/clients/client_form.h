// The client create and edit form: the client's fields in the page's order,
// the VAT-number and country normalisation, the duplicate registration
// number lookup within the company and the e-invoice endpoint rules.
//
// The form keeps the client a duplicate number belongs to (active or
// deactivated) for the page to link to, also when the database's unique
// constraint is what found it (take_unique_violation).
//
// A plain value bound to one request; one thread at a time. Uses this
// thread's database connection for the duplicate lookup.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "clients/client.h"
#include "db/error.h"
#include "framework/forms.h"
#include "framework/request.h"

namespace tarvelo::clients {

inline constexpr std::string_view DUPLICATE_ACTIVE_CLIENT_ERROR =
    "Klients ar šādu reģistrācijas numuru jau ir pievienots.";
inline constexpr std::string_view DUPLICATE_INACTIVE_CLIENT_ERROR =
    "Klients ar šādu reģistrācijas numuru jau ir deaktivizēts.";

class ClientForm {
 public:
  // The form for `client`: a stored client, or a new one whose
  // company_profile names the company it is for (0: none known).
  explicit ClientForm(const Client& client);

  void bind(const framework::Request& request) { form_.bind(request); }
  bool is_valid() { return form_.is_valid(); }

  // The client with the cleaned values (after is_valid).
  const Client& client() const { return client_; }
  Client& client() { return client_; }
  const std::optional<Client>& active_duplicate() const { return active_duplicate_; }
  const std::optional<Client>& inactive_duplicate() const { return inactive_duplicate_; }

  // When `error` is the violation of unique_client_registration_per_company,
  // puts the duplicate message on the registration number (by the state of
  // the client holding it) and returns true; false for any other error.
  bool take_unique_violation(const db::DatabaseError& error);

  framework::Form& form() { return form_; }
  const framework::Form& form() const { return form_; }

 private:
  void clean(framework::Form& form);
  void report_duplicate(framework::Form& form, const std::vector<Client>& holders);

  Client client_;
  framework::Form form_;
  std::optional<Client> active_duplicate_;
  std::optional<Client> inactive_duplicate_;
};

// Saves the form's client inside a transaction; a registration number taken
// meanwhile (two saves passing the form's lookup at once) becomes the form's
// error. False when the form must be shown again; other errors propagate.
bool save_client_with_duplicate_guard(ClientForm& form);

// Whether a database error is the violation of the unique registration
// number per company (by the constraint's name, or SQLite's text for it).
bool is_client_registration_unique_violation(const db::DatabaseError& error);

}  // namespace tarvelo::clients
