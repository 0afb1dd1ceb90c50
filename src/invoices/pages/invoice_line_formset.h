// The lines of one document as a formset (prefix "lines", the conventional
// field names lines-TOTAL_FORMS, lines-<i>-<field>, lines-<i>-id,
// lines-<i>-DELETE): the stored lines first, then extra forms; at least one
// line, lines may be marked for deletion.
//
// An extra form beyond the first that was left as it was counts as empty:
// it is not validated and has no cleaned data. A posted id must be a line of
// the document itself. On a credit invoice one original line may be named
// once. Reads through this thread's connection; the document service
// stores what cleaned_lines gives. One thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/query_dict.h"
#include "framework/template_data.h"
#include "invoices/lifecycle/document_service.h"
#include "invoices/pages/invoice_line_form.h"

namespace tarvelo::invoices {

inline constexpr std::string_view LINES_PREFIX = "lines";

class InvoiceLineFormSet {
 public:
  // `invoice_id` is the document whose stored lines the formset edits (0 for
  // a new one); `extra` extra forms take their starting values from
  // `initial_rows` in order; `data` binds the formset.
  InvoiceLineFormSet(std::shared_ptr<const LineFormContext> context, std::int64_t invoice_id,
                     const framework::QueryDict* data = nullptr, int extra = 0,
                     std::vector<std::map<std::string, std::string>> initial_rows = {});

  bool is_bound() const { return bound_; }
  bool is_valid();
  const std::vector<std::string>& non_form_errors() const { return non_form_errors_; }

  std::size_t size() const { return forms_.size(); }
  InvoiceLineForm& form(std::size_t i) { return *forms_.at(i); }
  // Validated, not marked for deletion and not an empty extra form.
  bool has_cleaned_data(std::size_t i) const;
  bool is_deleted(std::size_t i) const { return forms_.at(i)->is_deleted(); }

  // The gross amounts of the forms with cleaned data that are neither
  // deleted nor ignored.
  support::Decimal cleaned_total() const;

  // What a save stores (document_service.h), after is_valid: the cleaned
  // line of every form with cleaned data, in form order, and the stored
  // lines of the forms marked for deletion and of credit forms that credit
  // nothing.
  DocumentLines cleaned_lines() const;

  framework::TemplateData to_template() const;

 private:
  bool is_empty_extra(std::size_t i) const;

  std::shared_ptr<const LineFormContext> context_;
  bool bound_ = false;
  bool management_ok_ = true;
  std::size_t initial_count_ = 0;
  std::vector<std::unique_ptr<InvoiceLineForm>> forms_;
  std::vector<bool> unknown_id_;
  std::vector<std::string> non_form_errors_;
  bool validated_ = false;
  bool valid_ = false;
};

}  // namespace tarvelo::invoices
