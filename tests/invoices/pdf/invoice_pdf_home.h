// A data home with the settings installed and every table migrated, and a
// complete company (bank data, a 300 x 100 logo), client and documents that
// pass the PDF gate: a final invoice of three lines (21 %, 12 %, 0 % reverse
// charge) totalling 1234.56 EUR, and a credit invoice of two of its lines.
#pragma once

#include <cairo.h>

#include <string>

#include "core/settings.h"
#include "core/shell_test_home.h"
#include "invoices/invoice_db.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"

namespace tarvelo::testing {

// Builds the company, client, documents and lines the PDF tests render. It keeps them in members
// so later helpers can reuse them.
class InvoicePdfHome : public ShellTestHome {
 protected:
  // The shell home's setup must run first. Then the four apps' models are registered and every
  // migration runs.
  void SetUp() override {
    ShellTestHome::SetUp();
    companies::register_models();
    clients::register_models();
    products::register_models();
    invoices::register_models();
    db::MigrationRunner(db::connection(), invoice_system::all_migrations()).migrate();
  }

  // The text is read as UTC. ASSERT_TRUE only returns from this helper, so a bad timestamp fails
  // the test while the clock stays as it was.
  void set_now(const std::string& utc) {
    auto when = framework::parse_utc_timestamp_text(utc);
    ASSERT_TRUE(when) << utc;
    support::set_clock_for_tests(std::make_shared<support::FixedClock>(*when));
  }

  // Builds the company and client only on the first call, when company_.id is still unset. Later
  // calls return the saved profile and ignore the logo argument.
  companies::CompanyProfile& company(bool logo = true) {
    if (company_.id) return company_;
    company_.name = "SIA <b>Koks</b> & Co";
    company_.registration_number = "40003000001";
    company_.vat_number = "LV40003000001";
    company_.legal_address = "Brīvības iela 1, Rīga, LV-1010";
    company_.email = "birojs@example.lv";
    company_.phone = "+371 20000000";
    company_.iban = "LV80BANK0000435195001";
    company_.bank_name = "Banka AS";
    if (logo) {
      const auto dir = core::settings().media_dir / "company_logos";
      std::filesystem::create_directories(dir);
      // The logo is a 300 x 100 red PNG stored under the media directory. The profile keeps its
      // path relative to that directory.
      write_png(dir / "logo.png", 300, 100);
      company_.logo = "company_logos/logo.png";
    }
    companies::save_company_profile(company_);
    // Saving the company first gives company_.id, which the client needs.
    client_.company_profile = company_.id;
    client_.name = "SIA Pircējs";
    client_.registration_number = "40003999999";
    client_.legal_address = "Rīgas iela 5, Jelgava";
    client_.contact_person = "Anna Ozola";
    clients::save_client(client_);
    return company_;
  }

  // Paints an RGB24 surface solid red and writes it as a PNG. The drawing context is destroyed
  // before writing, and the surface after.
  static void write_png(const std::filesystem::path& file, int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, file.c_str());
    cairo_surface_destroy(s);
  }

  // Calls company() first, so company_ and client_ are saved before the invoice refers to their
  // ids.
  invoices::Invoice document(const std::string& number, std::string_view type = "invoice",
                             std::string layout = "classic_latvian") {
    company();
    invoices::Invoice invoice;
    invoice.company_profile = company_.id;
    invoice.client = client_.id;
    invoice.invoice_number = number;
    invoice.document_type = std::string(type);
    invoice.issue_date = ymd(2024, 3, 5);
    invoice.due_date = ymd(2024, 3, 19);
    // Credit documents start as "prepared" and all others as "sent".
    invoice.status = type == "credit" ? "prepared" : "sent";
    invoice.selected_template = std::move(layout);
    invoice.bank_swift = "HABALV22";
    invoices::invoice_model().insert(invoice);
    return invoice;
  }

  // Computes the amounts the way a saved line holds them. For example, 8 × 100.00 gives a subtotal
  // of 800.00, VAT at 21 % of 168.00 and a total of 968.00.
  invoices::InvoiceLine add_line(invoices::Invoice& invoice, const char* description,
                                 const char* quantity, const char* price, const char* rate,
                                 std::int64_t original_line = 0) {
    invoices::InvoiceLine line;
    line.invoice = invoice.id;
    line.description = description;
    line.quantity = dec(quantity);
    line.unit = "gab.";
    line.unit_code = "H87";
    line.unit_price = dec(price);
    line.vat_rate = dec(rate);
    line.original_line = original_line;
    // Both roundings are half-up to two places, so 4 × 50.00 at 12 % gives exactly 24.00 of VAT.
    line.line_subtotal = (line.quantity * line.unit_price).quantize(2, support::Rounding::HalfUp);
    line.line_vat =
        (line.line_subtotal * line.vat_rate).divide(dec("100"), 2, support::Rounding::HalfUp);
    line.line_total = line.line_subtotal + line.line_vat;
    // A zero rate marks the line as reverse charge. A rate below 21 marks it as reduced, and 21 or
    // above keeps the model's default category.
    if (line.vat_rate.is_zero()) {
      line.vat_category = "reverse_charge";
      line.vat_reference = "reverse_charge";
    } else if (line.vat_rate < dec("21")) {
      line.vat_category = "reduced";
    }
    invoices::invoice_line_model().insert(line);
    // The line amounts are added to whatever totals the invoice already holds, then written back.
    // Because the invoice is passed by reference, the caller's copy carries the new totals.
    invoice.subtotal += line.line_subtotal;
    invoice.vat_total += line.line_vat;
    invoice.total += line.line_total;
    invoices::invoice_model().update(invoice, {"subtotal", "vat_total", "total"});
    return line;
  }

  // REK-2024/001: 968.00 + 224.00 + 42.56 = 1234.56 EUR.
  invoices::Invoice final_invoice(const std::string& layout = "classic_latvian",
                                  const std::string& number = "REK-2024/001") {
    invoices::Invoice invoice = document(number, "invoice", layout);
    // The saved lines are kept because credit_invoice refers to them by id.
    lines_.push_back(add_line(invoice, "Projektēšana", "8", "100.00", "21.00"));
    lines_.push_back(add_line(invoice, "Grāmata", "4", "50.00", "12.00"));
    lines_.push_back(add_line(invoice, "Konsultācija ES", "1", "42.56", "0.00"));
    return invoice;
  }

  // A credit of lines 2 and 3 of `original`.
  invoices::Invoice credit_invoice(const invoices::Invoice& original, const std::string& layout) {
    // document() has already inserted the credit, so the link to the original and the credit
    // reason are saved with a second update.
    invoices::Invoice credit = document("KRE-2024/001-1", "credit", layout);
    credit.original_invoice = original.id;
    credit.credit_reason = "return";
    invoices::invoice_model().update(credit, {"original_invoice", "credit_reason"});
    // lines_.size() - 2 is "Grāmata" from the most recent final_invoice, so final_invoice must run
    // first. This credit line comes to 100.00 + 12.00 = 112.00.
    add_line(credit, "Grāmata", "2", "50.00", "12.00", lines_[lines_.size() - 2].id);
    add_line(credit, "Konsultācija ES", "1", "42.56", "0.00", lines_.back().id);
    return credit;
  }

  companies::CompanyProfile company_;
  clients::Client client_;
  std::vector<invoices::InvoiceLine> lines_;
};

}  // namespace tarvelo::testing
