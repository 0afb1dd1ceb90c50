// `tarvelo --manage create_test_proformas`.
#include "services/create_test_proformas_command.h"

#include <CLI/CLI.hpp>

#include <array>
#include <iostream>
#include <set>

#include "clients/client.h"
#include "companies/bank_account.h"
#include "companies/company_profile.h"
#include "db/database.h"
#include "db/transaction.h"
#include "framework/command_style.h"
#include "framework/query_dict.h"
#include "invoices/lifecycle/invoice_service.h"
#include "invoices/pdf/pdf_generation.h"
#include "invoices/template_registry.h"
#include "services/demo_data_records.h"
#include "services/reports/dashboard_service.h"
#include "support/clock.h"

namespace tarvelo::services {
namespace {
using namespace std::chrono;
using support::Decimal;

// Entry k serves the k-th layout, and run uses at most ten layouts, so these ten entries always
// suffice.
struct ClientFixture {
  const char* name;
  const char* registration_number;
  const char* legal_address;
  const char* phone;
};

constexpr std::array<ClientFixture, 10> kClientFixtures = {{
    {"TEST-CLEANUP SIA Alfa Trade", "40209991001", "Brīvības iela 101, Rīga, LV-1010, Latvija",
     "+371 20001001"},
    {"TEST-CLEANUP SIA Baltic Wood", "40209991002", "K. Valdemāra iela 22, Rīga, LV-1013, Latvija",
     "+371 20001002"},
    {"TEST-CLEANUP SIA Nordic Parts", "40209991003", "Ganību dambis 31, Rīga, LV-1005, Latvija",
     "+371 20001003"},
    {"TEST-CLEANUP SIA Riga Digital", "40209991004", "Tērbatas iela 45, Rīga, LV-1011, Latvija",
     "+371 20001004"},
    {"TEST-CLEANUP SIA Amber Logistics", "40209991005", "Eksporta iela 12, Rīga, LV-1045, Latvija",
     "+371 20001005"},
    {"TEST-CLEANUP SIA Green Energy", "40209991006", "Vienības gatve 87, Rīga, LV-1004, Latvija",
     "+371 20001006"},
    {"TEST-CLEANUP SIA Metro Finance", "40209991007", "Elizabetes iela 63, Rīga, LV-1050, Latvija",
     "+371 20001007"},
    {"TEST-CLEANUP SIA Cloud Office", "40209991008", "Dzirnavu iela 140, Rīga, LV-1050, Latvija",
     "+371 20001008"},
    {"TEST-CLEANUP SIA Steel Works", "40209991009", "Maskavas iela 240, Rīga, LV-1063, Latvija",
     "+371 20001009"},
    {"TEST-CLEANUP SIA Smart Design", "40209991010", "Miera iela 15, Rīga, LV-1001, Latvija",
     "+371 20001010"},
}};

struct ServiceFixture {
  const char* name;
  std::int64_t price;  // whole euros
};

// Paired by index with the client fixtures and the layouts; create_dataset converts each
// whole-euro price into cents.
constexpr std::array<ServiceFixture, 10> kServiceFixtures = {{
    {"Konsultāciju pakalpojumi", 185},
    {"Dokumentu sagatavošana", 240},
    {"Sistēmas konfigurācija", 315},
    {"Dizaina pielāgošana", 420},
    {"Tehniskais audits", 535},
    {"Datu migrācija", 650},
    {"API integrācija", 780},
    {"Lietotāju apmācība", 895},
    {"Uzturēšanas pakalpojums", 960},
    {"Programmatūras ieviešana", 1250},
}};

// Pads a number below 10 with a leading zero, so 3 gives "03" and 10 gives "10", as in
// PRO-CLEANUP-03.
std::string two_digits(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

// The existing company profile is used when there is one; otherwise this test company is saved as
// the first profile.
companies::CompanyProfile ensure_company() {
  return current_or_demo_company(
      {"SIA Tarvelo Test", "40209990000", "Brīvības iela 1, Rīga, LV-1010, Latvija",
       "test@tarvelo-test.example", "LV37HABA0551046700001", "Swedbank AS"});
}

// Returns the company's active bank account, the default first and then the lowest id. A new
// account is created only when the company has no active account.
companies::CompanyBankAccount ensure_bank_account(companies::CompanyProfile& company) {
  auto row = db::connection().query_one(
      "SELECT id FROM companies_companybankaccount WHERE company_profile_id = ? AND is_active = 1 "
      "ORDER BY is_default DESC, id LIMIT 1",
      company.id);
  // The id was returned by the query just above, so get is expected to find the row.
  if (row) return *companies::bank_account_model().get(row->get_int(0));
  companies::CompanyBankAccount account;
  account.company_profile = company.id;
  account.label = "TEST-CLEANUP EUR";
  account.bank_name = company.bank_name.empty() ? "Swedbank AS" : company.bank_name;
  account.iban = company.iban.empty() ? "LV37HABA0551046700001" : company.iban;
  account.swift = "HABALV22";
  // The one-default rule allows a new default only when no other account is one.
  account.is_default = !db::connection().query_one(
      "SELECT 1 FROM companies_companybankaccount WHERE company_profile_id = ? AND is_default = 1",
      company.id);
  account.is_active = true;
  companies::save_bank_account(account);
  // This runs after the save, so the single-default rule is applied with the new account already
  // stored.
  companies::ensure_single_default_bank_account(company);
  // The account is reloaded by id, so the returned value is what was stored.
  return *companies::bank_account_model().get(account.id);
}

// The result of one dataset build: how many earlier test documents and clients were removed, plus
// the new documents and client names. Index k of both vectors describes the same document.
struct Dataset {
  std::int64_t deleted_documents = 0, deleted_clients = 0;
  std::vector<invoices::Invoice> documents;
  std::vector<std::string> client_names;
};

// Replaces the dataset inside one write transaction: the earlier test documents and clients are
// deleted first, then one client and one advance invoice are added per layout. An exception
// anywhere leaves the transaction uncommitted.
Dataset create_dataset(const std::vector<invoices::LayoutDescriptor>& layouts) {
  Dataset data;
  db::WriteTransaction transaction(db::connection());
  // The prefix pattern matches names that start with TEST_PREFIX; the marker pattern matches notes
  // that contain TEST_MARKER anywhere.
  const std::string prefix = std::string(TEST_PREFIX) + "%";
  const std::string marker = std::string("%") + TEST_MARKER + "%";
  std::vector<std::int64_t> documents;
  // A document is found through its client's name or through its own notes. Because of the inner
  // JOIN, only documents whose client row exists are selected.
  for (const db::Row& row : db::connection().query(
           "SELECT i.id FROM invoices_invoice i JOIN clients_client c ON c.id = i.client_id "
           "WHERE c.name LIKE ? OR i.notes LIKE ? ORDER BY i.id",
           prefix, marker))
    documents.push_back(row.get_int(0));
  // Documents go before clients, since documents refer to their client. A remaining reference
  // throws a CommandError and the whole dataset build is abandoned.
  data.deleted_documents = delete_documents(documents);
  std::vector<std::int64_t> old_clients;
  for (const db::Row& row : db::connection().query(
           "SELECT id FROM clients_client WHERE name LIKE ? OR notes LIKE ? ORDER BY id", prefix,
           marker))
    old_clients.push_back(row.get_int(0));
  data.deleted_clients = delete_clients(old_clients);

  companies::CompanyProfile company = ensure_company();
  const companies::CompanyBankAccount account = ensure_bank_account(company);
  const year_month_day today = support::riga_today();
  // k indexes both fixture arrays, which is safe because run passes at most ten layouts.
  for (std::size_t k = 0; k < layouts.size(); ++k) {
    // The one-based number appears in emails, notes and invoice numbers.
    const int i = static_cast<int>(k) + 1;
    const ClientFixture& fixture = kClientFixtures[k];
    clients::Client client;
    client.company_profile = company.id;
    client.client_type = clients::CLIENT_TYPE_LEGAL_PERSON;
    client.name = fixture.name;
    client.registration_number = fixture.registration_number;
    // The VAT number is "LV" plus the registration number, so 40209991001 gives LV40209991001; it
    // also becomes the endpoint id below.
    client.vat_number = std::string("LV") + fixture.registration_number;
    client.legal_address = fixture.legal_address;
    client.country_code = "LV";
    client.email = "klients" + std::to_string(i) + "@proformas.tarvelo.test";
    client.phone = fixture.phone;
    client.vat_validation_status = "not_checked";
    client.transaction_vat_type = "domestic";
    // 2100 minor units at two decimal places is 21.00.
    client.default_vat_rate = Decimal::from_minor(2100, 2);
    client.default_vat_category = "S";
    client.endpoint_id = client.vat_number;
    client.endpoint_scheme = "9939";
    // The marker in the notes lets the next run find this client even if its name has been
    // changed.
    client.notes = std::string(TEST_MARKER) + ": client " + std::to_string(i);
    client.is_active = true;
    // client.id is read right after this save to link the invoice to the client.
    clients::save_client(client);

    invoices::Invoice invoice;
    invoice.company_profile = company.id;
    invoice.client = client.id;
    // For example, i = 3 gives PRO-CLEANUP-03.
    invoice.invoice_number = "PRO-CLEANUP-" + two_digits(i);
    invoice.document_type = std::string(invoices::DOCUMENT_TYPE_PROFORMA);
    invoice.issue_date = today;
    // The due date is computed through sys_days so month ends roll over; an issue date of 28
    // February in a non-leap year gives a due date of 7 March.
    invoice.due_date = year_month_day{sys_days{today} + days{7}};
    invoice.currency = "EUR";
    invoice.status = "sent";
    invoice.bank_account = account.id;
    // The invoice takes a snapshot of the chosen account's details as well as its id.
    invoice.apply_bank_account_snapshot(&account);
    invoice.notes = std::string(TEST_MARKER) + ": apmaksa ar bankas pārskaitījumu";
    // Each document gets a different layout from the list, so no template repeats as long as the
    // layout ids are distinct.
    invoice.selected_template = layouts[k].id;

    const auto line_of = [](const std::string& description, Decimal price) {
      invoices::InvoiceLine line;
      line.description = description;
      // 1000 minor units at three decimal places is a quantity of 1.000.
      line.quantity = Decimal::from_minor(1000, 3);
      // Each service is sold whole, one piece ("pakalpojums" is no unit the
      // forms offer).
      line.unit = "gab.";
      line.unit_price = price;
      line.vat_rate = Decimal::from_minor(2100, 2);
      line.vat_category = std::string(invoices::VAT_CATEGORY_STANDARD);
      return line;
    };
    const ServiceFixture& service = kServiceFixtures[k];
    std::vector<invoices::InvoiceLine> lines = {
        priced_line(line_of(service.name, Decimal::from_minor(service.price * 100, 2)))};
    // Even-numbered documents get a second line priced at 45 + 10 × (i − 1) euros, so i = 2 gives
    // 55.00 and i = 10 gives 135.00.
    if (i % 2 == 0)
      lines.push_back(priced_line(line_of(std::string(service.name) + " - papildu darbi",
                                          Decimal::from_minor((45 + 10 * (i - 1)) * 100, 2))));
    // The lines' VAT and the invoice totals are computed before the invoice and its lines are
    // inserted; the invoice's stored id is then kept in data.documents.
    insert_seeded_document(invoice, lines);
    data.documents.push_back(invoice);
    data.client_names.push_back(client.name);
  }
  transaction.commit();
  return data;
}

// Picks the active layouts, builds the dataset, renders the PDFs unless --skip-pdf is given,
// checks the dashboard count and prints a summary.
int run(bool skip_pdf) {
  framework::use_utf8_output();
  std::vector<invoices::LayoutDescriptor> active;
  for (const invoices::LayoutDescriptor& layout : invoices::get_invoice_templates())
    if (layout.is_active) active.push_back(layout);
  // With no active layout there is nothing to build, so the command stops before writing anything.
  if (active.empty())
    throw framework::CommandError(
        "Nav aktīvu rēķinu template. Testa avansa rēķini netika izveidoti.");
  // Four active layouts give four documents; fifteen give documents for only the first ten.
  const std::size_t wanted = std::min<std::size_t>(10, active.size());
  const std::vector<invoices::LayoutDescriptor> layouts(active.begin(), active.begin() + wanted);

  Dataset data = create_dataset(layouts);
  std::vector<std::string> pdfs;
  if (!skip_pdf) {
    for (const invoices::Invoice& created : data.documents) {
      // The invoice is reloaded from the database, so its PDF is built from the stored row rather
      // than from the in-memory copy.
      invoices::Invoice invoice = *invoices::invoice_model().get(created.id);
      try {
        pdfs.push_back(invoices::build_invoice_pdf(invoice).string());
      } catch (const std::exception& e) {
        // The first PDF failure ends the command. The committed dataset and any PDFs already
        // written remain.
        throw framework::CommandError(invoice.invoice_number + ": " + e.what());
      }
    }
  }
  // The dashboard is built with an empty query, and its statistics are read as text.
  framework::TemplateData dashboard = dashboard_context(framework::QueryDict());
  const std::string clients_total = dashboard["stats"]["clients_total"].as_string();
  const std::string proformas_total = dashboard["stats"]["active_proformas_total"].as_string();
  // stoll throws if the value is not a number. The check passes when at least `wanted` active
  // advance invoices are counted, including any that are not from this dataset.
  if (std::stoll(proformas_total) < static_cast<long long>(wanted))
    throw framework::CommandError(
        "Dashboard/statistika neatspoguļo izveidotos aktīvos avansa rēķinus.");

  // The set of distinct template ids; if its size equals the number of documents, no layout was
  // used twice.
  std::set<std::string> used;
  for (const invoices::Invoice& invoice : data.documents) used.insert(invoice.selected_template);
  std::cout << "\n"
            << framework::style_success("TEST-CLEANUP proforma datu kopa izveidota.") << "\n"
            << "Dzēsti iepriekšējie TEST-CLEANUP rēķini: " << data.deleted_documents << "\n"
            << "Dzēsti iepriekšējie TEST-CLEANUP klienti: " << data.deleted_clients << "\n"
            << "Izveidoti klienti: " << data.client_names.size() << "\n"
            << "Izveidoti avansa rēķini: " << data.documents.size() << "\n"
            << "Pieejami aktīvie template: " << active.size() << "\n";
  // Fewer than ten active layouts means fewer than ten documents, so a warning is printed.
  if (active.size() < 10)
    std::cout << framework::style_warning("Aktīvo template skaits ir mazāks par 10; izveidoti " +
                                          std::to_string(wanted) +
                                          " dokumenti ar visiem pieejamajiem unikālajiem template.")
              << "\n";
  std::cout << "Katram dokumentam unikāls template: "
            << (used.size() == data.documents.size() ? "jā" : "nē") << "\n"
            << "Izmantotie template:\n";
  // documents and client_names were filled in the same order, so index k of each describes the
  // same document.
  for (std::size_t k = 0; k < data.documents.size(); ++k)
    std::cout << "  - " << data.documents[k].invoice_number << ": " << data.client_names[k]
              << " -> " << data.documents[k].selected_template << "\n";
  if (!skip_pdf) {
    std::cout << "PDF ģenerācija:\n";
    // pdfs[k] belongs to documents[k] because both were filled in document order.
    for (std::size_t k = 0; k < pdfs.size(); ++k)
      std::cout << "  - " << data.documents[k].invoice_number << ": " << pdfs[k] << "\n";
  }
  std::cout << "Dashboard/statistika: clients_total=" << clients_total
            << ", active_proformas_total=" << proformas_total << std::endl;
  return 0;
}

}  // namespace

// Uses the same shared-bool pattern as cleanup_demo_data: the flag is written during parsing and
// read when the command runs.
framework::Command create_test_proformas_command() {
  return {"create_test_proformas",
          "Create an idempotent TEST-CLEANUP proforma dataset across active invoice templates.",
          [](CLI::App& app) {
            auto skip_pdf = std::make_shared<bool>(false);
            app.add_flag("--skip-pdf", *skip_pdf,
                         "Create the dataset without generating verification PDFs.");
            return [skip_pdf] { return run(*skip_pdf); };
          }};
}

}  // namespace tarvelo::services
