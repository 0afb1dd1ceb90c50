// DeliveryNoteDetailForm: the editable fields of a delivery note on its
// detail page, in order: delivery_address, issue_place_address,
// transport_info, responsible_person, notes, issued_by_name,
// received_by_name, business_description (required). Every input carries
// "form-control"; the addresses and notes are text areas.
//
// is_valid cleans the fields, then runs the note's full validation with the
// cleaned values and puts its messages on the form. save writes the eight
// fields (and updated_at). A plain value; one thread at a time; uses this
// thread's connection in is_valid and save.
#pragma once

#include "delivery_notes/delivery_note.h"
#include "framework/forms.h"
#include "framework/template_data.h"

namespace tarvelo::delivery_notes {

class DeliveryNoteDetailForm {
 public:
  explicit DeliveryNoteDetailForm(DeliveryNote note);

  void bind(const framework::Request& request) { form_.bind(request); }
  void bind(const framework::QueryDict& data) { form_.bind(data); }
  bool is_valid();
  // Saves the cleaned fields; returns the note as stored.
  DeliveryNote& save();

  const DeliveryNote& note() const { return note_; }
  framework::TemplateData to_template() const { return form_.to_template(); }

 private:
  DeliveryNote note_;
  framework::Form form_;
};

}  // namespace tarvelo::delivery_notes
