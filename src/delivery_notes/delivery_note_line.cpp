// The delivery-note line's descriptor.
#include "delivery_notes/delivery_note_line.h"

#include "delivery_notes/delivery_note.h"
#include "delivery_notes/validators.h"
#include "framework/model_registry.h"
#include "invoices/codes/einvoice_units.h"
#include "invoices/invoice_line.h"
#include "products/product_service.h"
#include "support/text.h"

namespace tarvelo::delivery_notes {

using framework::Column;
using framework::OnDelete;

// Falls back to the trimmed unit_code when no printable name exists, so a unit_code of " X " shows
// "X".
std::string DeliveryNoteLine::display_unit() const {
  std::string name = printed_unit();
  return name.empty() ? support::trim(unit_code) : name;
}

// Both the free-text unit and its code go to the invoices lookup.
std::string DeliveryNoteLine::printed_unit() const {
  return invoices::unit_display_name(unit, unit_code);
}

// Built once on first call; the three referenced tables are registered before the foreign keys
// below name them.
const framework::Model<DeliveryNoteLine>& delivery_note_line_model() {
  static const framework::Model<DeliveryNoteLine> model = [] {
    delivery_note_model();  // the referenced tables are known first
    invoices::invoice_line_model();
    products::product_service_model();
    using L = DeliveryNoteLine;
    framework::Model<L> m("delivery_notes", "deliverynoteline", &L::id);
    m.verbose_name("delivery note line", "delivery note lines").ordering({"sort_order"});
    m.column(Column::foreign_key("delivery_note", "delivery_notes_deliverynote", OnDelete::Cascade)
                 .label("Pavadzīme"),
             &L::delivery_note);
    m.column(Column::foreign_key("source_invoice_line", "invoices_invoiceline", OnDelete::Protect)
                 .label("Rēķina rinda"),
             &L::source_invoice_line);
    // Deleting the product sets this to null instead of refusing; the code and type snapshots keep
    // what the line showed.
    m.column(Column::foreign_key("product_service", "products_productservice", OnDelete::SetNull)
                 .label("Produkts / pakalpojums")
                 .null()
                 .blank(),
             &L::product_service);
    m.column(Column::text("product_service_code_snapshot").label("Kods").max_length(64).blank(),
             &L::product_service_code_snapshot);
    m.column(Column::text("product_service_type_snapshot").label("Tips").max_length(16).blank(),
             &L::product_service_type_snapshot);
    m.column(Column::integer("line_number").label("Nr."), &L::line_number);
    // Lines sort by sort_order, default 0; line_number is a separate column.
    m.column(
        Column::integer("sort_order").label("Secība").default_value(db::Value(std::int64_t{0})),
        &L::sort_order);
    m.column(Column::text("description").label("Apraksts").max_length(255), &L::description);
    // Quantity keeps three decimal places, the amounts below keep two, each within twelve digits.
    m.column(Column::decimal("quantity", 3).label("Daudzums").max_digits(12), &L::quantity);
    m.column(Column::text("unit").label("Mērvienība").max_length(32), &L::unit);
    m.column(Column::text("unit_code").label("Mērvienības kods").max_length(16).blank(),
             &L::unit_code);
    m.column(Column::decimal("unit_price", 2).label("Cena").max_digits(12), &L::unit_price);
    m.column(Column::decimal("line_total", 2).label("Summa bez PVN").max_digits(12),
             &L::line_total);
    m.column(Column::decimal("line_vat", 2).label("PVN summa").max_digits(12), &L::line_vat);
    m.column(Column::text("notes")
                 .label("Piezīmes")
                 .widget(framework::TextWidget::Multiline)
                 .max_length(framework::FREE_TEXT_MAX_LENGTH)
                 .blank(),
             &L::notes);
    m.column(Column::datetime("created_at").label("Izveidots").auto_now_add(), &L::created_at);
    m.column(Column::datetime("updated_at").label("Atjaunots").auto_now(), &L::updated_at);
    // Each call reads the note from the database; a missing note leaves " - " followed by the
    // description.
    m.display([](const L& line) {
      auto note = delivery_note_model().get(line.delivery_note);
      return (note ? note->number : std::string()) + " - " + line.description;
    });
    m.clean(clean_delivery_note_line);
    framework::register_model(m);
    return m;
  }();
  return model;
}

// One query filtered on the delivery_note column.
std::vector<DeliveryNoteLine> lines_of_note(std::int64_t delivery_note_id) {
  return delivery_note_line_model().list(
      framework::Query().where("delivery_note", delivery_note_id));
}

}  // namespace tarvelo::delivery_notes
