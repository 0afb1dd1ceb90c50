// The invoice list's search and filters in SQL against the nine rules applied
// row by row (InvoiceSearch::matches, the reference), over one seeded
// database: the id lists must be equal for every query and filter.
#include "invoices/pages/invoice_list.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "db/database.h"
#include "invoices/invoice_db.h"

namespace tarvelo::invoices {
namespace {

using testing::dec;
using testing::ymd;

// Seeds 120 invoices across five clients for each test. The id lists built from these rows are
// what the search and paging tests compare.
class InvoiceListTest : public testing::InvoiceDb {
 protected:
  void SetUp() override {
    InvoiceDb::SetUp();
    // The clock is fixed at 15 March 2025. The issue dates (1–28 March) and due dates (5–24 March)
    // fall on both sides of that day, so the "overdue" filter splits the rows.
    set_now("2025-03-15 10:00:00");
    const std::int64_t company = company_id();
    // The names mix diacritics, upper case, "ß", and "%" and "_", which are wildcards in SQL LIKE.
    // The queries below need these characters to match as literal text.
    const std::vector<std::int64_t> clients = {
        make_client(company, "SIA Ābols", "40003000011").id,
        make_client(company, "ŠĶĒRES un Co", "40003000012").id,
        make_client(company, "Straße GmbH", "40003000013").id,
        make_client(company, "100% Tīrs_Darbs", "40003000014").id,
        make_client(company, "Bumbieris", "40003000015").id,
    };
    const char* statuses[] = {"draft",    "prepared",  "sent",     "paid", "partially_credited",
                              "credited", "cancelled", "converted"};
    const char* types[] = {"invoice", "invoice", "proforma", "credit"};
    const char* prefixes[] = {"REK", "PRO", "RĒĶ", "KRE"};
    // Rows go to clients by n % 5, so each client gets 24 of the 120 rows. The rename test relies
    // on that count.
    for (int n = 0; n < 120; ++n) {
      Invoice invoice;
      invoice.company_profile = company;
      invoice.client = clients[n % clients.size()];
      invoice.document_type = types[n % 4];
      // The status changes every three rows and cycles through eight values every 24 rows, so each
      // status covers 15 rows.
      invoice.status = statuses[(n / 3) % 8];
      invoice.issue_date = ymd(2025, 3, 1 + static_cast<unsigned>(n % 28));
      // Rows with n % 5 == 0 get no due date. That is one row in five, the same rows that belong
      // to the first client.
      if (n % 5 != 0) invoice.due_date = ymd(2025, 3, 5 + static_cast<unsigned>(n % 20));
      // For example, n = 10 gives "RĒĶ-250311/10". For n = 3, 3 < 9 adds a leading zero and n % 4
      // == 3 adds "-1", giving "KRE-250304/3-1".
      invoice.invoice_number = std::string(prefixes[n % 4]) + "-2503" + (n % 28 < 9 ? "0" : "") +
                               std::to_string(1 + n % 28) + "/" + std::to_string(n) +
                               (n % 4 == 3 ? "-1" : "");
      // The totals run from 121.00 to 181.00 in steps of 10.00, so queries such as "121,00" and
      // "131.00" hit real amounts.
      invoice.total = support::Decimal::from_minor(12100 + (n % 7) * 1000, 2);
      invoice_model().insert(invoice);
    }
  }

  // Keeps the row order, so comparing two id lists also checks their order.
  static std::vector<std::int64_t> ids(const std::vector<InvoiceListRow>& rows) {
    std::vector<std::int64_t> out;
    for (const InvoiceListRow& row : rows) out.push_back(row.id);
    return out;
  }
};

TEST_F(InvoiceListTest, SearchThroughTheIndexesEqualsTheRulesRowByRow) {
  const auto today = support::local_today();
  const char* queries[] = {
      "SIA",        "ābols",   "ĀBOLS",     "šķēres",  "STRASSE", "straße",  "100%",
      "%",          "_",       "s_d",       "tīrs_d",  "rek",     "rēķ",     "RĒĶ-2503",
      "/1",         "250301/", "-250310/3", "7",       "03/4",    "kre",     "zzzz-nothing",
      "a",          "ap",      "kav",       "tuvojas", "termiņš", "melnr",   "avansa",
      "kredīt",     "121,00",  "131.00",    "121.001", "inf",     "nan",     "15.03.2025",
      "2025-03-10", "\"x\"",   "ab",        "0",       "paid",    "invoice", "s",
      "S"};
  const char* types[] = {"", "invoice"};
  const char* statuses[] = {"", "overdue"};
  for (const char* query : queries) {
    for (const char* type : types) {
      for (const char* status : statuses) {
        // The reference applies the same type and status filters without the search text. It then
        // keeps only the rows that InvoiceSearch::matches accepts, in the order the unsearched
        // query returned them.
        const InvoiceListParams params = accept_list_params(status, type, query, "", "");
        InvoiceListParams unsearched = params;
        unsearched.search.clear();
        std::vector<InvoiceListRow> reference = filtered_invoice_rows(unsearched, today);
        const InvoiceSearch search(query, today);
        std::erase_if(reference, [&](const InvoiceListRow& row) { return !search.matches(row); });
        const auto found = filtered_invoice_rows(params, today);
        EXPECT_EQ(ids(found), ids(reference))
            << "q=" << query << " type=" << type << " status=" << status;
        // The count query must agree with the number of rows the reference keeps.
        EXPECT_EQ(count_invoice_rows(params, today), reference.size()) << query;
      }
    }
  }
}

TEST_F(InvoiceListTest, TheIndexFollowsEveryWriteOfADocumentAndItsClient) {
  const auto today = support::local_today();
  const auto found = [&](const char* query) {
    return filtered_invoice_rows(accept_list_params("", "", query, "", ""), today).size();
  };
  ASSERT_EQ(found("ābols"), 24u);
  // update lists the changed fields, and only invoice_number is named here.
  Invoice renamed = invoice_model().list().front();
  renamed.invoice_number = "ŽŪRIS-250301/1";
  invoice_model().update(renamed, {"invoice_number"});
  EXPECT_EQ(found("žūris"), 1u);
  invoice_model().remove(renamed.id);
  EXPECT_EQ(found("žūris"), 0u);
  // A client's new name is searched at once.
  const std::size_t before = found("ābols");
  // This raw UPDATE goes past the model, so the search has to see the client table's change
  // directly.
  db::connection().execute("UPDATE clients_client SET name = 'Ozols' WHERE name = 'SIA Ābols'");
  EXPECT_EQ(found("ābols"), 0u);
  EXPECT_EQ(found("ozols"), before);
}

TEST_F(InvoiceListTest, DeepPagesKeepTheListOrder) {
  const auto today = support::local_today();
  const InvoiceListParams all = accept_list_params("", "", "", "", "");
  const auto every = ids(filtered_invoice_rows(all, today));
  ASSERT_EQ(every.size(), 120u);
  std::vector<std::int64_t> paged;
  // The offsets are 0, 25, 50, 75 and 100. The last page holds the remaining 20 rows.
  for (std::size_t offset = 0; offset < every.size(); offset += 25) {
    const auto page = ids(filtered_invoice_rows(all, today, 25, offset));
    paged.insert(paged.end(), page.begin(), page.end());
  }
  EXPECT_EQ(paged, every);
}

}  // namespace
}  // namespace tarvelo::invoices
