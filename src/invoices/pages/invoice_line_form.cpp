// The line form: its fields in the two modes, the catalogue prefill, the VAT
// reference rules and the amounts of ordinary and credit lines.
#include "invoices/pages/invoice_line_form.h"

#include <algorithm>
#include <charconv>

#include "db/connection.h"
#include "db/database.h"
#include "framework/templates.h"
#include "invoices/codes/einvoice_units.h"
#include "invoices/codes/einvoice_vat_references.h"
#include "invoices/financial_status.h"
#include "invoices/pages/editor_data_cache.h"
#include "invoices/pages/line_vat_options.h"
#include "invoices/pages/quantity_decimal_field.h"
#include "invoices/quantity_format.h"
#include "products/decimal_fields.h"
#include "support/text.h"

namespace tarvelo::invoices {
namespace {

using framework::Field;
using framework::Form;
using framework::TemplateData;
using products::LocalDecimalField;
using support::Decimal;

constexpr std::string_view kNoOriginal =
    "Kredītrēķina rindai jābūt piesaistītai oriģinālā rēķina rindai.";
constexpr std::string_view kOtherInvoice =
    "Kredītrēķina rinda neatbilst izvēlētajam oriģinālajam rēķinam.";
constexpr std::string_view kAboveOriginal =
    "Atgrieztais daudzums nedrīkst pārsniegt oriģinālo daudzumu.";

// Trims the text and parses all of it as a signed 64-bit integer; empty text, non-digits, trailing
// characters, overflow, zero and negative values all give nullopt. For example, " 42 " gives 42,
// while "42x" and "0" give nothing.
std::optional<std::int64_t> parse_id(std::string_view text) {
  std::string trimmed = support::trim(text);
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (trimmed.empty() || ec != std::errc() || ptr != trimmed.data() + trimmed.size() || value <= 0)
    return std::nullopt;
  return value;
}

// Any value other than empty, "false", "0" or "off" counts as set, so "on" or "1" is true. The
// comparison is case-sensitive, so "False" is also true.
bool truthy(std::string_view v) { return !(v.empty() || v == "false" || v == "0" || v == "off"); }

// Money is always shown with two decimals through LocalDecimalField's display.
std::string money_text(const Decimal& value) { return LocalDecimalField::display(value, 2); }

// Linear search of STRUCTURED_VAT_REFERENCE_KEYS for the exact key.
bool is_structured(std::string_view key) {
  return std::find(STRUCTURED_VAT_REFERENCE_KEYS.begin(), STRUCTURED_VAT_REFERENCE_KEYS.end(),
                   key) != STRUCTURED_VAT_REFERENCE_KEYS.end();
}

// Tries the unit text first, then the unit code. When neither is a known unit, the raw unit text
// is kept as typed.
std::string display_unit_of(std::string_view unit, std::string_view unit_code) {
  const EinvoiceUnit* known = normalize_unit(unit);
  if (!known) known = normalize_unit(unit_code);
  return known ? std::string(known->display_code) : std::string(unit);
}

// What a credit row shows of the line it corrects. These texts always come
// from the stored original line, never from a post.
std::vector<std::pair<std::string, std::string>> original_line_texts(const InvoiceLine& line) {
  // The same pairs serve two places: build_fields uses them as starting values, and bind uses them
  // to overwrite posted values. The unit is the stored text as it stands, not normalized, and the
  // unit code is not among them.
  return {{"description", line.description},
          {"quantity", QuantityDecimalField::display(line.quantity)},
          {"unit", line.unit},
          {"unit_price", money_text(line.unit_price)},
          {"vat_option", line_vat_option(line.vat_category, line.vat_rate)},
          {"vat_reference", line.vat_reference},
          {"vat_reference_custom", line.vat_reference_custom}};
}

}  // namespace

// Built once on first call; a function-local static is initialized thread-safely.
const ChoiceList& CREDIT_CORRECTION_TYPE_FORM_CHOICES() {
  static const ChoiceList choices = {{std::string(CREDIT_CORRECTION_QUANTITY), "Atgriešana"},
                                     {std::string(CREDIT_CORRECTION_PRICE), "Atlaide"}};
  return choices;
}

// Fills the shared context once for a page. It loads the catalogue, the lines of the credited
// invoice, and how much of each line earlier credits have already returned. It also loads the VAT
// group balances, taken from `left` when given and computed otherwise.
void LineFormContext::load(const CreditLeft* left) {
  loaded = true;
  kept.reset();
  if (company_id) {
    kept = editor_catalogue(*company_id);
    // The aliasing constructor points at the catalogue's item list while sharing ownership of the
    // whole catalogue, so the list lives as long as `items` does.
    items = std::shared_ptr<const std::vector<products::ProductService>>(kept, &kept->items);
  } else {
    items = std::make_shared<const std::vector<products::ProductService>>(
        products::product_service_model().list(
            framework::Query().order_by({"name", "code", "id"})));
  }
  original_lines.clear();
  returned_before.clear();
  // Without a credited invoice, the two maps stay empty and credit_groups is left as it was.
  if (!credit_original_invoice) return;
  for (InvoiceLine& line : lines_of(credit_original_invoice->id))
    original_lines.emplace(line.id, line);
  // What applied credit invoices already returned of each original line.
  for (const db::Row& row : db::connection().query(
           "SELECT l.original_line_id, COALESCE(SUM(l.credit_return_quantity), 0) "
           "FROM invoices_invoiceline l JOIN invoices_invoice c ON c.id = l.invoice_id "
           "WHERE c.original_invoice_id = ? AND c.document_type = ? AND " +
               applicable_credit_status_sql("c") +
               " AND c.id <> ? AND l.credit_correction_type = ? "
               "AND l.original_line_id IS NOT NULL GROUP BY l.original_line_id",
           credit_original_invoice->id, std::string(DOCUMENT_TYPE_CREDIT), editing_credit_invoice,
           std::string(CREDIT_CORRECTION_QUANTITY)))
    returned_before[row.get_int(0)] = Decimal::from_minor(row.get_int(1), 3);
  // A precomputed balance is copied as is, and credit_balance is not called.
  if (left) {
    credit_groups = left->groups;
    return;
  }
  // Only the id of the edited credit is set on this bare Invoice handed to credit_balance.
  Invoice editing;
  editing.id = editing_credit_invoice;
  credit_groups = credit_balance(*credit_original_invoice, &editing);
}

// The order of steps matters. The selected item is known before the offered list is built, the
// original line before the mode is chosen, and the mode, correction type and lock before the
// fields are built. Binding comes last, once disabled_ is filled.
InvoiceLineForm::InvoiceLineForm(std::string prefix, std::shared_ptr<const LineFormContext> context,
                                 std::optional<InvoiceLine> instance,
                                 const std::map<std::string, std::string>& initial,
                                 const framework::QueryDict* data, bool with_id, bool can_delete)
    : context_(std::move(context)), instance_(std::move(instance)) {
  form_.set_prefix(std::move(prefix));
  // Reads the posted value under this row's prefixed name; with no post it gives an empty string.
  const auto submitted = [&](std::string_view name) -> std::string {
    return data ? data->value(form_.html_name(name)) : std::string();
  };
  const auto initial_of = [&](const std::string& name) -> std::string {
    auto it = initial.find(name);
    return it == initial.end() ? std::string() : it->second;
  };

  // The selected item and the original line, as the form will know them.
  std::optional<std::int64_t> selected;
  // Priority for the item is the saved line, then the post, then `initial`. For the original line
  // below, `initial` comes before the post.
  if (instance_ && instance_->product_service) selected = instance_->product_service;
  if (!selected) selected = parse_id(submitted("product_service"));
  if (!selected) selected = parse_id(initial_of("product_service"));
  // Inactive items are dropped unless selected, so a line saved with an item that was later
  // deactivated still shows it.
  for (const products::ProductService& item : *context_->items)
    if (item.is_active || (selected && item.id == *selected)) offered_items_.push_back(&item);

  std::optional<std::int64_t> original_id;
  if (instance_ && instance_->original_line) original_id = instance_->original_line;
  if (!original_id) original_id = parse_id(initial_of("original_line"));
  if (!original_id) original_id = parse_id(submitted("original_line"));
  if (original_id) original_ = find_line(*original_id);
  // A row is a credit row when the page credits an invoice or the row resolves to an original
  // line.
  credit_mode_ = context_->credit_original_invoice.has_value() || original_.has_value();

  if (credit_mode_) {
    // A posted type is used only if it is one of the two known kinds. Otherwise a saved line's
    // type wins over `initial`, even an empty one, and anything still unknown becomes a quantity
    // return.
    std::string type = submitted("credit_correction_type");
    if (type != CREDIT_CORRECTION_QUANTITY && type != CREDIT_CORRECTION_PRICE) {
      type = initial_of("credit_correction_type");
      if (instance_) type = instance_->credit_correction_type;
    }
    if (type != CREDIT_CORRECTION_QUANTITY && type != CREDIT_CORRECTION_PRICE)
      type = std::string(CREDIT_CORRECTION_QUANTITY);
    correction_type_ = type;
  }

  // Only stored rows (nonzero id) are locked, and only when the context locks figures.
  locked_ = context_->figures_locked && instance_ && instance_->id;
  if (with_id) form_.add(Field::hidden("id").optional());
  build_fields(initial, data);
  // A locked row gets no delete checkbox.
  if (can_delete && !locked_) form_.add(Field::checkbox("DELETE").label("Dzēst"));
  if (with_id && instance_) form_.set_initial("id", std::to_string(instance_->id));
  // Cleaning picks the credit or ordinary rules by the mode fixed above.
  form_.on_clean([this](Form& form) {
    if (credit_mode_)
      clean_credit(form);
    else
      clean_ordinary(form);
  });
  if (data) bind(*data);
}

void InvoiceLineForm::build_fields(const std::map<std::string, std::string>& initial,
                                   const framework::QueryDict*) {
  // In credit mode every content field becomes an optional hidden field with just its name; the
  // labels and attributes built here are dropped, since the texts come from the original line.
  const auto content = [&](Field field) {
    return credit_mode_ ? Field::hidden(field.name()).optional() : std::move(field);
  };

  // Present in both modes, so a posted credit row carries the id of the line it credits.
  form_.add(Field::hidden("original_line").optional());

  std::vector<std::pair<std::int64_t, std::string>> rows;
  // Each item is labelled by its name, with its code in brackets when the code is not empty.
  for (const products::ProductService* item : offered_items_)
    rows.emplace_back(item->id,
                      item->code.empty() ? item->name : item->name + " (" + item->code + ")");
  Field item =
      Field::model_choice("product_service", rows)
          .label("Produkts / Pakalpojums")
          .optional()
          .empty_label("Bez kataloga")
          .attr("class", "form-control product-service-select product-service-native-select")
          .attr("data-product-service-select", "true");
  form_.add(content(std::move(item)));
  form_.add(content(Field::text("description").label("Nosaukums").optional().max_length(255)));

  // Twelve digits with three decimals. The positive minimum applies only to ordinary lines;
  // clean_credit checks the credit quantity itself.
  QuantityDecimalField quantity(
      "quantity", 12, 3,
      credit_mode_ ? std::nullopt : std::optional<Decimal>(MIN_POSITIVE_QUANTITY), std::nullopt,
      {"", "", std::string(POSITIVE_QUANTITY_ERROR), "", ""});
  quantity.label("Daudzums");
  add_quantity_input_attrs(quantity, "quantity-input", 3, MIN_POSITIVE_QUANTITY);
  quantity.attr("data-positive-quantity", "true");
  form_.add(content(std::move(quantity)));

  form_.add(content(Field::text("unit").label("Mērvienība").optional().max_length(32)));
  // The XML code follows the chosen unit; a person reads the unit's name, so
  // the code travels hidden and is never shown under it.
  form_.add(content(Field::hidden("unit_code")
                        .label("Mērvienības kods")
                        .optional()
                        .max_length(16)
                        .attr("class", "unit-code-input")));
  LocalDecimalField price("unit_price", 12, 2, Decimal::from_int(0));
  price.label("Cena").optional();
  add_money_input_attrs(price, "price-input");
  form_.add(content(std::move(price)));

  // The VAT choices are widened by the offered items' options; a new row starts on "21".
  ChoiceList options = vat_option_choices_with(offered_items_);
  form_.add(content(Field::choice("vat_option", options)
                        .label("PVN likme")
                        .optional()
                        .initial("21")
                        .attr("class", "form-control vat-option")));
  form_.add(content(Field::text("vat_reference").label("PVN atsauce").optional().max_length(64)));
  form_.add(content(Field::text("vat_reference_custom")
                        .label("Cits pamatojums")
                        .optional()
                        .max_length(255)
                        .attr("class", "form-control vat-reference-custom")));

  // The three credit fields are added in both modes. clean_ordinary never reads them.
  form_.add(Field::choice("credit_correction_type", CREDIT_CORRECTION_TYPE_FORM_CHOICES())
                .label("Korekcijas veids")
                .optional()
                .help_text(std::string(CREDIT_CORRECTION_TYPE_HELP))
                .attr("class", "form-control credit-correction-type-select")
                .attr("title", std::string(CREDIT_CORRECTION_TYPE_HELP)));
  QuantityDecimalField returned("credit_return_quantity", 12, 3, Decimal::from_int(0));
  returned.label("Atgrieztais daudzums").optional();
  add_quantity_input_attrs(returned, "credit-return-quantity-input", 3, Decimal::from_int(0));
  form_.add(std::move(returned));
  LocalDecimalField new_price("credit_new_unit_price", 12, 2, Decimal::from_int(0));
  new_price.label("Jaunā cena atlikumam").optional();
  add_money_input_attrs(new_price, "credit-new-price-input");
  form_.add(std::move(new_price));
  // Five digits with two decimals, with 0 and 100 as its bounds, so at most 100.00 %.
  LocalDecimalField discount("credit_discount_percent", 5, 2, Decimal::from_int(0),
                             Decimal::from_int(100));
  discount.label("Atlaide %").optional();
  add_money_input_attrs(discount, "credit-discount-percent-input");
  form_.add(std::move(discount));

  // Starting values: the original line, then the saved line, then `initial`.
  if (original_) {
    // The credited line's id and texts start the row, its price fills the new-price field, and the
    // type starts as a quantity return.
    form_.set_initial("original_line", std::to_string(original_->id));
    for (const auto& [name, value] : original_line_texts(*original_))
      form_.set_initial(name, value);
    form_.set_initial("credit_new_unit_price", money_text(original_->unit_price));
    form_.set_initial("credit_correction_type", std::string(CREDIT_CORRECTION_QUANTITY));
  }
  // Only a stored line (nonzero id) sets values here. In credit mode only its credit figures do,
  // so the texts stay the original line's.
  if (instance_ && instance_->id) {
    const InvoiceLine& line = *instance_;
    if (!credit_mode_) {
      form_.set_initial("description", line.description);
      form_.set_initial("quantity", QuantityDecimalField::display(line.quantity));
      // A known unit is shown by its display code, so a line stored with only an XML code still
      // reads as a unit.
      form_.set_initial("unit", display_unit_of(line.unit, line.unit_code));
      form_.set_initial("unit_code", line.unit_code);
      form_.set_initial("unit_price", money_text(line.unit_price));
      form_.set_initial("vat_reference", line.vat_reference);
      form_.set_initial("vat_reference_custom", line.vat_reference_custom);
      if (line.product_service)
        form_.set_initial("product_service", std::to_string(line.product_service));
    } else {
      form_.set_initial("credit_return_quantity",
                        QuantityDecimalField::display(line.credit_return_quantity));
      if (line.credit_discount_percent)
        form_.set_initial("credit_discount_percent", money_text(*line.credit_discount_percent));
      form_.set_initial("credit_correction_type", line.credit_correction_type);
    }
    // Set in both modes, so in credit mode the saved line's VAT option wins over the original's.
    form_.set_initial("vat_option", line_vat_option(line.vat_category, line.vat_rate));
  }
  // Keys that name no field are ignored.
  for (const auto& [name, value] : initial)
    if (form_.field(name)) form_.set_initial(name, value);

  // The new-price field is always disabled. One of the return quantity and the discount is
  // disabled too, following the chosen type: a price correction disables the quantity and a return
  // disables the discount. The type's starting value is forced to the chosen type after `initial`.
  if (credit_mode_) {
    const auto disable = [&](const std::string& name) {
      // Recording the name makes bind send the field's starting value instead of whatever is
      // posted.
      form_.field(name)->attr("disabled", "disabled");
      disabled_[name] = std::string();
    };
    disable("credit_new_unit_price");
    disable(correction_type_ == CREDIT_CORRECTION_PRICE ? "credit_return_quantity"
                                                        : "credit_discount_percent");
    form_.set_initial("credit_correction_type", correction_type_);
  }

  if (locked_) {
    // Shown as they are kept. A read-only input is still posted, so a changed
    // figure is refused by the page as before; a select cannot be read-only,
    // so it is disabled and, being posted no more, keeps its stored value.
    // The unit and the VAT reference are drawn as selects by the template.
    static const char* const kLineInputs[] = {
        "product_service", "description", "quantity",      "unit",
        "unit_price",      "vat_option",  "vat_reference", "vat_reference_custom"};
    static const char* const kCreditInputs[] = {"credit_correction_type", "credit_return_quantity",
                                                "credit_discount_percent"};
    const auto lock = [&](const char* name) {
      Field* field = form_.field(name);
      // Hidden fields are skipped, so in credit mode the hidden content fields are never locked.
      if (!field || field->type() == framework::FieldType::Hidden) return;
      const std::string_view n = name;
      // Selects, plus the unit and the VAT reference drawn as selects, are disabled; the other
      // inputs only become read-only.
      if (field->type() == framework::FieldType::Choice ||
          field->type() == framework::FieldType::ModelChoice || n == "unit" ||
          n == "vat_reference") {
        field->attr("disabled", "disabled");
        disabled_[name] = std::string();
      } else {
        field->attr("readonly", "readonly");
      }
    };
    // A credit row locks only its credit inputs; its texts are already hidden and fixed.
    if (credit_mode_)
      for (const char* name : kCreditInputs) lock(name);
    else
      for (const char* name : kLineInputs) lock(name);
  }
}

void InvoiceLineForm::bind(const framework::QueryDict& data) {
  if (credit_mode_) {
    // A credit row shown again names the line it credits, with that line's
    // stored texts: the page does not post them back, and a posted text is
    // never trusted for a credited line.
    if (auto id = parse_id(data.value(form_.html_name("original_line")))) {
      auto it = context_->original_lines.find(*id);
      if (it != context_->original_lines.end()) original_ = it->second;
    }
  }
  // With nothing disabled and no credited line, the post is bound as it came.
  if (disabled_.empty() && !(credit_mode_ && original_)) {
    form_.bind(data);
  } else {
    // A disabled input keeps its starting value, whatever was sent.
    // Only this row's fields: a copy of the whole post for every row would
    // grow with the square of the rows.
    framework::QueryDict kept;
    // Keeps only the keys that start with this row's prefix and a hyphen.
    const std::string mine = form_.prefix() + "-";
    for (const auto& [name, value] : data.items())
      if (name.starts_with(mine)) kept.add(name, value);
    if (credit_mode_ && original_)
      for (const auto& [name, value] : original_line_texts(*original_))
        kept.set(form_.html_name(name), value);
    // The copy's template values are the starting values. A field with no shown value falls back
    // to the empty text stored in disabled_.
    Form starting = form_;  // unbound: its template data holds the starting values
    const TemplateData shown = starting.to_template();
    for (const auto& [name, value] : disabled_) {
      const TemplateData* field = shown.find(name);
      kept.set(form_.html_name(name),
               field && field->find("value") ? field->find("value")->as_string() : value);
    }
    form_.bind(kept);
  }
  // A new binding forces is_valid to clean again.
  validated_ = false;
}

// Only a bound form can be deleted; the raw posted DELETE value decides.
bool InvoiceLineForm::is_deleted() const { return form_.is_bound() && truthy(form_.raw("DELETE")); }

bool InvoiceLineForm::has_changed() const { return form_.has_changed(); }

// A deleted row counts as valid without cleaning, so its field errors never block a save. The
// first result is cached until the next bind.
bool InvoiceLineForm::is_valid() {
  if (!form_.is_bound()) return false;
  if (is_deleted()) return true;
  if (!validated_) {
    validated_ = true;
    valid_ = form_.is_valid();
  }
  return valid_;
}

// Searches only the offered items, so an inactive item that was never selected counts as no item.
const products::ProductService* InvoiceLineForm::find_item(std::int64_t id) const {
  for (const products::ProductService* item : offered_items_)
    if (item->id == id) return item;
  return nullptr;
}

// Falls back to a database lookup by id. Such a line may belong to any invoice, which clean_credit
// checks.
std::optional<InvoiceLine> InvoiceLineForm::find_line(std::int64_t id) const {
  auto it = context_->original_lines.find(id);
  if (it != context_->original_lines.end()) return it->second;
  return invoice_line_model().get(id);
}

// Fills the blanks from the chosen item and applies the client's VAT treatment and reference. It
// normalizes the unit and checks the VAT reference rules, then computes the amounts into line_,
// even when errors were added.
void InvoiceLineForm::clean_ordinary(Form& form) {
  InvoiceLine line = instance_.value_or(InvoiceLine{});
  const products::ProductService* item = nullptr;
  if (auto id = form.integer("product_service")) item = find_item(*id);

  std::string description = form.text("description");
  std::string unit = form.text("unit");
  std::string unit_code = form.text("unit_code");
  std::optional<Decimal> price = LocalDecimalField::cleaned(form, "unit_price");
  std::string option = form.text("vat_option");
  std::string reference_input = form.text("vat_reference");
  std::string custom_input = form.text("vat_reference_custom");
  const auto& client_vat = context_->client_vat;

  if (item) {
    // Computed before any blank is filled; the item's VAT option replaces the chosen one only when
    // something was missing.
    const bool was_missing =
        support::trim(description).empty() || support::trim(unit).empty() || !price;
    if (support::trim(description).empty()) description = item->name;
    if (support::trim(unit).empty()) unit = product_service_display_unit(item);
    if (support::trim(unit_code).empty()) unit_code = product_service_xml_unit_code(item);
    // A price that failed to parse keeps its error and is not replaced by the item's price.
    if (!price && form.errors("unit_price").empty()) price = item->default_unit_price;
    if (was_missing) option = product_service_vat_option(item);
    // The client's VAT treatment wins over a taxed item's rate; an item that
    // is itself exempt or not subject keeps its own option, unless it is a
    // service for a business outside the EU.
    const bool client_basis_wins =
        !is_special_vat_option(option) ||
        (!item->is_goods() && client_vat && client_vat->services_take_client_basis);
    // For a client without VAT, goods take the client's goods option and services its ordinary
    // option. The references are cleared so the next step fills in the client's own.
    if (was_missing && client_vat && client_vat->without_vat && client_basis_wins) {
      option = item->is_goods() ? client_vat->goods_option : client_vat->option;
      reference_input.clear();
      custom_input.clear();
    }
  }
  // A line on the client's own treatment takes its reference with it (goods
  // the goods reference).
  const bool goods = item && item->is_goods();
  const std::string client_option =
      client_vat ? (goods ? client_vat->goods_option : client_vat->option) : std::string();
  // Runs with or without an item. Goods whose reference differs from the client's take the goods
  // reference with no custom text; otherwise the client's reference and custom text are used.
  if (client_vat && client_vat->without_vat && option == client_option &&
      support::trim(reference_input).empty() && support::trim(custom_input).empty()) {
    const bool own_goods_reference = goods && client_vat->goods_reference != client_vat->reference;
    reference_input = own_goods_reference ? client_vat->goods_reference : client_vat->reference;
    custom_input = own_goods_reference ? std::string() : client_vat->reference_custom;
  }
  // Trimming happens after the prefill, so text made only of spaces counts as blank there too.
  description = support::trim(description);
  unit = support::trim(unit);
  unit_code = support::trim(unit_code);
  const EinvoiceUnit* known = normalize_unit(unit);
  if (!known) known = normalize_unit(unit_code);
  // A known unit rewrites both texts to its canonical display and XML codes.
  if (known) {
    unit = std::string(known->display_code);
    unit_code = std::string(known->xml_unit_code);
  }

  if (description.empty()) form.add_error("description", "Norādi nosaukumu.");
  if (unit.empty())
    form.add_error("unit", "Norādi mērvienību.");
  else if (!known)
    form.add_error("unit", std::string(products::UNIT_ERROR));
  if (!price && form.errors("unit_price").empty()) form.add_error("unit_price", "Norādi cenu.");

  // A service on the services basis of a business outside the EU is not
  // its item's home exemption: it keeps the category of its 0 % option.
  const bool on_client_services_basis = client_vat && client_vat->services_take_client_basis &&
                                        !goods && option == client_vat->option &&
                                        support::trim(reference_input) == client_vat->reference;
  const VatOptionMeaning meaning =
      line_vat_meaning(option, on_client_services_basis ? nullptr : item);

  auto [reference, custom] = normalize_vat_reference_form_values(reference_input, custom_input);
  const NormalizedVatReference normalized = normalize_vat_reference(reference, custom);
  const bool structured = is_structured(reference);
  // A reference is required when either the meaning's category or the normalized XML category
  // calls for one.
  const bool required = reference_required_category(meaning.category) ||
                        vat_category_requires_reference(normalized.xml_category);
  bool refused = false;
  // Each refused case both adds an error and keeps the reference, so the errors show against the
  // submitted values.
  if (required && reference.empty()) {
    form.add_error("vat_reference", "PVN atsauce ir obligāta 0% vai Bez PVN rindām.");
    refused = true;
  }
  if (reference == VAT_REFERENCE_SERVICE_EU) {
    form.add_error("vat_reference",
                   "PVN atsauce 'Pakalpojumu sniegšana ES' šajā XML fāzē nav apstiprināta.");
    refused = true;
  }
  if (structured && !meaning.rate.is_zero()) {
    form.add_error("vat_option", "Strukturēta PVN atsauce izmantojama tikai 0% PVN rindām.");
    refused = true;
  }
  if (meaning.category == VAT_CATEGORY_ZERO && !reference.empty() && !structured) {
    form.add_error("vat_reference",
                   "PVN 0% kategorijai XML nedrīkst norādīt TaxExemptionReason. Izvēlies "
                   "strukturētu PVN atsauci vai atstāj atsauci tukšu.");
    refused = true;
  }
  // The comma expression clears both texts: an optional free reference is not kept on a line that
  // neither needs one nor uses a structured key.
  if (!refused && !required && !structured) reference.clear(), custom.clear();

  // A missing or invalid quantity counts as 0.000, and a price with errors as zero, so the amounts
  // can still be computed.
  const Decimal quantity =
      LocalDecimalField::cleaned(form, "quantity").value_or(Decimal::from_minor(0, 3));
  const Decimal unit_price = form.errors("unit_price").empty() && price ? *price : Decimal();
  const LineAmounts amounts = line_amounts(quantity, unit_price, meaning.rate);
  if (!fits_money_digits(amounts.gross)) form.add_error("unit_price", LINE_AMOUNT_TOO_LARGE_ERROR);

  // Zero marks no item and, on an ordinary line, no original line.
  line.product_service = item ? item->id : 0;
  line.original_line = 0;
  line.description = description;
  line.quantity = quantity;
  line.unit = unit;
  line.unit_code = unit_code;
  line.unit_price = money(unit_price);
  line.vat_rate = meaning.rate;
  line.vat_category = meaning.category;
  line.vat_reference = reference;
  line.vat_reference_custom = custom;
  line.line_subtotal = amounts.net;
  line.line_vat = amounts.vat;
  line.line_total = amounts.gross;
  line_ = line;
  ignored_ = false;
}

// True only for a stored quantity return of this same original line whose returned quantity is
// unchanged.
bool InvoiceLineForm::kept_return(const InvoiceLine& original, const Decimal& returned) const {
  return instance_ && instance_->id && instance_->original_line == original.id &&
         instance_->credit_correction_type == CREDIT_CORRECTION_QUANTITY &&
         instance_->credit_return_quantity == returned;
}

void InvoiceLineForm::clean_credit(Form& form) {
  std::optional<InvoiceLine> original;
  // The posted id comes first; a row without one falls back to the line found when the form was
  // built or bound.
  if (auto id = parse_id(form.text("original_line"))) original = find_line(*id);
  if (!original) original = original_;
  if (!original) {
    form.add_error("original_line", std::string(kNoOriginal));
    return;
  }
  const auto& credited = context_->credit_original_invoice;
  // Checked only when the page credits a known invoice.
  if (credited && original->invoice != credited->id) {
    form.add_error("original_line", std::string(kOtherInvoice));
    return;
  }

  std::string type = form.text("credit_correction_type");
  std::optional<Decimal> returned = LocalDecimalField::cleaned(form, "credit_return_quantity");
  std::optional<Decimal> discount = LocalDecimalField::cleaned(form, "credit_discount_percent");
  // With no type posted, a positive discount and no positive return mean a price correction. For
  // example, a blank return with a 10 % discount becomes a price correction.
  if (type.empty()) {
    type = std::string(CREDIT_CORRECTION_QUANTITY);
    if ((!returned || *returned <= Decimal()) && discount && *discount > Decimal())
      type = std::string(CREDIT_CORRECTION_PRICE);
  }

  InvoiceLine line = instance_.value_or(InvoiceLine{});
  Decimal net = Decimal::from_minor(0, 2);
  bool ignored = false;
  line.unit = original->unit;
  line.unit_price = original->unit_price;
  // A price correction returns nothing. Without a positive discount the row is ignored, with zero
  // amounts. Otherwise the discount's net becomes the price of one unit (1000 thousandths), or of
  // zero units when the net is zero.
  if (type == CREDIT_CORRECTION_PRICE) {
    returned = Decimal::from_minor(0, 3);
    if (!discount || *discount <= Decimal()) {
      ignored = true;
      discount.reset();
      line.quantity = Decimal::from_minor(0, 3);
      line.unit = std::string(CREDIT_UNIT);
      line.unit_price = Decimal::from_minor(0, 2);
    } else {
      net = credit_discount_net(original->line_subtotal, *discount);
      line.quantity = net.is_zero() ? Decimal::from_minor(0, 3) : Decimal::from_minor(1000, 3);
      line.unit = std::string(CREDIT_UNIT);
      line.unit_price = net;
    }
  } else {
    // A return drops any discount. A blank or zero return is ignored rather than refused.
    discount.reset();
    if (!returned || *returned <= Decimal()) {
      ignored = true;
      line.quantity = Decimal::from_minor(0, 3);
    } else if (*returned > original->quantity) {
      form.add_error("credit_return_quantity", std::string(kAboveOriginal));
      return;
    } else {
      auto found = context_->returned_before.find(original->id);
      const Decimal before =
          found == context_->returned_before.end() ? Decimal::from_minor(0, 3) : found->second;
      // Remaining is the original quantity less earlier applied returns. With 10 ordered and 4
      // already returned, 6 remain, so returning 7 is refused with a message naming 6 and the
      // unit.
      const Decimal remaining = original->quantity - before;
      if (*returned > remaining) {
        form.add_error(
            "credit_return_quantity",
            support::with_final_point(
                "Atgrieztais daudzums nedrīkst pārsniegt vēl nekreditēto daudzumu " +
                format_quantity(std::optional<Decimal>(remaining.abs())) + " " + original->unit));
        return;
      }
      // An edit that leaves a stored return as it was keeps its net: later
      // credits of the line took theirs after it.
      net = kept_return(*original, *returned) ? instance_->line_subtotal
                                              : quantity_return_net(*original, before, *returned);
      line.quantity = *returned;
    }
  }
  // VAT follows the original line's rate, whatever was posted.
  const LineAmounts amounts = amounts_from_net(net, original->vat_rate);

  // Every text and VAT field is copied from the original line; posted values of these fields are
  // never used.
  line.original_line = original->id;
  line.product_service = original->product_service;
  line.description = original->description;
  line.unit_code = original->unit_code;
  line.vat_rate = original->vat_rate;
  line.vat_category = original->vat_category;
  line.vat_reference = original->vat_reference;
  line.vat_reference_custom = original->vat_reference_custom;
  line.credit_correction_type = type;
  line.credit_return_quantity = returned.value_or(Decimal::from_minor(0, 3));
  // The new unit price is always cleared and the line never marked as a full-line credit.
  line.credit_new_unit_price.reset();
  line.credit_discount_percent = discount;
  line.credit_full_line = false;
  line.line_subtotal = amounts.net;
  line.line_vat = amounts.vat;
  line.line_total = amounts.gross;
  line_ = line;
  ignored_ = ignored;
  // A counted row must still reach the minimum. A positive discount whose net comes to zero leaves
  // quantity 0 and gets this error.
  if (!ignored && line.quantity < MIN_POSITIVE_QUANTITY)
    form.add_error("quantity", std::string(POSITIVE_QUANTITY_ERROR));
}

// Stamps the invoice and defaults an empty type to a quantity return. Without commit it returns
// the line unsaved; otherwise a nonzero id updates and a zero id inserts. The form then remembers
// the written line as its saved one.
InvoiceLine InvoiceLineForm::save(std::int64_t invoice_id, bool commit) {
  InvoiceLine line = line_;
  line.invoice = invoice_id;
  if (line.credit_correction_type.empty())
    line.credit_correction_type = std::string(CREDIT_CORRECTION_QUANTITY);
  if (!commit) return line;
  if (line.id)
    invoice_line_model().update(line);
  else
    invoice_line_model().insert(line);
  line_ = line;
  instance_ = line;
  return line;
}

std::string InvoiceLineForm::credit_original_summary() const {
  // Empty when the row credits no line.
  if (!original_) return {};
  return "Oriģināls: " + format_quantity(std::optional<Decimal>(original_->quantity)) + " " +
         original_->unit + " × " + products::LocalDecimalField::display(original_->unit_price, 2);
}

// Adds to the field data the mode, the lock, the original line's figures for the page script, the
// matching VAT group's balance, the unit and reference option lists, and the line total.
TemplateData InvoiceLineForm::to_template() const {
  TemplateData out = form_.to_template();
  // The line row reads each field by its name; the same fields once more as a
  // list would double what a page of a thousand lines holds.
  out["fields"] = TemplateData::list();
  out["is_credit"] = credit_mode_;
  out["locked"] = locked_;
  out["correction_is_price"] = correction_type_ == CREDIT_CORRECTION_PRICE;
  out["credit_original_summary"] = credit_original_summary();
  if (original_) {
    // The page script computes the credit amounts from these, as the server does.
    out["original_net"] = original_->line_subtotal.to_string(2);
    out["original_price"] = original_->unit_price.to_string(2);
    out["original_quantity"] = plain_decimal_text(original_->quantity);
    out["original_rate"] = plain_decimal_text(original_->vat_rate);
    // A return's net is cumulative over the line's earlier returns.
    auto before = context_->returned_before.find(original_->id);
    out["returned_before"] = plain_decimal_text(
        before == context_->returned_before.end() ? Decimal::from_minor(0, 3) : before->second);
    // With no saved line the quantity passed is zero, and kept_return is false anyway.
    if (kept_return(*original_, instance_ ? instance_->credit_return_quantity : Decimal())) {
      out["kept_return_quantity"] = plain_decimal_text(instance_->credit_return_quantity);
      out["kept_return_net"] = instance_->line_subtotal.to_string(2);
    }
    // The VAT group's balance: the script takes the credit's VAT of a group
    // as the save does (credit_vat_groups).
    const VatGroupKey key = vat_group_key(*original_);
    // Every group is visited without stopping, so if several share the key, the last one's values
    // stay.
    for (std::size_t i = 0; i < context_->credit_groups.size(); ++i) {
      const CreditGroupBalance& group = context_->credit_groups[i];
      if (!(vat_group_key(group.original) == key)) continue;
      // The group is named by its position, so the third balance is "g2".
      out["credit_group"] = "g" + std::to_string(i);
      out["credit_group_taxable_left"] = group.taxable_left().to_string(2);
      out["credit_group_vat_left"] = group.vat_left().to_string(2);
      out["credit_group_credited_taxable"] = group.credited_taxable.to_string(2);
      out["credit_group_credited_vat"] = group.credited_vat.to_string(2);
    }
  }
  const auto shown = [&](std::string_view name) {
    const TemplateData* field = out.find(name);
    const TemplateData* value = field ? field->find("value") : nullptr;
    return value ? value->as_string() : std::string();
  };

  // Every known unit is offered. A shown unit that is not among their codes is added last, already
  // selected, so it is not lost. An empty unit counts as listed.
  const std::string unit = shown("unit");
  TemplateData& units = out["unit_options"] = TemplateData::list();
  bool listed = unit.empty();
  for (const auto& [code, label] : get_unit_choices("code")) {
    listed = listed || code == unit;
    units.push_back(TemplateData{{"value", code}, {"label", label}, {"selected", code == unit}});
  }
  if (!listed) units.push_back(TemplateData{{"value", unit}, {"label", unit}, {"selected", true}});

  const std::string reference = shown("vat_reference");
  TemplateData& references = out["vat_reference_options"] = TemplateData::list();
  // A placeholder comes first and is selected when no reference is shown.
  references.push_back(
      TemplateData{{"value", ""}, {"label", "Izvēlies atsauci"}, {"selected", reference.empty()}});
  for (const framework::Choice& choice : VAT_REFERENCE_CHOICES)
    references.push_back(TemplateData{
        {"value", choice.value}, {"label", choice.label}, {"selected", choice.value == reference}});

  // A new row shows 0.00 and a stored one its saved total. After a successful validation the
  // freshly computed total replaces it.
  Decimal total = instance_ ? instance_->line_total : Decimal::from_minor(0, 2);
  if (validated_ && valid_) total = line_.line_total;
  out["line_total"] = products::LocalDecimalField::display(total, 2);
  out["is_deleted"] = is_deleted();
  return out;
}

}  // namespace tarvelo::invoices
