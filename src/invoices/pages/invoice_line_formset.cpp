// Building, binding, validating and saving the line formset.
#include "invoices/pages/invoice_line_formset.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "framework/templates.h"
#include "invoices/pages/einvoice_vat_combinations.h"
#include "invoices/pages/line_vat_options.h"

namespace tarvelo::invoices {
namespace {

// The least number of filled lines a document needs; forms below this index never count as empty
// extras, so an untouched first row is still validated, and an unbound formset always builds at
// least this many forms.
constexpr int kMinLines = 1;
// What a document without a line is told, named as the document is.
static_assert(kMinLines == 1, "the messages below say one line");
// The message for too few lines is chosen by whether the context carries a credit original
// invoice.
constexpr std::string_view kNoLineError = "Rēķinā jābūt vismaz vienai rindai.";
constexpr std::string_view kNoCreditLineError = "Kredītrēķinā jābūt vismaz vienai rindai.";
// Caps how many forms are built from the posted TOTAL_FORMS; a larger count adds a non-form error
// but still builds only the first 1000 forms, and it is rendered as MAX_NUM_FORMS.
constexpr std::size_t kMaxForms = 1000;

// Management field names sit under the formset prefix, e.g. LINES_PREFIX + "-TOTAL_FORMS".
std::string field_name(std::string_view name) {
  return std::string(LINES_PREFIX) + "-" + std::string(name);
}

// Accepts only a whole unsigned number: absent, empty, signed, overflowing or trailing text such
// as "12a" all give nullopt, and the caller treats that as broken management data.
std::optional<std::size_t> parse_count(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::size_t value = 0;
  auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || ptr != text->data() + text->size()) return std::nullopt;
  return value;
}

// The same strict parse for a posted row id; an empty or partly numeric id gives nullopt, and the
// form is then flagged as having an unknown id.
std::optional<std::int64_t> parse_id(const std::string& text) {
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Name and value are HTML-escaped; the element id is "id_" followed by the escaped name.
std::string hidden_input(const std::string& name, const std::string& value) {
  return "<input type=\"hidden\" name=\"" + framework::escape_html(name) + "\" value=\"" +
         framework::escape_html(value) + "\" id=\"id_" + framework::escape_html(name) + "\">";
}

// Gives the per-form prefix "<LINES_PREFIX>-<i>", the same prefix each line form uses for its own
// fields.
std::string form_prefix(std::size_t i) {
  return std::string(LINES_PREFIX) + "-" + std::to_string(i);
}

}  // namespace

// Without data, builds stored lines followed by extra forms; with data, builds exactly as many
// forms as the management data posts, matching posted ids against this invoice's stored lines.
InvoiceLineFormSet::InvoiceLineFormSet(std::shared_ptr<const LineFormContext> context,
                                       std::int64_t invoice_id, const framework::QueryDict* data,
                                       int extra,
                                       std::vector<std::map<std::string, std::string>> initial_rows)
    : context_(std::move(context)) {
  std::vector<InvoiceLine> stored;
  // An invoice_id of 0 is a new document, so there are no stored lines.
  if (invoice_id) stored = lines_of(invoice_id);
  // Maps an extra form's position among the extras, not its form index, to its initial row; extras
  // past the given rows start empty.
  const auto initial_for = [&](std::size_t extra_index) {
    return extra_index < initial_rows.size() ? initial_rows[extra_index]
                                             : std::map<std::string, std::string>{};
  };

  if (!data) {
    initial_count_ = stored.size();
    // For example, 0 stored lines with extra 2 gives max(0,1)+2 = 3 forms, while 3 stored lines
    // with extra 0 gives 3; a negative extra counts as 0.
    const std::size_t total =
        std::max(stored.size(), static_cast<std::size_t>(kMinLines)) + std::max(0, extra);
    for (std::size_t i = 0; i < total; ++i) {
      if (i < stored.size())
        forms_.push_back(std::make_unique<InvoiceLineForm>(form_prefix(i), context_, stored[i],
                                                           std::map<std::string, std::string>{},
                                                           nullptr, true));
      else
        forms_.push_back(std::make_unique<InvoiceLineForm>(form_prefix(i), context_, std::nullopt,
                                                           initial_for(i - stored.size())));
    }
    // unknown_id_ must stay as long as forms_, because is_valid reads it for every form.
    unknown_id_.assign(forms_.size(), false);
    return;
  }

  bound_ = true;
  auto total = parse_count(data->get(field_name("TOTAL_FORMS")));
  auto initial = parse_count(data->get(field_name("INITIAL_FORMS")));
  // With broken management data no forms are built, and is_valid returns false without checking
  // any line.
  if (!total || !initial) {
    management_ok_ = false;
    non_form_errors_.emplace_back("Trūkst formu kopas pārvaldības datu, vai tie ir bojāti.");
    return;
  }
  // More lines than a document takes are refused with the form, not cut off
  // in silence.
  if (*total > kMaxForms)
    non_form_errors_.push_back("Iesniedziet ne vairāk kā " + std::to_string(kMaxForms) +
                               " formas.");
  const std::size_t count = std::min(*total, kMaxForms);
  // INITIAL_FORMS is clamped to the built count, so a larger posted value cannot index past
  // forms_.
  initial_count_ = std::min(*initial, count);
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<InvoiceLine> instance;
    bool unknown = false;
    if (i < initial_count_) {
      // An initial form's posted id must match a stored line of this invoice; a missing or foreign
      // id leaves the form without an instance and marks it unknown.
      auto id = parse_id(data->value(form_prefix(i) + "-id"));
      auto it = std::find_if(stored.begin(), stored.end(),
                             [&](const InvoiceLine& line) { return id && line.id == *id; });
      if (it != stored.end())
        instance = *it;
      else
        unknown = true;
    }
    // Initial forms get the hidden id and no initial texts; extra forms take initial rows counted
    // from the first extra.
    forms_.push_back(std::make_unique<InvoiceLineForm>(
        form_prefix(i), context_, instance,
        i < initial_count_ ? std::map<std::string, std::string>{} : initial_for(i - initial_count_),
        data, i < initial_count_));
    unknown_id_.push_back(unknown);
  }
}

// An extra form counts as empty only when it is bound, past the initial forms, at or beyond
// kMinLines and unchanged.
bool InvoiceLineFormSet::is_empty_extra(std::size_t i) const {
  return bound_ && i >= initial_count_ && i >= static_cast<std::size_t>(kMinLines) &&
         !forms_[i]->has_changed();
}

bool InvoiceLineFormSet::has_cleaned_data(std::size_t i) const {
  if (!bound_ || i >= forms_.size() || forms_[i]->is_deleted() || is_empty_extra(i)) return false;
  // Needs validated_, so this is false for every form until is_valid has run, and false for any
  // form that is_valid gave an error.
  return forms_[i]->form().is_bound() && !forms_[i]->form().has_errors() && validated_;
}

// The result is cached after the first call. Per-form checks run first; the e-invoice VAT,
// document-total and duplicate-original checks run only while everything before them passed.
bool InvoiceLineFormSet::is_valid() {
  if (validated_) return valid_;
  validated_ = true;
  if (!bound_ || !management_ok_) return valid_ = false;
  bool valid = true;
  int filled = 0;
  for (std::size_t i = 0; i < forms_.size(); ++i) {
    InvoiceLineForm& line = *forms_[i];
    // An unknown-id form gets an error on its id, skips its own validation and does not count as
    // filled.
    if (unknown_id_[i]) {
      line.form().add_error("id",
                            "Izvēlieties derīgu izvēli. Šī izvēle nav pieejamo izvēļu sarakstā.");
      valid = false;
      continue;
    }
    if (line.is_deleted() || is_empty_extra(i)) continue;
    // Every non-deleted, non-empty form counts toward the minimum, whether or not it passes.
    ++filled;
    if (!line.is_valid()) valid = false;
  }
  if (filled < kMinLines)
    non_form_errors_.emplace_back(context_->credit_original_invoice ? kNoCreditLineError
                                                                    : kNoLineError);
  // Combinations the e-invoice cannot carry are refused while the lines can
  // still be changed, not found out at export.
  if (valid) {
    std::vector<InvoiceLine> lines;
    // Maps each collected ordinary line back to its form index, because error.line indexes the
    // lines vector rather than forms_.
    std::vector<std::size_t> forms;
    for (std::size_t i = 0; i < forms_.size(); ++i) {
      if (!has_cleaned_data(i) || forms_[i]->is_credit_mode()) continue;
      lines.push_back(forms_[i]->cleaned_line());
      forms.push_back(i);
    }
    for (const LineCombinationError& error : einvoice_vat_combination_errors(lines)) {
      forms_[forms[error.line]]->form().add_error(error.field, error.message);
      valid = false;
    }
  }
  // The document's totals are stored with the same digits as a line's.
  if (valid && !fits_money_digits(cleaned_total()))
    non_form_errors_.emplace_back(DOCUMENT_TOTAL_TOO_LARGE_ERROR);

  // One credit invoice names an original line once.
  std::set<std::int64_t> seen;
  // The loop stops at the first duplicate; the first form naming an original line is accepted, and
  // any later one gets the error.
  for (std::size_t i = 0; valid && i < forms_.size(); ++i) {
    if (!has_cleaned_data(i) || !forms_[i]->is_credit_mode() || forms_[i]->credit_line_ignored())
      continue;
    const std::int64_t original = forms_[i]->cleaned_line().original_line;
    if (original && !seen.insert(original).second) {
      forms_[i]->form().add_error(
          "original_line",
          "Oriģinālā rēķina rindu vienā kredītrēķinā drīkst kreditēt tikai vienu reizi.");
      valid = false;
    }
  }
  // Non-form errors include too many forms, too few lines and a document total too large.
  return valid_ = valid && non_form_errors_.empty();
}

support::Decimal InvoiceLineFormSet::cleaned_total() const {
  // Starts at zero with two minor digits; before is_valid the sum stays zero, because no form has
  // cleaned data yet.
  support::Decimal total = support::Decimal::from_minor(0, 2);
  for (std::size_t i = 0; i < forms_.size(); ++i)
    if (has_cleaned_data(i) && !forms_[i]->credit_line_ignored())
      total += forms_[i]->line_total_value();
  return total;
}

DocumentLines InvoiceLineFormSet::cleaned_lines() const {
  DocumentLines lines;
  for (std::size_t i = 0; i < forms_.size(); ++i) {
    InvoiceLineForm& line = *forms_[i];
    // Only an instance with a nonzero id has a stored row to remove.
    const bool stored = line.instance() && line.instance()->id;
    // A deleted form (or a credit form that credits nothing) takes its
    // stored line away; an empty extra form has nothing to store.
    if (line.is_deleted() || (has_cleaned_data(i) && line.credit_line_ignored())) {
      if (stored) lines.removed.push_back(line.instance()->id);
      continue;
    }
    // save is called without commit, so it only builds the line and writes nothing.
    if (has_cleaned_data(i)) lines.kept.push_back(line.save(0, false));
  }
  return lines;
}

framework::TemplateData InvoiceLineFormSet::to_template() const {
  framework::TemplateData out = framework::TemplateData::object();
  // The counts come from the built forms; for example, a posted TOTAL_FORMS of 1500 is rendered
  // back as 1000.
  out["management_form"] =
      hidden_input(field_name("TOTAL_FORMS"), std::to_string(forms_.size())) +
      hidden_input(field_name("INITIAL_FORMS"), std::to_string(initial_count_)) +
      hidden_input(field_name("MIN_NUM_FORMS"), std::to_string(kMinLines)) +
      hidden_input(field_name("MAX_NUM_FORMS"), std::to_string(kMaxForms));
  framework::TemplateData& list = out["forms"] = framework::TemplateData::list();
  for (std::size_t i = 0; i < forms_.size(); ++i) {
    framework::TemplateData entry = forms_[i]->to_template();
    entry["index"] = i;
    list.push_back(std::move(entry));
  }
  // A blank form with the "__prefix__" placeholder in its prefix, rendered so the page script can
  // copy it to add rows.
  InvoiceLineForm empty(std::string(LINES_PREFIX) + "-__prefix__", context_, std::nullopt);
  out["empty_form"] = empty.to_template();
  // The row's data-prefix carries the placeholder the page script replaces.
  out["empty_form"]["index"] = "__prefix__";
  framework::TemplateData& errors = out["non_form_errors"] = framework::TemplateData::list();
  for (const std::string& e : non_form_errors_) errors.push_back(e);
  out["has_non_form_errors"] = !non_form_errors_.empty();
  out["total_form_count"] = forms_.size();
  out["prefix"] = LINES_PREFIX;
  return out;
}

}  // namespace tarvelo::invoices
