// Invoice and line admin registrations.
#include "invoices/admin.h"

#include "framework/admin_site.h"
#include "invoices/invoice.h"
#include "invoices/invoice_einvoice_metadata.h"
#include "invoices/invoice_line.h"
#include "invoices/models.h"
#include "invoices/quantity_format.h"

namespace tarvelo::invoices {

void register_admin(framework::AdminSite& site) {
  // The model registrations run before any model accessor below is read, which is the order the
  // header promises callers.
  register_models();
  site.app_name("invoices", "Rēķini");
  // The e-invoice references are a stacked inline with at most one row and no blank extra form.
  // The lines are a tabular inline that is tied through the "invoice" field and always shows one
  // blank row for adding a line.
  site.add(
      framework::ModelAdmin(invoice_model())
          .list_display({"invoice_number", "document_type", "company_profile", "client",
                         "issue_date", "due_date", "currency", "status", "total"})
          .search_fields({"invoice_number", "client.name", "client.registration_number",
                          "company_profile.name"})
          .list_filter(
              {"company_profile", "document_type", "currency", "status", "issue_date", "due_date"})
          .inline_model(framework::InlineAdmin(invoice_einvoice_metadata_model())
                            .fields({"buyer_reference", "order_reference", "contract_reference",
                                     "project_reference", "accounting_cost"})
                            .stacked()
                            .max_num(1)
                            .extra(0))
          .inline_model(framework::InlineAdmin(invoice_line_model())
                            .fk("invoice")
                            .fields({"description", "quantity", "unit", "unit_price", "vat_rate",
                                     "vat_category", "vat_reference", "vat_reference_custom",
                                     "line_subtotal", "line_vat", "line_total"})
                            .tabular()
                            .extra(1)));
  // The quantity column's descriptor is looked up once and dereferenced, so the line model must
  // have a "quantity" column. The list column below holds a reference to this descriptor.
  const auto& quantity = *invoice_line_model().descriptor().column("quantity");
  // The list columns are declared in three calls so that the formatted quantity sits between the
  // description and the unit.
  site.add(framework::ModelAdmin(invoice_line_model())
               .list_display({"invoice", "description"})
               .list_column("quantity",
                            [&quantity](const framework::RowData& row) {
                              // The stored cell is turned into a decimal with the column's own
                              // descriptor before format_quantity renders it, rather than showing
                              // the raw value.
                              return format_quantity(
                                  framework::decimal_value(quantity, row.get("quantity")));
                            })
               .list_display({"unit", "unit_price", "vat_rate", "vat_category", "vat_reference",
                              "vat_reference_custom", "line_total"})
               .search_fields({"description", "invoice.invoice_number"})
               .list_filter({"unit", "vat_rate", "vat_category", "vat_reference", "created_at",
                             "updated_at"}));
}

}  // namespace tarvelo::invoices
