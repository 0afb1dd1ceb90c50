// The modules' records as the backup counts them.
#include "invoice_system/backup_sources.h"

#include "clients/client.h"
#include "companies/bank_account.h"
#include "companies/company_profile.h"
#include "core/backup/backup_sources.h"
#include "delivery_notes/delivery_note.h"
#include "framework/model_query.h"
#include "invoices/invoice.h"
#include "products/product_service.h"
#include "support/clock.h"

namespace tarvelo::invoice_system {
namespace {

// Counts invoices whose document_type equals `type`. Each of the three invoice counts below passes
// one type, so an invoice of any other type is in none of them.
std::int64_t invoices_of_type(std::string_view type) {
  return static_cast<std::int64_t>(invoices::invoice_model().count(
      framework::Query().where("document_type", std::string(type))));
}

// The invoices whose reference in `field` is set, in their default order.
std::vector<core::StoredDocumentRecord> invoice_documents(std::string field,
                                                          std::string invoices::Invoice::*member) {
  // `field` names the column to filter and `member` the Invoice member copied into the record; the
  // pair must match, as in "pdf_file" with &Invoice::pdf_file.
  std::vector<core::StoredDocumentRecord> records;
  // The Ne filter against an empty string leaves out invoices whose reference is empty.
  for (const invoices::Invoice& invoice : invoices::invoice_model().list(
           framework::Query().where(field, framework::Op::Ne, std::string()))) {
    // Each record holds the id, invoice number, reference, issue date as ISO text and document
    // type.
    records.push_back({invoice.id, invoice.invoice_number, invoice.*member,
                       support::format_iso_date(invoice.issue_date), invoice.document_type});
  }
  return records;
}

// The delivery notes whose PDF reference is set, in their default order.
std::vector<core::StoredDocumentRecord> delivery_note_documents() {
  std::vector<core::StoredDocumentRecord> records;
  // Same filter on the delivery note's pdf_file; records get an empty document type, since
  // delivery notes carry none here.
  for (const delivery_notes::DeliveryNote& note : delivery_notes::delivery_note_model().list(
           framework::Query().where("pdf_file", framework::Op::Ne, std::string())))
    records.push_back(
        {note.id, note.number, note.pdf_file, support::format_iso_date(note.date), ""});
  return records;
}

}  // namespace

// Every callback ignores its connection argument and queries through the module's model.
void register_backup_sources() {
  core::register_backup_count(core::BACKUP_COUNT_CLIENTS, [](db::Connection&) {
    return static_cast<std::int64_t>(clients::client_model().count());
  });
  core::register_backup_count(core::BACKUP_COUNT_COMPANY_PROFILES, [](db::Connection&) {
    return static_cast<std::int64_t>(companies::company_profile_model().count());
  });
  core::register_backup_count(core::BACKUP_COUNT_BANK_ACCOUNTS, [](db::Connection&) {
    return static_cast<std::int64_t>(companies::bank_account_model().count());
  });
  core::register_backup_count(core::BACKUP_COUNT_PRODUCT_SERVICES, [](db::Connection&) {
    return static_cast<std::int64_t>(products::product_service_model().count());
  });
  // The three invoice counts split one table by document_type through invoices_of_type.
  core::register_backup_count(core::BACKUP_COUNT_INVOICES, [](db::Connection&) {
    return invoices_of_type(invoices::DOCUMENT_TYPE_INVOICE);
  });
  core::register_backup_count(core::BACKUP_COUNT_PROFORMAS, [](db::Connection&) {
    return invoices_of_type(invoices::DOCUMENT_TYPE_PROFORMA);
  });
  core::register_backup_count(core::BACKUP_COUNT_CREDIT_INVOICES, [](db::Connection&) {
    return invoices_of_type(invoices::DOCUMENT_TYPE_CREDIT);
  });
  core::register_backup_count(core::BACKUP_COUNT_DELIVERY_NOTES, [](db::Connection&) {
    return static_cast<std::int64_t>(delivery_notes::delivery_note_model().count());
  });
  // Three document kinds are registered: delivery-note PDFs and the invoice PDF and XML
  // references, which use the same query with different columns.
  core::register_backup_documents(core::StoredDocumentKind::DeliveryNotePdf,
                                  [](db::Connection&) { return delivery_note_documents(); });
  core::register_backup_documents(core::StoredDocumentKind::InvoicePdf, [](db::Connection&) {
    return invoice_documents("pdf_file", &invoices::Invoice::pdf_file);
  });
  core::register_backup_documents(core::StoredDocumentKind::InvoiceXml, [](db::Connection&) {
    return invoice_documents("xml_file", &invoices::Invoice::xml_file);
  });
}

}  // namespace tarvelo::invoice_system
