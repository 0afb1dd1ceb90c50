// The form of one invoice line, in one of two modes fixed at construction:
// ordinary (catalogue item, free description, VAT choice; the amounts are
// computed from quantity, price and rate) or credit (everything taken from
// the original line it corrects; only the correction inputs are live: a
// returned quantity or a discount percent of the original net).
//
// Validation leaves the line as it is to be stored in cleaned_line(): the
// VAT rate and category and the three amounts are computed here and nowhere
// else. Every failure is a form error on a field; nothing is raised.
// Reads the catalogue and lines through this thread's connection (a credit
// line also reads what earlier credit invoices already returned of its
// original line). One thread at a time; not copyable (the form's checks
// point back at it).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/forms.h"
#include "framework/template_data.h"
#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "invoices/money/credit_vat.h"
#include "products/product_service.h"

namespace tarvelo::invoices {

struct EditorData;  // editor_data_cache.h

inline constexpr std::string_view CREDIT_CORRECTION_TYPE_HELP =
    "Atgriešana = preces atgriešana vai daudzuma samazinājums. Atlaide = procentu korekcija no "
    "oriģinālās rindas summas.";

// The form-choice labels of the correction types: quantity "Atgriešana",
// price "Atlaide".
const ChoiceList& CREDIT_CORRECTION_TYPE_FORM_CHOICES();

// What every line form of one formset shares, loaded once.
struct LineFormContext {
  // The final invoice a credit invoice corrects (credit mode for every form).
  std::optional<Invoice> credit_original_invoice;
  // Limits the catalogue items to this company's.
  std::optional<std::int64_t> company_id;
  // The credit invoice being edited: its own lines do not count as earlier
  // credits of an original line.
  std::int64_t editing_credit_invoice = 0;

  // The VAT option the document's client gives its lines, with its reference
  // key and custom text: where the client's lines carry no VAT (reverse
  // charge, export, not subject), a catalogue pick of a taxed item keeps it
  // instead of the item's rate; goods take the goods option and reference
  // (an EU business: the intra-Community supply). A business outside the
  // EU gives its services its basis even over an item exempt or not subject
  // of its own (`services_take_client_basis`, clients/vat_logic.h). Empty
  // for a client with standard treatment.
  struct ClientLineVat {
    std::string option;
    std::string reference;
    std::string reference_custom;
    std::string goods_option;
    std::string goods_reference;
    bool without_vat = false;
    bool services_take_client_basis = false;
  };
  std::optional<ClientLineVat> client_vat;
  // The document is issued: its stored lines are shown read-only (selects
  // disabled) and keep their stored values whatever is posted.
  bool figures_locked = false;

  // Loads the catalogue (the company's items, or all items without one), the
  // original invoice's lines and what applied credit invoices already
  // returned of each of them, and takes what is left of each VAT group from
  // `left` (the page's, read once; read here when none is given).
  void load(const CreditLeft* left = nullptr);

  // Every candidate item, ordered (shared with the kept data).
  std::shared_ptr<const std::vector<products::ProductService>> items =
      std::make_shared<const std::vector<products::ProductService>>();
  // The company's kept catalogue the items came from (none without a
  // company).
  std::shared_ptr<const EditorData> kept;
  std::map<std::int64_t, InvoiceLine> original_lines;        // of credit_original_invoice
  std::map<std::int64_t, support::Decimal> returned_before;  // by original line
  // What the applied credit invoices already took of each VAT group of the
  // original (credit_vat.h), for the page script's VAT of the credit.
  std::vector<CreditGroupBalance> credit_groups;
  bool loaded = false;
};

class InvoiceLineForm {
 public:
  // `prefix` is the formset's "lines-<i>"; `instance` a saved line of the
  // document (id set) or a new one; `initial` starting texts by field name
  // (the credit page's credit_line_initial). `with_id` adds the hidden id of
  // a stored row, `can_delete` the DELETE box.
  InvoiceLineForm(std::string prefix, std::shared_ptr<const LineFormContext> context,
                  std::optional<InvoiceLine> instance,
                  const std::map<std::string, std::string>& initial = {},
                  const framework::QueryDict* data = nullptr, bool with_id = false,
                  bool can_delete = true);
  InvoiceLineForm(const InvoiceLineForm&) = delete;
  InvoiceLineForm& operator=(const InvoiceLineForm&) = delete;

  void bind(const framework::QueryDict& data);
  bool is_bound() const { return form_.is_bound(); }
  // Validates once; a line marked for deletion is not checked (always true).
  bool is_valid();
  bool is_credit_mode() const { return credit_mode_; }
  bool is_deleted() const;
  bool has_changed() const;

  // After is_valid(): the line to store (no invoice set) and the flags.
  const InvoiceLine& cleaned_line() const { return line_; }
  bool credit_line_ignored() const { return ignored_; }
  bool credit_full_line() const { return false; }
  const support::Decimal& line_total_value() const { return line_.line_total; }
  const std::optional<InvoiceLine>& instance() const { return instance_; }

  // The cleaned line on `invoice_id`, inserted or updated when `commit`.
  InvoiceLine save(std::int64_t invoice_id, bool commit = true);

  // "Oriģināls: 2 gab. × 10.00" for a form with an original line; else "".
  std::string credit_original_summary() const;

  framework::Form& form() { return form_; }
  const framework::Form& form() const { return form_; }
  // The form's data plus `is_credit`, `unit_options`, `vat_reference_options`,
  // `credit_original_summary`, `correction_is_price`, `line_total`, `locked`.
  framework::TemplateData to_template() const;

 private:
  void build_fields(const std::map<std::string, std::string>& initial,
                    const framework::QueryDict* data);
  void clean_ordinary(framework::Form& form);
  void clean_credit(framework::Form& form);
  // Whether this form edits a stored return of `returned` of `original`.
  bool kept_return(const InvoiceLine& original, const support::Decimal& returned) const;
  const products::ProductService* find_item(std::int64_t id) const;
  std::optional<InvoiceLine> find_line(std::int64_t id) const;

  std::shared_ptr<const LineFormContext> context_;
  std::optional<InvoiceLine> instance_;
  framework::Form form_;
  bool credit_mode_ = false;
  std::optional<InvoiceLine> original_;          // found at construction
  std::string correction_type_;                  // active in credit mode
  std::map<std::string, std::string> disabled_;  // field -> the value it keeps
  bool locked_ = false;                          // a stored line of an issued document
  std::vector<const products::ProductService*> offered_items_;
  InvoiceLine line_;
  bool ignored_ = false;
  bool validated_ = false;
  bool valid_ = false;
};

}  // namespace tarvelo::invoices
