// The document service without the pages: creating with numbering, the bank
// snapshot, totals, status and references; editing with the issued-document
// lock and the file marks; crediting within what is left.
#include "invoices/lifecycle/document_service.h"

#include <gmock/gmock.h>

#include "companies/bank_account.h"
#include "db/database.h"
#include "invoices/invoice_einvoice_metadata.h"
#include "invoices/invoice_rules_db.h"
#include "invoices/lifecycle/issued_documents.h"

namespace tarvelo::invoices {
namespace {
using namespace tarvelo::testing;
using ::testing::ElementsAre;

class DocumentServiceTest : public InvoiceRulesDb {
 protected:
  void SetUp() override {
    InvoiceRulesDb::SetUp();
    companies::CompanyBankAccount account;
    account.company_profile = company_id();
    account.label = "Galvenais";
    account.bank_name = "Swedbank";
    account.iban = "LV97HABA0012345678910";
    account.swift = "HABALV22";
    account.is_default = true;
    companies::save_bank_account(account);
    account_ = account;
  }

  // A cleaned line as the forms make it: net = quantity x price, VAT 21 %.
  static InvoiceLine line(const char* description, const char* quantity, const char* price) {
    InvoiceLine out;
    out.description = description;
    out.quantity = dec(quantity);
    out.unit = "h";
    out.unit_price = dec(price);
    out.vat_rate = dec("21.00");
    out.vat_category = "S";
    out.credit_correction_type = "quantity";
    out.line_subtotal = (out.quantity * out.unit_price).quantize(2, support::Rounding::HalfUp);
    out.line_vat = (out.line_subtotal * out.vat_rate)
                       .divide(support::Decimal::from_int(100), 2, support::Rounding::HalfUp);
    out.line_total = out.line_subtotal + out.line_vat;
    return out;
  }

  DocumentDraft draft(std::string_view type = DOCUMENT_TYPE_INVOICE) {
    DocumentDraft out;
    out.header.company_profile = company_id();
    out.header.client = client_id();
    out.header.document_type = std::string(type);
    out.header.issue_date = ymd(2025, 3, 15);
    out.header.due_date = ymd(2025, 3, 29);
    out.header.currency = "EUR";
    out.header.bank_account = account_.id;
    out.lines.kept = {line("Projektēšana", "2.500", "3.33"), line("Grāmata", "4.000", "50.00")};
    return out;
  }

  // A saved document; fails the test when the service refused it.
  Invoice create(DocumentDraft d) {
    const DocumentSaveResult result = create_document(std::move(d));
    EXPECT_TRUE(result.saved) << ::testing::PrintToString(result.refusals);
    return result.document;
  }

  // The edit of `stored` as its edit form posts it back unchanged.
  static DocumentDraft unchanged(const Invoice& stored) {
    DocumentDraft out;
    out.header = stored;
    out.lines.kept = lines_of(stored.id);
    return out;
  }

  companies::CompanyBankAccount account_;
};

TEST_F(DocumentServiceTest, CreateNumbersSnapshotsSumsAndSetsTheStatusInOneRow) {
  clients::Client buyer = *clients::client_model().get(client_id());
  buyer.einvoice_default_buyer_reference = "  BR-9 ";
  clients::save_client(buyer);
  DocumentDraft first = draft();
  first.references = InvoiceEinvoiceMetadata{};
  first.references->order_reference = " PO-7 ";
  const DocumentSaveResult result = create_document(std::move(first));
  ASSERT_TRUE(result.saved);
  const Invoice& saved = result.document;
  EXPECT_EQ(saved.invoice_number, "REK-250315/1");
  EXPECT_EQ(result.status_before, "draft");
  EXPECT_EQ(saved.status, "prepared");  // ready: readiness read before the row was written

  const Invoice stored = *invoice_model().get(saved.id);
  EXPECT_EQ(stored.status, "prepared");
  // 2.5 x 3.33 = 8.33 (+1.75), 4 x 50 = 200.00 (+42.00).
  EXPECT_EQ(stored.subtotal.to_string(), "208.33");
  EXPECT_EQ(stored.vat_total.to_string(), "43.75");
  EXPECT_EQ(stored.total.to_string(), "252.08");
  EXPECT_EQ(stored.bank_iban, "LV97HABA0012345678910");
  EXPECT_EQ(stored.bank_account_label, "Galvenais");
  std::vector<std::string> descriptions;
  for (const InvoiceLine& l : lines_of(saved.id)) descriptions.push_back(l.description);
  EXPECT_THAT(descriptions, ElementsAre("Projektēšana", "Grāmata"));
  const auto refs = einvoice_metadata_or_none(stored);
  ASSERT_TRUE(refs);
  EXPECT_EQ(refs->order_reference, "PO-7");
  EXPECT_EQ(refs->buyer_reference, "BR-9");  // blank: the client's default

  // Final and advance invoices of a day share one sequence; an account of
  // another company is not copied, the company's own bank is.
  EXPECT_EQ(create(draft()).invoice_number, "REK-250315/2");
  DocumentDraft advance = draft(DOCUMENT_TYPE_PROFORMA);
  advance.header.bank_account = 999;
  const Invoice pro = create(std::move(advance));
  EXPECT_EQ(pro.invoice_number, "PRO-250315/3");
  EXPECT_EQ(pro.status, "sent");
  EXPECT_EQ(pro.bank_account, 0);
  EXPECT_EQ(pro.bank_iban, company_->iban);

  // A document that lacks required data stays a draft, its lines kept.
  DocumentDraft undated = draft();
  undated.header.due_date.reset();
  const Invoice draft_doc = create(std::move(undated));
  EXPECT_EQ(draft_doc.status, "draft");
  EXPECT_EQ(lines_of(draft_doc.id).size(), 2u);
}

TEST_F(DocumentServiceTest, EditReplacesLinesAndAnIssuedDocumentKeepsItsFigures) {
  const Invoice doc = create(draft());
  // A draft edit: one line gone, one changed; the status follows readiness.
  DocumentDraft edit = unchanged(doc);
  edit.lines.removed = {edit.lines.kept[1].id};
  edit.lines.kept = {line("Projektēšana", "3.000", "10.00")};
  edit.lines.kept[0].id = lines_of(doc.id)[0].id;
  edit.header.due_date.reset();
  const DocumentSaveResult changed = edit_document(doc.id, std::move(edit));
  ASSERT_TRUE(changed.saved);
  EXPECT_EQ(changed.status_before, "prepared");
  Invoice stored = *invoice_model().get(doc.id);
  EXPECT_EQ(stored.status, "draft");
  EXPECT_EQ(stored.total.to_string(), "36.30");
  ASSERT_EQ(lines_of(doc.id).size(), 1u);

  // Issued, with a PDF made: a changed figure is refused and nothing stored;
  // a changed note is kept and marks the PDF out of date.
  stored.due_date = ymd(2025, 3, 29);
  stored.status = "sent";
  stored.pdf_file = "REK-250315-1.pdf";
  invoice_model().update(stored);
  const std::string figures = document_figures(stored);
  DocumentDraft higher = unchanged(stored);
  higher.lines.kept[0] = line("Projektēšana", "3.000", "11.00");
  higher.lines.kept[0].id = lines_of(doc.id)[0].id;
  higher.header.notes = "ignored";
  const DocumentSaveResult refused = edit_document(doc.id, std::move(higher));
  EXPECT_FALSE(refused.saved);
  EXPECT_THAT(refused.refusals, ElementsAre(ISSUED_DOCUMENT_CHANGE_REFUSED));
  EXPECT_EQ(document_figures(*invoice_model().get(doc.id)), figures);
  EXPECT_EQ(invoice_model().get(doc.id)->notes, "");

  DocumentDraft noted = unchanged(stored);
  noted.header.notes = "Paldies!";
  const DocumentSaveResult kept = edit_document(doc.id, std::move(noted));
  ASSERT_TRUE(kept.saved);
  stored = *invoice_model().get(doc.id);
  EXPECT_EQ(stored.notes, "Paldies!");
  EXPECT_EQ(stored.status, "sent");
  EXPECT_TRUE(stored.pdf_out_of_date);
  EXPECT_FALSE(stored.xml_out_of_date);  // it has no XML

  EXPECT_THAT(edit_document(999999, unchanged(stored)).refusals, ElementsAre(DOCUMENT_NOT_FOUND));
}

// Kind x state x change, with and without the user's word that a made file
// has not reached the buyer: a made file alone asks for it, handing out
// refuses every figure, and what no file prints as a figure never asks.
TEST_F(DocumentServiceTest, AFileMadeAsksForTheWordAndHandingOutLocks) {
  enum Change { kPrice, kDueDate, kClient, kNotes };
  struct Case {
    std::string_view type;
    const char* status;
    bool files;
    Change change;
    bool saved_without;  // saved without the confirmation
    bool saved_with;     // saved with it
  };
  const Case cases[] = {
      {"invoice", "prepared", false, kPrice, true, true},
      {"invoice", "prepared", true, kPrice, false, true},
      {"invoice", "prepared", true, kDueDate, false, true},
      {"invoice", "prepared", true, kClient, false, true},
      {"invoice", "prepared", true, kNotes, true, true},
      {"proforma", "sent", true, kPrice, false, true},
      {"proforma", "sent", true, kDueDate, false, true},
      {"invoice", "sent", true, kPrice, false, false},
      {"invoice", "sent", false, kDueDate, false, false},
      {"invoice", "paid", true, kClient, false, false},
      {"invoice", "sent", true, kNotes, true, true},
      {"proforma", "paid", true, kPrice, false, false},
      {"proforma", "converted", true, kDueDate, false, false},
  };
  const clients::Client other = make_client(company_id(), "SIA Cits", "40003888888");
  for (const Case& c : cases) {
    for (bool confirmed : {false, true}) {
      SCOPED_TRACE(std::string(c.type) + " " + c.status + (c.files ? " files" : "") + " change " +
                   std::to_string(c.change) + (confirmed ? " confirmed" : ""));
      Invoice doc = create(draft(c.type));
      doc.status = c.status;
      if (c.files) doc.pdf_file = "exports/2025-03-15/" + doc.invoice_number + ".pdf";
      invoice_model().update(doc);
      DocumentDraft edit = unchanged(doc);
      if (c.change == kPrice) edit.lines.kept[1].unit_price = dec("60.00");
      if (c.change == kPrice) edit.lines.kept[1].line_subtotal = dec("240.00");
      if (c.change == kDueDate) edit.header.due_date = ymd(2025, 4, 30);
      if (c.change == kClient) edit.header.client = other.id;
      if (c.change == kNotes) edit.header.notes = "Paldies!";
      edit.files_not_with_buyer_confirmed = confirmed;
      const DocumentSaveResult result = edit_document(doc.id, std::move(edit));
      const bool expected = confirmed ? c.saved_with : c.saved_without;
      EXPECT_EQ(result.saved, expected) << ::testing::PrintToString(result.refusals);
      const Invoice stored = *invoice_model().get(doc.id);
      EXPECT_EQ(document_figures(stored) != document_figures(doc), expected && c.change != kNotes);
      EXPECT_EQ(result.files_confirmation_unconfirmed,
                !expected && c.files && !is_issued_document(doc));
      if (expected && c.files) {
        EXPECT_TRUE(stored.pdf_out_of_date);
      }
    }
  }
}

TEST_F(DocumentServiceTest, CreditIsNumberedAfterItsOriginalAndStaysWithinWhatIsLeft) {
  Invoice original = create(draft());  // 252.08
  original.status = "sent";
  invoice_model().update(original, {"status"});
  const std::vector<InvoiceLine> lines = lines_of(original.id);
  const auto credit_of = [&](const char* quantity, std::size_t which) {
    DocumentDraft d;
    d.header.issue_date = ymd(2025, 3, 16);
    d.header.credit_reason = "return";
    InvoiceLine l = line(lines[which].description.c_str(), quantity,
                         lines[which].unit_price.to_string().c_str());
    l.original_line = lines[which].id;
    l.credit_return_quantity = dec(quantity);
    d.lines.kept = {l};
    return d;
  };

  const DocumentSaveResult first = credit_document(original.id, credit_of("1.000", 1));  // 60.50
  ASSERT_TRUE(first.saved) << ::testing::PrintToString(first.refusals);
  EXPECT_EQ(first.document.invoice_number, "KRE-250315/1-1");
  EXPECT_EQ(first.document.status, "prepared");
  EXPECT_EQ(first.document.client, original.client);
  EXPECT_EQ(first.document.due_date, original.due_date);
  EXPECT_EQ(invoice_model().get(first.document.id)->total.to_string(), "60.50");
  EXPECT_EQ(invoice_model().get(original.id)->status, "partially_credited");

  // 191.58 is left: 4 x 60.50 is more, nothing is nothing.
  EXPECT_THAT(credit_document(original.id, credit_of("4.000", 1)).refusals,
              ElementsAre(credit_over_limit_refusal(dec("191.58"), "EUR")));
  EXPECT_THAT(credit_document(original.id, DocumentDraft{}).refusals,
              ElementsAre(NOTHING_TO_CREDIT));
  EXPECT_EQ(invoice_model().count(), 2u);

  DocumentDraft rest = credit_of("3.000", 1);
  rest.lines.kept.push_back(credit_of("2.500", 0).lines.kept.front());
  const DocumentSaveResult second = credit_document(original.id, std::move(rest));
  ASSERT_TRUE(second.saved) << ::testing::PrintToString(second.refusals);
  EXPECT_EQ(second.document.invoice_number, "KRE-250315/1-2");
  EXPECT_EQ(invoice_model().get(original.id)->status, "credited");
  EXPECT_THAT(credit_document(original.id, credit_of("1.000", 0)).refusals,
              ElementsAre(NOT_CREDITABLE));
}

// A prepared credit whose PDF was made is corrected as a prepared invoice
// is: a returned quantity or a date only with the user's word; once sent,
// not at all.
TEST_F(DocumentServiceTest, APreparedCreditWithItsPdfMadeAsksAndASentOneKeepsItsFigures) {
  Invoice original = create(draft());
  original.status = "sent";
  invoice_model().update(original, {"status"});
  const InvoiceLine book = lines_of(original.id)[1];
  DocumentDraft d;
  d.header.issue_date = ymd(2025, 3, 16);
  d.header.credit_reason = "return";
  InvoiceLine returned = line(book.description.c_str(), "1.000", "50.00");
  returned.original_line = book.id;
  returned.credit_return_quantity = dec("1.000");
  d.lines.kept = {returned};
  Invoice credit = credit_document(original.id, std::move(d)).document;
  credit.pdf_file = "exports/2025-03-16/kreditrekins_KRE-250315-1-1_LV.pdf";
  invoice_model().update(credit, {"pdf_file"});
  const auto edit = [&](const char* quantity, bool dated, bool confirmed) {
    DocumentDraft e = unchanged(*invoice_model().get(credit.id));
    e.lines.kept[0] = line(book.description.c_str(), quantity, "50.00");
    e.lines.kept[0].id = lines_of(credit.id)[0].id;
    e.lines.kept[0].original_line = book.id;
    e.lines.kept[0].credit_return_quantity = dec(quantity);
    if (dated) e.header.issue_date = ymd(2025, 3, 17);
    e.files_not_with_buyer_confirmed = confirmed;
    return edit_document(credit.id, std::move(e));
  };
  for (bool dated : {false, true}) {
    const char* quantity = dated ? "2.000" : "3.000";
    const DocumentSaveResult refused = edit(quantity, dated, false);
    EXPECT_THAT(refused.refusals, ElementsAre(FILES_MADE_CHANGE_UNCONFIRMED));
    EXPECT_TRUE(refused.files_confirmation_unconfirmed);
    ASSERT_TRUE(edit(quantity, dated, true).saved);
    EXPECT_EQ(lines_of(credit.id)[0].credit_return_quantity.to_string(), quantity);
    EXPECT_TRUE(invoice_model().get(credit.id)->pdf_out_of_date);
  }
  credit = *invoice_model().get(credit.id);
  credit.status = "sent";
  invoice_model().update(credit, {"status"});
  for (bool confirmed : {false, true})
    EXPECT_THAT(edit("1.000", false, confirmed).refusals,
                ElementsAre(ISSUED_DOCUMENT_CHANGE_REFUSED));
  EXPECT_EQ(lines_of(credit.id)[0].credit_return_quantity.to_string(), "2.000");
}

// A document an earlier version stored and handed out, each line's VAT
// rounded on its own (two lines of 0,02 at 21 %: 0,00 each, where the group
// takes 0,01): an edit that keeps its lines saves and keeps its figures, and
// a credit of all of it leaves nothing to credit and credits it in full.
TEST_F(DocumentServiceTest, AnEarlierVersionsDocumentKeepsItsFiguresAndIsCreditedInFull) {
  DocumentDraft d = draft();
  d.lines.kept = {line("Skrūve", "1.000", "0.02"), line("Uzgrieznis", "1.000", "0.02")};
  Invoice old = create(std::move(d));
  EXPECT_EQ(old.vat_total.to_string(), "0.01");
  db::connection().execute(
      "UPDATE invoices_invoiceline SET line_vat = 0, line_total = line_subtotal "
      "WHERE invoice_id = ?",
      old.id);
  db::connection().execute(
      "UPDATE invoices_invoice SET vat_total = 0, total = 4, status = 'sent' WHERE id = ?", old.id);
  old = *invoice_model().get(old.id);
  const std::string figures = document_figures(old);

  DocumentDraft noted = unchanged(old);
  noted.header.notes = "Paldies!";
  const DocumentSaveResult kept = edit_document(old.id, std::move(noted));
  ASSERT_TRUE(kept.saved) << ::testing::PrintToString(kept.refusals);
  EXPECT_EQ(document_figures(*invoice_model().get(old.id)), figures);
  EXPECT_EQ(invoice_model().get(old.id)->total.to_string(), "0.04");

  EXPECT_EQ(credit_left(old).left.to_string(), "0.04");
  DocumentDraft all;
  all.header.issue_date = ymd(2025, 3, 16);
  all.header.credit_reason = "return";
  for (const InvoiceLine& sold : lines_of(old.id)) {
    InvoiceLine back = line(sold.description.c_str(), "1.000", "0.02");
    back.original_line = sold.id;
    back.credit_return_quantity = dec("1.000");
    all.lines.kept.push_back(back);
  }
  const DocumentSaveResult credit = credit_document(old.id, std::move(all));
  ASSERT_TRUE(credit.saved) << ::testing::PrintToString(credit.refusals);
  EXPECT_EQ(invoice_model().get(credit.document.id)->total.to_string(), "0.04");
  EXPECT_EQ(credit_left(old).left.to_string(), "0.00");
  EXPECT_EQ(invoice_model().get(old.id)->status, "credited");
}

}  // namespace
}  // namespace tarvelo::invoices
