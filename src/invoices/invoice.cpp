// The invoice record: descriptor, model validation and derived values.
#include "invoices/invoice.h"

#include "clients/client.h"
#include "companies/bank_account.h"
#include "companies/company_profile.h"
#include "framework/model_registry.h"
#include "invoices/financial_status.h"
#include "invoices/unpaid_set.h"
#include "support/clock.h"
#include "support/latvian_plural.h"
#include "support/text.h"

namespace tarvelo::invoices {

using framework::Column;
using framework::OnDelete;

namespace {

// 0.00 at two decimals: the default of the money columns and the start of sums.
support::Decimal zero_money() { return support::Decimal::from_minor(0, 2); }

// Gives the noun that opens disallowed_status_message. Credit is tested before advance, and any
// other document type gets the final-invoice word.
std::string document_word(const Invoice& invoice) {
  if (invoice.is_credit_note()) return "Kredītrēķinam";
  if (invoice.is_proforma()) return "Avansa rēķinam";
  return "Rēķinam";
}

// Gives the status choices allowed for the document type. Any type that is neither credit nor
// advance gets the final-invoice list.
const ChoiceList& allowed_choices(const Invoice& invoice) {
  if (invoice.is_credit_note()) return CREDIT_STATUS_CHOICES;
  if (invoice.is_proforma()) return PROFORMA_STATUS_CHOICES;
  return INVOICE_STATUS_CHOICES;
}

// The due-date check needs both dates, and a valid issue date, before comparing. A disallowed
// status returns early, after any due-date error, so the type-specific checks never run on it. The
// credit checks form an else-if chain, so only the first failing one is reported.
void clean_invoice(Invoice& invoice, framework::ValidationErrors& errors) {
  // A credit invoice keeps its original's due date, which may lie before it.
  if (!invoice.is_credit_note() && invoice.due_date && invoice.issue_date.ok() &&
      *invoice.due_date < invoice.issue_date)
    errors.add("due_date", "Apmaksas termiņš nevar būt agrāks par izrakstīšanas datumu.");
  if (!has_choice(allowed_choices(invoice), invoice.status)) {
    errors.add("status", disallowed_status_message(invoice));
    return;
  }
  if (invoice.is_credit_note()) {
    if (invoice.original_invoice == 0) {
      errors.add("original_invoice", "Kredītrēķinam jānorāda oriģinālais rēķins.");
    } else if (invoice.id != 0 && invoice.original_invoice == invoice.id) {
      errors.add("original_invoice", "Kredītrēķins nevar kreditēt pats sevi.");
    } else if (invoice.credit_reason.empty()) {
      errors.add("credit_reason", "Norādi kredītrēķina iemeslu.");
    } else if (invoice.credit_reason == CREDIT_REASON_OTHER &&
               support::trim(invoice.credit_reason_other).empty()) {
      errors.add("credit_reason_other", "Norādi paskaidrojumu, ja izvēlēts 'Cits'.");
    }
    return;
  }
  // Every non-credit document must leave original_invoice at 0.
  if (invoice.original_invoice != 0)
    errors.add("original_invoice", "Oriģinālais rēķins ir atļauts tikai kredītrēķinam.");
}

// A profile id of 0 means none. Otherwise this does one model lookup on every call.
std::optional<companies::CompanyProfile> profile_of(const Invoice& invoice) {
  if (invoice.company_profile == 0) return std::nullopt;
  return companies::company_profile_model().get(invoice.company_profile);
}

// Whole days between the dates through sys_days; negative when `to` lies before `from`.
int days_between(std::chrono::year_month_day from, std::chrono::year_month_day to) {
  return static_cast<int>((std::chrono::sys_days(to) - std::chrono::sys_days(from)).count());
}

}  // namespace

// The model is built once, on first use, as a function-local static. The bank account and client
// models are touched first so their tables are known before this model's foreign keys name them.
// The ordering is the newest-issue-date, then newest-creation order the queries return.
const framework::Model<Invoice>& invoice_model() {
  static const framework::Model<Invoice> model = [] {
    companies::bank_account_model();  // the referenced tables are known first
    clients::client_model();
    framework::Model<Invoice> m("invoices", "invoice", &Invoice::id);
    m.verbose_name("invoice", "invoices").ordering({"-issue_date", "-created_at"});
    // Per the OnDelete options, deleting a company profile cascades to its invoices, while a
    // client with invoices is protected from deletion.
    m.column(Column::foreign_key("company_profile", "companies_companyprofile", OnDelete::Cascade)
                 .label("Uzņēmums"),
             &Invoice::company_profile);
    m.column(Column::foreign_key("client", "clients_client", OnDelete::Protect).label("Klients"),
             &Invoice::client);
    m.column(Column::text("invoice_number").label("Rēķina numurs").max_length(64),
             &Invoice::invoice_number);
    m.column(Column::text("document_type")
                 .label("Dokumenta tips")
                 .max_length(16)
                 .choices(DOCUMENT_TYPE_CHOICES)
                 .default_value(std::string(DOCUMENT_TYPE_INVOICE).c_str()),
             &Invoice::document_type);
    m.column(Column::date("issue_date").label("Izrakstīšanas datums"), &Invoice::issue_date);
    m.column(Column::date("due_date").label("Apmaksas termiņš").null().blank(), &Invoice::due_date);
    m.column(Column::text("currency").label("Valūta").max_length(3).default_value("EUR"),
             &Invoice::currency);
    m.column(Column::foreign_key("bank_account", "companies_companybankaccount", OnDelete::SetNull)
                 .label("Bankas konts")
                 .null()
                 .blank(),
             &Invoice::bank_account);
    m.column(
        Column::text("bank_account_label").label("Bankas konta nosaukums").max_length(120).blank(),
        &Invoice::bank_account_label);
    m.column(Column::text("bank_name").label("Banka").max_length(255).blank(), &Invoice::bank_name);
    m.column(Column::text("bank_iban").label("IBAN").max_length(34).blank(), &Invoice::bank_iban);
    m.column(Column::text("bank_swift").label("SWIFT/BIC").max_length(32).blank(),
             &Invoice::bank_swift);
    m.column(Column::text("status")
                 .label("Statuss")
                 .max_length(32)
                 .choices(STATUS_CHOICES)
                 .default_value(std::string(STATUS_DRAFT).c_str()),
             &Invoice::status);
    // The three money columns share one definition: two decimals, at most 12 digits, default 0.00.
    for (auto [name, label, member] : {std::tuple{"subtotal", "Summa bez PVN", &Invoice::subtotal},
                                       std::tuple{"vat_total", "PVN", &Invoice::vat_total},
                                       std::tuple{"total", "Kopā", &Invoice::total}})
      m.column(Column::decimal(name, 2).label(label).max_digits(12).default_value(zero_money()),
               member);
    m.column(Column::text("notes")
                 .label("Piezīmes")
                 .widget(framework::TextWidget::Multiline)
                 .max_length(framework::FREE_TEXT_MAX_LENGTH)
                 .blank(),
             &Invoice::notes);
    m.column(Column::text("selected_template")
                 .label("PDF noformējums")
                 .max_length(64)
                 .default_value("classic_latvian"),
             &Invoice::selected_template);
    // No width of their own: a stored document reference may be long.
    m.column(Column::text("pdf_file").label("PDF fails").blank(), &Invoice::pdf_file);
    m.column(Column::text("xml_file").label("XML fails").blank(), &Invoice::xml_file);
    // A self-reference from an advance invoice to the invoice made from it. It is set to null when
    // that invoice goes.
    m.column(Column::foreign_key("converted_invoice", "invoices_invoice", OnDelete::SetNull)
                 .label("Konvertētais rēķins")
                 .help_text("Rēķins, kas automātiski izveidots pēc avansa rēķina apmaksas.")
                 .null()
                 .blank(),
             &Invoice::converted_invoice);
    // Protect keeps an original from being deleted while a credit invoice names it.
    m.column(Column::foreign_key("original_invoice", "invoices_invoice", OnDelete::Protect)
                 .label("Oriģinālais rēķins")
                 .help_text("Oriģinālais rēķins, kuru kreditē šis kredītrēķins.")
                 .null()
                 .blank(),
             &Invoice::original_invoice);
    m.column(Column::text("credit_reason")
                 .label("Kredītrēķina iemesls")
                 .max_length(32)
                 .choices(CREDIT_REASON_CHOICES)
                 .blank(),
             &Invoice::credit_reason);
    m.column(Column::text("credit_reason_other").label("Cits iemesls").max_length(255).blank(),
             &Invoice::credit_reason_other);
    m.column(Column::text("xml_validation_status")
                 .label("XML validācijas statuss")
                 .max_length(64)
                 .choices(XML_VALIDATION_STATUS_CHOICES)
                 .default_value(std::string(XML_STATUS_NOT_GENERATED).c_str()),
             &Invoice::xml_validation_status);
    m.column(Column::text("xml_validation_errors")
                 .label("XML validācijas kļūdas")
                 .widget(framework::TextWidget::Multiline)
                 .blank(),
             &Invoice::xml_validation_errors);
    m.column(Column::datetime("xml_generated_at").label("XML ģenerēts").null().blank(),
             &Invoice::xml_generated_at);
    m.column(Column::datetime("paid_at").label("Apmaksa reģistrēta").null().blank(),
             &Invoice::paid_at);
    m.column(Column::boolean("pdf_out_of_date").label("PDF novecojis").default_value(false),
             &Invoice::pdf_out_of_date);
    m.column(Column::boolean("xml_out_of_date").label("XML novecojis").default_value(false),
             &Invoice::xml_out_of_date);
    m.column(Column::datetime("created_at").label("Izveidots").auto_now_add(),
             &Invoice::created_at);
    m.column(Column::datetime("updated_at").label("Atjaunots").auto_now(), &Invoice::updated_at);
    // A record is displayed by its invoice number.
    m.display([](const Invoice& invoice) { return invoice.invoice_number; });
    m.clean(clean_invoice);
    framework::register_model(m);
    return m;
  }();
  return model;
}

std::string disallowed_status_message(const Invoice& invoice) {
  return document_word(invoice) + " nav atļauts statuss '" + invoice.status + "'.";
}

std::string Invoice::document_type_label() const {
  if (is_credit_note()) return "Kredītrēķins";
  if (is_proforma()) return "Avansa rēķins";
  return "Rēķins";
}

std::string Invoice::document_type_badge_class() const {
  if (is_credit_note()) return "badge-document-credit";
  if (is_proforma()) return "badge-document-proforma";
  return "badge-document-invoice";
}

std::string Invoice::document_type_icon() const {
  if (is_credit_note()) return "K";
  if (is_proforma()) return "A";
  return "R";
}

std::string Invoice::status_label() const { return choice_label(STATUS_CHOICES, status); }
std::string Invoice::document_type_display() const {
  return choice_label(DOCUMENT_TYPE_CHOICES, document_type);
}
std::string Invoice::credit_reason_label() const {
  return choice_label(CREDIT_REASON_CHOICES, credit_reason);
}
std::string Invoice::xml_validation_status_label() const {
  return choice_label(XML_VALIDATION_STATUS_CHOICES, xml_validation_status);
}

// Gives the bare values of allowed_choices, for membership tests.
std::set<std::string> Invoice::allowed_status_values() const {
  std::set<std::string> values;
  for (const auto& choice : allowed_choices(*this)) values.insert(choice.value);
  return values;
}

// Labels come from STATUS_CHOICES for every type. A converted advance invoice gets no manual
// choices. Draft is never offered, and prepared is not offered for advance invoices.
ChoiceList Invoice::manual_status_choices() const {
  auto pick = [](std::initializer_list<std::string_view> values) {
    ChoiceList out;
    for (std::string_view v : values)
      out.push_back({std::string(v), choice_label(STATUS_CHOICES, v)});
    return out;
  };
  // A credit nobody received may be cancelled and made again; the gate
  // keeps a sent one as the buyer has it.
  if (is_credit_note()) return pick({STATUS_PREPARED, STATUS_SENT, STATUS_CANCELLED});
  if (is_proforma()) {
    if (status == STATUS_CONVERTED) return {};
    return pick({STATUS_SENT, STATUS_PAID, STATUS_CANCELLED});
  }
  return pick({STATUS_PREPARED, STATUS_SENT, STATUS_PAID, STATUS_CANCELLED});
}

// A credit invoice never awaits payment. An advance invoice does until paid, converted or
// cancelled. A final invoice follows is_open_final_invoice.
bool Invoice::is_payment_open() const {
  if (is_credit_note()) return false;
  if (is_proforma())
    return status != STATUS_PAID && status != STATUS_CONVERTED && status != STATUS_CANCELLED;
  return is_open_final_invoice(*this);
}

bool Invoice::is_overdue() const {
  // The badge says what the overdue figures, the overdue list and its filter
  // count: unpaid final invoices alone, never a draft or an advance invoice.
  return is_unpaid_final_status(status) && is_overdue_final_invoice(*this);
}

// Adds the same unpaid-status gate as is_overdue to the due-soon rule, using the default Riga
// today.
bool Invoice::is_due_soon() const {
  return is_unpaid_final_status(status) && is_due_soon_final_invoice(*this);
}

// Zero when the invoice is not overdue or has no due date. Otherwise it counts the days from the
// due date to support::utc_today().
int Invoice::overdue_days() const {
  if (!is_overdue() || !due_date) return 0;
  return days_between(*due_date, support::utc_today());
}

// A dash when not overdue and "Šodien" for zero days. Otherwise latvian_count picks the singular
// or plural day word for the count.
std::string Invoice::delay_display() const {
  if (!is_overdue()) return "—";
  const int days = overdue_days();
  if (days == 0) return "Šodien";
  return support::latvian_count(days, "diena", "dienas");
}

// Overdue beats due soon, which beats the plain status label. Advance invoices take their labels
// from PROFORMA_STATUS_CHOICES.
std::string Invoice::status_badge_label() const {
  if (is_overdue()) return "Kavēts";
  if (is_due_soon()) return "Termiņš tuvojas";
  if (is_proforma()) return choice_label(PROFORMA_STATUS_CHOICES, status);
  return choice_label(STATUS_CHOICES, status);
}

// The date states are tested before the status, so an overdue sent invoice shows badge-overdue.
// Partially credited reuses the due-soon class, and credited reuses the converted class. Any
// unlisted status gets badge-draft.
std::string Invoice::status_badge_class() const {
  if (is_overdue()) return "badge-overdue";
  if (is_due_soon()) return "badge-due-soon";
  if (status == STATUS_DRAFT) return "badge-draft";
  if (status == STATUS_PREPARED) return "badge-prepared";
  if (status == STATUS_SENT) return "badge-sent";
  if (status == STATUS_PAID) return "badge-paid";
  if (status == STATUS_CONVERTED) return "badge-converted";
  if (status == STATUS_CANCELLED) return "badge-cancelled";
  if (status == STATUS_PARTIALLY_CREDITED) return "badge-due-soon";
  if (status == STATUS_CREDITED) return "badge-converted";
  return "badge-draft";
}

// Copies the account's id, label, bank, IBAN and SWIFT onto the invoice. Without an argument, it
// loads the account already stored in bank_account. When there is neither, or the stored account
// is not found, it falls back to the profile's details.
void Invoice::apply_bank_account_snapshot(const companies::CompanyBankAccount* account) {
  // Holds the loaded account so that `account` can point into it until the function returns.
  std::optional<companies::CompanyBankAccount> current;
  if (!account && bank_account != 0) {
    current = companies::bank_account_model().get(bank_account);
    if (current) account = &*current;
  }
  if (account) {
    bank_account = account->id;
    bank_account_label = account->label;
    bank_name = account->bank_name;
    bank_iban = account->iban;
    bank_swift = account->swift;
    return;
  }
  const std::optional<companies::CompanyProfile> profile = profile_of(*this);
  // Calls the two-argument overload with a null account, which reaches its profile branch.
  apply_bank_account_snapshot(nullptr, profile ? &*profile : nullptr);
}

void Invoice::apply_bank_account_snapshot(const companies::CompanyBankAccount* account,
                                          const companies::CompanyProfile* profile) {
  // A non-null account goes back to the one-argument form, which copies it and returns without
  // recursing further.
  if (account) {
    apply_bank_account_snapshot(account);
    return;
  }
  // The profile fallback clears bank_account to 0 and always clears SWIFT. The label is the
  // profile's bank name, or "Uzņēmuma konts" when that is empty. IBAN comes from the profile, or
  // stays empty without one.
  const std::string profile_bank = profile ? profile->bank_name : std::string();
  bank_account = 0;
  bank_account_label = profile_bank.empty() ? "Uzņēmuma konts" : profile_bank;
  bank_name = profile_bank;
  bank_iban = profile ? profile->iban : std::string();
  bank_swift.clear();
}

// Prefers the invoice's copied bank name. Only when that is empty does it look up the profile's
// current value.
std::string Invoice::payment_bank_name() const {
  if (!bank_name.empty()) return bank_name;
  auto profile = profile_of(*this);
  return profile ? profile->bank_name : std::string();
}

// Follows the same rule as payment_bank_name: the copied IBAN first, then the profile's.
std::string Invoice::payment_iban() const {
  if (!bank_iban.empty()) return bank_iban;
  auto profile = profile_of(*this);
  return profile ? profile->iban : std::string();
}

}  // namespace tarvelo::invoices
