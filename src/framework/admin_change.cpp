// The add and change pages: the model form, read-only fields and the inline
// editors, validated together (column rules and clean for every row) and
// saved in one transaction.
#include "db/database.h"
#include "db/transaction.h"
#include "framework/admin_pages_internal.h"
#include "framework/errors.h"
#include "framework/formset.h"
#include "framework/messages.h"
#include "framework/model_form.h"
#include "framework/model_query.h"
#include "framework/model_values.h"
#include "framework/templates.h"

namespace tarvelo::framework::admin_detail {
namespace {

// An explicit field list wins. Otherwise every editable column is used except the foreign key to
// the parent, which validate_editor and the save set in code.
std::vector<std::string> inline_fields(const InlineAdmin& in) {
  if (!in.field_names().empty()) return in.field_names();
  std::vector<std::string> out;
  for (const Column& c : in.model().columns())
    if (c.is_editable() && c.name() != in.fk_name()) out.push_back(c.name());
  return out;
}

// One inline editor: its formset over the parent's existing child rows.
struct InlineEditor {
  // Points at the site's registration and does not own it, so that registration must outlive the
  // editor.
  const InlineAdmin* admin = nullptr;
  std::vector<std::string> fields;
  // The parent's current child rows. This stays empty on the add page, where there is no parent
  // yet.
  std::vector<RowData> existing;
  // Held by pointer so the editor can be moved into the vector in change_page while the formset
  // stays put.
  std::unique_ptr<Formset> formset;
  // Filled by validation: rows to save and ids to delete.
  std::vector<RowData> to_save;
  std::vector<std::int64_t> to_delete;
};

InlineEditor make_editor(const InlineAdmin& in, std::optional<std::int64_t> parent) {
  InlineEditor e;
  e.admin = &in;
  e.fields = inline_fields(in);
  const ModelDescriptor& child = in.model();
  // One query for all of the parent's children, filtered on the foreign key.
  if (parent) e.existing = list(child, Query().where(in.fk_name(), *parent));
  // The fields are built once (a reference's choices are one query).
  std::vector<Field> prototypes;
  // Each prototype starts with the column default as its initial text. The factory lambda copies
  // these by value, so every extra form shows the defaults without building its fields again.
  for (const std::string& name : e.fields) {
    const Column& c = *child.column(name);
    Field f = model_field(c);
    f.initial(form_text(c, c.make_default()));
    prototypes.push_back(std::move(f));
  }
  e.formset = std::make_unique<Formset>(child.model_name() + "_set", [prototypes] {
    Form form;
    for (const Field& f : prototypes) form.add(f);
    return form;
  });
  // Deleting is always offered. A maximum is enforced only when the registration gives one.
  e.formset->extra(in.extra_count()).can_delete(true);
  if (in.max_count()) e.formset->max_num(*in.max_count()).validate_max(true);
  std::vector<std::map<std::string, std::string>> initial;
  for (const RowData& row : e.existing) {
    // Each initial form carries the row's "id", which is what id_of reads back when
    // validate_editor matches a posted form to an existing row.
    std::map<std::string, std::string> values{{"id", std::to_string(row.id())}};
    for (const std::string& name : e.fields)
      values[name] = form_text(*child.column(name), row.get(name));
    initial.push_back(std::move(values));
  }
  e.formset->set_initial(std::move(initial));
  return e;
}

// Validates the bound editor's rows with the column rules and clean; the
// parent's id is `parent` (0 while adding, filled in on save).
bool validate_editor(InlineEditor& e, std::int64_t parent) {
  Formset& fs = *e.formset;
  // This starts from the formset's own validity (such as the maximum) and then checks each form,
  // so errors are gathered for all forms rather than stopping at the first.
  bool ok = fs.is_valid();
  const ModelDescriptor& child = e.admin->model();
  for (std::size_t i = 0; i < fs.size(); ++i) {
    if (fs.is_empty(i)) continue;
    RowData row;
    if (i < fs.initial_count()) {
      auto id = fs.id_of(i);
      // A posted id is accepted only if it is among this parent's rows as loaded. An id that
      // belongs to another parent, or that has been deleted, gets a form error instead of being
      // changed.
      auto it = std::find_if(e.existing.begin(), e.existing.end(),
                             [&](const RowData& r) { return id && r.id() == *id; });
      if (it == e.existing.end()) {
        // Only the parent's own rows may be changed or deleted here.
        fs.form(i).add_error("", "Šis ieraksts vairs nepastāv vai nepieder šim ierakstam.");
        ok = false;
        continue;
      }
      // An existing row marked for deletion is queued without validating its fields; a new form
      // marked for deletion is simply dropped.
      if (fs.is_deleted(i)) {
        e.to_delete.push_back(*id);
        continue;
      }
      // The existing row is the base, so columns that the editor does not show keep their stored
      // values.
      row = *it;
    } else if (fs.is_deleted(i)) {
      continue;
    }
    Form& form = fs.form(i);
    if (!form.is_valid()) {
      ok = false;
      continue;
    }
    for (const std::string& name : e.fields)
      row.set(name, storage_from_form(*child.column(name), form));
    // The foreign key is set before validate_row, so rules that read it see the parent. While
    // adding this is 0, and the save replaces it with the new id.
    row.set(e.admin->fk_name(), parent);
    ValidationErrors errors = validate_row(child, row);
    for (const auto& [field, message] : errors.entries()) {
      // An error on a column that the editor does not show goes to the form's non-field errors, so
      // it is still displayed.
      bool shown = std::find(e.fields.begin(), e.fields.end(), field) != e.fields.end();
      form.add_error(shown ? field : std::string(), message);
    }
    if (!errors.empty()) {
      ok = false;
      continue;
    }
    e.to_save.push_back(std::move(row));
  }
  return ok;
}

TemplateData editor_template(const InlineEditor& e) {
  TemplateData fs = e.formset->to_template();
  TemplateData out;
  const ModelDescriptor& child = e.admin->model();
  out["title"] = child.plural();
  out["stacked"] = e.admin->is_stacked();
  out["management_form"] = fs["management_form"];
  out["non_form_errors"] = fs["non_form_errors"];
  TemplateData& headers = out["headers"] = TemplateData::list();
  for (const std::string& name : e.fields) headers.push_back(child.column(name)->label_text());
  TemplateData& forms = out["forms"] = TemplateData::list();
  for (const TemplateData& f : fs["forms"].items()) {
    TemplateData entry;
    TemplateData& visible = entry["fields"] = TemplateData::list();
    std::string hidden, del;
    for (const TemplateData& field : f.find("fields")->items()) {
      const std::string& name = field.find("name")->as_string();
      // Hidden inputs are concatenated into one HTML string. The field whose name ends in
      // "-DELETE" (7 characters) becomes the delete control, and everything else is a visible
      // column.
      if (field.find("is_hidden")->as_bool())
        hidden += field.find("html")->as_string();
      else if (name.size() >= 7 && name.compare(name.size() - 7, 7, "-DELETE") == 0)
        del = field.find("html")->as_string();
      else
        visible.push_back(field);
    }
    entry["hidden_html"] = hidden;
    entry["delete_html"] = del;
    entry["non_field_errors"] = *f.find("non_field_errors");
    entry["has_non_field_errors"] = f.find("non_field_errors")->size() > 0;
    forms.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

Response change_page(Request& request, const AdminSite& site, const ModelAdmin& admin,
                     std::optional<std::int64_t> pk) {
  const ModelDescriptor& model = admin.model();
  std::optional<RowData> instance;
  if (pk) {
    // A missing row gives 404 before any form is built.
    instance = get(model, *pk);
    if (!instance) throw Http404("No such row");
  }
  ModelForm mf(model, instance, admin.form_fields());
  std::vector<InlineEditor> editors;
  // The editors are built before binding, so their existing rows and initial forms are in place on
  // both GET and POST.
  for (const InlineAdmin& in : admin.inlines()) editors.push_back(make_editor(in, pk));

  if (request.method == "POST") {
    mf.bind(request);
    for (InlineEditor& e : editors) e.formset->bind(request);
    bool ok = mf.is_valid();
    // validate_editor is called before `&& ok`, so every editor runs, and its forms get their
    // errors, even after an earlier one has failed.
    for (InlineEditor& e : editors) ok = validate_editor(e, pk.value_or(0)) && ok;
    if (ok) {
      try {
        std::int64_t id = db::write_transaction(db::connection(), [&] {
          // The parent is saved first so its id is known. Within each editor, deletes run before
          // saves, and every saved row gets the saved id as its foreign key.
          std::int64_t saved = mf.save();
          for (InlineEditor& e : editors) {
            for (std::int64_t child : e.to_delete) delete_row(e.admin->model(), child);
            for (RowData& row : e.to_save) {
              row.set(e.admin->fk_name(), saved);
              save(e.admin->model(), row);
            }
          }
          return saved;
        });
        // The row is read again so the message shows its display text as stored.
        std::string text = model.display_text(*get(model, id));
        flash_success(request, std::string(pk ? "Saglabāts" : "Pievienots") + " ieraksts (" +
                                   model.singular() + ") “" + text + "”.");
        // The name of the pressed button picks the redirect: continue editing, add another, or
        // back to the list.
        if (request.form.contains("_continue")) return Response::redirect(change_url(model, id));
        if (request.form.contains("_addanother")) return Response::redirect(add_url(model));
        return Response::redirect(changelist_url(model));
      } catch (const ProtectedError& e) {
        std::string blockers;
        for (const auto& item : e.plan().protected_by)
          blockers +=
              (blockers.empty() ? "" : ", ") + item.model->singular() + " “" + item.text + "”";
        flash_error(request, "Rindu nevar dzēst, jo uz to atsaucas: " + blockers +
                                 ". Nekas netika saglabāts.");
      }
    } else {
      flash_error(request, "Lūdzu, izlabojiet zemāk norādītās kļūdas.");
    }
  }

  std::string title = (pk ? "Mainīt: " : "Pievienot: ") + model.singular();
  TemplateData ctx = page_context(request, site, title, &admin);
  ctx["form"] = mf.form().to_template();
  TemplateData& readonly = ctx["readonly"] = TemplateData::list();
  // Read-only values are shown only on the change page; the add page has no row to read them from.
  if (instance)
    for (const std::string& name : admin.readonly()) {
      const Column* c = model.column(name);
      readonly.push_back(
          TemplateData{{"label", c->label_text()}, {"text", shown_value(*c, instance->get(name))}});
    }
  TemplateData& inlines = ctx["inlines"] = TemplateData::list();
  for (const InlineEditor& e : editors) inlines.push_back(editor_template(e));
  ctx["is_change"] = pk.has_value();
  if (pk) {
    ctx["object_text"] = model.display_text(*instance);
    ctx["delete_url"] = delete_url(model, *pk);
    // Only user rows get the password-change link.
    if (is_user_model(model))
      ctx["password_url"] = "/admin/auth/user/" + std::to_string(*pk) + "/password/";
  }
  ctx["list_url"] = changelist_url(model);
  ctx["has_files"] = false;
  return render(request, "admin/change_form.html", ctx);
}

}  // namespace tarvelo::framework::admin_detail
