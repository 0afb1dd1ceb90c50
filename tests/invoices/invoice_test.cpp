// The invoice records: model validation, deletion rules, the quantity rule,
// derived flags and badges on a fixed clock, the bank snapshot.
#include "invoices/invoice.h"

#include <gtest/gtest.h>

#include "db/error.h"
#include "framework/model_query.h"
#include "invoices/invoice_db.h"
#include "invoices/invoice_einvoice_metadata.h"
#include "invoices/invoice_line.h"
#include "invoices/invoice_number_sequence.h"
#include "invoices/invoice_xml_validation_run.h"
#include "products/product_service.h"

namespace tarvelo::invoices {
namespace {

using testing::dec;
using testing::ymd;

// Adds one helper to the shared invoice fixture, so that a test can read which validation rule
// fires first on an invoice that is never saved.
class InvoiceTest : public testing::InvoiceDb {
 protected:
  // The first message of a full validation, as "<field>: <message>".
  std::string first_error(Invoice invoice) {
    // validate_row takes a model and a row, so the invoice is first turned into the same row form
    // the model stores.
    framework::RowData row = invoice_model().to_row(invoice);
    auto errors = framework::validate_row(invoice_model(), row);
    // An empty string means no rule failed, and cases that expect a valid header compare against
    // "".
    if (errors.empty()) return "";
    // Only the first entry is returned, so each case pins the rule that wins when several would
    // fail, with the field name in front, e.g. "status: ...".
    return errors.entries().front().first + ": " + errors.entries().front().second;
  }
};

TEST_F(InvoiceTest, CleanReportsTheFirstFailingRule) {
  Invoice original = make_invoice("REK-250131/1");
  // The id is cleared so that a case setting original_invoice to o does not point at itself, which
  // would fire the self-credit rule instead.
  Invoice base = original;
  base.id = 0;
  base.invoice_number = "X-1";
  struct Case {
    const char* type;
    const char* status;
    std::int64_t original;
    const char* reason;
    const char* other;
    std::string expected;
  };
  // o is a stored invoice's id, used wherever a case needs an existing original.
  const std::int64_t o = original.id;
  // Read together, the credit rows give the order of the checks: status before original_invoice,
  // then credit_reason, then credit_reason_other.
  for (const Case& c : {
           // Whitespace-only "  \t" counts as a missing explanation for "other", "Atlaide" passes,
           // and only a credit may name an original: a paid invoice naming one is refused.
           Case{"invoice", "converted", 0, "", "",
                "status: Rēķinam nav atļauts statuss 'converted'."},
           Case{"proforma", "prepared", 0, "", "",
                "status: Avansa rēķinam nav atļauts statuss 'prepared'."},
           Case{"credit", "draft", o, "return", "",
                "status: Kredītrēķinam nav atļauts statuss 'draft'."},
           Case{"credit", "prepared", 0, "return", "",
                "original_invoice: Kredītrēķinam jānorāda oriģinālais rēķins."},
           Case{"credit", "prepared", o, "", "", "credit_reason: Norādi kredītrēķina iemeslu."},
           Case{"credit", "sent", o, "other", "  \t",
                "credit_reason_other: Norādi paskaidrojumu, ja izvēlēts 'Cits'."},
           Case{"credit", "sent", o, "other", "Atlaide", ""},
           Case{"invoice", "paid", o, "", "",
                "original_invoice: Oriģinālais rēķins ir atļauts tikai kredītrēķinam."},
           Case{"proforma", "converted", 0, "", "", ""},
       }) {
    // Each case starts again from base, so fields set by an earlier row never carry over.
    Invoice invoice = base;
    invoice.document_type = c.type;
    invoice.status = c.status;
    invoice.original_invoice = c.original;
    invoice.credit_reason = c.reason;
    invoice.credit_reason_other = c.other;
    EXPECT_EQ(first_error(invoice), c.expected) << c.type << " " << c.status;
  }
  // A credit invoice naming itself.
  Invoice credit = make_invoice("KRE-250131/1-1", "credit");
  // Here the reason is set, so the first rule that fails is the one against a credit naming its
  // own id.
  credit.original_invoice = credit.id;
  credit.credit_reason = "return";
  EXPECT_EQ(first_error(credit), "original_invoice: Kredītrēķins nevar kreditēt pats sevi.");
}

// Metadata validation accepts only a document_type of "invoice"; the other two parents get
// EINVOICE_METADATA_FINAL_ONLY_ERROR on the "invoice" field.
TEST_F(InvoiceTest, EinvoiceMetadataOnlyOnFinalInvoices) {
  for (const char* type : {"invoice", "proforma", "credit"}) {
    // The type goes into the number so the three documents get distinct numbers within one
    // company.
    Invoice invoice = make_invoice(std::string("N-") + type, type);
    InvoiceEinvoiceMetadata metadata;
    metadata.invoice = invoice.id;
    metadata.buyer_reference = "PO-1";
    auto row = invoice_einvoice_metadata_model().to_row(metadata);
    auto errors = framework::validate_row(invoice_einvoice_metadata_model(), row);
    EXPECT_EQ(errors.empty(), std::string(type) == "invoice") << type;
    if (!errors.empty()) {
      EXPECT_EQ(errors.messages("invoice").front(), EINVOICE_METADATA_FINAL_ONLY_ERROR);
    }
  }
  Invoice invoice = make_invoice("REK-1");
  // With no metadata row yet the lookup comes back empty; after the insert it finds the row
  // through its invoice.
  EXPECT_FALSE(einvoice_metadata_or_none(invoice));
  InvoiceEinvoiceMetadata metadata;
  metadata.invoice = invoice.id;
  metadata.order_reference = "ORD-7";
  invoice_einvoice_metadata_model().insert(metadata);
  EXPECT_EQ(einvoice_metadata_or_none(invoice)->order_reference, "ORD-7");
  EXPECT_EQ(invoice_einvoice_metadata_model().descriptor().display_text(
                invoice_einvoice_metadata_model().to_row(metadata)),
            "E-invoice metadata for REK-1");
}

TEST_F(InvoiceTest, QuantityMustBePositiveInValidationAndInTheDatabase) {
  Invoice invoice = make_invoice("REK-1");
  // 0.001 is the smallest positive quantity at three decimals; zero and negative quantities fail.
  for (auto [quantity, valid] : {std::pair{"0.001", true}, {"0.000", false}, {"-1.000", false}}) {
    InvoiceLine line;
    line.invoice = invoice.id;
    line.description = "Prece";
    line.unit = "gab.";
    line.quantity = dec(quantity);
    auto row = invoice_line_model().to_row(line);
    auto errors = framework::validate_row(invoice_line_model(), row);
    EXPECT_EQ(errors.empty(), valid) << quantity;
    if (!valid) {
      EXPECT_EQ(errors.messages("quantity"),
                std::vector<std::string>{"Daudzumam jābūt lielākam par 0."});
      // insert is refused even without validation, so the rule also holds when rows are written
      // directly.
      EXPECT_THROW(invoice_line_model().insert(line), db::IntegrityError) << quantity;
    } else {
      invoice_line_model().insert(line);
    }
  }
  // The refused inserts stored nothing, so only the 0.001 line remains.
  EXPECT_EQ(lines_of(invoice.id).size(), 1u);
}

// Sets up an original with a credit whose line points at an original line, plus an advance
// converted into the original, then checks which deletions are blocked, cascade or clear a
// reference.
TEST_F(InvoiceTest, DeletionRules) {
  Invoice original = make_invoice("REK-250131/1");
  InvoiceLine original_line = make_line(original.id);
  Invoice credit = make_invoice("KRE-250131/1-1", "credit");
  credit.original_invoice = original.id;
  invoice_model().update(credit, {"original_invoice"});
  InvoiceLine credit_line = make_line(credit.id);
  credit_line.original_line = original_line.id;
  invoice_line_model().update(credit_line, {"original_line"});
  Invoice advance = make_invoice("PRO-250131/2", "proforma");
  advance.converted_invoice = original.id;
  invoice_model().update(advance, {"converted_invoice"});

  // A client with documents, an original with credits, a corrected line.
  EXPECT_THROW(clients::client_model().remove(client_id()), framework::ProtectedError);
  // Blocked while the credit's original_invoice points at it.
  EXPECT_THROW(invoice_model().remove(original.id), framework::ProtectedError);
  // Blocked while credit_line.original_line points at it.
  EXPECT_THROW(invoice_line_model().remove(original_line.id), framework::ProtectedError);
  // The credit line goes with its credit invoice; then the original may go,
  // and the advance invoice forgets its final invoice.
  invoice_model().remove(credit.id);
  EXPECT_FALSE(invoice_line_model().get(credit_line.id));
  invoice_model().remove(original.id);
  // converted_invoice is cleared to 0 rather than blocking the delete or taking the advance with
  // it.
  EXPECT_EQ(invoice_model().get(advance.id)->converted_invoice, 0);
  // Deleting a catalogue item only empties the lines' reference to it.
  products::ProductService item;
  item.company_profile = company_id();
  item.name = "Konsultācija";
  item.unit = "h";
  products::product_service_model().insert(item);
  // The line goes on the advance because the original has been deleted.
  InvoiceLine from_item = make_line(advance.id);
  from_item.product_service = item.id;
  invoice_line_model().update(from_item, {"product_service"});
  products::product_service_model().remove(item.id);
  // The line survives, with only its product_service reference emptied.
  EXPECT_EQ(invoice_line_model().get(from_item.id)->product_service, 0);
  // Deleting the company takes its clients and documents along.
  InvoiceXmlValidationRun run;
  run.invoice = advance.id;
  // A validation run two levels below the company shows the cascade reaching through its invoice.
  invoice_xml_validation_run_model().insert(run);
  companies::company_profile_model().remove(company_id());
  EXPECT_EQ(invoice_model().count(), 0u);
  EXPECT_EQ(clients::client_model().count(), 0u);
  EXPECT_EQ(invoice_xml_validation_run_model().count(), 0u);
}

TEST_F(InvoiceTest, NumbersAreUniquePerCompany) {
  make_invoice("REK-250131/1");
  // Same company and same number: the second insert is refused.
  EXPECT_THROW(make_invoice("REK-250131/1"), db::IntegrityError);
  auto other = make_company("Cits SIA");
  // Both the company and its client are passed, so the repeated number lives wholly in the other
  // company and is accepted.
  make_invoice("REK-250131/1", "invoice", other.id, make_client(other.id).id);
}

TEST_F(InvoiceTest, ManualStatusChoices) {
  auto values = [](const Invoice& invoice) {
    std::string out;
    // Each value is followed by a space, hence the trailing space in every expected string.
    for (const auto& c : invoice.manual_status_choices()) out += c.value + " ";
    return out;
  };
  Invoice invoice;
  // Proforma drops prepared, a converted proforma gets no manual choices, and credit drops paid
  // even with the converted status still set.
  EXPECT_EQ(values(invoice), "prepared sent paid cancelled ");
  invoice.document_type = "proforma";
  EXPECT_EQ(values(invoice), "sent paid cancelled ");
  invoice.status = "converted";
  EXPECT_EQ(values(invoice), "");
  invoice.document_type = "credit";
  EXPECT_EQ(values(invoice), "prepared sent cancelled ");
  // Labels are shown to the user while values are the status keys.
  EXPECT_EQ(invoice.manual_status_choices().front().label, "Sagatavots");
}

// Now 2025-03-10 23:30 UTC: the UTC date is 03-10, the Riga date 03-11.
TEST_F(InvoiceTest, FlagsFollowRigaForUnpaidFinalInvoicesOnly) {
  // Riga is UTC+2 before the March clock change, so 23:30 UTC falls after midnight in Riga.
  set_now("2025-03-10 23:30:00");
  struct Case {
    const char* type;
    const char* status;
    std::optional<std::chrono::year_month_day> due;
    bool overdue, due_soon;
    const char* delay;
    const char* badge_label;
    const char* badge_class;
  };
  for (const Case& c : {
           // The rows pin the boundaries: a due date of 03-14 is due soon and 03-15 is not,
           // partially_credited with no due date still takes badge-due-soon, and credited takes
           // badge-converted.
           Case{"invoice", "sent", ymd(2025, 3, 10), true, false, "Šodien", "Kavēts",
                "badge-overdue"},
           // A draft is not issued: never late, whatever its due date.
           Case{"invoice", "draft", ymd(2025, 3, 9), false, false, "—", "Melnraksts",
                "badge-draft"},
           Case{"invoice", "prepared", ymd(2025, 3, 9), true, false, "1 diena", "Kavēts",
                "badge-overdue"},
           Case{"invoice", "sent", ymd(2025, 3, 5), true, false, "5 dienas", "Kavēts",
                "badge-overdue"},
           Case{"invoice", "sent", ymd(2025, 3, 14), false, true, "—", "Termiņš tuvojas",
                "badge-due-soon"},
           Case{"invoice", "sent", ymd(2025, 3, 15), false, false, "—", "Nosūtīts", "badge-sent"},
           Case{"invoice", "paid", ymd(2025, 3, 1), false, false, "—", "Apmaksāts", "badge-paid"},
           Case{"invoice", "partially_credited", std::nullopt, false, false, "—",
                "Daļēji kreditēts", "badge-due-soon"},
           Case{"invoice", "credited", ymd(2025, 3, 1), false, false, "—", "Kreditēts",
                "badge-converted"},
           // An advance invoice carries no payment state: never due soon or late.
           Case{"proforma", "sent", ymd(2025, 3, 10), false, false, "—", "Nosūtīts", "badge-sent"},
           Case{"proforma", "sent", ymd(2025, 3, 9), false, false, "—", "Nosūtīts", "badge-sent"},
           Case{"proforma", "converted", ymd(2025, 3, 1), false, false, "—", "Konvertēts",
                "badge-converted"},
           Case{"credit", "sent", ymd(2025, 3, 1), false, false, "—", "Nosūtīts", "badge-sent"},
       }) {
    // An unsaved default invoice is enough, because each flag is read from these three fields and
    // the set clock.
    Invoice invoice;
    invoice.document_type = c.type;
    invoice.status = c.status;
    invoice.due_date = c.due;
    // Several rows share a type and status, so the trace names the row that failed.
    SCOPED_TRACE(std::string(c.type) + " " + c.status);
    EXPECT_EQ(invoice.is_overdue(), c.overdue);
    EXPECT_EQ(invoice.is_due_soon(), c.due_soon);
    EXPECT_EQ(invoice.delay_display(), c.delay);
    EXPECT_EQ(invoice.status_badge_label(), c.badge_label);
    EXPECT_EQ(invoice.status_badge_class(), c.badge_class);
  }
  Invoice credit;
  credit.document_type = "credit";
  // A default credit is not payment-open, in line with credits never being shown as late or due
  // soon in the table.
  EXPECT_FALSE(credit.is_payment_open());
  EXPECT_EQ(credit.document_type_label(), "Kredītrēķins");
  EXPECT_EQ(credit.document_type_badge_class(), "badge-document-credit");
  EXPECT_EQ(credit.document_type_icon(), "K");
}

TEST_F(InvoiceTest, BankSnapshotAndPaymentFields) {
  auto company = *companies::company_profile_model().get(company_id());
  company.bank_name = "";
  company.iban = "LV00PROF0000000000001";
  companies::save_company_profile(company, {"bank_name", "iban"});

  Invoice invoice = make_invoice("REK-1");
  invoice.bank_swift = "OLD";
  // With no argument and no account, the snapshot falls back to the company profile: a fixed
  // label, the profile's IBAN and empty name, and the stale "OLD" SWIFT cleared.
  invoice.apply_bank_account_snapshot();
  EXPECT_EQ(invoice.bank_account, 0);
  EXPECT_EQ(invoice.bank_account_label, "Uzņēmuma konts");
  EXPECT_EQ(invoice.bank_name, "");
  EXPECT_EQ(invoice.bank_iban, "LV00PROF0000000000001");
  EXPECT_EQ(invoice.bank_swift, "");

  companies::CompanyBankAccount account;
  account.company_profile = company.id;
  account.label = "Pamatkonts";
  account.bank_name = "Banka";
  account.iban = "LV80BANK0000435195001";
  account.swift = "BANKLV2X";
  companies::save_bank_account(account);
  // Passing an account records its id and copies its label, bank data and SWIFT.
  invoice.apply_bank_account_snapshot(&account);
  EXPECT_EQ(invoice.bank_account, account.id);
  EXPECT_EQ(invoice.bank_account_label, "Pamatkonts");
  EXPECT_EQ(invoice.payment_swift(), "BANKLV2X");
  // Without an argument, the document's own account is read again.
  account.iban = "LV80BANK0000435195002";
  companies::save_bank_account(account, {"iban"});
  invoice.apply_bank_account_snapshot();
  EXPECT_EQ(invoice.bank_iban, "LV80BANK0000435195002");

  // Blank snapshot fields fall back to the profile's.
  invoice.bank_name = "";
  invoice.bank_iban = "";
  company.bank_name = "Profila banka";
  companies::save_company_profile(company, {"bank_name"});
  EXPECT_EQ(invoice.payment_bank_name(), "Profila banka");
  // The IBAN falls back to the profile's value set above, not to the account's.
  EXPECT_EQ(invoice.payment_iban(), "LV00PROF0000000000001");
}

TEST_F(InvoiceTest, TextForms) {
  Invoice invoice = make_invoice("REK-250131/4");
  InvoiceLine line = make_line(invoice.id);
  // An invoice displays as its number; a line as "number - description"; a sequence as company id,
  // date, "invoice" and its last number.
  EXPECT_EQ(invoice_model().descriptor().display_text(invoice_model().to_row(invoice)),
            "REK-250131/4");
  EXPECT_EQ(invoice_line_model().descriptor().display_text(invoice_line_model().to_row(line)),
            "REK-250131/4 - Konsultācija");
  InvoiceNumberSequence seq;
  seq.company_profile = company_id();
  seq.date = ymd(2025, 1, 31);
  seq.last_number = 4;
  EXPECT_EQ(invoice_number_sequence_model().descriptor().display_text(
                invoice_number_sequence_model().to_row(seq)),
            std::to_string(company_id()) + " 2025-01-31 invoice: 4");
  EXPECT_EQ(invoice.status_label(), "Melnraksts");
  invoice.status = "unknown";
  // A status with no label is shown as its raw value.
  EXPECT_EQ(invoice.status_label(), "unknown");
}

}  // namespace
}  // namespace tarvelo::invoices
