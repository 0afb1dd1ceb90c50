// The parties an issued document keeps: taken only once it is issued (a
// credit: from its original when made), laid over the current records when
// read back, and the stale-file marks that a client or company edit leaves
// on documents that follow the records.
#include "invoices/lifecycle/issued_parties.h"

#include <gtest/gtest.h>

#include "invoices/invoice_db.h"
#include "invoices/migrations/party_copy_migration.h"

namespace tarvelo::invoices {
namespace {

class IssuedPartiesTest : public testing::InvoiceDb {
 protected:
  Invoice stored(const std::string& number, std::string_view type, const std::string& status,
                 bool files = true) {
    return stored_document(number, type, status, files);
  }
  void rename_parties(const std::string& client_name, const std::string& company_name) {
    auto client = clients::client_model().get(client_id()).value();
    client.name = client_name;
    client.address_line1 = client_name + " iela 1";
    clients::client_model().update(client);
    auto company = companies::company_profile_model().get(company_id()).value();
    company.name = company_name;
    companies::company_profile_model().update(company);
  }
  std::pair<std::string, std::string> names_of(const Invoice& invoice) {
    auto company = companies::company_profile_model().get(invoice.company_profile);
    auto client = clients::client_model().get(invoice.client);
    apply_issued_parties(invoice, company, client);
    return {company->name, client->name + " / " + client->address_line1};
  }
};

TEST_F(IssuedPartiesTest, OnlyIssuedDocumentsKeepTheirPartiesAndOnlyOnce) {
  struct Case {
    const char* number;
    std::string_view type;
    const char* status;
    bool kept;
    bool files = true;
  };
  const Case cases[] = {
      {"REK-1", "invoice", "draft", false, false},
      {"REK-2", "invoice", "prepared", false, false},
      {"REK-6", "invoice", "prepared", false},  // a file made hands nothing out
      {"REK-3", "invoice", "sent", true},
      {"REK-4", "invoice", "paid", true},
      {"REK-5", "invoice", "cancelled", true},
      {"PRO-1", "proforma", "sent", false, false},
      {"PRO-3", "proforma", "sent", false},
      {"PRO-2", "proforma", "paid", true},
      {"KRE-1", "credit", "prepared", false, false},
      {"KRE-3", "credit", "prepared", false},
      {"KRE-2", "credit", "sent", true},
  };
  std::vector<Invoice> documents;
  for (const Case& c : cases) {
    documents.push_back(stored(c.number, c.type, c.status, c.files));
    keep_issued_parties(documents.back());
  }
  rename_parties("SIA Jaunais", "SIA Cits");
  // A second call after the edit keeps the first copy.
  for (const Invoice& invoice : documents) keep_issued_parties(invoice);
  for (std::size_t i = 0; i < documents.size(); ++i) {
    SCOPED_TRACE(cases[i].number);
    const auto [company, client] = names_of(documents[i]);
    if (cases[i].kept) {
      EXPECT_EQ(company, "SIA Tarvelo");
      EXPECT_EQ(client, "SIA Pircējs / ");
    } else {
      EXPECT_EQ(company, "SIA Cits");
      EXPECT_EQ(client, "SIA Jaunais / SIA Jaunais iela 1");
    }
  }
}

TEST_F(IssuedPartiesTest, AnEditMarksTheFilesOfDocumentsThatFollowTheRecords) {
  Invoice prepared = stored("REK-1", "invoice", "prepared");
  Invoice sent = stored("REK-2", "invoice", "sent");
  keep_issued_parties(sent);
  Invoice draft_without_files = make_invoice("REK-3");

  auto client = clients::client_model().get(client_id()).value();
  client.name = "SIA Jaunais";
  clients::client_model().update(client);
  prepared = invoice_model().get(prepared.id).value();
  EXPECT_TRUE(prepared.pdf_out_of_date);
  EXPECT_TRUE(prepared.xml_out_of_date);
  EXPECT_FALSE(invoice_model().get(sent.id)->pdf_out_of_date);
  EXPECT_FALSE(invoice_model().get(draft_without_files.id)->pdf_out_of_date);

  // The company edit marks the same way; a file not made stays unmarked.
  prepared.pdf_out_of_date = prepared.xml_out_of_date = false;
  prepared.xml_file.clear();
  invoice_model().update(prepared);
  auto company = companies::company_profile_model().get(company_id()).value();
  company.name = "SIA Cits";
  companies::company_profile_model().update(company);
  prepared = invoice_model().get(prepared.id).value();
  EXPECT_TRUE(prepared.pdf_out_of_date);
  EXPECT_FALSE(prepared.xml_out_of_date);
  EXPECT_FALSE(invoice_model().get(sent.id)->pdf_out_of_date);
}

// A credit names its original's parties as the original kept them, from
// its creation on; an original still in prepared keeps its parties then too.
// Credits made before they kept parties take their original's copy.
TEST_F(IssuedPartiesTest, ACreditTakesThePartiesItsOriginalKept) {
  Invoice sent = stored("REK-1", "invoice", "sent");
  keep_issued_parties(sent);
  Invoice prepared = stored("REK-2", "invoice", "prepared");
  Invoice older = stored("REK-3", "invoice", "sent");
  keep_issued_parties(older);
  rename_parties("SIA Vidējais", "SIA Vidus");
  const auto credit_of = [&](const Invoice& original, const std::string& number) {
    Invoice credit = stored(number, "credit", "prepared", false);
    credit.original_invoice = original.id;
    invoice_model().update(credit, {"original_invoice"});
    return credit;
  };
  const Invoice of_sent = credit_of(sent, "KRE-1-1");
  keep_credit_parties(of_sent, sent);
  const Invoice of_prepared = credit_of(prepared, "KRE-2-1");
  keep_credit_parties(of_prepared, prepared);
  // Made before credits kept their parties: the migration step gives it its
  // original's, and leaves a credit of an original without a copy alone.
  const Invoice made_earlier = credit_of(older, "KRE-3-1");
  const Invoice unkept = credit_of(stored("REK-4", "invoice", "prepared"), "KRE-4-1");
  copy_credit_parties_from_originals(db::connection());
  rename_parties("SIA Jaunais", "SIA Cits");

  EXPECT_EQ(names_of(of_sent), names_of(sent));
  EXPECT_EQ(names_of(of_sent).second, "SIA Pircējs / ");
  EXPECT_EQ(names_of(of_prepared), names_of(prepared));
  EXPECT_EQ(names_of(of_prepared).second, "SIA Vidējais / SIA Vidējais iela 1");
  EXPECT_EQ(names_of(made_earlier), names_of(older));
  EXPECT_EQ(names_of(unkept).second, "SIA Jaunais / SIA Jaunais iela 1");
}

}  // namespace
}  // namespace tarvelo::invoices
