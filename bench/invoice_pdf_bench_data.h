// The documents of the invoice PDF benchmarks: the bench company with the
// address and bank data the PDFs print, its clients, and issued invoices
// whose lines and totals pass the PDF check.
#pragma once

#include <cstdint>
#include <string>

#include "bench_home.h"
#include "clients/client.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"

namespace tarvelo::bench {

inline companies::CompanyProfile save_pdf_bench_company() {
  companies::CompanyProfile company = save_bench_company();
  company.legal_address = "Brīvības iela 1, Rīga, LV-1010";
  company.iban = "LV80BANK0000435195001";
  company.bank_name = "Banka AS";
  companies::save_company_profile(company);
  return company;
}

inline std::int64_t save_pdf_bench_client(const companies::CompanyProfile& company,
                                          const std::string& name, int n = 0) {
  clients::Client client;
  client.company_profile = company.id;
  client.name = name;
  client.registration_number = std::to_string(40003900000LL + n);
  client.legal_address = "Rīgas iela " + std::to_string(n + 1) + ", Jelgava";
  clients::save_client(client);
  return client.id;
}

// An issued invoice of 5 March 2024 without lines, saved.
inline invoices::Invoice save_pdf_bench_invoice(const companies::CompanyProfile& company,
                                                std::int64_t client, const std::string& number,
                                                const std::string& layout) {
  invoices::Invoice invoice;
  invoice.company_profile = company.id;
  invoice.client = client;
  invoice.invoice_number = number;
  invoice.issue_date = std::chrono::year(2024) / 3 / 5;
  invoice.due_date = std::chrono::year(2024) / 3 / 19;
  invoice.status = "sent";
  invoice.selected_template = layout;
  invoice.bank_iban = company.iban;
  invoices::invoice_model().insert(invoice);
  return invoice;
}

// A 21 % line with its amounts, saved, and added to the invoice's totals
// (save those with update_pdf_bench_totals).
inline void add_pdf_bench_line(invoices::Invoice& invoice, const std::string& description,
                               const support::Decimal& quantity, const support::Decimal& price) {
  invoices::InvoiceLine line;
  line.invoice = invoice.id;
  line.description = description;
  line.quantity = quantity;
  line.unit = "gab.";
  line.unit_price = price;
  line.vat_rate = support::Decimal::parse("21.00");
  line.line_subtotal = (quantity * price).quantize(2, support::Rounding::HalfUp);
  line.line_vat = (line.line_subtotal * line.vat_rate)
                      .divide(support::Decimal::from_int(100), 2, support::Rounding::HalfUp);
  line.line_total = line.line_subtotal + line.line_vat;
  invoices::invoice_line_model().insert(line);
  invoice.subtotal += line.line_subtotal;
  invoice.vat_total += line.line_vat;
  invoice.total += line.line_total;
}

inline void update_pdf_bench_totals(invoices::Invoice& invoice) {
  invoices::invoice_model().update(invoice, {"subtotal", "vat_total", "total"});
}

}  // namespace tarvelo::bench
