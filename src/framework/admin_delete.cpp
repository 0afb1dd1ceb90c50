// The delete page: a confirmation listing what the deletion also removes, or
// the rows that protect the row (then nothing can be deleted).
#include "framework/admin_pages_internal.h"
#include "framework/errors.h"
#include "framework/messages.h"
#include "framework/model_query.h"
#include "framework/templates.h"

namespace tarvelo::framework::admin_detail {
namespace {

// Builds a template list of {model, text} entries, starting at index `skip`; with three items and
// skip 1 it yields two entries, and a skip at or past the size yields an empty list.
TemplateData items_template(const std::vector<DeletePlan::Item>& items, std::size_t skip) {
  TemplateData out = TemplateData::list();
  for (std::size_t i = skip; i < items.size(); ++i)
    out.push_back(TemplateData{{"model", items[i].model->singular()}, {"text", items[i].text}});
  return out;
}

}  // namespace

// A GET shows the plan from plan_delete. A POST tries the deletion and redirects to the change
// list. If delete_row throws ProtectedError, the page is shown again with that error's plan and a
// flash error. A missing row is a 404 before either path runs.
Response delete_page(Request& request, const AdminSite& site, const ModelAdmin& admin,
                     std::int64_t pk) {
  const ModelDescriptor& model = admin.model();
  std::optional<RowData> row = get(model, pk);
  if (!row) throw Http404("No such row");
  // The row's text is taken before any deletion, because the success message needs it after the
  // row is gone.
  const std::string text = model.display_text(*row);
  DeletePlan plan;
  if (request.method == "POST") {
    try {
      delete_row(model, pk);
      flash_success(request, "Dzēsts ieraksts (" + model.singular() + ") “" + text + "”.");
      return Response::redirect(changelist_url(model));
    } catch (const ProtectedError& e) {
      plan = e.plan();
      flash_error(request, "Ierakstu nevar dzēst: uz to atsaucas aizsargāti ieraksti.");
    }
  } else {
    plan = plan_delete(model, pk);
  }
  TemplateData ctx = page_context(request, site, "Dzēst: " + model.singular(), &admin);
  ctx["object_text"] = text;
  ctx["singular"] = model.singular();
  ctx["allowed"] = plan.allowed();
  ctx["protected"] = items_template(plan.protected_by, 0);
  ctx["also_deleted"] = items_template(plan.deleted, 1);  // the first is the row itself
  // A plan whose only deleted item is the row itself gives false here, which matches the empty
  // also_deleted list.
  ctx["has_also_deleted"] = plan.deleted.size() > 1;
  ctx["set_null"] = items_template(plan.set_null, 0);
  ctx["has_set_null"] = !plan.set_null.empty();
  ctx["change_url"] = change_url(model, pk);
  return render(request, "admin/delete_confirmation.html", ctx);
}

}  // namespace tarvelo::framework::admin_detail
