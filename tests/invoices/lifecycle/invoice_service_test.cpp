// Numbering (the shared day sequence, credit numbers, racing writers),
// totals and credit status.
#include "invoices/lifecycle/invoice_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "db/database.h"
#include "db/transaction.h"
#include "invoices/invoice_db.h"
#include "invoices/invoice_number_sequence.h"

namespace tarvelo::invoices {
namespace {

using testing::dec;
using testing::ymd;

// Numbering tests run on the InvoiceDb fixture. The helpers here draw numbers through the service
// and set the per-day counter directly.
class InvoiceServiceTest : public testing::InvoiceDb {
 protected:
  // The profile is read afresh on every call and dereferenced without a check, so the company row
  // must exist.
  companies::CompanyProfile company() {
    return *companies::company_profile_model().get(company_id());
  }

  // Numbers and stores a new document of `type` issued on `date`.
  Invoice create(std::string_view type, std::chrono::year_month_day date) {
    // Drawing the number and inserting the document share one write transaction, so the counter
    // change and the stored invoice commit together; the lambda hands the invoice out of the
    // transaction.
    return db::write_transaction(db::connection(), [&] {
      Invoice invoice = make_invoice(generate_invoice_number(company(), date, type), type);
      return invoice;
    });
  }

  // Raw SQL overwrites last_number of an existing counter row for the company and ISO date. When
  // no row exists, nothing changes.
  void set_counter(std::chrono::year_month_day date, std::int64_t last) {
    db::connection().execute(
        "UPDATE invoices_invoicenumbersequence SET last_number = ? "
        "WHERE company_profile_id = ? AND date = ?",
        last, company_id(), support::format_iso_date(date));
  }
};

TEST_F(InvoiceServiceTest, FinalAndAdvanceInvoicesShareOneDaySequence) {
  // Final and advance documents draw from one counter per company and day. Only the prefix
  // differs, so the numbers run 1, 2, 3 across REK and PRO, and a new date restarts at 1.
  const auto day = ymd(2025, 1, 31);
  EXPECT_EQ(preview_invoice_number(company(), day), "REK-250131/1");
  EXPECT_EQ(create("invoice", day).invoice_number, "REK-250131/1");
  EXPECT_EQ(create("proforma", day).invoice_number, "PRO-250131/2");
  EXPECT_EQ(create("invoice", day).invoice_number, "REK-250131/3");
  EXPECT_EQ(create("invoice", ymd(2025, 2, 1)).invoice_number, "REK-250201/1");
  // Only "invoice" rows are written, one per company and date.
  EXPECT_EQ(invoice_number_sequence_model().count(), 2u);
  EXPECT_EQ(invoice_number_sequence_model().list().front().document_type, "invoice");

  // A stored number above the counter pushes the sequence on ...
  make_invoice("REK-250131/7");
  // The counter stands at 3 and a stored /7 exists, so the next number is max(3, 7) + 1 = 8.
  EXPECT_EQ(preview_invoice_number(company(), day, "proforma"), "PRO-250131/8");
  // ... and a counter above the documents (deleted ones) wins as well.
  set_counter(day, 9);
  // A counter of 9 beats the stored 7, so the next number is 9 + 1 = 10.
  EXPECT_EQ(create("invoice", day).invoice_number, "REK-250131/10");
  // Numbers of other date codes, wildcards and credit numbers do not count.
  make_invoice("REK-250130/50");
  make_invoice("REK-250131/%");
  make_invoice("KRE-250131/3-1", "credit");
  // None of these four numbers raises the maximum of 10, so the next number is 11.
  EXPECT_EQ(preview_invoice_number(company(), day), "REK-250131/11");
}

// The number draw reads an index of each number's date code and sequence;
// the reference reads every number of the company that holds "-<code>/" and
// parses it, as the draw was first written. Both must agree on any history.
TEST_F(InvoiceServiceTest, IndexedDrawEqualsTheScanOfEveryNumber) {
  // The scan selects every number containing "-<code>/", parses each and keeps only those whose
  // date code matches exactly. It takes the largest of these, compares it with the stored counter
  // and adds 1.
  const auto reference = [&](std::int64_t company, std::chrono::year_month_day date) {
    const std::string code = document_date_code(date);
    std::int64_t largest = 0;
    for (const db::Row& row :
         db::connection().query("SELECT invoice_number FROM invoices_invoice "
                                "WHERE company_profile_id = ? AND instr(invoice_number, ?) > 0",
                                company, "-" + code + "/")) {
      auto parts = parse_document_number(row.get_text(0));
      if (parts && parts->date_code == code) largest = std::max(largest, parts->number);
    }
    // COALESCE(MAX(...), 0) returns 0 when no counter row exists for the date; the missing-row
    // branch below also gives 0.
    auto stored = db::connection().query_one(
        "SELECT COALESCE(MAX(last_number), 0) FROM invoices_invoicenumbersequence "
        "WHERE company_profile_id = ? AND date = ?",
        company, support::format_iso_date(date));
    return std::max(largest, stored ? stored->get_int(0) : std::int64_t{0}) + 1;
  };
  const std::int64_t other = make_company("SIA Cits").id;
  const std::int64_t other_client = make_client(other, "SIA Otrs", "40003888888").id;
  // The list mixes well-formed numbers with near misses: other and non-ASCII prefixes, extra
  // hyphens, leading zeros, too many digits, trailing characters, wrong date-code lengths, credit
  // numbers, other dates and wrong separators. The test pins only that both ways agree on them.
  for (const char* number : {"REK-250131/1",
                             "REK-250131/5",
                             "PRO-250131/007",
                             "RĒĶ-250131/12",
                             "RE-K-250131/40",
                             "REK-250131/99999999999999999999",
                             "REK-250131/9223372036854775807x",
                             "REK-2501311/60",
                             "REK-250131/61x",
                             "REK-250131/",
                             "-250131/70",
                             "REK-25013/71",
                             "KRE-250131/5-1",
                             "X-250131/8",
                             "REK-250130/4",
                             "REK-250201/3 ",
                             "A-B-250202/90",
                             "REK-250202/2",
                             "REK-250202/0000000000000000000000000009",
                             "REK_250203/5",
                             "REK-250203/1/2"})
    make_invoice(number);
  // The same date code under a second company must not raise the first company's number.
  make_invoice("REK-250131/50", "invoice", other, other_client);
  // Counters above, below and without the documents.
  create("invoice", ymd(2025, 2, 4));
  // On 2025-02-04 the counter goes from 1 to 30 with only that one document, so 31 is expected.
  set_counter(ymd(2025, 2, 4), 30);
  create("invoice", ymd(2025, 1, 30));
  // On 2025-01-30 the counter drops from 1 to 2 while "REK-250130/4" is stored, so the document
  // wins and 5 is expected.
  set_counter(ymd(2025, 1, 30), 2);
  // Both companies are checked on every day from 27 January to 5 February, covering days with and
  // without documents or counters.
  for (const std::int64_t company : {company_id(), other}) {
    for (unsigned day = 27; day <= 31; ++day) {
      const auto date = ymd(2025, 1, day);
      EXPECT_EQ(parse_document_number(
                    preview_invoice_number(*companies::company_profile_model().get(company), date))
                    ->number,
                reference(company, date))
          << company << " " << day;
    }
    for (unsigned day = 1; day <= 5; ++day) {
      const auto date = ymd(2025, 2, day);
      EXPECT_EQ(parse_document_number(
                    preview_invoice_number(*companies::company_profile_model().get(company), date))
                    ->number,
                reference(company, date))
          << company << " 02-" << day;
    }
  }
  // No counter row exists for 2025-01-31 in this test, so 13 means the largest number that counts
  // for that day is 12.
  EXPECT_EQ(preview_invoice_number(company(), ymd(2025, 1, 31)), "REK-250131/13");
}

TEST_F(InvoiceServiceTest, NextNumberUsesTheComputerDate) {
  // next_invoice_number takes its date from local_today, which follows the fixed clock.
  set_now("2025-01-31 12:00:00");
  EXPECT_EQ(next_invoice_number(company()).substr(0, 4), "REK-");
  EXPECT_EQ(next_invoice_number(company(), "proforma"),
            "PRO-" + document_date_code(support::local_today()) + "/1");
}

// Eight threads each draw and insert in their own transaction. The numbers must come out as
// exactly 1 to 8, with no duplicate or gap.
TEST_F(InvoiceServiceTest, EightWritersGetEightConsecutiveNumbers) {
  const auto day = ymd(2025, 1, 31);
  const auto profile = company();
  const std::int64_t client = client_id();
  std::vector<std::string> numbers(8);
  std::vector<std::string> failures(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // Each thread writes only its own slot of numbers and failures, and the main thread reads them
    // only after join.
    threads.emplace_back([&, i] {
      try {
        db::write_transaction(db::connection(), [&] {
          Invoice invoice;
          invoice.company_profile = profile.id;
          invoice.client = client;
          invoice.issue_date = day;
          invoice.invoice_number = generate_invoice_number(profile, day);
          invoice_model().insert(invoice);
          numbers[i] = invoice.invoice_number;
        });
      } catch (const std::exception& e) {
        // An exception is kept as its text, so a failed writer shows up as a non-empty string
        // below.
        failures[i] = e.what();
      }
      // Each thread closes its own connection before it ends.
      db::close_thread_connection();
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
  std::vector<std::int64_t> got;
  for (const auto& n : numbers) got.push_back(parse_document_number(n)->number);
  // The numbers are sorted because the order in which threads finish is not fixed.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(InvoiceServiceTest, CreditNumbersFollowTheirOriginal) {
  Invoice original = make_invoice("REK-250131/3");
  // A credit number is "KRE-", the original's number without its first prefix, and a dash suffix.
  // The suffix counts up from the credits already stored for that base.
  EXPECT_EQ(next_credit_note_number(original), "KRE-250131/3-1");
  Invoice first = make_invoice(generate_credit_note_number(original), "credit");
  EXPECT_EQ(first.invoice_number, "KRE-250131/3-1");
  EXPECT_EQ(generate_credit_note_number(original), "KRE-250131/3-2");
  // Another original's credits, and numbers that only look alike, do not count.
  make_invoice("KRE-250131/30-5", "credit");
  make_invoice("KRE-250131/3-x", "credit");
  // "30-5" has another base and "3-x" a non-numeric suffix, so neither raises the next suffix
  // above 2.
  EXPECT_EQ(next_credit_note_number(original), "KRE-250131/3-2");
  // A credit number takes nothing from the day sequence.
  EXPECT_EQ(preview_invoice_number(company(), ymd(2025, 1, 31)), "REK-250131/4");

  Invoice plain = make_invoice("INV001");
  // A number without a prefix dash is used whole as the base.
  EXPECT_EQ(next_credit_note_number(plain), "KRE-INV001-1");
  // A '%' or '_' in a base is matched literally.
  Invoice odd = make_invoice("R-250131/_");
  make_invoice("KRE-250131/a-4", "credit");
  // "KRE-250131/a-4" would match if '_' were a single-character wildcard; getting -1 shows it is
  // not.
  EXPECT_EQ(next_credit_note_number(odd), "KRE-250131/_-1");
}

TEST_F(InvoiceServiceTest, MatchingFinalInvoiceNumber) {
  Invoice advance;
  advance.invoice_number = "PRO-250131/007";
  // The advance's sequence "007" maps to the final number /7, with leading zeros dropped; a
  // malformed date code gives no value.
  EXPECT_EQ(matching_final_invoice_number(company(), advance), "REK-250131/7");
  advance.invoice_number = "PRO-2501/1";
  EXPECT_FALSE(matching_final_invoice_number(company(), advance));
}

TEST_F(InvoiceServiceTest, CreditStatusOfTheOriginal) {
  struct Case {
    const char* credited;
    bool from_advance;
    const char* before;
    const char* status;
  };
  int n = 0;
  // Each case credits an original with a total of 100.00: 40.00 is partial, while 100.00 or 120.00
  // credits it in full. An original converted from an advance counts as paid.
  for (const Case& c :
       {Case{"40.00", false, "sent", "partially_credited"},
        Case{"100.00", false, "sent", "credited"}, Case{"120.00", false, "sent", "credited"},
        Case{"40.00", true, "sent", "paid"},
        // The payment fact outlives a credit in part.
        Case{"40.00", false, "paid", "paid"}, Case{"100.00", false, "paid", "credited"},
        // Nothing credited leaves an unpaid invoice as it is.
        Case{"0.00", false, "sent", "sent"}, Case{"0.00", false, "paid", "paid"}}) {
    ++n;
    Invoice original = make_invoice("REK-250131/" + std::to_string(n));
    original.total = dec("100.00");
    original.status = c.before;
    invoice_model().update(original, {"total", "status"});
    make_line(original.id, "1.000", "100.00", "0.00");
    if (c.from_advance) {
      Invoice advance = make_invoice("PRO-250131/" + std::to_string(n), "proforma");
      advance.status = "converted";
      advance.converted_invoice = original.id;
      invoice_model().update(advance, {"status", "converted_invoice"});
      EXPECT_TRUE(is_paid_proforma_conversion_invoice(original));
    }
    if (std::string(c.credited) != "0.00") {
      Invoice credit = make_invoice(next_credit_note_number(original), "credit");
      credit.original_invoice = original.id;
      credit.total = dec(c.credited);
      invoice_model().update(credit, {"original_invoice", "total"});
      make_line(credit.id, "1.000", c.credited, "0.00");
      // A draft-like credit outside prepared/sent does not count.
      Invoice ignored = make_invoice(next_credit_note_number(original), "credit");
      ignored.original_invoice = original.id;
      ignored.total = dec("1.00");
      ignored.status = "draft";
      invoice_model().update(ignored, {"original_invoice", "total", "status"});
      make_line(ignored.id, "1.000", "1.00", "0.00");
      // Passing the credit itself as the second argument leaves it out of the sum, and the draft
      // never counts, so the result is 0.00.
      EXPECT_EQ(credited_total_for_invoice(original, &credit), dec("0.00"));
    }
    // The function both returns the new status and stores it, which the next lines check.
    EXPECT_EQ(update_original_credit_status(original), c.status) << c.credited;
    const Invoice stored = *invoice_model().get(original.id);
    EXPECT_EQ(stored.status, c.status) << c.credited;
    // A paid invoice keeps its payment recorded, even when credited in full.
    EXPECT_EQ(stored.paid_at.has_value(), std::string(c.before) == "paid" || c.from_advance)
        << c.credited;
  }
}

}  // namespace
}  // namespace tarvelo::invoices
