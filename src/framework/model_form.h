// Model forms: a Form whose fields come from a model's columns, filled from a
// row, and saved back after the column rules and the model's clean.
//
//   ModelForm mf(client_model().descriptor(), framework::get(model, pk));
//   if (request.method == "POST") {
//     mf.bind(request);
//     if (mf.is_valid()) { mf.save(); ... }
//   }
//   ctx["form"] = mf.form().to_template();
//
// Fields: text (line, multi-line or e-mail), choice for columns with choices,
// integer, decimal (the column's scale as decimal places), check box, date,
// date-time (typed in Riga time), and a model choice over the referenced
// model's rows for a reference. A column is required unless it is blank.
//
// Uses this thread's database connection (choices of references, save). A
// plain value; one thread at a time. The descriptor must outlive the form.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/forms.h"
#include "framework/model.h"

namespace tarvelo::framework {

// The form field for one column (no initial value).
Field model_field(const Column& column);

class ModelForm {
 public:
  // `fields`: the columns offered (default: every editable column), in order.
  // An instance gives the initial values (change); without one the columns'
  // defaults are shown (add).
  explicit ModelForm(const ModelDescriptor& model, std::optional<RowData> instance = std::nullopt,
                     std::vector<std::string> fields = {});

  const ModelDescriptor& model() const { return *model_; }
  Form& form() { return form_; }
  const Form& form() const { return form_; }
  const std::vector<std::string>& field_names() const { return fields_; }
  bool is_adding() const { return instance_.id() == 0; }

  void bind(const Request& request) { form_.bind(request); }
  void bind(const QueryDict& data, const std::vector<UploadedFile>& files = {}) {
    form_.bind(data, files);
  }

  // The fields clean, then the row (the instance with the cleaned values)
  // passes the column rules and the model's clean; their messages are put on
  // the form (on the field when the column is in the form, else on the form).
  bool is_valid();
  // The row as it would be saved (after is_valid).
  const RowData& row() const { return row_; }
  RowData& row() { return row_; }
  // Inserts or updates the row (is_valid must have passed) and returns its id.
  std::int64_t save();

 private:
  const ModelDescriptor* model_;
  RowData instance_;
  std::vector<std::string> fields_;
  Form form_;
  RowData row_;
};

// The cleaned value of `column`'s field in storage form.
db::Value storage_from_form(const Column& column, const Form& form);

}  // namespace tarvelo::framework
