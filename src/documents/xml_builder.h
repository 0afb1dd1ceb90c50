// The UBL 2.1 e-invoice of one stored document: a final invoice becomes an
// `Invoice`, a credit invoice a `CreditNote`, both under the Peppol BIS
// Billing 3.0 profile (EN 16931 core).
//
// A pure transformation of the stored records into bytes: it reads the
// document, its company, client, lines, e-invoice references and, for a
// credit invoice, the original invoice and lines (this thread's database
// connection), and writes no file and changes no record.
//
// Errors: XmlBuildError with a Latvian message, and no document, for the
// first fault found (no due date, an endpoint that cannot be resolved, a
// basic element that would be empty, a credit note without its original,
// a line whose category needs an exemption reason and has none, a unit with
// no unit code). Database errors pass through. Thread-safe: no shared state.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::invoices {
struct Invoice;
}

namespace tarvelo::documents {

inline constexpr std::string_view CUSTOMIZATION_ID =
    "urn:cen.eu:en16931:2017#compliant#urn:fdc:peppol.eu:2017:poacc:billing:3.0";
inline constexpr std::string_view PROFILE_ID = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";
inline constexpr std::string_view INVOICE_TYPE_CODE = "380";
inline constexpr std::string_view CREDIT_NOTE_TYPE_CODE = "381";
inline constexpr std::string_view PAYMENT_MEANS_CODE = "30";
inline constexpr std::string_view TAX_SCHEME_ID = "VAT";
inline constexpr std::string_view DEFAULT_COUNTRY_CODE = "LV";

class XmlBuildError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct BuiltXml {
  std::string bytes;
  // Messages the unit lookup gave together with a found code (none so far).
  std::vector<std::string> unit_warnings;
};

struct XmlBuildOptions {
  // E_INVOICE_INCLUDE_ENDPOINT_ID: resolve and write the parties' EndpointID.
  bool include_endpoint_id = true;
};
// From the installed settings; the defaults when none are installed.
XmlBuildOptions xml_build_options();

// `invoice` is a stored final invoice.
BuiltXml build_invoice_xml(const invoices::Invoice& invoice,
                           const XmlBuildOptions& options = xml_build_options());
// `invoice` is a stored credit invoice; amounts and quantities are written
// as absolute values.
BuiltXml build_credit_note_xml(const invoices::Invoice& invoice,
                               const XmlBuildOptions& options = xml_build_options());

}  // namespace tarvelo::documents
