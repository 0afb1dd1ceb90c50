// An invoice: one record for final invoices ("invoice"), advance invoices
// ("proforma") and credit invoices ("credit"), with its number, dates,
// currency, the bank snapshot, status, totals, layout, document files, XML
// validation state, the final invoice made from a paid advance invoice and,
// for a credit invoice, the original it credits and the reason.
//
// The derived values (labels, badges, payment, overdue and due-soon flags)
// read the current clock (support/clock.h): final invoices go by the Riga
// date, advance invoices and every count of overdue days by the UTC date.
// The payment bank fields and apply_bank_account_snapshot read the company
// profile and bank account through this thread's database connection.
//
// Table invoices_invoice; (company_profile, invoice_number) is unique
// (unique_invoice_number_per_company). Deleting the company deletes its
// documents; deleting a client, or an original invoice that has credit
// invoices, is refused (framework::ProtectedError).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/model_record.h"
#include "invoices/codes/invoice_choices.h"
#include "support/decimal.h"

namespace tarvelo::companies {
struct CompanyBankAccount;
struct CompanyProfile;
}  // namespace tarvelo::companies

namespace tarvelo::invoices {

struct Invoice {
  std::int64_t id = 0;
  std::int64_t company_profile = 0;
  std::int64_t client = 0;
  std::string invoice_number;
  std::string document_type = std::string(DOCUMENT_TYPE_INVOICE);
  std::chrono::year_month_day issue_date{};
  std::optional<std::chrono::year_month_day> due_date;
  std::string currency = "EUR";
  std::int64_t bank_account = 0;  // 0: none
  std::string bank_account_label;
  std::string bank_name;
  std::string bank_iban;
  std::string bank_swift;
  std::string status = std::string(STATUS_DRAFT);
  support::Decimal subtotal = support::Decimal::from_minor(0, 2);
  support::Decimal vat_total = support::Decimal::from_minor(0, 2);
  support::Decimal total = support::Decimal::from_minor(0, 2);
  std::string notes;
  std::string selected_template = "classic_latvian";
  std::string pdf_file;  // stored document reference, or ""
  std::string xml_file;
  std::int64_t converted_invoice = 0;  // advance invoice: the final invoice made from it
  std::int64_t original_invoice = 0;   // credit invoice: the invoice it credits
  std::string credit_reason;
  std::string credit_reason_other;
  std::string xml_validation_status = std::string(XML_STATUS_NOT_GENERATED);
  std::string xml_validation_errors;
  std::optional<std::string> xml_generated_at;  // UTC text
  // A final invoice's payment fact, kept apart from its credit state: when
  // the payment was recorded (UTC text); empty while unpaid. A paid invoice
  // that is later credited keeps it.
  std::optional<std::string> paid_at;
  // The document was changed after its stored PDF or XML was made: the
  // stored file no longer shows it and must be made again.
  bool pdf_out_of_date = false;
  bool xml_out_of_date = false;
  std::string created_at;  // UTC texts
  std::string updated_at;

  bool is_proforma() const { return document_type == DOCUMENT_TYPE_PROFORMA; }
  bool is_credit_note() const { return document_type == DOCUMENT_TYPE_CREDIT; }

  // "Kredītrēķins", "Avansa rēķins", else "Rēķins".
  std::string document_type_label() const;
  // "badge-document-credit", "badge-document-proforma", else "badge-document-invoice".
  std::string document_type_badge_class() const;
  // "K", "A", else "R".
  std::string document_type_icon() const;
  // The labels of the stored choice values (the value itself when unknown).
  std::string status_label() const;
  std::string document_type_display() const;
  std::string credit_reason_label() const;
  std::string xml_validation_status_label() const;

  // The statuses this document type allows.
  std::set<std::string> allowed_status_values() const;
  // What a user may pick by hand, in order: credit prepared, sent; advance
  // sent, paid, cancelled (none once converted); final prepared, sent, paid,
  // cancelled.
  ChoiceList manual_status_choices() const;

  bool is_payment_open() const;
  bool is_overdue() const;
  bool is_due_soon() const;
  // Days from the due date to the UTC date; 0 when not overdue.
  int overdue_days() const;
  // "—", "Šodien", "1 diena", "<n> dienas".
  std::string delay_display() const;
  // "Kavēts", "Termiņš tuvojas", else the status label.
  std::string status_badge_label() const;
  std::string status_badge_class() const;

  // Fills the bank snapshot from `account`, else from the current
  // bank_account, else from the company profile (label "Uzņēmuma konts" when
  // its bank name is blank). Does not save.
  void apply_bank_account_snapshot(const companies::CompanyBankAccount* account = nullptr);
  // The same with the document's company profile already read (`profile`
  // null: none), so the fallback reads nothing.
  void apply_bank_account_snapshot(const companies::CompanyBankAccount* account,
                                   const companies::CompanyProfile* profile);
  // The snapshot, falling back to the company profile's bank name and IBAN
  // when blank (SWIFT has no fallback).
  std::string payment_bank_name() const;
  std::string payment_iban() const;
  std::string payment_swift() const { return bank_swift; }
};

// Ordered newest issue date first, then newest created_at; text: the number.
const framework::Model<Invoice>& invoice_model();

// The message of clean's status check: "Rēķinam nav atļauts statuss 'converted'."
std::string disallowed_status_message(const Invoice& invoice);

}  // namespace tarvelo::invoices
