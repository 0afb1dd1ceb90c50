// The company profile: the seller whose invoices the installation issues.
//
// One record struct and its descriptor. Wherever "the company" is needed, the
// profile with the lowest id is taken (current_company_profile). The profile
// keeps a copy of its default bank account's bank name and IBAN
// (ensure_single_default_bank_account in companies/bank_account.h writes it).
//
// Data access uses this thread's database connection; errors are
// db::DatabaseError and framework::ModelValidationError. Thread-safe to read
// the descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/model_record.h"
#include "invoices/codes/einvoice_endpoint_schemes.h"

namespace tarvelo::companies {

struct CompanyProfile {
  std::int64_t id = 0;
  std::string name;
  std::string logo;  // media-relative path under company_logos/, or ""
  std::string registration_number;
  std::string vat_number;
  std::string legal_address;
  std::string address_line1;
  std::string address_line2;
  std::string postal_code;
  std::string city;
  std::string country_subentity;
  std::string country_code = "LV";
  std::string email;
  std::string phone;
  std::string goods_issuer_name;
  std::string iban;       // copy of the default account's IBAN
  std::string bank_name;  // copy of the default account's bank name
  std::string endpoint_id;
  std::string endpoint_scheme = "9939";
  std::string invoice_prefix = "REK";
  std::string default_currency = "EUR";
  std::string created_at;  // UTC texts
  std::string updated_at;

  // The company's electronic address (the supplier's endpoint resolution).
  invoices::EndpointResolution endpoint_resolution() const;
  std::string resolved_endpoint_id() const { return endpoint_resolution().endpoint_id; }
  std::string resolved_endpoint_scheme() const { return endpoint_resolution().scheme_id; }
  std::string endpoint_resolution_error() const { return endpoint_resolution().error; }
};

const framework::Model<CompanyProfile>& company_profile_model();

// Messages of the invoice-number prefix rule.
inline constexpr std::string_view INVOICE_PREFIX_CHARACTERS_ERROR =
    "Rēķinu prefiksā drīkst būt tikai burti un cipari: bez atstarpēm, defisēm (-), "
    "slīpsvītrām (/) un neredzamām vai citām zīmēm.";
inline constexpr std::string_view INVOICE_PREFIX_RESERVED_ERROR =
    "Rēķinu prefikss nedrīkst būt “PRO” vai “KRE”: tie ir avansa rēķinu un kredītrēķinu "
    "prefiksi.";

// Why `prefix` cannot start document numbers, or nothing when it can: a
// number is "<prefix>-<yymmdd>/<n>", read back by its first hyphen and shown
// to the buyer, so the prefix holds letters (of any script) and digits only,
// never a hyphen, slash, blank or an invisible or direction mark, and it is
// not one of the prefixes of advance and credit invoices. An empty prefix
// passes here (the field is required on its own).
std::optional<std::string> invoice_prefix_error(std::string_view prefix);

// The profile with the lowest id, or nothing before one exists.
std::optional<CompanyProfile> current_company_profile();

// Saves the profile: normalises the country code and rebuilds legal_address
// from a complete structured address first, then inserts it (no id) or
// updates `fields` (all when empty; the fields those steps changed are
// added). No model validation here: forms validate before they save.
void save_company_profile(CompanyProfile& profile, std::vector<std::string> fields = {});

}  // namespace tarvelo::companies
