// InvoiceDb with a document that is complete in every respect the rules
// check: seller and buyer with addresses, IBAN and VAT number, dates, and
// lines whose stored amounts follow the line arithmetic.
#pragma once

#include "invoice_db.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/stored_totals.h"

namespace tarvelo::testing {

class InvoiceRulesDb : public InvoiceDb {
 protected:
  void SetUp() override {
    InvoiceDb::SetUp();
    companies::CompanyProfile company;
    company.name = "SIA Tarvelo";
    company.registration_number = "40003000001";
    company.vat_number = "LV40003000001";
    company.legal_address = "Brīvības iela 1, Rīga, LV-1010";
    company.iban = "LV80BANK0000435195001";
    company.bank_name = "Banka";
    companies::save_company_profile(company);
    company_ = company;
    client_ = make_buyer("SIA Pircējs", "LV", "LV40003999999");
  }

  clients::Client make_buyer(const std::string& name, const std::string& country,
                             const std::string& vat_number,
                             const std::string& type = "legal_person") {
    clients::Client client;
    client.company_profile = company_id();
    client.client_type = type;
    client.name = name;
    client.registration_number = "REG-" + name;
    client.vat_number = vat_number;
    client.country_code = country;
    client.legal_address = "Tirgus iela 2, Rīga";
    clients::save_client(client);
    return client;
  }

  // A document with one 21 % line of 2 h at 50.00, totals summed, issued
  // 2025-01-31 and due 2025-02-14.
  invoices::Invoice ready_invoice(const std::string& number = "REK-250131/1",
                                  std::string_view type = "invoice",
                                  std::string_view status = "prepared") {
    invoices::Invoice invoice = make_invoice(number, type);
    invoice.status = std::string(status);
    invoice.due_date = ymd(2025, 2, 14);
    invoices::invoice_model().update(invoice, {"status", "due_date"});
    add_line(invoice, "2.000", "50.00", "21.00");
    return invoice;
  }

  // A line with the stored amounts of the line arithmetic; totals re-summed.
  invoices::InvoiceLine add_line(invoices::Invoice& invoice, const char* quantity,
                                 const char* price, const char* rate, const char* unit = "h") {
    invoices::InvoiceLine line;
    line.invoice = invoice.id;
    line.description = "Konsultācija";
    line.quantity = dec(quantity);
    line.unit = unit;
    line.unit_price = dec(price);
    line.vat_rate = dec(rate);
    line.line_subtotal = (line.quantity * line.unit_price).quantize(2, support::Rounding::HalfUp);
    line.line_vat = (line.line_subtotal * line.vat_rate)
                        .divide(support::Decimal::from_int(100), 2, support::Rounding::HalfUp);
    line.line_total = line.line_subtotal + line.line_vat;
    invoices::invoice_line_model().insert(line);
    store_totals_of_lines(invoice);
    return line;
  }
};

}  // namespace tarvelo::testing
