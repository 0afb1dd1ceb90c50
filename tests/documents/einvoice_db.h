// Stored documents for the e-invoice tests: the seller and buyers of the
// example documents, final and credit invoices with lines of any VAT
// category whose amounts follow the line arithmetic, and the rule files
// beside the checkout.
#pragma once

#include <string>
#include <vector>

#include "invoices/invoice_db.h"
#include "invoices/invoice_einvoice_metadata.h"
#include "validation/validation_fixture.h"

namespace tarvelo::testing {

// One line to store: description, quantity, unit, price, rate, category and
// VAT reference (a listed key or "custom" with `custom`); setters chain.
struct LineSpec {
  std::string description = "Konsultācija";
  std::string quantity = "10.000";
  std::string unit = "gab.";
  std::string unit_code = "H87";
  std::string price = "10.00";
  std::string rate = "21.00";
  std::string category = "standard";
  std::string reference;
  std::string custom;

  LineSpec& named(std::string text) {
    description = std::move(text);
    return *this;
  }
  LineSpec& qty(std::string value) {
    quantity = std::move(value);
    return *this;
  }
  LineSpec& costs(std::string value) {
    price = std::move(value);
    return *this;
  }
  LineSpec& in_unit(std::string name, std::string code) {
    unit = std::move(name);
    unit_code = std::move(code);
    return *this;
  }
  LineSpec& vat(std::string r, std::string c, std::string ref = "", std::string text = "") {
    rate = std::move(r);
    category = std::move(c);
    reference = std::move(ref);
    custom = std::move(text);
    return *this;
  }
};

// E-invoice references: buyer, order and accounting cost.
inline invoices::InvoiceEinvoiceMetadata references(std::string buyer, std::string order = "",
                                                    std::string cost = "") {
  invoices::InvoiceEinvoiceMetadata refs;
  refs.buyer_reference = std::move(buyer);
  refs.order_reference = std::move(order);
  refs.accounting_cost = std::move(cost);
  return refs;
}

class EinvoiceDb : public InvoiceDb {
 protected:
  companies::CompanyProfile seller() {
    companies::CompanyProfile p;
    p.name = "SIA Piemērs";
    p.registration_number = "40003000001";
    p.vat_number = "LV40003000001";
    p.address_line1 = "Brīvības iela 1";
    p.city = "Rīga";
    p.postal_code = "LV-1010";
    p.email = "rekini@piemers.lv";
    p.iban = "LV80BANK0000435195001";
    p.bank_name = "Banka";
    companies::save_company_profile(p);
    company_ = p;
    return p;
  }

  // A legal-person client in `country` (its VAT number begins with the code).
  clients::Client buyer(std::int64_t company, const std::string& country = "LV",
                        const std::string& registration = "40003000002") {
    clients::Client c;
    c.company_profile = company;
    c.name = "SIA Pircējs";
    c.registration_number = registration;
    c.vat_number = country + registration;
    c.address_line1 = country == "LV" ? "Lāčplēša iela 2" : "Hauptstraße 2";
    c.city = country == "LV" ? "Rīga" : "Berlin";
    c.country_code = country;
    clients::save_client(c);
    client_ = c;
    return c;
  }

  // A prepared final invoice of the seller to a Latvian buyer (made when
  // missing) with `lines`, its totals the sums of theirs.
  invoices::Invoice final_invoice(const std::vector<LineSpec>& lines,
                                  const std::string& number = "INV-250301/1") {
    if (!company_) seller();
    if (!client_) buyer(company_->id);
    invoices::Invoice invoice;
    invoice.company_profile = company_->id;
    invoice.client = client_->id;
    invoice.invoice_number = number;
    invoice.issue_date = ymd(2025, 3, 1);
    invoice.due_date = ymd(2025, 3, 15);
    invoice.status = "prepared";
    invoices::invoice_model().insert(invoice);
    for (const LineSpec& spec : lines) add_line(invoice, spec);
    return invoice;
  }

  // A prepared credit invoice of `original` with `lines` (amounts stored as
  // given: positive).
  invoices::Invoice credit_invoice(const invoices::Invoice& original,
                                   const std::vector<LineSpec>& lines,
                                   const std::string& number = "KRE-250301/1-1") {
    invoices::Invoice credit;
    credit.company_profile = original.company_profile;
    credit.client = original.client;
    credit.invoice_number = number;
    credit.document_type = "credit";
    credit.issue_date = ymd(2025, 3, 1);
    credit.due_date = ymd(2025, 3, 15);
    credit.status = "prepared";
    credit.original_invoice = original.id;
    credit.credit_reason = "other";
    credit.credit_reason_other = "Preču atgriešana";
    invoices::invoice_model().insert(credit);
    for (const LineSpec& spec : lines) add_line(credit, spec);
    return credit;
  }

  invoices::InvoiceLine add_line(invoices::Invoice& invoice, const LineSpec& spec,
                                 std::int64_t original_line = 0) {
    invoices::InvoiceLine line;
    line.invoice = invoice.id;
    line.original_line = original_line;
    line.description = spec.description;
    line.quantity = dec(spec.quantity.c_str());
    line.unit = spec.unit;
    line.unit_code = spec.unit_code;
    line.unit_price = dec(spec.price.c_str());
    line.vat_rate = dec(spec.rate.c_str());
    line.vat_category = spec.category;
    line.vat_reference = spec.reference;
    line.vat_reference_custom = spec.custom;
    const auto half_up = support::Rounding::HalfUp;
    line.line_subtotal = (line.quantity * line.unit_price).quantize(2, half_up);
    line.line_vat =
        (line.line_subtotal * line.vat_rate).divide(support::Decimal::from_int(100), 2, half_up);
    line.line_total = line.line_subtotal + line.line_vat;
    invoices::invoice_line_model().insert(line);
    invoice.subtotal += line.line_subtotal;
    invoice.vat_total += line.line_vat;
    invoice.total += line.line_total;
    invoices::invoice_model().update(invoice, {"subtotal", "vat_total", "total"});
    return line;
  }

  void set_references(const invoices::Invoice& invoice, invoices::InvoiceEinvoiceMetadata refs) {
    refs.invoice = invoice.id;
    invoices::invoice_einvoice_metadata_model().insert(refs);
  }
};

}  // namespace tarvelo::testing
