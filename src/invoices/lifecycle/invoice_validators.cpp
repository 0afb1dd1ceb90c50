// Readiness, exact totals, line VAT references and the PDF gate.
#include "invoices/lifecycle/invoice_validators.h"

#include <algorithm>
#include <utility>

#include "invoices/codes/einvoice_vat_references.h"
#include "invoices/codes/xml_mappings.h"
#include "invoices/money/vat_breakdown.h"
#include "support/text.h"

namespace tarvelo::invoices {

namespace {

using support::Decimal;

const Decimal kHundred = Decimal::from_int(100);

void require(MessageList& out, bool present, std::string_view message) {
  if (!present) out.emplace_back(message);
}

// The line arithmetic of the forms: the net amount rounded, the VAT of that
// rounded amount rounded, the gross amount their sum.
struct LineAmounts {
  Decimal net, vat, gross;
};

LineAmounts amounts_of_net(const Decimal& net, const Decimal& rate) {
  LineAmounts out;
  out.net = net;
  out.vat = money((out.net * rate).divide(kHundred, 6, support::Rounding::HalfUp));
  out.gross = out.net + out.vat;
  return out;
}

LineAmounts expected_amounts(const InvoiceLine& line) {
  return amounts_of_net(money(line.quantity * line.unit_price), line.vat_rate);
}

bool contains(std::span<const std::string_view> list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

MessageList validate_invoice_required_fields(const InvoiceRuleContext& context) {
  const Invoice& doc = context.document;
  const companies::CompanyProfile empty_company{};
  const clients::Client empty_client{};
  const auto& company = context.company ? *context.company : empty_company;
  const auto& client = context.client ? *context.client : empty_client;
  MessageList out;
  require(out, !company.name.empty(), "Trūkst pārdevēja nosaukuma.");
  require(out, !company.registration_number.empty(), "Trūkst pārdevēja reģistrācijas numura.");
  require(out, !company.legal_address.empty(), "Trūkst pārdevēja juridiskās adreses.");
  require(out, !payment_iban(context).empty(), "Rēķinam nav norādīts bankas konts / IBAN.");
  require(out, !client.name.empty(), "Trūkst saņēmēja nosaukuma.");
  require(out, !client.legal_address.empty(), "Trūkst saņēmēja juridiskās adreses.");
  require(out, !client.registration_number.empty(), "Trūkst saņēmēja reģ. Nr. / personas koda.");
  require(out, !doc.invoice_number.empty(), "Trūkst rēķina numura.");
  require(out, doc.issue_date.ok(), "Trūkst rēķina izrakstīšanas datuma.");
  require(out, doc.due_date.has_value(), "Trūkst rēķina apmaksas termiņa.");
  require(out, !doc.currency.empty(), "Trūkst rēķina valūtas.");

  if (context.lines.empty()) out.emplace_back("Rēķinam nav nevienas rindas.");
  // Quantity, price and rate are never absent on a stored line (the columns
  // are required), so only their values are checked.
  for (std::size_t i = 0; i < context.lines.size(); ++i) {
    const InvoiceLine& line = context.lines[i];
    const std::string prefix = line_label(i + 1) + ": ";
    if (line.quantity <= Decimal()) out.push_back(prefix + "daudzumam jābūt lielākam par 0.");
    if (line.description.empty()) out.push_back(prefix + "trūkst apraksta.");
    if (line.unit.empty()) out.push_back(prefix + "trūkst mērvienības.");
  }
  return out;
}

MessageList validate_invoice_required_fields(const Invoice& document) {
  return validate_invoice_required_fields(load_rule_context(document));
}

MessageList validate_invoice_totals(const InvoiceRuleContext& context) {
  const Invoice& doc = context.document;
  Decimal subtotal = Decimal::from_minor(0, 2), vat = Decimal::from_minor(0, 2);
  for (const InvoiceLine& line : context.lines) {
    subtotal += money(line.line_subtotal);
    vat += money(line.line_vat);
  }
  // The VAT total is the breakdown's (taken per group from the taxable
  // amount, a credit's from its lines); a document an earlier version stored
  // states its own per group (stored_vat_breakdown), which the e-invoice
  // carries, and stays a consistent printed document.
  const Decimal breakdown =
      breakdown_vat_total(stored_vat_breakdown(context.lines, doc.is_credit_note(), doc.vat_total));
  MessageList out;
  if (money(doc.subtotal) != subtotal)
    out.emplace_back("Kopējā rēķina summa bez PVN nesakrīt ar rindu summām.");
  const Decimal stored_vat = money(doc.vat_total);
  if (stored_vat != breakdown && stored_vat != vat)
    out.emplace_back("Kopējā PVN summa nesakrīt ar rindu PVN summām.");
  if (money(doc.total) != subtotal + stored_vat)
    out.emplace_back("Kopējā rēķina summa nesakrīt ar rindu summām.");
  for (const InvoiceLine& line : context.lines) {
    LineAmounts expected = expected_amounts(line);
    // A credit's return of a quantity takes its net cumulatively over the
    // line's returns (quantity_return_net, credit_vat.h), so that partial
    // returns of a fractional quantity add up to the line's net: its share
    // of the line's rounding, a cent more or less than its own. Its VAT and
    // total are then checked against that net.
    if (doc.is_credit_note() && line.credit_correction_type == CREDIT_CORRECTION_QUANTITY &&
        (money(line.line_subtotal) - expected.net).abs() <= Decimal::from_minor(1, 2))
      expected = amounts_of_net(money(line.line_subtotal), line.vat_rate);
    if (money(line.line_subtotal) != expected.net)
      out.emplace_back("Rindas summa bez PVN nesakrīt ar aprēķinu.");
    // A line's VAT is its share of its rate's VAT (line_vat_allocation.h):
    // its own rounding, a cent more or less.
    if ((money(line.line_vat) - expected.vat).abs() > Decimal::from_minor(1, 2))
      out.emplace_back("Rindas PVN summa nesakrīt ar aprēķinu.");
    if (money(line.line_total) != expected.net + money(line.line_vat))
      out.emplace_back("Rindas kopējā summa nesakrīt ar aprēķinu.");
  }
  return out;
}

MessageList validate_invoice_totals(const Invoice& document) {
  return validate_invoice_totals(load_rule_context(document));
}

namespace {

// The line's VAT-reference faults; `einvoice_only` adds the rules of the
// e-invoice alone (a reason on S or Z, the reference it has no code for),
// which a printed document does not break.
MessageList line_vat_reference_faults(const InvoiceLine& line, std::string_view label,
                                      bool einvoice_only) {
  const std::string prefix = label.empty() ? std::string() : std::string(label) + ": ";
  const NormalizedVatReference reference =
      normalize_vat_reference(line.vat_reference, line.vat_reference_custom);
  const std::string category = get_vat_category(line);
  MessageList out;
  if (contains(STRUCTURED_VAT_REFERENCE_KEYS, reference.key) && !money(line.vat_rate).is_zero())
    out.push_back(prefix + "strukturēta PVN atsauce izmantojama tikai 0% PVN rindām.");
  if (einvoice_only && reference.key == VAT_REFERENCE_SERVICE_EU)
    out.push_back(prefix +
                  "PVN atsauce 'Pakalpojumu sniegšana ES' šajā XML fāzē nav apstiprināta. "
                  "Izvēlies reverse charge, citu strukturētu atsauci vai citu pamatojumu ar "
                  "atbilstošu PVN kategoriju.");
  if (vat_category_requires_reference(category) && reference.reason_text.empty())
    out.push_back(prefix + "PVN kategorijai " + category + " jānorāda PVN atsauce/pamatojums.");
  if (einvoice_only && vat_category_forbids_reference(category) && !reference.reason_text.empty())
    out.push_back(prefix + "PVN kategorijai " + category +
                  " XML nedrīkst norādīt TaxExemptionReason.");
  if (reference.is_custom && reference.custom_text.empty())
    out.push_back(prefix + "izvēloties citu PVN pamatojumu, jānorāda pamatojuma teksts.");
  return out;
}

}  // namespace

MessageList validate_line_vat_reference(const InvoiceLine& line, std::string_view label) {
  return line_vat_reference_faults(line, label, true);
}

MessageList validate_line_vat_basis(const InvoiceLine& line, std::string_view label) {
  return line_vat_reference_faults(line, label, false);
}

MessageList validate_line_vat_parties(const std::vector<InvoiceLine>& lines,
                                      std::string_view seller_vat_number,
                                      std::string_view buyer_vat_number) {
  // What each category is called in the messages.
  static const std::pair<std::string_view, std::string_view> kNeedsSellerVat[] = {
      {"K", "ES preču piegādes"},
      {"E", "no PVN atbrīvotai"},
      {"AE", "apgrieztās maksāšanas"},
      {"G", "preču eksporta"},
  };
  const bool seller_has_vat = !support::trim(seller_vat_number).empty();
  const bool buyer_has_vat = !support::trim(buyer_vat_number).empty();
  MessageList out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string category = get_vat_category(lines[i]);
    const std::string prefix = line_label(i + 1) + ": ";
    for (const auto& [code, name] : kNeedsSellerVat) {
      if (category != code) continue;
      if (!seller_has_vat)
        out.push_back(prefix + std::string(name) +
                      " rindai uzņēmuma rekvizītos jānorāda pārdevēja PVN numurs.");
      if (code == "K" && !buyer_has_vat)
        out.push_back(prefix +
                      "ES preču piegādes rindai (0% PVN) klientam jābūt norādītam PVN numuram. "
                      "Bez tā piemēro PVN likmi.");
    }
  }
  return out;
}

MessageList validate_invoice_vat_logic(const InvoiceRuleContext& context) {
  MessageList out;
  for (const InvoiceLine& line : context.lines) {
    MessageList faults = validate_line_vat_reference(line);
    out.insert(out.end(), faults.begin(), faults.end());
  }
  return out;
}

MessageList validate_invoice_vat_logic(const Invoice& document) {
  return validate_invoice_vat_logic(load_rule_context(document));
}

MessageList validate_invoice_ready_for_pdf(const Invoice& document) {
  if (document.status == STATUS_DRAFT) return {std::string(PDF_DRAFT_MESSAGE)};
  return validate_invoice_ready_for_pdf(load_rule_context(document));
}

MessageList validate_invoice_ready_for_pdf(const InvoiceRuleContext& context) {
  if (context.document.status == STATUS_DRAFT) return {std::string(PDF_DRAFT_MESSAGE)};
  MessageList out = validate_invoice_required_fields(context);
  for (MessageList more : {validate_invoice_totals(context)})
    out.insert(out.end(), more.begin(), more.end());
  // The PDF checks what it prints: a line's basis, not the e-invoice's rules.
  for (const InvoiceLine& line : context.lines) {
    MessageList faults = validate_line_vat_basis(line);
    out.insert(out.end(), faults.begin(), faults.end());
  }
  return out;
}

}  // namespace tarvelo::invoices
