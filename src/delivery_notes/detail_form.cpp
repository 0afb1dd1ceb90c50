// The detail page's form over the note's editable fields.
#include "delivery_notes/detail_form.h"

namespace tarvelo::delivery_notes {

namespace {

using framework::Field;

// Each row serves three places: the constructor reads the member for the initial value, is_valid
// writes the cleaned text into it, and save uses `name` as the column to update. A new editable
// field therefore needs only a row here.
struct EditableField {
  const char* name;
  const char* label;
  std::string DeliveryNote::*member;
  int rows;  // 0: one line
  bool required;
};

// The order here is the order of the inputs on the form. A nonzero `rows` gives a text area of
// that height, capped at FREE_TEXT_MAX_LENGTH. Zero gives a one-line input capped at 255
// characters.
constexpr EditableField kFields[] = {
    {"delivery_address", "Piegādes adrese", &DeliveryNote::delivery_address, 3, false},
    {"issue_place_address", "Izsniegšanas vieta", &DeliveryNote::issue_place_address, 2, false},
    {"transport_info", "Transports", &DeliveryNote::transport_info, 0, false},
    {"responsible_person", "Atbildīgā persona", &DeliveryNote::responsible_person, 0, false},
    {"notes", "Piezīmes", &DeliveryNote::notes, 3, false},
    {"issued_by_name", "Izsniedza", &DeliveryNote::issued_by_name, 0, false},
    {"received_by_name", "Saņēma", &DeliveryNote::received_by_name, 0, false},
    {"business_description", "Darījuma apraksts", &DeliveryNote::business_description, 0, true},
};

}  // namespace

DeliveryNoteDetailForm::DeliveryNoteDetailForm(DeliveryNote note) : note_(std::move(note)) {
  for (const EditableField& f : kFields) {
    Field field = f.rows ? Field::textarea(f.name)
                               .attr("rows", std::to_string(f.rows))
                               .max_length(framework::FREE_TEXT_MAX_LENGTH)
                         : Field::text(f.name).max_length(255);
    field.label(f.label)
        .required(f.required)
        .attr("class", "form-control")
        .initial(note_.*f.member);
    form_.add(std::move(field));
  }
}

bool DeliveryNoteDetailForm::is_valid() {
  if (!form_.is_valid()) return false;
  // The model validation runs on a copy. If it throws, note_ keeps the values it had, and the form
  // keeps the user's input with the errors beside it.
  DeliveryNote candidate = note_;
  for (const EditableField& f : kFields) candidate.*f.member = form_.text(f.name);
  try {
    delivery_note_model().full_clean(candidate);
  } catch (const framework::ModelValidationError& e) {
    for (const auto& [field, message] : e.errors().entries()) {
      bool on_form = false;
      // A message for a field outside these eight, such as one the model checks across several
      // fields, goes to the form's general errors under an empty name instead of being lost.
      for (const EditableField& f : kFields) on_form = on_form || field == f.name;
      form_.add_error(on_form ? field : std::string(), message);
    }
    return false;
  }
  note_ = std::move(candidate);
  return true;
}

// Only the kFields columns are written, so other columns of the stored row are left as they are,
// even if note_ holds older values for them.
DeliveryNote& DeliveryNoteDetailForm::save() {
  std::vector<std::string> columns;
  for (const EditableField& f : kFields) columns.push_back(f.name);
  delivery_note_model().update(note_, columns);
  return note_;
}

}  // namespace tarvelo::delivery_notes
