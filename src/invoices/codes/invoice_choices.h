// The value lists of the invoice records, each an ordered list of stored
// value and Latvian label: statuses (all, and those each document type
// allows), document types, credit reasons, XML validation states, VAT
// categories and references of a line, and credit correction types. Also the
// quantity rule shared by invoice lines, delivery-note lines and line forms.
//
// Constants only; thread-safe to read. (The lists are namespace-scope
// constants: read them from functions, not from other static initialisers.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/choice.h"
#include "invoices/codes/einvoice_vat_references.h"
#include "support/decimal.h"

namespace tarvelo::invoices {

using ChoiceList = std::vector<framework::Choice>;

// The label of `value` in `choices`, or the value itself when the list lacks it.
std::string choice_label(const ChoiceList& choices, std::string_view value);
bool has_choice(const ChoiceList& choices, std::string_view value);

// Statuses.
inline constexpr std::string_view STATUS_DRAFT = "draft";
inline constexpr std::string_view STATUS_PREPARED = "prepared";
inline constexpr std::string_view STATUS_SENT = "sent";
inline constexpr std::string_view STATUS_PAID = "paid";
inline constexpr std::string_view STATUS_CONVERTED = "converted";
inline constexpr std::string_view STATUS_CANCELLED = "cancelled";
inline constexpr std::string_view STATUS_PARTIALLY_CREDITED = "partially_credited";
inline constexpr std::string_view STATUS_CREDITED = "credited";
// Every status, in this order: draft, prepared, sent, paid, converted,
// cancelled, partially_credited, credited.
inline const ChoiceList STATUS_CHOICES = {
    {std::string(STATUS_DRAFT), "Melnraksts"},
    {std::string(STATUS_PREPARED), "Sagatavots"},
    {std::string(STATUS_SENT), "Nosūtīts"},
    {std::string(STATUS_PAID), "Apmaksāts"},
    {std::string(STATUS_CONVERTED), "Konvertēts"},
    {std::string(STATUS_CANCELLED), "Atcelts"},
    {std::string(STATUS_PARTIALLY_CREDITED), "Daļēji kreditēts"},
    {std::string(STATUS_CREDITED), "Kreditēts"},
};
// Final invoice: draft, prepared, sent, paid, partially_credited, credited, cancelled.
inline const ChoiceList INVOICE_STATUS_CHOICES = {
    {std::string(STATUS_DRAFT), "Melnraksts"},
    {std::string(STATUS_PREPARED), "Sagatavots"},
    {std::string(STATUS_SENT), "Nosūtīts"},
    {std::string(STATUS_PAID), "Apmaksāts"},
    {std::string(STATUS_PARTIALLY_CREDITED), "Daļēji kreditēts"},
    {std::string(STATUS_CREDITED), "Kreditēts"},
    {std::string(STATUS_CANCELLED), "Atcelts"},
};
// Advance invoice: draft, sent, paid, converted, cancelled.
inline const ChoiceList PROFORMA_STATUS_CHOICES = {
    {std::string(STATUS_DRAFT), "Melnraksts"},  {std::string(STATUS_SENT), "Nosūtīts"},
    {std::string(STATUS_PAID), "Apmaksāts"},    {std::string(STATUS_CONVERTED), "Konvertēts"},
    {std::string(STATUS_CANCELLED), "Atcelts"},
};
// Credit invoice: prepared, sent, and cancelled, which only the cancellation
// of its original sets (no status move offers it).
inline const ChoiceList CREDIT_STATUS_CHOICES = {
    {std::string(STATUS_PREPARED), "Sagatavots"},
    {std::string(STATUS_SENT), "Nosūtīts"},
    {std::string(STATUS_CANCELLED), "Atcelts"},
};

// Document types (also of the number sequence).
inline constexpr std::string_view DOCUMENT_TYPE_INVOICE = "invoice";
inline constexpr std::string_view DOCUMENT_TYPE_PROFORMA = "proforma";
inline constexpr std::string_view DOCUMENT_TYPE_CREDIT = "credit";
inline const ChoiceList DOCUMENT_TYPE_CHOICES = {
    {std::string(DOCUMENT_TYPE_INVOICE), "Rēķins"},
    {std::string(DOCUMENT_TYPE_PROFORMA), "Avansa rēķins"},
    {std::string(DOCUMENT_TYPE_CREDIT), "Kredītrēķins"},
};

// Credit reasons.
inline constexpr std::string_view CREDIT_REASON_RETURN = "return";
inline constexpr std::string_view CREDIT_REASON_DAMAGED = "damaged_goods";
inline constexpr std::string_view CREDIT_REASON_NOT_PROVIDED = "not_provided";
inline constexpr std::string_view CREDIT_REASON_INVOICE_ERROR = "invoice_error";
inline constexpr std::string_view CREDIT_REASON_DISCOUNT = "discount";
inline constexpr std::string_view CREDIT_REASON_CANCELLED = "cancelled";
inline constexpr std::string_view CREDIT_REASON_OTHER = "other";
inline const ChoiceList CREDIT_REASON_CHOICES = {
    {std::string(CREDIT_REASON_RETURN), "Preces atgriešana"},
    {std::string(CREDIT_REASON_DAMAGED), "Bojāta prece"},
    {std::string(CREDIT_REASON_NOT_PROVIDED), "Pakalpojums netika sniegts"},
    {std::string(CREDIT_REASON_INVOICE_ERROR), "Kļūda rēķinā"},
    {std::string(CREDIT_REASON_DISCOUNT), "Atlaide pēc izrakstīšanas"},
    {std::string(CREDIT_REASON_CANCELLED), "Darījuma atcelšana"},
    {std::string(CREDIT_REASON_OTHER), "Cits"},
};

// XML validation states.
inline constexpr std::string_view XML_STATUS_NOT_GENERATED = "not_generated";
inline constexpr std::string_view XML_STATUS_VALID = "valid";
inline constexpr std::string_view XML_STATUS_INVALID = "invalid";
inline const ChoiceList XML_VALIDATION_STATUS_CHOICES = {
    {std::string(XML_STATUS_NOT_GENERATED), "Nav ģenerēts"},
    {std::string(XML_STATUS_VALID), "Derīgs"},
    {std::string(XML_STATUS_INVALID), "Nederīgs"},
};

// VAT categories of a line (also the catalogue item's default).
inline constexpr std::string_view VAT_CATEGORY_STANDARD = "standard";
inline constexpr std::string_view VAT_CATEGORY_REDUCED = "reduced";
inline constexpr std::string_view VAT_CATEGORY_ZERO = "zero";
inline constexpr std::string_view VAT_CATEGORY_EXEMPT = "exempt";
inline constexpr std::string_view VAT_CATEGORY_REVERSE_CHARGE = "reverse_charge";
inline constexpr std::string_view VAT_CATEGORY_NON_TAXABLE = "non_taxable";
inline const ChoiceList VAT_CATEGORY_CHOICES = {
    {std::string(VAT_CATEGORY_STANDARD), "Standarta PVN"},
    {std::string(VAT_CATEGORY_REDUCED), "Samazinātā PVN likme"},
    {std::string(VAT_CATEGORY_ZERO), "0% PVN"},
    {std::string(VAT_CATEGORY_EXEMPT), "Atbrīvots no PVN"},
    {std::string(VAT_CATEGORY_REVERSE_CHARGE), "Nodokļa apgrieztā maksāšana"},
    {std::string(VAT_CATEGORY_NON_TAXABLE), "Bez PVN"},
};

// VAT references: the legal basis of a 0 % or exempt line (the keys are
// those of the e-invoice code list).
inline const ChoiceList VAT_REFERENCE_CHOICES = {
    {std::string(VAT_REFERENCE_EU_SUPPLY),
     "Preču piegāde ES teritorijā, Direktīvas 2006/112/EK 138. panta 1. punkts - 0% PVN"},
    {std::string(VAT_REFERENCE_EXPORT),
     "Preču eksports, Direktīvas 2006/112/EK 146. panta 1. punkta a) apakšpunkts - 0% PVN"},
    {std::string(VAT_REFERENCE_SERVICE_EU),
     "Pakalpojumu sniegšana, Direktīvas 2006/112/EK 44. pants[1] - PVN nepiemēro"},
    {std::string(VAT_REFERENCE_SERVICE_OUTSIDE_EU),
     "Pakalpojumu sniegšana ārpus ES, Direktīvas 2006/112/EK 44. pants - PVN nepiemēro"},
    {std::string(VAT_REFERENCE_REVERSE_CHARGE),
     "Pakalpojumu sniegšana, Nodokļa apgrieztā maksāšana - PVN nepiemēro"},
    {std::string(VAT_REFERENCE_EDUCATION), "PVN likuma 52.(1).12 - izglītības pakalpojumi"},
    {std::string(VAT_REFERENCE_CUSTOM), "Cits pamatojums"},
};

// Credit correction types of a credit line.
inline constexpr std::string_view CREDIT_CORRECTION_QUANTITY = "quantity";
inline constexpr std::string_view CREDIT_CORRECTION_PRICE = "price";
// The unit of a price correction's one line.
inline constexpr std::string_view CREDIT_UNIT = "korekcija";
inline const ChoiceList CREDIT_CORRECTION_TYPE_CHOICES = {
    {std::string(CREDIT_CORRECTION_QUANTITY), "Preces atgriešana / daudzuma samazinājums"},
    {std::string(CREDIT_CORRECTION_PRICE), "Cenas samazinājums / atlaide"},
};

// The smallest quantity a line may have (0.001), and the message for less.
inline const support::Decimal MIN_POSITIVE_QUANTITY = support::Decimal::from_minor(1, 3);
inline constexpr std::string_view POSITIVE_QUANTITY_ERROR = "Daudzumam jābūt lielākam par 0.";

}  // namespace tarvelo::invoices
