// The administration site's registrations: which models it offers, and for
// each its list columns, search, filters, form fields, read-only fields,
// ordering and inline editors.
//
//   void register_admin(framework::AdminSite& site) {          // clients/admin.cpp
//     site.app_name("clients", "Klienti");
//     site.add(framework::ModelAdmin(client_model())
//                  .list_display({"name", "client_type", "company_profile", "is_active"})
//                  .search_fields({"name", "registration_number", "company_profile.name"})
//                  .list_filter({"company_profile", "client_type", "is_active", "created_at"})
//                  .readonly_fields({"vies_company_name"})
//                  .inline_model(framework::InlineAdmin(bank_account_model())
//                                    .fields({"label", "iban"})
//                                    .tabular()
//                                    .extra(0)));
//   }
//
// List columns, search fields, filters and ordering are paths (see
// framework/model_query.h): columns of the model or of referenced rows
// ("client.name"). Filters suit choices, booleans, references and dates.
//
// Registration happens on one thread at start, before serving; the site is
// read-only afterwards. Registered descriptors must outlive the site.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/model.h"

namespace tarvelo::framework {

// An inline editor: rows of a child model that reference the edited row,
// edited on the same page.
class InlineAdmin {
 public:
  explicit InlineAdmin(const ModelDescriptor& model);

  // The child's reference to the parent; default: its only reference to the
  // parent's table.
  InlineAdmin& fk(std::string column);
  // The child columns offered; default: every editable column but the reference.
  InlineAdmin& fields(std::vector<std::string> columns);
  InlineAdmin& stacked();           // each row as a small form
  InlineAdmin& tabular();           // rows of a table (the default)
  InlineAdmin& extra(int count);    // blank rows offered (default 3)
  InlineAdmin& max_num(int count);  // at most this many rows

  const ModelDescriptor& model() const { return *model_; }
  const std::string& fk_name() const { return fk_; }
  const std::vector<std::string>& field_names() const { return fields_; }
  bool is_stacked() const { return stacked_; }
  int extra_count() const { return extra_; }
  std::optional<int> max_count() const { return max_num_; }

 private:
  const ModelDescriptor* model_;
  std::string fk_;
  std::vector<std::string> fields_;
  bool stacked_ = false;
  int extra_ = 3;
  std::optional<int> max_num_;
};

// A computed list column: a title and the text for a row.
struct ListColumn {
  std::string path;   // a column path, or empty for a computed column
  std::string title;  // default: the column's label
  std::function<std::string(const RowData& row)> text;  // computed columns only
};

class ModelAdmin {
 public:
  explicit ModelAdmin(const ModelDescriptor& model);

  // List columns (paths); default: the row's text only. Sortable.
  ModelAdmin& list_display(std::vector<std::string> paths);
  // A computed column after those of list_display (not sortable).
  ModelAdmin& list_column(std::string title, std::function<std::string(const RowData&)> text);
  ModelAdmin& search_fields(std::vector<std::string> paths);
  ModelAdmin& list_filter(std::vector<std::string> paths);
  // Columns on the add/change form; default: every editable column.
  ModelAdmin& fields(std::vector<std::string> columns);
  // Columns shown but not editable on the change form.
  ModelAdmin& readonly_fields(std::vector<std::string> columns);
  // The list's default order; default: the model's ordering.
  ModelAdmin& ordering(std::vector<std::string> paths);
  ModelAdmin& inline_model(InlineAdmin inline_admin);
  ModelAdmin& list_per_page(std::size_t n);  // default 100

  const ModelDescriptor& model() const { return *model_; }
  const std::vector<ListColumn>& columns() const { return columns_; }
  const std::vector<std::string>& search() const { return search_; }
  const std::vector<std::string>& filters() const { return filters_; }
  // The editable form fields (fields() minus read-only ones).
  std::vector<std::string> form_fields() const;
  const std::vector<std::string>& readonly() const { return readonly_; }
  const std::vector<std::string>& list_ordering() const { return ordering_; }
  const std::vector<InlineAdmin>& inlines() const { return inlines_; }
  std::size_t per_page() const { return per_page_; }

 private:
  friend class AdminSite;
  const ModelDescriptor* model_;
  std::vector<ListColumn> columns_;
  std::vector<std::string> search_;
  std::vector<std::string> filters_;
  std::vector<std::string> fields_;
  std::vector<std::string> readonly_;
  std::vector<std::string> ordering_;
  std::vector<InlineAdmin> inlines_;
  std::size_t per_page_ = 100;
};

class AdminSite {
 public:
  // The heading of an application's group on the index ("Klienti").
  void app_name(std::string app_label, std::string title);
  // Registers a model (its table once). Throws std::logic_error for a path
  // that names nothing or a second registration of one table.
  void add(ModelAdmin model_admin);

  // The registration of `app_label`/`model_name`, or null.
  const ModelAdmin* find(std::string_view app_label, std::string_view model_name) const;
  const std::vector<ModelAdmin>& models() const { return models_; }
  std::string app_title(std::string_view app_label) const;

 private:
  std::vector<ModelAdmin> models_;
  std::vector<std::pair<std::string, std::string>> app_names_;
};

}  // namespace tarvelo::framework
