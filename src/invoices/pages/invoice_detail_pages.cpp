// The detail page of a document and the status change made by hand.
#include <algorithm>

#include "clients/client.h"
#include "companies/company_profile.h"
#include "companies/iban.h"
#include "db/connection.h"
#include "db/database.h"
#include "db/transaction.h"
#include "delivery_notes/services.h"
#include "framework/dispatcher.h"
#include "framework/errors.h"
#include "framework/forms.h"
#include "framework/messages.h"
#include "framework/model_query.h"
#include "framework/redirects.h"
#include "framework/templates.h"
#include "invoices/financial_status.h"
#include "invoices/invoice_line.h"
#include "invoices/lifecycle/business_validator.h"
#include "invoices/lifecycle/document_service.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/lifecycle/invoice_status.h"
#include "invoices/lifecycle/issued_parties.h"
#include "invoices/lifecycle/status_service.h"
#include "invoices/migrations/handed_out_repair_migration.h"
#include "invoices/migrations/unissued_parties_migration.h"
#include "invoices/pages/invoice_form.h"
#include "invoices/pages/invoice_page_data.h"
#include "invoices/pages/pages.h"
#include "invoices/quantity_format.h"
#include "invoices/xml/invoice_xml_status.h"
#include "support/text.h"

namespace tarvelo::invoices {
namespace {

using framework::TemplateData;

std::string route_or_empty(const Request& request, std::string_view name, std::int64_t id) {
  if (!request.dispatcher || !request.dispatcher->router().has_route(name)) return {};
  return framework::reverse(request, name, {id});
}

// A button's address, or nothing: an empty text still opens a template
// section, and a button without a target is a dead end.
TemplateData url_or_nothing(const std::string& url) {
  return url.empty() ? TemplateData() : TemplateData(url);
}

std::string client_name(std::int64_t id) {
  auto client = clients::client_model().get(id);
  return client ? client->name : std::string();
}

TemplateData line_data(const InvoiceLine& line) {
  return TemplateData{
      {"id", line.id},
      {"description", line.description},
      {"quantity", format_quantity(std::optional(line.quantity))},
      {"unit", line.unit},
      {"unit_price", display_money(line.unit_price)},
      // A rate as the pages show percentages: with a comma (9,5).
      {"vat_rate",
       framework::format_form_decimal(support::Decimal::parse(plain_decimal_text(line.vat_rate)))},
      {"vat_category_label", line.vat_category_label()},
      {"vat_reference_label", line.vat_reference.empty()       ? std::string()
                              : line.vat_reference == "custom" ? line.vat_reference_custom
                                                               : line.vat_reference_label()},
      {"line_subtotal", display_money(line.line_subtotal)},
      {"line_vat", display_money(line.line_vat)},
      {"line_total", display_money(line.line_total)},
      {"is_credit_line", line.original_line != 0},
      {"credit_correction_type_label", line.credit_correction_type_label()},
  };
}

// What of the stored PDF and XML an edit made after them has left behind.
TemplateData out_of_date_notice(const Invoice& invoice) {
  const bool pdf = invoice.pdf_out_of_date && !invoice.pdf_file.empty();
  const bool xml =
      invoice.xml_out_of_date && !invoice.xml_file.empty() && invoice.status != STATUS_CANCELLED;
  if (!pdf && !xml) return TemplateData();
  if (files_out_of_date_notice(invoice) == PARTIES_CHANGED_NOTICE) {
    // Not an edit: the buyer or seller the page names since the upgrade is
    // not the one the files were made with.
    const char* text =
        pdf && xml ? "Saglabātajos PDF un XML pircēja vai pārdevēja dati var atšķirties no "
                     "šajā lapā norādītajiem, kas ņemti no kreditētā rēķina: tie ir novecojuši. "
                     "Izveido tos no jauna."
        : pdf ? "Saglabātajā PDF pircēja vai pārdevēja dati var atšķirties no šajā lapā "
                "norādītajiem, kas ņemti no kreditētā rēķina: tas ir novecojis. Izveido to no "
                "jauna."
              : "Saglabātajā XML pircēja vai pārdevēja dati var atšķirties no šajā lapā "
                "norādītajiem, kas ņemti no kreditētā rēķina: tas ir novecojis. Izveido to no "
                "jauna.";
    return TemplateData{{"text", text}, {"pdf", pdf}, {"xml", xml}};
  }
  if (files_out_of_date_notice(invoice) == RECORDS_CHANGED_NOTICE) {
    // Not an edit either: the document follows the client and company
    // records since the upgrade, changed after the files were made.
    const char* text =
        pdf && xml ? "Saglabātajos PDF un XML pircēja vai pārdevēja dati var atšķirties no "
                     "šajā lapā norādītajiem, kas ņemti no klienta un uzņēmuma pašreizējiem "
                     "datiem: tie ir novecojuši. Izveido tos no jauna."
        : pdf ? "Saglabātajā PDF pircēja vai pārdevēja dati var atšķirties no šajā lapā "
                "norādītajiem, kas ņemti no klienta un uzņēmuma pašreizējiem datiem: tas ir "
                "novecojis. Izveido to no jauna."
              : "Saglabātajā XML pircēja vai pārdevēja dati var atšķirties no šajā lapā "
                "norādītajiem, kas ņemti no klienta un uzņēmuma pašreizējiem datiem: tas ir "
                "novecojis. Izveido to no jauna.";
    return TemplateData{{"text", text}, {"pdf", pdf}, {"xml", xml}};
  }
  const char* text = pdf && xml ? "Dokuments labots pēc saglabātā PDF un XML izveides: tie ir "
                                  "novecojuši. Izveido tos no jauna."
                     : pdf      ? "Dokuments labots pēc saglabātā PDF izveides: tas ir "
                                  "novecojis. Izveido to no jauna."
                                : "Dokuments labots pēc saglabātā XML izveides: tas ir "
                                  "novecojis. Izveido to no jauna.";
  return TemplateData{{"text", text}, {"pdf", pdf}, {"xml", xml}};
}

// The banner of a cancelled document: it is no longer in force and asks
// for nothing, as its PDF says.
TemplateData cancelled_banner(const Invoice& invoice) {
  if (invoice.status != STATUS_CANCELLED) return TemplateData();
  if (invoice.is_credit_note())
    return "Šis kredītrēķins ir atcelts un vairs nav spēkā: nekas nav jāatmaksā vai jāieskaita.";
  return std::string(invoice.is_proforma() ? "Šis avansa rēķins" : "Šis rēķins") +
         " ir atcelts un vairs nav spēkā: apmaksa nav jāveic.";
}

// A final invoice that can still be credited, with something left to credit.
bool can_credit(const Invoice& invoice) {
  return can_be_credited(invoice) && credit_left(invoice).left > support::Decimal();
}

// The document itself: its list row with amounts, payment, files, lines and
// the statuses it may be given by hand.
TemplateData document_data(const Request& request, const Invoice& invoice,
                           const std::optional<clients::Client>& client,
                           const std::optional<companies::CompanyProfile>& company) {
  TemplateData data = invoice_row_data(request, invoice, client ? client->name : "");
  data.merge(TemplateData{
      {"subtotal", display_money(invoice.subtotal)},
      {"vat_total", display_money(invoice.vat_total)},
      // Nothing rather than "" for rows the page leaves out when empty.
      {"notes", invoice.notes.empty() ? TemplateData() : TemplateData(invoice.notes)},
      {"credit_reason_label", invoice.credit_reason.empty()
                                  ? TemplateData()
                                  : TemplateData(invoice.credit_reason_label())},
      {"credit_reason_other", invoice.credit_reason_other},
      {"is_credit", invoice.is_credit_note()},
      {"is_proforma", invoice.is_proforma()},
      {"is_draft", invoice.status == STATUS_DRAFT},
      {"cancelled_banner", cancelled_banner(invoice)},
      // Before the first file of a prepared document: making one locks
      // nothing, "Nosūtīts" does.
      {"sent_notice", invoice.status == STATUS_PREPARED && !document_files_made(invoice) &&
                              !is_issued_document(invoice)
                          ? TemplateData(std::string(SENT_STATUS_NOTICE))
                          : TemplateData()},
      {"payment_bank_name", invoice.payment_bank_name()},
      {"payment_iban", companies::format_iban(invoice.payment_iban())},
      {"payment_swift", invoice.payment_swift()},
      {"company_name", company ? company->name : std::string()},
      {"xml_validation_status", invoice.xml_validation_status},
      {"xml_validation_status_label",
       invoice.xml_out_of_date ? std::string("Novecojis") : invoice.xml_validation_status_label()},
      {"has_pdf", !invoice.pdf_file.empty()},
      {"has_xml", !invoice.xml_file.empty()},
      // A stale file is not offered as the document's (the notice offers to make it anew).
      {"pdf_current", !invoice.pdf_file.empty() && !invoice.pdf_out_of_date},
      {"xml_current", !invoice.xml_file.empty() && !invoice.xml_out_of_date},
      // A cancelled document has no e-invoice to hand out, check or make again.
      {"offers_xml", invoice.status != STATUS_CANCELLED},
  });
  TemplateData& lines = data["lines"] = TemplateData::list();
  for (const InvoiceLine& line : lines_of(invoice.id)) lines.push_back(line_data(line));
  TemplateData& statuses = data["status_choices"] = TemplateData::list();
  // Only the moves the gate allows from here are offered.
  const std::vector<std::string> allowed = allowed_manual_statuses(invoice);
  for (const std::string& value : allowed)
    statuses.push_back(
        TemplateData{{"value", value}, {"label", choice_label(STATUS_CHOICES, value)}});
  data["has_status_choices"] = !allowed.empty();
  // Sent takes a recorded payment back: the form asks to confirm that.
  const bool offers_sent = std::find(allowed.begin(), allowed.end(), STATUS_SENT) != allowed.end();
  data["asks_payment_removal"] = has_payment_fact(invoice) && offers_sent;
  // Sent checks the lines against the client's treatment as a save does: the
  // form asks the same confirmation.
  data["asks_client_vat_rate"] = offers_sent && sent_needs_client_vat_rate_confirmation(invoice)
                                     ? TemplateData{{"name", CONFIRM_CLIENT_VAT_RATE},
                                                    {"label", CONFIRM_CLIENT_VAT_RATE_LABEL}}
                                     : TemplateData();
  return data;
}

// The documents the page links to: the advance invoice a final invoice came
// from or the final invoice a converted one became, the credit invoices and
// delivery notes of a final invoice, a credit invoice's original.
void add_related_documents(TemplateData& page, const Request& request, const Invoice& invoice,
                           bool is_final) {
  // A cancelled invoice, or one credited in full, hands over no goods: no
  // note is made of it, nor again.
  const bool closed = !delivery_notes::closed_invoice_refusal(invoice).empty();
  page["source_proforma"] = TemplateData();
  page["original_invoice"] = TemplateData();
  // A converted advance invoice leads on to the final invoice made from it.
  page["converted_invoice"] = TemplateData();
  if (invoice.is_proforma() && invoice.converted_invoice)
    if (auto final_invoice = invoice_model().get(invoice.converted_invoice))
      page["converted_invoice"] =
          invoice_row_data(request, *final_invoice, client_name(final_invoice->client));
  TemplateData credit_notes = TemplateData::list();
  TemplateData delivery_notes = TemplateData::list();
  bool active_note = false, goods = false;
  if (is_final) {
    if (auto source = delivery_notes::source_proforma_for_invoice(invoice))
      page["source_proforma"] = invoice_row_data(request, *source, client_name(source->client));
    for (const Invoice& credit :
         invoice_model().list(framework::Query()
                                  .where("original_invoice", invoice.id)
                                  .where("document_type", DOCUMENT_TYPE_CREDIT)))
      credit_notes.push_back(invoice_row_data(request, credit, client_name(credit.client)));
    for (const delivery_notes::DeliveryNote& note : delivery_notes::delivery_note_model().list(
             framework::Query().where("related_invoice", invoice.id))) {
      // A note made before the invoice's last change no longer shows it.
      const bool behind = delivery_notes::delivery_note_behind_invoice(note);
      delivery_notes.push_back(TemplateData{
          {"id", note.id},
          {"number", note.number},
          {"date", display_date(note.date)},
          {"status", note.status},
          {"url", route_or_empty(request, "delivery_note_detail", note.id)},
          {"behind_invoice", behind},
          {"can_remake", behind && !closed &&
                             delivery_notes::allowed_delivery_note_statuses(note).count(
                                 std::string(delivery_notes::STATUS_CANCELLED)) > 0},
          {"remake_url", route_or_empty(request, "delivery_note_remake", note.id)}});
    }
    active_note = delivery_notes::invoice_has_active_delivery_note(invoice);
    goods = delivery_notes::invoice_has_goods_lines(invoice);
  }
  if (invoice.is_credit_note() && invoice.original_invoice)
    if (auto original = invoice_model().get(invoice.original_invoice))
      page["original_invoice"] =
          invoice_row_data(request, *original, client_name(original->client));
  page["credit_notes"] = credit_notes;
  page["delivery_notes"] = delivery_notes;
  page["active_delivery_note_exists"] = active_note;
  page["has_delivery_note_goods_lines"] = goods;
  page["can_create_delivery_note"] = is_final && goods && !active_note && !closed;
}

// The latest XML validation, while it still speaks for the document.
void add_xml_validation(TemplateData& page, const Invoice& invoice) {
  const auto run = latest_xml_validation_for(invoice);
  page["latest_xml_validation"] =
      run ? TemplateData{{"id", run->id}, {"created_at", run->created_at}} : TemplateData();
  page["out_of_date_notice"] = out_of_date_notice(invoice);
  // A run of an XML made before the last edit no longer speaks for the
  // document, nor any run for a cancelled one: it has no e-invoice to hand out.
  const bool current_run = run && !invoice.xml_out_of_date && invoice.status != STATUS_CANCELLED;
  page["xml_validation_levels"] =
      current_run ? validation_levels_text(run->validation_result, invoice.is_credit_note()) : "";
  if (current_run) {
    const XmlDetailStatus status = xml_detail_status(*run);
    TemplateData errors = TemplateData::list();
    for (const std::string& e : status.errors) errors.push_back(e);
    page["xml_detail_status"] = TemplateData{{"status", status.status},
                                             {"title", status.title},
                                             {"message", status.message},
                                             {"errors", errors},
                                             {"is_valid", status.status == "valid"}};
  } else {
    page["xml_detail_status"] = TemplateData();
  }
}

// The page's buttons; those whose route is not wired are left out.
TemplateData detail_urls(const Request& request, const Invoice& invoice, bool is_final) {
  // The XML endpoints refuse a cancelled document: no button leads there.
  const bool has_xml = (is_final || invoice.is_credit_note()) && invoice.status != STATUS_CANCELLED;
  const std::string pdf_url = route_or_empty(request, "invoice_download_pdf_auto", invoice.id);
  return TemplateData{
      {"edit", framework::reverse(request, "invoice_update", {invoice.id})},
      {"status", framework::reverse(request, "invoice_update_status", {invoice.id})},
      {"list", framework::reverse(request, "invoice_list")},
      {"pdf", url_or_nothing(pdf_url)},
      {"pdf_en", url_or_nothing(pdf_url.empty() ? pdf_url : pdf_url + "?lang=en")},
      {"pdf_file",
       url_or_nothing(route_or_empty(request, "invoice_pdf_file_download", invoice.id))},
      {"xml", url_or_nothing(
                  has_xml ? route_or_empty(request, "invoice_download_xml_auto", invoice.id) : "")},
      {"xml_file",
       url_or_nothing(has_xml ? route_or_empty(request, "invoice_xml_file_download", invoice.id)
                              : "")},
      {"validate_xml",
       url_or_nothing(has_xml ? route_or_empty(request, "invoice_validate_xml", invoice.id) : "")},
      {"credit",
       url_or_nothing(can_credit(invoice)
                          ? framework::reverse(request, "credit_invoice_create", {invoice.id})
                          : std::string())},
      {"delivery_note",
       url_or_nothing(route_or_empty(request, "create_delivery_note_from_invoice", invoice.id))},
  };
}

}  // namespace

Response invoice_detail_view(Request& request) {
  const std::optional<Invoice> invoice = invoice_model().get(request.int_param("pk"));
  if (!invoice) throw framework::Http404("No document");
  const bool is_final = invoice->document_type == DOCUMENT_TYPE_INVOICE;
  auto client = clients::client_model().get(invoice->client);
  auto company = companies::company_profile_model().get(invoice->company_profile);
  // An issued document names the seller and buyer it was issued to, as its
  // PDF and XML do, not what their records say since.
  apply_issued_parties(*invoice, company, client);

  TemplateData page = TemplateData::object();
  page["invoice"] = document_data(request, *invoice, client, company);

  add_related_documents(page, request, *invoice, is_final);

  add_xml_validation(page, *invoice);
  page["urls"] = detail_urls(request, *invoice, is_final);
  page["next_path"] = request.full_path();
  page["active_page"] = "invoices";
  page["page_title"] = invoice->is_credit_note() ? "Kredītrēķina detaļas"
                       : invoice->is_proforma()  ? "Avansa rēķina detaļas"
                                                 : "Rēķina detaļas";
  return framework::render(request, "invoices/invoice_detail.html", page);
}

Response update_invoice_status_view(Request& request) {
  const std::optional<Invoice> invoice = invoice_model().get(request.int_param("pk"));
  if (!invoice) throw framework::Http404("No document");
  if (request.method != "POST") return framework::redirect_to(request, "invoice_list");

  const std::string fallback = framework::reverse(request, "invoice_list");
  const std::string next = framework::safe_redirect_target(request.form.value("next"), fallback);
  StatusChangeRequest change;
  change.status = request.form.value("status");
  change.payment_removal_confirmed = request.form.value("confirm_payment_removal") == "1";
  change.client_vat_rate_confirmed = !request.form.value(CONFIRM_CLIENT_VAT_RATE).empty();

  const StatusChangeResult result = change_document_status(invoice->id, change);
  if (!result.changed) {
    for (const std::string& refusal : result.refusals) framework::flash_error(request, refusal);
    return framework::Response::redirect(next);
  }
  if (result.final_invoice) {
    framework::flash_success(request,
                             "Avansa rēķins apmaksāts un automātiski konvertēts par rēķinu " +
                                 result.final_invoice->invoice_number + ".");
    return framework::redirect_to(request, "invoice_detail", {invoice->id});
  }
  std::string message = "Statuss atjaunināts.";
  if (!result.cancelled_credits.empty()) {
    std::string numbers;
    for (const std::string& n : result.cancelled_credits)
      numbers += (numbers.empty() ? "" : ", ") + n;
    const bool one = result.cancelled_credits.size() == 1;
    if (invoice->is_credit_note())
      message += (one ? " Kopā ar to atcelts vēlākais kredītrēķins "
                      : " Kopā ar to atcelti vēlākie kredītrēķini ") +
                 numbers + ", kas balstījās uz tā summām.";
    else
      message += (one ? " Kopā ar rēķinu atcelts tā kredītrēķins "
                      : " Kopā ar rēķinu atcelti tā kredītrēķini ") +
                 numbers + ".";
  }
  framework::flash_success(request, message);
  // Sent while the reverse charge still waits for VIES: the buyer gets Latvian VAT.
  for (const std::string& warning : result.warnings) framework::flash_warning(request, warning);
  return framework::Response::redirect(next);
}

}  // namespace tarvelo::invoices
