// The invoice test database with makers of goods and service items, final
// invoices with catalogue lines and delivery notes.
#pragma once

#include <string>

#include "delivery_notes/delivery_note.h"
#include "delivery_notes/models.h"
#include "delivery_notes/services.h"
#include "invoices/invoice_db.h"
#include "products/product_service.h"

namespace tarvelo::testing {

// Test base over InvoiceDb. SetUp runs the parent setup, registers the delivery note models, and
// adds an address and goods issuer to the company and an address and email to the client, saving
// both and keeping copies in company_ and client_.
class DeliveryNoteDb : public InvoiceDb {
 protected:
  void SetUp() override {
    InvoiceDb::SetUp();
    delivery_notes::register_models();
    companies::CompanyProfile company = make_company();
    company.address_line1 = "Brīvības iela 1";
    company.city = "Rīga";
    company.postal_code = "LV-1010";
    company.goods_issuer_name = "Jānis Bērziņš";
    companies::save_company_profile(company);
    company_ = company;
    clients::Client client = make_client(company.id);
    client.legal_address = "Tirgus iela 5, Valmiera";
    client.email = "pircejs@example.lv";
    clients::save_client(client);
    client_ = client;
  }

  // Inserts an item for company_id() with fixed unit fields; callers use the item's id as a line's
  // product_service.
  products::ProductService make_item(const std::string& name, std::string_view type = "goods",
                                     const std::string& code = "") {
    products::ProductService item;
    item.company_profile = company_id();
    item.item_type = std::string(type);
    item.name = name;
    item.code = code;
    item.unit = "gab.";
    item.unit_code = "H87";
    products::product_service_model().insert(item);
    return item;
  }

  // A final invoice, status prepared, issued 14 March 2025.
  invoices::Invoice make_final(const std::string& number, std::string_view status = "prepared") {
    // Only issue_date and status are written back; every other field stays as make_invoice made
    // it.
    invoices::Invoice invoice = make_invoice(number);
    invoice.issue_date = ymd(2025, 3, 14);
    invoice.status = std::string(status);
    invoices::invoice_model().update(invoice, {"issue_date", "status"});
    return invoice;
  }

  // A line of `invoice` filled from `item` (0: none).
  invoices::InvoiceLine make_item_line(std::int64_t invoice, std::int64_t item,
                                       const std::string& description = "Dēļi",
                                       const char* subtotal = "10.00", const char* vat = "2.10") {
    // Only the four named fields are written back over what make_line stored.
    invoices::InvoiceLine line = make_line(invoice, "2.000", subtotal, vat);
    line.product_service = item;
    line.description = description;
    line.unit = "gab.";
    line.unit_code = "H87";
    invoices::invoice_line_model().update(line,
                                          {"product_service", "description", "unit", "unit_code"});
    return line;
  }

  // A final invoice with one goods line and its draft note.
  delivery_notes::DeliveryNote make_note(const std::string& invoice_number) {
    invoices::Invoice invoice = make_final(invoice_number);
    make_item_line(invoice.id, goods_item().id);
    // Only the note is returned from the result of create_delivery_note_from_invoice.
    return delivery_notes::create_delivery_note_from_invoice(invoice).delivery_note;
  }

  const products::ProductService& goods_item() {
    // Made on the first call and cached, so every note in one test shares one goods item.
    if (!goods_) goods_ = make_item("Dēļi", "goods", "D-01");
    return *goods_;
  }

  // Stays empty until goods_item is first called.
  std::optional<products::ProductService> goods_;
};

}  // namespace tarvelo::testing
