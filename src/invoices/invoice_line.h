// A line of a document: description, quantity, unit and e-invoice unit code,
// net unit price, VAT rate, category and reference, the stored amounts, the
// catalogue item it was filled from and, on a credit line, the original line
// it corrects with the correction. The amounts are stored as computed when
// the line was saved and never derived again on reading.
//
// Table invoices_invoiceline, ordered by id. A quantity below 0.001 fails the
// model validation with POSITIVE_QUANTITY_ERROR, and the database refuses a
// quantity of 0 or less (invline_quantity_gt_zero) even where validation is
// not run. Lines go with their document; deleting a line that credit lines
// correct is refused (framework::ProtectedError); deleting the catalogue
// item empties product_service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/model_record.h"
#include "invoices/codes/invoice_choices.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

struct InvoiceLine {
  std::int64_t id = 0;
  std::int64_t invoice = 0;
  std::int64_t original_line = 0;    // credit line: the corrected line (0: none)
  std::int64_t product_service = 0;  // the catalogue item it came from (0: none)
  std::string description;
  support::Decimal quantity = support::Decimal::from_minor(1000, 3);
  std::string unit;
  std::string unit_code;
  support::Decimal unit_price = support::Decimal::from_minor(0, 2);
  std::string credit_correction_type = std::string(CREDIT_CORRECTION_QUANTITY);
  support::Decimal credit_return_quantity = support::Decimal::from_minor(0, 3);
  std::optional<support::Decimal> credit_new_unit_price;
  std::optional<support::Decimal> credit_discount_percent;
  bool credit_full_line = false;
  support::Decimal vat_rate = support::Decimal::from_minor(2100, 2);
  std::string vat_category = std::string(VAT_CATEGORY_STANDARD);
  std::string vat_reference;
  std::string vat_reference_custom;
  support::Decimal line_subtotal = support::Decimal::from_minor(0, 2);
  support::Decimal line_vat = support::Decimal::from_minor(0, 2);
  support::Decimal line_total = support::Decimal::from_minor(0, 2);
  std::string created_at;  // UTC texts
  std::string updated_at;

  std::string vat_category_label() const {
    return choice_label(VAT_CATEGORY_CHOICES, vat_category);
  }
  std::string vat_reference_label() const {
    return choice_label(VAT_REFERENCE_CHOICES, vat_reference);
  }
  std::string credit_correction_type_label() const {
    return choice_label(CREDIT_CORRECTION_TYPE_CHOICES, credit_correction_type);
  }
};

// Text: "<document number> - <description>".
const framework::Model<InvoiceLine>& invoice_line_model();

// The lines of document `invoice_id`, in order.
std::vector<InvoiceLine> lines_of(std::int64_t invoice_id);

// Drops the kept figures of the lines of document `invoice_id` (the figure
// the reports count a line of an earlier version's document at, where its
// own rounding does not add up to the document's stored totals:
// line_figure_migration.h). Called, inside the save's transaction, by an
// edit that changes the document's lines, whose figures then add up.
void forget_kept_line_figures(std::int64_t invoice_id);

}  // namespace tarvelo::invoices
