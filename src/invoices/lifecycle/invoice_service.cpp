// Numbering, totals and credit status.
#include "invoices/lifecycle/invoice_service.h"

#include <algorithm>

#include "db/database.h"
#include "db/transaction.h"
#include "framework/model_query.h"
#include "framework/timestamps.h"
#include "invoices/financial_status.h"
#include "invoices/invoice_number_sequence.h"
#include "invoices/lifecycle/issued_parties.h"
#include "invoices/money/vat_breakdown.h"
#include "support/clock.h"

namespace tarvelo::invoices {

namespace {

using framework::Query;

// One more than the largest of the numbers the company's documents use for
// that date code and the counters stored for the date. The stored date code
// and sequence of each number are indexed, so this reads the day's largest
// number instead of every number the company ever gave.
std::int64_t next_sequence_number(std::int64_t company_id, std::chrono::year_month_day date) {
  db::Connection& conn = db::connection();
  const std::string code = document_date_code(date);
  std::int64_t largest = 0;
  // Largest first; the first one the parser accepts is the day's largest (the
  // index reads a sequence beyond 64 bits as the largest integer, the parser
  // refuses it).
  db::Statement numbers = conn.prepare_cached(
      "SELECT invoice_number FROM invoices_invoice "
      "WHERE company_profile_id = ? AND number_date_code = ? ORDER BY number_sequence DESC");
  numbers.bind_all(company_id, code);
  while (numbers.step()) {
    auto parts = parse_document_number(numbers.get_text(0));
    if (parts && parts->date_code == code) {
      largest = parts->number;
      break;
    }
  }
  auto stored = conn.query_one(
      "SELECT COALESCE(MAX(last_number), 0) FROM invoices_invoicenumbersequence "
      "WHERE company_profile_id = ? AND date = ?",
      company_id, support::format_iso_date(date));
  if (stored) largest = std::max(largest, stored->get_int(0));
  return largest + 1;
}

// One more than the largest k of the company's numbers "KRE-<base>-<k>" for
// the original's base, or 1.
std::int64_t next_credit_sequence(const Invoice& original) {
  const std::string base = credit_note_base_number(original);
  const std::string prefix = "KRE-" + base + "-";
  // The numbers from the prefix up to the text after all that begin with it
  // (its final "-" raised to "."): a range of the number index, not a scan
  // of every document. An exact prefix comparison, never LIKE.
  const std::string after = prefix.substr(0, prefix.size() - 1) + ".";
  std::int64_t largest = 0;
  for (const db::Row& row : db::connection().query(
           "SELECT invoice_number FROM invoices_invoice "
           "WHERE company_profile_id = ?1 AND invoice_number >= ?2 AND invoice_number < ?3 "
           "AND substr(invoice_number, 1, length(?2)) = ?2",
           original.company_profile, prefix, after)) {
    auto parts = parse_credit_note_number(row.get_text(0));
    if (parts && parts->base == base) largest = std::max(largest, parts->number);
  }
  return largest + 1;
}

}  // namespace

std::string document_number_prefix(const companies::CompanyProfile& company,
                                   std::string_view document_type) {
  if (document_type == DOCUMENT_TYPE_CREDIT) return std::string(CREDIT_NOTE_NUMBER_PREFIX);
  if (document_type == DOCUMENT_TYPE_PROFORMA) return std::string(PROFORMA_NUMBER_PREFIX);
  return company.invoice_prefix;
}

std::string format_document_number(const companies::CompanyProfile& company,
                                   std::chrono::year_month_day issue_date, std::int64_t number,
                                   std::string_view document_type) {
  return compose_document_number(document_number_prefix(company, document_type), issue_date,
                                 number);
}

std::optional<std::string> matching_final_invoice_number(const companies::CompanyProfile& company,
                                                         const Invoice& advance) {
  auto parts = parse_document_number(advance.invoice_number);
  if (!parts) return std::nullopt;
  return company.invoice_prefix + "-" + parts->date_code + "/" + std::to_string(parts->number);
}

std::string credit_note_base_number(const Invoice& original) {
  return credit_note_base(original.invoice_number);
}

std::string format_credit_note_number(const Invoice& original, std::int64_t number) {
  return compose_credit_note_number(credit_note_base_number(original), number);
}

std::string next_credit_note_number(const Invoice& original) {
  return format_credit_note_number(original, next_credit_sequence(original));
}

std::string generate_credit_note_number(const Invoice& original) {
  db::Connection& conn = db::connection();
  return db::write_transaction(conn, [&] {
    const std::string base = credit_note_base_number(original);
    std::int64_t k = next_credit_sequence(original);
    std::string number = compose_credit_note_number(base, k);
    while (
        conn.query_one("SELECT 1 FROM invoices_invoice "
                       "WHERE company_profile_id = ? AND invoice_number = ?",
                       original.company_profile, number)) {
      number = compose_credit_note_number(base, ++k);
    }
    return number;
  });
}

support::Decimal credited_total_for_invoice(const Invoice& original, const Invoice* exclude) {
  auto row = db::connection().query_one(
      "SELECT COALESCE(SUM(total), 0) FROM invoices_invoice WHERE original_invoice_id = ? AND " +
          applicable_credit_status_sql("") + " AND id <> ?",
      original.id, exclude ? exclude->id : std::int64_t{0});
  return support::Decimal::from_minor(row ? row->get_int(0) : 0, 2);
}

std::optional<std::string> source_advance_invoice_number(const Invoice& document) {
  if (document.id == 0 || document.document_type != DOCUMENT_TYPE_INVOICE) return std::nullopt;
  auto row = db::connection().query_one(
      "SELECT invoice_number FROM invoices_invoice "
      "WHERE converted_invoice_id = ? AND document_type = ? AND status = ? ORDER BY id LIMIT 1",
      document.id, std::string(DOCUMENT_TYPE_PROFORMA), std::string(STATUS_CONVERTED));
  if (!row) return std::nullopt;
  return row->get_text(0);
}

support::Decimal open_amount(const Invoice& document) {
  if (document.document_type != DOCUMENT_TYPE_INVOICE) return document.total;
  return document.total - credited_total_for_invoice(document);
}

std::vector<std::string> cancel_applicable_credits(const Invoice& original) {
  return db::write_transaction(db::connection(), [&] {
    std::vector<std::string> numbers;
    for (Invoice& credit : invoice_model().list(
             framework::Query()
                 .where("original_invoice", original.id)
                 .where("document_type", DOCUMENT_TYPE_CREDIT)
                 .where_in("status", status_values(APPLICABLE_CREDIT_NOTE_STATUSES))
                 .order_by({"invoice_number", "id"}))) {
      credit.status = STATUS_CANCELLED;
      invoice_model().update(credit, {"status"});
      numbers.push_back(credit.invoice_number);
    }
    return numbers;
  });
}

bool is_paid_proforma_conversion_invoice(const Invoice& document) {
  if (document.id == 0 || document.document_type != DOCUMENT_TYPE_INVOICE) return false;
  return db::connection()
      .query_one(
          "SELECT 1 FROM invoices_invoice "
          "WHERE converted_invoice_id = ? AND document_type = ? AND status = ?",
          document.id, std::string(DOCUMENT_TYPE_PROFORMA), std::string(STATUS_CONVERTED))
      .has_value();
}

std::string update_original_credit_status(Invoice& original) {
  return db::write_transaction(db::connection(), [&] {
    return update_original_credit_status(original, credit_left(original));
  });
}

std::string update_original_credit_status(Invoice& original, const CreditLeft& left) {
  return db::write_transaction(db::connection(), [&] {
    // The payment fact outlives any credit: an invoice paid before it was
    // credited in part stays paid, and one credited in full keeps the fact
    // for when a credit is reduced again.
    const bool paid = has_payment_fact(original) || is_paid_proforma_conversion_invoice(original);
    std::vector<std::string> columns;
    if (paid && !original.paid_at) {
      original.paid_at = framework::utc_timestamp_text(support::now_utc());
      columns.push_back("paid_at");
    }
    std::string target;
    if (left.left <= support::Decimal()) {
      target = STATUS_CREDITED;
    } else if (paid) {
      target = STATUS_PAID;
    } else if (left.credited > support::Decimal()) {
      target = STATUS_PARTIALLY_CREDITED;
    } else if (original.status == STATUS_PARTIALLY_CREDITED || original.status == STATUS_CREDITED) {
      // No credit left and no payment: issued and waiting for payment.
      target = STATUS_SENT;
    } else {
      target = original.status;
    }
    if (original.status != target) {
      original.status = target;
      columns.push_back("status");
    }
    if (!columns.empty()) invoice_model().update(original, columns);
    keep_issued_parties(original);
    return target;
  });
}

std::string preview_invoice_number(const companies::CompanyProfile& company,
                                   std::chrono::year_month_day issue_date,
                                   std::string_view document_type) {
  return format_document_number(company, issue_date, next_sequence_number(company.id, issue_date),
                                document_type);
}

std::string next_invoice_number(const companies::CompanyProfile& company,
                                std::string_view document_type) {
  return preview_invoice_number(company, support::local_today(), document_type);
}

std::string generate_invoice_number(const companies::CompanyProfile& company,
                                    std::chrono::year_month_day issue_date,
                                    std::string_view document_type) {
  return db::write_transaction(db::connection(), [&] {
    const auto& sequences = invoice_number_sequence_model();
    auto found = sequences.list(Query()
                                    .where("company_profile", company.id)
                                    .where("date", support::format_iso_date(issue_date))
                                    .where("document_type", DOCUMENT_TYPE_INVOICE)
                                    .limit(1));
    InvoiceNumberSequence counter;
    if (found.empty()) {
      counter.company_profile = company.id;
      counter.date = issue_date;
      sequences.insert(counter);
    } else {
      counter = found.front();
    }
    counter.last_number = next_sequence_number(company.id, issue_date);
    sequences.update(counter, {"last_number"});
    return format_document_number(company, issue_date, counter.last_number, document_type);
  });
}

void set_totals_from_lines(Invoice& document, const std::vector<InvoiceLine>& lines) {
  support::Decimal subtotal = support::Decimal::from_minor(0, 2);
  for (const InvoiceLine& line : lines) subtotal += line.line_subtotal;
  document.subtotal = subtotal;
  // The VAT of each rate is taken from its taxable amount, as the e-invoice
  // states it; a credit's from its lines, which carry what it returns of each
  // rate's VAT (credit_vat.h).
  document.vat_total = document_vat_total(lines, document.is_credit_note());
  document.total = document.subtotal + document.vat_total;
}

}  // namespace tarvelo::invoices
