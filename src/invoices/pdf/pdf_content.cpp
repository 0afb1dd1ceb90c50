// The shared content of the invoice PDFs, computed in the document's language.
#include "invoices/pdf/pdf_content.h"

#include <utility>

#include "core/addressing.h"
#include "invoices/codes/einvoice_units.h"
#include "invoices/codes/einvoice_vat_references.h"
#include "invoices/codes/invoice_choices.h"
#include "invoices/pdf_style/pdf_format.h"
#include "invoices/pdf_style/pdf_i18n.h"
#include "invoices/pdf_style/pdf_user_text.h"
#include "support/text.h"

namespace tarvelo::invoices {

namespace {

// The value follows the caption and ": " as it is, not escaped. An empty value still prints the
// caption.
std::string captioned(std::string_view key, std::string_view language, std::string_view value) {
  return pdf_label(key, language) + ": " + std::string(value);
}

// An empty value gives an empty string, not a caption with nothing after it.
std::string if_set(std::string_view key, std::string_view language, const std::string& value) {
  return value.empty() ? std::string() : captioned(key, language, value);
}

// A line's VAT basis, once: a listed reference in the language, a basis
// written as free text as it was written.
std::string vat_basis(std::string_view vat_reference, std::string_view vat_reference_custom,
                      std::string_view language) {
  // An empty key means the line has no basis. A custom basis returns its trimmed text. A listed
  // one returns its label in the language, with the reason text.
  const NormalizedVatReference reference =
      normalize_vat_reference(vat_reference, vat_reference_custom);
  if (reference.key.empty()) return {};
  if (reference.is_custom) return support::trim(reference.custom_text);
  return pdf_vat_reference_label(reference.key, language, reference.reason_text);
}

std::string line_vat_basis(const PdfDisplayLine& line, std::string_view language) {
  return vat_basis(line.vat_reference, line.vat_reference_custom, language);
}

// Replaces the first occurrence only. When the placeholder is absent, the text comes back
// unchanged.
std::string filled(std::string text, std::string_view placeholder, std::string_view value) {
  const std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

// The category text of a 0 % group.
std::string group_category_text(const PdfVatGroup& group, std::string_view language) {
  return pdf_vat_category_label(group.vat_category, language, group.vat_category_label);
}

// What a 0 % group's row is named by: its category text, unless that says
// only "0 %" or another 0 % group has the same one; then its exemption
// reason, as the VAT basis block prints it.
std::string zero_rate_basis(const InvoicePdfView& view, const PdfVatGroup& group,
                            std::string_view language) {
  // Compares this group's category text with that of every other zero-rate group. The group itself
  // is excluded by address, so a group never counts as its own duplicate.
  std::string basis = group_category_text(group, language);
  bool shared = false;
  for (const PdfVatGroup& other : view.vat_groups) {
    if (&other != &group && other.rate.is_zero() && group_category_text(other, language) == basis)
      shared = true;
  }
  // The category text stands when there is no reason, or when it is unique and the category is not
  // VAT_CATEGORY_ZERO. For example, two zero-rate groups with equal category text and reasons are
  // each named by their reason.
  if (group.reason.empty() || (!shared && group.vat_category != VAT_CATEGORY_ZERO)) return basis;
  std::string reason = vat_basis(group.vat_reference, group.vat_reference_custom, language);
  // If the reference yields no basis, the stored reason is used as written.
  return reason.empty() ? group.reason : reason;
}

}  // namespace

std::string pdf_document_title(const InvoicePdfView& view, std::string_view language) {
  // In Latvian, the credit and proforma titles are fixed uppercase literals. Every other case and
  // language goes through the labels.
  const bool lv = resolve_pdf_language(language) == PDF_LANGUAGE_LV;
  if (view.is_credit_note()) return lv ? "KREDĪTRĒĶINS" : pdf_label("credit_note", language);
  if (view.is_proforma()) return lv ? "AVANSA RĒĶINS" : pdf_label("proforma_invoice", language);
  return pdf_label("invoice", language);
}

std::string pdf_document_title_for_metadata(const InvoicePdfView& view, std::string_view language) {
  // The title, a space and the invoice number.
  return pdf_document_title(view, language) + " " + view.invoice_number();
}

std::string pdf_document_notice(const InvoicePdfView& view, std::string_view language) {
  // A credit note's notice takes precedence; only a non-credit document names its source proforma.
  if (view.is_credit_note())
    return captioned("credit_note_for", language, view.original_invoice_number);
  if (view.source_proforma_number)
    return captioned("final_invoice_for", language, *view.source_proforma_number);
  return {};
}

std::string pdf_status_notice(const InvoicePdfView& view, std::string_view language) {
  // Cancelled wins over credited in full.
  if (view.cancelled) return pdf_label("cancelled_notice", language);
  if (view.credited_in_full) return pdf_label("credited_notice", language);
  return {};
}

PartyLines invoice_party_lines(const InvoicePdfView& view, std::string_view language) {
  const auto& company = view.company;
  const auto& client = view.client;
  // Country names are English only for the English PDF language; every other language gets the
  // Latvian names.
  const core::CountryNames countries = resolve_pdf_language(language) == PDF_LANGUAGE_EN
                                           ? core::CountryNames::english
                                           : core::CountryNames::latvian;
  PartyLines out;
  // The registration number and IBAN are always captioned, even when empty. The other optional
  // fields use if_set and may come back as empty strings.
  out.seller = {
      company.name,
      captioned("reg_no", language, company.registration_number),
      if_set("vat_no", language, company.vat_number),
      core::format_structured_address(core::structured_address_of(company), countries),
      if_set("email", language, company.email),
      if_set("phone", language, company.phone),
      if_set("bank_name", language, view.payment_bank_name),
      captioned("iban", language, view.payment_iban),
      if_set("swift_bic", language, view.payment_swift),
  };
  // In Latvian the buyer's identifier caption comes from the client; in other languages it is the
  // generic registration caption.
  const std::string id_caption = resolve_pdf_language(language) == PDF_LANGUAGE_LV
                                     ? client.identification_label()
                                     : pdf_label("registration_no", language);
  // The identifier line is built directly and is always present, even with an empty number.
  out.buyer = {
      client.name,
      id_caption + ": " + client.registration_number,
      if_set("vat_no", language, client.vat_number),
      core::format_structured_address(core::structured_address_of(client), countries),
      if_set("email", language, client.email),
      if_set("phone", language, client.phone),
      if_set("contact_person", language, client.contact_person),
  };
  return out;
}

std::string_view invoice_payment_caption_key(const InvoicePdfView& view) {
  return view.credit_view ? "credit_settlement" : "payment_terms";
}

std::string_view buyer_caption_key(const InvoicePdfView& view) {
  return view.credit_view ? "buyer" : "payer";
}

std::string_view parties_caption_key(const InvoicePdfView& view) {
  return view.credit_view ? "sender_buyer" : "sender_receiver";
}

std::string_view due_caption_key(const InvoicePdfView& view) {
  // Cancelled or credited-in-full documents show a status before the credit check, in the same
  // order as due_date_text.
  if (view.cancelled || view.credited_in_full) return "status";
  return view.credit_view ? "credit_note_for" : "due_date";
}

// Checks run in order: cancelled, credit view, payment recorded, credited by other documents, then
// a due date or none. The first match decides the text.
std::string invoice_payment_text(const InvoicePdfView& view, std::string_view language) {
  if (view.cancelled) return pdf_user_text(pdf_cancelled_text(language, view.credit_view));
  // A credit invoice asks for no payment: it settles against its original.
  if (view.credit_view)
    return pdf_user_text(
        pdf_credit_settlement_text(language, view.original_invoice_number,
                                   fmt_money(view.total.abs()) + " " + view.invoice.currency));
  // A zero amount with two decimals, used by both the paid and the credited texts.
  const std::string nothing_due =
      fmt_money(support::Decimal::from_minor(0, 2)) + " " + view.invoice.currency;
  if (view.payment_recorded)
    return pdf_user_text(
        pdf_paid_text(language, view.source_proforma_number.value_or(""), nothing_due));
  // Its credits settle it: a request to pay the printed total would be untrue.
  if (!view.credited_in_full_by.empty())
    return pdf_user_text(pdf_credited_text(language, view.credited_in_full_by, nothing_due));
  // The IBAN is escaped on its own because pdf_payment_text's result is not escaped again.
  const std::string iban = pdf_user_text(view.payment_iban);
  if (view.invoice.due_date)
    return pdf_payment_text("due", language, fmt_date(view.invoice.due_date), iban);
  return pdf_payment_text("no_due", language, "", iban);
}

std::string invoice_line_display_unit(const PdfDisplayLine& line, std::string_view language) {
  return get_unit_display(unit_display_name(line.unit, line.unit_code), language);
}

// Numbers run from 1 in view order. Each entry points into view.lines, so the view must outlive
// the result.
std::vector<InvoicePdfLine> invoice_pdf_lines(const InvoicePdfView& view,
                                              std::string_view language) {
  std::vector<InvoicePdfLine> out;
  out.reserve(view.lines.size());
  int number = 0;
  for (const PdfDisplayLine& line : view.lines) {
    // A credit view names the unit without its code; an ordinary view uses both.
    out.push_back({&line, ++number,
                   view.credit_view ? get_unit_display(unit_display_name(line.unit, {}), language)
                                    : invoice_line_display_unit(line, language)});
  }
  return out;
}

std::vector<std::string> invoice_pdf_vat_reference_items(const InvoicePdfView& view,
                                                         std::string_view language) {
  // Texts are kept in order of first appearance, each with the numbers of its lines. Duplicates
  // are found by a linear search.
  std::vector<std::pair<std::string, std::vector<int>>> texts;
  auto add = [&](std::string text, int number) {
    if (text.empty()) return;
    for (auto& [t, numbers] : texts) {
      if (t == text) {
        numbers.push_back(number);
        return;
      }
    }
    texts.push_back({std::move(text), {number}});
  };
  for (const InvoicePdfLine& printed : invoice_pdf_lines(view, language)) {
    const PdfDisplayLine& line = *printed.line;
    // A credit line with a zero total changes nothing, so it needs no basis.
    if (view.credit_view && line.line_total.is_zero()) continue;
    // Only zero-rate lines carry a VAT basis.
    if (!line.vat_rate.is_zero()) continue;
    add(line_vat_basis(line, language), printed.line_number);
  }
  std::vector<std::string> items;
  for (const auto& [text, numbers] : texts) {
    std::string item = pdf_label(numbers.size() == 1 ? "line" : "lines", language) + " ";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      if (i) item += ", ";
      item += std::to_string(numbers[i]);
    }
    items.push_back(item + ": " + text);
  }
  return items;
}

std::vector<std::string> invoice_pdf_vat_group_captions(const InvoicePdfView& view,
                                                        std::string_view language) {
  std::vector<std::string> captions;
  for (const PdfVatGroup& group : view.vat_groups) {
    // Fills both placeholders of the `vat_rate_on` label with the rate plus "%" and the taxable
    // amount.
    std::string caption =
        filled(filled(pdf_label("vat_rate_on", language), "{rate}", fmt_money(group.rate) + "%"),
               "{taxable}", fmt_money(group.taxable));
    // A zero-rate group puts its basis on the line above the rate caption.
    if (group.rate.is_zero()) caption = zero_rate_basis(view, group, language) + "\n" + caption;
    captions.push_back(std::move(caption));
  }
  return captions;
}

std::string total_payable_label(const InvoicePdfView& view, bool uppercase,
                                std::string_view language) {
  // A paid, cancelled or fully credited document asks for nothing: its total
  // is no amount to pay.
  const bool asks =
      !view.is_credit_note() && !view.payment_recorded && !view.cancelled && !view.credited_in_full;
  return pdf_label(asks ? "total_payable" : "total", language, uppercase);
}

std::string credit_reason_text(const Invoice& credit, std::string_view language) {
  // The typed reason is used only for "other", and only when it is not blank; otherwise the listed
  // reason label applies, with the choice label as a fallback.
  if (credit.credit_reason == CREDIT_REASON_OTHER) {
    std::string typed = support::trim(credit.credit_reason_other);
    if (!typed.empty()) return typed;
  }
  return pdf_credit_reason(credit.credit_reason, language,
                           choice_label(CREDIT_REASON_CHOICES, credit.credit_reason));
}

std::string credit_note_pdf_notes(const Invoice& credit, std::string_view language) {
  std::string notes =
      captioned("correction_reason", language, credit_reason_text(credit, language));
  std::string own = support::trim(credit.notes);
  // The credit's own notes follow after a blank line, only when they are not blank.
  if (!own.empty()) notes += "\n\n" + own;
  return notes;
}

std::string invoice_amount_to_words(const InvoicePdfView& view, std::string_view language) {
  const bool credit = view.is_credit_note();
  // Latvian spells the signed total in words; other languages print the absolute total in digits.
  // A credit note gets a minus prefix in both.
  if (resolve_pdf_language(language) == PDF_LANGUAGE_LV)
    return (credit ? "mīnus " : "") + amount_to_words(view.total, view.currency());
  return (credit ? "minus " : "") + fmt_money(view.total.abs()) + " " + view.currency();
}

std::string invoice_amount_summary_label(const InvoicePdfView& view, std::string_view language) {
  if (resolve_pdf_language(language) == PDF_LANGUAGE_LV)
    return pdf_label("amount_in_words", language);
  // Outside Latvian the summary takes the total caption instead of the amount-in-words caption.
  return total_payable_label(view, false, language);
}

std::string invoice_amount_summary_value(const InvoicePdfView& view, std::string_view language) {
  if (resolve_pdf_language(language) == PDF_LANGUAGE_LV)
    return invoice_amount_to_words(view, language);
  // Outside Latvian the signed total prints in digits, with no minus word added.
  return fmt_money(view.total) + " " + view.currency();
}

}  // namespace tarvelo::invoices
