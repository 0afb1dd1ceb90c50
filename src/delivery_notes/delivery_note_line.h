// A goods line of a delivery note: a copy of one invoice line whose
// catalogue item is goods, with the item's code and type kept beside the
// reference, and the VAT amount the invoice line had when the note was made.
//
// Table delivery_notes_deliverynoteline, ordered by sort_order, then id. A
// quantity below 0.001 fails the model validation, and the database refuses
// a quantity of 0 or less (dnline_quantity_gt_zero). Lines go with their
// note; deleting the source invoice line is refused; deleting the catalogue
// item empties product_service and keeps the snapshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/model_record.h"
#include "support/decimal.h"

namespace tarvelo::delivery_notes {

struct DeliveryNoteLine {
  std::int64_t id = 0;
  std::int64_t delivery_note = 0;
  std::int64_t source_invoice_line = 0;
  std::int64_t product_service = 0;  // 0: none
  std::string product_service_code_snapshot;
  std::string product_service_type_snapshot;
  std::int64_t line_number = 0;
  std::int64_t sort_order = 0;
  std::string description;
  support::Decimal quantity = support::Decimal::from_minor(1000, 3);
  std::string unit;
  std::string unit_code;
  support::Decimal unit_price = support::Decimal::from_minor(0, 2);
  support::Decimal line_total = support::Decimal::from_minor(0, 2);  // without VAT
  support::Decimal line_vat = support::Decimal::from_minor(0, 2);
  std::string notes;
  std::string created_at;  // UTC texts
  std::string updated_at;

  // The unit as pages show it: its display name ("gab."), or the stored code
  // only where no name is known.
  std::string display_unit() const;
  // The unit as the PDF prints it: the display name only, never a bare code,
  // since the person who signs for the goods must be able to read it.
  std::string printed_unit() const;
};

// Text: "<note number> - <description>".
const framework::Model<DeliveryNoteLine>& delivery_note_line_model();

// The lines of note `delivery_note_id`, in order.
std::vector<DeliveryNoteLine> lines_of_note(std::int64_t delivery_note_id);

}  // namespace tarvelo::delivery_notes
