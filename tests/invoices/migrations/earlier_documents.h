// Documents as the earlier releases' steps left them, and what the tests of
// the steps that repair them read back: a document whose lines the earlier
// line-VAT step re-shared, its line figures, and the buyer it names.
#pragma once

#include <string>
#include <vector>

#include "clients/models.h"
#include "companies/models.h"
#include "invoices/invoice_db.h"
#include "invoices/invoice_line.h"
#include "invoices/lifecycle/issued_parties.h"
#include "invoices/money/line_vat_allocation.h"

namespace tarvelo::testing {

class EarlierDocumentsTest : public InvoiceDb {
 protected:
  // 2,50 + 2,50 at 21 % (VAT 1,05) with its lines as the earlier line-VAT
  // step left them: shared, 0,52 + 0,53, and, with files, its PDF marked.
  invoices::Invoice shared_document(const std::string& number, const std::string& status,
                                    bool files) {
    invoices::Invoice invoice = stored_document(number, "invoice", status, files);
    std::vector<invoices::InvoiceLine> lines = {make_line(invoice.id, "1.000", "2.50", "0.53"),
                                                make_line(invoice.id, "1.000", "2.50", "0.53")};
    for (invoices::InvoiceLine& line : lines) line.vat_rate = dec("21.00");
    invoices::allocate_line_vat(lines);
    for (invoices::InvoiceLine& line : lines) invoices::invoice_line_model().update(line);
    invoice.subtotal = dec("5.00");
    invoice.vat_total = dec("1.05");
    invoice.total = dec("6.05");
    invoice.pdf_out_of_date = files;
    invoices::invoice_model().update(invoice);
    return invoice;
  }
  // "current" or "pdf out", then each line's VAT and total.
  static std::string line_vat(const invoices::Invoice& invoice) {
    std::string text =
        invoices::invoice_model().get(invoice.id)->pdf_out_of_date ? "pdf out" : "current";
    for (const invoices::InvoiceLine& line : invoices::lines_of(invoice.id))
      text += " " + line.line_vat.to_string() + "/" + line.line_total.to_string();
    return text;
  }
  // The buyer's name the document prints now.
  std::string buyer(const invoices::Invoice& invoice) {
    auto company = companies::company_profile_model().get(invoice.company_profile);
    auto client = clients::client_model().get(invoice.client);
    invoices::apply_issued_parties(invoice, company, client);
    return client->name;
  }
  void rename_client(const std::string& name) {
    auto client = clients::client_model().get(client_id()).value();
    client.name = name;
    clients::client_model().update(client);
  }
};

}  // namespace tarvelo::testing
