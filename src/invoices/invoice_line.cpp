// Invoice lines: descriptor and the quantity rule.
#include "invoices/invoice_line.h"

#include "db/database.h"
#include "framework/model_registry.h"
#include "invoices/invoice.h"
#include "products/product_service.h"

namespace tarvelo::invoices {

using framework::Column;
using framework::OnDelete;

// Builds the descriptor once, on the first call, in a function-local static; later calls return
// the same object.
const framework::Model<InvoiceLine>& invoice_line_model() {
  static const framework::Model<InvoiceLine> model = [] {
    invoice_model();  // the referenced tables are known first
    // The product_service column refers to the catalogue table, so that descriptor is built first
    // too.
    products::product_service_model();
    framework::Model<InvoiceLine> m("invoices", "invoiceline", &InvoiceLine::id);
    // Ordering by id is what gives lines_of its order.
    m.verbose_name("invoice line", "invoice lines").ordering({"id"});
    m.column(Column::foreign_key("invoice", "invoices_invoice", OnDelete::Cascade).label("Rēķins"),
             &InvoiceLine::invoice);
    // The column refers to this same table. Protect refuses to delete a line while credit lines
    // point to it. Null and blank are allowed because ordinary lines correct nothing, which the
    // struct holds as 0.
    m.column(Column::foreign_key("original_line", "invoices_invoiceline", OnDelete::Protect)
                 .label("Oriģinālā rinda")
                 .help_text("Oriģinālā rēķina rinda, kuru koriģē šī kredītrēķina rinda.")
                 .null()
                 .blank(),
             &InvoiceLine::original_line);
    // SetNull only empties the link when the catalogue item is deleted. The line keeps its own
    // description, unit and price.
    m.column(Column::foreign_key("product_service", "products_productservice", OnDelete::SetNull)
                 .label("Produkts / pakalpojums")
                 .help_text("Kataloga ieraksts, no kura aizpildīta rinda; dokumenta saturs "
                            "glabājas rindas laukos.")
                 .null()
                 .blank(),
             &InvoiceLine::product_service);
    m.column(Column::text("description").label("Apraksts").max_length(255),
             &InvoiceLine::description);
    // Three decimal places, the same scale as the 1.000 default in the struct.
    m.column(Column::decimal("quantity", 3).label("Daudzums").max_digits(12),
             &InvoiceLine::quantity);
    m.column(Column::text("unit").label("Mērvienība").max_length(32), &InvoiceLine::unit);
    m.column(Column::text("unit_code").label("Mērvienības kods").max_length(16).blank(),
             &InvoiceLine::unit_code);
    m.column(Column::decimal("unit_price", 2).label("Cena").max_digits(12),
             &InvoiceLine::unit_price);
    m.column(Column::text("credit_correction_type")
                 .label("Korekcijas veids")
                 .max_length(16)
                 .choices(CREDIT_CORRECTION_TYPE_CHOICES)
                 .default_value(std::string(CREDIT_CORRECTION_QUANTITY).c_str()),
             &InvoiceLine::credit_correction_type);
    // The default of 0.000 uses the same three-place scale as quantity.
    m.column(Column::decimal("credit_return_quantity", 3)
                 .label("Atgrieztais daudzums")
                 .max_digits(12)
                 .default_value(support::Decimal::from_minor(0, 3)),
             &InvoiceLine::credit_return_quantity);
    // The new price and the discount may both be absent (null), which matches their std::optional
    // members.
    m.column(Column::decimal("credit_new_unit_price", 2)
                 .label("Jaunā cena")
                 .max_digits(12)
                 .null()
                 .blank(),
             &InvoiceLine::credit_new_unit_price);
    m.column(Column::decimal("credit_discount_percent", 2)
                 .label("Atlaide, %")
                 .max_digits(5)
                 .null()
                 .blank(),
             &InvoiceLine::credit_discount_percent);
    m.column(Column::boolean("credit_full_line").label("Kreditēt visu rindu").default_value(false),
             &InvoiceLine::credit_full_line);
    // The column default of 21 has the same value as the struct default of 21.00.
    m.column(Column::decimal("vat_rate", 2)
                 .label("PVN likme")
                 .max_digits(5)
                 .default_value(support::Decimal::from_int(21)),
             &InvoiceLine::vat_rate);
    m.column(Column::text("vat_category")
                 .label("PVN kategorija")
                 .max_length(32)
                 .choices(VAT_CATEGORY_CHOICES)
                 .default_value(std::string(VAT_CATEGORY_STANDARD).c_str()),
             &InvoiceLine::vat_category);
    m.column(Column::text("vat_reference")
                 .label("PVN pamatojums")
                 .max_length(32)
                 .choices(VAT_REFERENCE_CHOICES)
                 .blank(),
             &InvoiceLine::vat_reference);
    m.column(Column::text("vat_reference_custom").label("Cits pamatojums").max_length(255).blank(),
             &InvoiceLine::vat_reference_custom);
    // The three stored amounts share one shape: two decimal places, 12 digits, and no blank, so
    // each must be given on save.
    for (auto [name, label, member] :
         {std::tuple{"line_subtotal", "Summa bez PVN", &InvoiceLine::line_subtotal},
          std::tuple{"line_vat", "PVN summa", &InvoiceLine::line_vat},
          std::tuple{"line_total", "Summa ar PVN", &InvoiceLine::line_total}})
      m.column(Column::decimal(name, 2).label(label).max_digits(12), member);
    m.column(Column::datetime("created_at").label("Izveidots").auto_now_add(),
             &InvoiceLine::created_at);
    m.column(Column::datetime("updated_at").label("Atjaunots").auto_now(),
             &InvoiceLine::updated_at);
    m.display([](const InvoiceLine& line) {
      auto invoice = invoice_model().get(line.invoice);
      // When the document cannot be read, the text starts with " - ".
      return (invoice ? invoice->invoice_number : std::string()) + " - " + line.description;
    });
    m.clean([](InvoiceLine& line, framework::ValidationErrors& errors) {
      // This rejects, for example, 0.000 and negative quantities, while 0.001 passes. The database
      // constraint still refuses 0 or less on writes that skip this validation.
      if (line.quantity < MIN_POSITIVE_QUANTITY)
        errors.add("quantity", std::string(POSITIVE_QUANTITY_ERROR));
    });
    framework::register_model(m);
    return m;
  }();
  return model;
}

std::vector<InvoiceLine> lines_of(std::int64_t invoice_id) {
  // No other filter is applied; the order comes from the model's ordering by id.
  return invoice_line_model().list(framework::Query().where("invoice", invoice_id));
}

void forget_kept_line_figures(std::int64_t invoice_id) {
  // Raw SQL on this thread's connection, because figure_total is not one of the model's columns.
  // So it runs inside whatever transaction the caller has open. The IS NOT NULL condition touches
  // only lines that have a kept figure; if there are none, it changes nothing.
  db::connection().execute(
      "UPDATE invoices_invoiceline SET figure_total = NULL "
      "WHERE invoice_id = ? AND figure_total IS NOT NULL",
      invoice_id);
}

}  // namespace tarvelo::invoices
