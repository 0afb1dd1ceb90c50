// Registrations of the administration site.
#include "framework/admin_site.h"

#include <algorithm>
#include <stdexcept>

#include "framework/model_query.h"

namespace tarvelo::framework {
namespace {

// One leading '-' is removed before the check, so "-created_at" is checked as "created_at". The
// error names the path as it was given.
void check_paths(const ModelDescriptor& model, const std::vector<std::string>& paths,
                 const char* what) {
  for (const std::string& p : paths) {
    std::string path = !p.empty() && p.front() == '-' ? p.substr(1) : p;
    if (!is_valid_path(model, path))
      throw std::logic_error(std::string("admin ") + what + " of " + model.table_name() +
                             " names nothing: " + p);
  }
}

// These names must be plain columns of the model, not paths through references.
void check_columns(const ModelDescriptor& model, const std::vector<std::string>& names,
                   const char* what) {
  for (const std::string& n : names)
    if (!model.column(n))
      throw std::logic_error(std::string("admin ") + what + " of " + model.table_name() +
                             " names no column: " + n);
}

}  // namespace

// ---- InlineAdmin -------------------------------------------------------------

InlineAdmin::InlineAdmin(const ModelDescriptor& model) : model_(&model) {}

InlineAdmin& InlineAdmin::fk(std::string column) {
  fk_ = std::move(column);
  return *this;
}
InlineAdmin& InlineAdmin::fields(std::vector<std::string> columns) {
  fields_ = std::move(columns);
  return *this;
}
InlineAdmin& InlineAdmin::stacked() {
  stacked_ = true;
  return *this;
}
InlineAdmin& InlineAdmin::tabular() {
  stacked_ = false;
  return *this;
}
InlineAdmin& InlineAdmin::extra(int count) {
  // Negative counts become 0; for example, extra(-2) stores 0.
  extra_ = std::max(0, count);
  return *this;
}
InlineAdmin& InlineAdmin::max_num(int count) {
  max_num_ = std::max(0, count);
  return *this;
}

// ---- ModelAdmin --------------------------------------------------------------

ModelAdmin::ModelAdmin(const ModelDescriptor& model) : model_(&model) {}

ModelAdmin& ModelAdmin::list_display(std::vector<std::string> paths) {
  // Columns are appended, so calling list_display again adds to the list instead of replacing it.
  // An empty title here means the column's label is used.
  for (std::string& p : paths) columns_.push_back(ListColumn{std::move(p), {}, {}});
  return *this;
}
ModelAdmin& ModelAdmin::list_column(std::string title,
                                    std::function<std::string(const RowData&)> text) {
  // The empty path marks a computed column, which goes after any columns already added.
  columns_.push_back(ListColumn{{}, std::move(title), std::move(text)});
  return *this;
}
ModelAdmin& ModelAdmin::search_fields(std::vector<std::string> paths) {
  // Unlike list_display, this setter and the ones below replace any earlier value.
  search_ = std::move(paths);
  return *this;
}
ModelAdmin& ModelAdmin::list_filter(std::vector<std::string> paths) {
  filters_ = std::move(paths);
  return *this;
}
ModelAdmin& ModelAdmin::fields(std::vector<std::string> columns) {
  fields_ = std::move(columns);
  return *this;
}
ModelAdmin& ModelAdmin::readonly_fields(std::vector<std::string> columns) {
  readonly_ = std::move(columns);
  return *this;
}
ModelAdmin& ModelAdmin::ordering(std::vector<std::string> paths) {
  ordering_ = std::move(paths);
  return *this;
}
ModelAdmin& ModelAdmin::inline_model(InlineAdmin inline_admin) {
  inlines_.push_back(std::move(inline_admin));
  return *this;
}
ModelAdmin& ModelAdmin::list_per_page(std::size_t n) {
  // A count of 0 is raised to 1.
  per_page_ = std::max<std::size_t>(1, n);
  return *this;
}

// With fields {"a","b","c"} and read-only {"b"} the result is {"a","c"}. With no fields set, every
// editable column is taken before read-only names are removed.
std::vector<std::string> ModelAdmin::form_fields() const {
  std::vector<std::string> out;
  if (fields_.empty()) {
    for (const Column& c : model_->columns())
      if (c.is_editable()) out.push_back(c.name());
  } else {
    out = fields_;
  }
  std::erase_if(out, [&](const std::string& name) {
    return std::find(readonly_.begin(), readonly_.end(), name) != readonly_.end();
  });
  return out;
}

// ---- AdminSite ---------------------------------------------------------------

void AdminSite::app_name(std::string app_label, std::string title) {
  // A label already present has its title replaced; otherwise a new pair is appended.
  for (auto& [label, t] : app_names_)
    if (label == app_label) {
      t = std::move(title);
      return;
    }
  app_names_.emplace_back(std::move(app_label), std::move(title));
}

// All checks run before the push_back, so a registration that throws leaves models_ unchanged.
void AdminSite::add(ModelAdmin admin) {
  const ModelDescriptor& model = admin.model();
  for (const ModelAdmin& m : models_)
    if (m.model().table_name() == model.table_name())
      throw std::logic_error("admin: " + model.table_name() + " registered twice");
  std::vector<std::string> list_paths;
  // Computed columns have no path and are not checked.
  for (const ListColumn& c : admin.columns())
    if (!c.path.empty()) list_paths.push_back(c.path);
  check_paths(model, list_paths, "list column");
  check_paths(model, admin.search(), "search field");
  check_paths(model, admin.filters(), "filter");
  check_paths(model, admin.list_ordering(), "ordering");
  check_columns(model, admin.form_fields(), "field");
  check_columns(model, admin.readonly(), "read-only field");
  for (const InlineAdmin& in : admin.inlines()) {
    // A named reference that is not a column yields null here, which the check below rejects.
    const Column* fk = in.fk_name().empty() ? nullptr : in.model().column(in.fk_name());
    if (in.fk_name().empty()) {
      for (const Column& c : in.model().columns())
        if (c.type() == ColumnType::ForeignKey && c.target_table() == model.table_name()) {
          // Without a name, a child with two references to the parent's table is ambiguous and
          // must name one with fk().
          if (fk)
            throw std::logic_error("admin inline " + in.model().table_name() +
                                   ": say which reference (fk)");
          fk = &c;
        }
    }
    // This rejects three cases: no reference found, a named column that is not a reference, and a
    // reference to another table.
    if (!fk || fk->type() != ColumnType::ForeignKey || fk->target_table() != model.table_name())
      throw std::logic_error("admin inline " + in.model().table_name() + " does not reference " +
                             model.table_name());
    check_columns(in.model(), in.field_names(), "inline field");
  }
  // Keep the inline's reference resolved.
  for (InlineAdmin& in : admin.inlines_) {
    if (!in.fk_name().empty()) continue;
    for (const Column& c : in.model().columns())
      if (c.type() == ColumnType::ForeignKey && c.target_table() == model.table_name())
        in.fk(c.name());
  }
  models_.push_back(std::move(admin));
}

// This is a linear search; the first registration matching both the app label and the model name
// is returned.
const ModelAdmin* AdminSite::find(std::string_view app_label, std::string_view model_name) const {
  for (const ModelAdmin& m : models_)
    if (m.model().app_label() == app_label && m.model().model_name() == model_name) return &m;
  return nullptr;
}

std::string AdminSite::app_title(std::string_view app_label) const {
  for (const auto& [label, title] : app_names_)
    if (label == app_label) return title;
  // An app without a title set shows its label.
  return std::string(app_label);
}

}  // namespace tarvelo::framework
