// The change list: registered columns, search over registered paths, filters
// for choices, flags, references, dates and plain values, sorting by the
// registered columns only, and pages of 100.
#include <chrono>

#include "framework/admin_pages_internal.h"
#include "framework/model_query.h"
#include "framework/model_registry.h"
#include "framework/model_values.h"
#include "framework/pagination.h"
#include "framework/query_dict.h"
#include "framework/templates.h"
#include "support/clock.h"
#include "support/text.h"

namespace tarvelo::framework::admin_detail {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

struct Option {
  std::string value;  // "" for every row
  std::string label;
};

// The query string of this page with `name` set to `value` (removed when
// empty), without the page number.
std::string link_with(const Request& request, std::string_view name, const std::string& value) {
  // The page number is always dropped, so a new filter or sort starts at the first page. When
  // nothing is left, "?" is returned so the link still targets this page.
  QueryDict q = request.query;
  q.remove("page");
  if (value.empty())
    q.remove(name);
  else
    q.set(name, value);
  std::string encoded = q.urlencode();
  return encoded.empty() ? "?" : "?" + encoded;
}

// A filter value typed for its column, or none when it cannot be one.
std::optional<db::Value> typed_param(const Column* column, const std::string& text) {
  if (!column) return std::nullopt;
  switch (column->type()) {
    // For these types the text is read through RowData::integer, and text it cannot read yields
    // none, so no condition is added. Any other type is compared as text.
    case ColumnType::Integer:
    case ColumnType::Decimal:
    case ColumnType::Boolean:
    case ColumnType::ForeignKey: {
      RowData probe;
      probe.set("v", text);
      if (auto n = probe.integer("v")) return db::Value(*n);
      return std::nullopt;
    }
    default:
      return db::Value(text);
  }
}

// [from, to) of a date filter choice, as ISO dates. The days are Riga days,
// the ones the list shows its times in, so "today" holds what was made after
// Riga's midnight whatever the computer's own time zone.
std::optional<std::pair<std::string, std::string>> date_range(const std::string& choice) {
  // Each range starts at its `from` and runs up to, but not including, its `to`.
  year_month_day today = support::riga_today();
  sys_days from, to;
  if (choice == "today") {
    from = sys_days(today);
    to = from + days(1);
  } else if (choice == "past_7_days") {
    to = sys_days(today) + days(1);
    // `to` is tomorrow and `from` is eight days earlier, so "past 7 days" covers today plus the
    // seven days before it.
    from = to - days(8);
  } else if (choice == "this_month") {
    from = sys_days(today.year() / today.month() / 1);
    // Adding a month to the first of the month rolls a December into January of the next year, so
    // the end is always the next month's first day.
    to = sys_days((today.year() / today.month() / 1) + std::chrono::months(1));
  } else if (choice == "this_year") {
    from = sys_days(today.year() / 1 / 1);
    to = sys_days((today.year() + std::chrono::years(1)) / 1 / 1);
  } else {
    return std::nullopt;
  }
  return std::make_pair(support::format_iso_date(year_month_day(from)),
                        support::format_iso_date(year_month_day(to)));
}

// The filter's choices and, when one is chosen, its conditions on `query`.
TemplateData filter_block(const Request& request, const ModelDescriptor& model,
                          const std::string& path, Query& query) {
  const Column* column = column_at(model, path);
  const std::string chosen = request.query.value(path);
  std::vector<Option> options;
  bool date_like =
      column && (column->type() == ColumnType::Date || column->type() == ColumnType::DateTime);
  if (date_like) {
    options = {{"", "Jebkurš datums"},
               {"today", "Šodien"},
               {"past_7_days", "Pēdējās 7 dienas"},
               {"this_month", "Šajā mēnesī"},
               {"this_year", "Šajā gadā"}};
    if (auto range = date_range(chosen)) {
      std::string from = range->first, to = range->second;
      // A date-time column is compared against Riga midnights converted to UTC text. If the
      // conversion fails, the plain date is used. A date column compares the ISO dates directly.
      if (column->type() == ColumnType::DateTime) {
        from = riga_input_to_utc_text(from + " 00:00").value_or(from);
        to = riga_input_to_utc_text(to + " 00:00").value_or(to);
      }
      query.where(path, Op::Ge, from).where(path, Op::Lt, to);
    }
  } else {
    options.push_back({"", "Visi"});
    if (column && !column->choice_list().empty()) {
      for (const Choice& c : column->choice_list()) options.push_back({c.value, c.label});
    } else if (column && column->type() == ColumnType::Boolean) {
      options.push_back({"1", "Jā"});
      options.push_back({"0", "Nē"});
    } else if (column && column->type() == ColumnType::ForeignKey) {
      // One option for every row of the referenced table, labelled with its display text.
      const ModelDescriptor& target = model_for_table(column->target_table());
      for (const RowData& row : list(target))
        options.push_back({std::to_string(row.id()), target.display_text(row)});
    } else if (column) {
      // A plain column offers at most 200 of its distinct stored values. Each option's value is
      // the stored value's text, so it can match the query parameter.
      for (const db::Value& v : distinct_values(model, path, 200)) {
        RowData holder;  // the stored value as the parameter's text
        holder.set("v", v);
        options.push_back({holder.text("v"), display_value(*column, v)});
      }
    }
    // A chosen value adds a condition only when it is one of the listed options. Any other value
    // in the URL filters nothing, and that includes a value beyond the first 200.
    bool known = false;
    for (const Option& o : options) known = known || (!chosen.empty() && o.value == chosen);
    if (known)
      if (auto value = typed_param(column, chosen)) query.where(path, *value);
  }
  TemplateData block;
  block["title"] = column ? column->label_text() : path;
  TemplateData& list_data = block["options"] = TemplateData::list();
  bool any_selected = false;
  for (const Option& o : options)
    any_selected = any_selected || (!o.value.empty() && o.value == chosen);
  for (const Option& o : options) {
    // The "all" option is selected whenever no real option matches, so an unknown value in the URL
    // shows "all", in line with it filtering nothing.
    bool selected = o.value.empty() ? !any_selected : o.value == chosen;
    list_data.push_back(TemplateData{
        {"label", o.label}, {"url", link_with(request, path, o.value)}, {"selected", selected}});
  }
  return block;
}

std::string column_title(const ModelDescriptor& model, const ListColumn& c) {
  if (!c.title.empty()) return c.title;
  const Column* column = column_at(model, c.path);
  // A path that names no column is taken as the id, with "ID" as its title.
  return column ? column->label_text() : std::string("ID");
}

// The shown texts of one list column for the page's rows.
std::vector<std::string> cells_of(const ModelDescriptor& model, const ListColumn& c,
                                  const std::vector<RowData>& rows) {
  std::vector<std::string> out;
  // A text function wins. An empty path shows the row's display text; otherwise the values are
  // read along the path.
  if (c.text) {
    for (const RowData& row : rows) out.push_back(c.text(row));
    return out;
  }
  if (c.path.empty()) {
    for (const RowData& row : rows) out.push_back(model.display_text(row));
    return out;
  }
  std::vector<db::Value> values = path_values(model, rows, c.path);
  const Column* column = column_at(model, c.path);
  if (column && column->type() == ColumnType::ForeignKey) {
    // All ids are looked up in one call to display_texts. A missing id, or an id with no text,
    // shows "-".
    std::vector<std::int64_t> ids;
    for (const db::Value& v : values)
      if (auto* id = std::get_if<std::int64_t>(&v)) ids.push_back(*id);
    auto texts = display_texts(model_for_table(column->target_table()), ids);
    for (const db::Value& v : values) {
      auto* id = std::get_if<std::int64_t>(&v);
      out.push_back(id && texts.count(*id) ? texts[*id] : std::string("-"));
    }
    return out;
  }
  for (const db::Value& v : values) {
    RowData holder;
    holder.set("v", v);
    out.push_back(column ? display_value(*column, v) : holder.text("v"));  // no column: the id
  }
  return out;
}

}  // namespace

Response changelist_page(Request& request, const AdminSite& site, const ModelAdmin& admin) {
  const ModelDescriptor& model = admin.model();
  Query query;

  TemplateData ctx =
      page_context(request, site, "Izvēlieties ierakstu, ko mainīt: " + model.singular(), &admin);
  TemplateData& filters = ctx["filters"] = TemplateData::list();
  // Filters add their conditions to `query` before the count, so both the total and the page
  // reflect them.
  for (const std::string& path : admin.filters())
    filters.push_back(filter_block(request, model, path, query));
  ctx["has_filters"] = !admin.filters().empty();

  const std::string q = support::trim(request.query.value("q"));
  if (!admin.search().empty() && !q.empty()) {
    // Each space-separated term adds one any_of group: one Contains condition per search path.
    // Empty pieces from repeated spaces are skipped.
    for (const std::string& term : support::split(q, ' ')) {
      std::string t = support::trim(term);
      if (t.empty()) continue;
      std::vector<Condition> alternatives;
      for (const std::string& path : admin.search())
        alternatives.push_back(Condition::of(path, Op::Contains, t));
      query.any_of(std::move(alternatives));
    }
  }
  ctx["has_search"] = !admin.search().empty();
  ctx["q"] = q;

  std::vector<ListColumn> columns = admin.columns();
  // The fallback column has an empty path, so it shows each row's display text and offers no sort
  // link.
  if (columns.empty()) columns.push_back(ListColumn{{}, model.singular(), {}});

  // Sorting only by a registered list column.
  const std::string o = request.query.value("o");
  // A leading '-' means descending. The whole `o`, sign included, goes to order_by, but only when
  // its path names a list column that has a path. Otherwise the registered ordering applies.
  const std::string sort_path = !o.empty() && o.front() == '-' ? o.substr(1) : o;
  bool sorted = false;
  for (const ListColumn& c : columns) sorted = sorted || (!c.path.empty() && c.path == sort_path);
  if (sorted)
    query.order_by({o});
  else if (!admin.list_ordering().empty())
    query.order_by(admin.list_ordering());

  // The count is taken before limit and offset are added, so it covers every matching row.
  PageInfo info = paginate(request, count(model, query), admin.per_page());
  query.limit(info.per_page).offset(info.offset);
  std::vector<RowData> rows = list(model, query);

  TemplateData& headers = ctx["headers"] = TemplateData::list();
  std::vector<std::vector<std::string>> cells;
  for (const ListColumn& c : columns) {
    TemplateData h;
    h["title"] = column_title(model, c);
    if (!c.path.empty()) {
      bool here = sorted && sort_path == c.path;
      bool descending = here && o.front() == '-';
      // The link flips the order. With o=total, the total column links to "-total". With o=-total,
      // or with the list sorted on another column, it links to "total".
      h["sort_url"] = link_with(request, "o", here && !descending ? "-" + c.path : c.path);
      h["sorted_asc"] = here && !descending;
      h["sorted_desc"] = descending;
    }
    headers.push_back(std::move(h));
    // The cells are gathered column by column, so each column's lookups run once for the whole
    // page. The loop below turns them into rows.
    cells.push_back(cells_of(model, c, rows));
  }
  TemplateData& out = ctx["rows"] = TemplateData::list();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    TemplateData row;
    TemplateData& row_cells = row["cells"] = TemplateData::list();
    for (std::size_t c = 0; c < columns.size(); ++c) {
      TemplateData cell{{"text", cells[c][r]}};
      // Only the first cell links to the row's change page.
      if (c == 0) cell["link"] = change_url(model, rows[r].id());
      row_cells.push_back(std::move(cell));
    }
    out.push_back(std::move(row));
  }
  ctx.merge(pagination_context(request, info, {}));
  std::string rest = pagination_query(request);
  // The link ends in "page=", so the template appends the page number, after the other kept
  // parameters joined with "&".
  ctx["page_link"] = "?" + (rest.empty() ? std::string() : rest + "&") + "page=";
  ctx["count"] = info.count;
  ctx["add_url"] = add_url(model);
  ctx["singular"] = model.singular();
  ctx["plural"] = model.plural();
  ctx["list_url"] = changelist_url(model);
  ctx["is_empty"] = rows.empty();
  return render(request, "admin/change_list.html", ctx);
}

}  // namespace tarvelo::framework::admin_detail
