// Readiness and the PDF gate: the required data of a document, the exact
// comparison of its stored amounts with recomputed ones, the VAT-reference
// rules of its lines, and the list the PDF renderer must find empty before it
// draws.
//
// Each call reads the document's company, client and lines afresh (this
// thread's connection), changes nothing and answers with Latvian messages in
// the order the checks run; duplicates stay. An empty list means the document
// passes. Nothing is thrown for an incomplete document; db::DatabaseError
// passes through.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "invoices/invoice.h"
#include "invoices/invoice_line.h"
#include "invoices/lifecycle/invoice_rule_context.h"

namespace tarvelo::invoices {

using MessageList = std::vector<std::string>;

inline constexpr std::string_view PDF_DRAFT_MESSAGE =
    "PDF nevar ģenerēt, kamēr rēķins ir melnraksts. Aizpildi obligātos rēķina datus.";

// The missing required data of seller, buyer, document and lines; empty
// means the document is ready. A text of blanks counts as present.
MessageList validate_invoice_required_fields(const Invoice& document);

// Stored document and line amounts that differ, to the cent, from the sums
// and the line arithmetic (net = quantity x price, VAT = net x rate / 100,
// each rounded, give or take the cent of its share of the rate's VAT,
// line_vat_allocation.h; gross net plus VAT). The VAT total may be the
// breakdown's (vat_breakdown.h) or, as documents stored before it carry, the
// sum of the lines' VAT. Line messages carry no label.
MessageList validate_invoice_totals(const Invoice& document);

// The line's VAT-reference faults, each after "<label>: " when a label is
// given (without one the messages begin with a small letter).
MessageList validate_line_vat_reference(const InvoiceLine& line, std::string_view label = {});

// The faults of validate_line_vat_reference that a printed document shows
// too (a structured reference on a taxed line, a missing or empty basis);
// not those of the e-invoice alone (a reason on category S or Z, the
// reference the e-invoice has no code for).
MessageList validate_line_vat_basis(const InvoiceLine& line, std::string_view label = {});

// The lines whose e-invoice VAT category the parties' VAT numbers cannot
// carry, "Rinda <n>: ..." by position from 1: an intra-Community supply (K)
// needs both parties' VAT numbers; an exempt (E), reverse-charge (AE) or
// export (G) line the seller's. Empty when every line can be exported.
MessageList validate_line_vat_parties(const std::vector<InvoiceLine>& lines,
                                      std::string_view seller_vat_number,
                                      std::string_view buyer_vat_number);

// validate_line_vat_reference of every line, without labels, joined.
MessageList validate_invoice_vat_logic(const Invoice& document);

// A draft: only PDF_DRAFT_MESSAGE. Otherwise the required fields, then the
// totals, then the lines' VAT basis (validate_line_vat_basis): what the PDF
// prints, never the e-invoice's own rules.
MessageList validate_invoice_ready_for_pdf(const Invoice& document);

// The same over a context already loaded (for rules that run several of these).
MessageList validate_invoice_required_fields(const InvoiceRuleContext& context);
MessageList validate_invoice_totals(const InvoiceRuleContext& context);
MessageList validate_invoice_vat_logic(const InvoiceRuleContext& context);
MessageList validate_invoice_ready_for_pdf(const InvoiceRuleContext& context);

}  // namespace tarvelo::invoices
