// The server's memory for one invoice of 1,000 lines, measured from outside
// on the real executable: its resident memory when idle, then for each of
// the save, the edit page, the PDF and a credit of every line the peak above
// idle while it ran (the peak is started again before each), and what stays
// resident afterwards. Goals: each peak under 150 MB above idle, and back
// within 30 MB of idle at the end.
//
// A plain program: big_invoice_memory_bench [lines] (1,000 unless given).
// Needs the tarvelo executable beside the bench folder. Exits 1 when a step
// fails, else 0 (the goal line says whether the goals are met).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bench_browser.h"
#include "server_child.h"

using namespace tarvelo::bench;

namespace {

// Used for both password fields of the first-run form and for the login, which must therefore
// match.
const std::string kPassword = "Zalais-kalns-2024";

// True when the status matches; otherwise prints what failed and at most 2,000 characters of the
// body, which for status 0 holds the client's error text instead of a page.
bool expect(const std::pair<int, std::string>& answer, int status, const std::string& what) {
  if (answer.first == status) return true;
  std::cerr << what << " answered " << answer.first << ":\n"
            << answer.second.substr(0, 2000) << "\n";
  return false;
}

// The first run of digits between two slashes: "/clients/17/" gives "17", "/invoices/42/" gives
// "42"; an empty string when none, as with an empty Location.
std::string id_in(const std::string& location) {
  std::smatch match;
  return std::regex_search(location, match, std::regex("/(\\d+)/")) ? match[1].str() : "";
}

// The first administrator, logged in, with the company and one client; the
// client's id.
std::string set_up(BenchBrowser& browser, const ServerChild& server) {
  // The GET collects the cookies, among them csrftoken, which every post() copies into its form.
  browser.get("/");
  // The first-run form creates the administrator and puts the documents folder inside the server's
  // own root; success is a redirect.
  if (!expect(browser.post("/", {{"username", "anna"},
                                 {"password1", kPassword},
                                 {"password2", kPassword},
                                 {"documents_folder", (server.root() / "Dokumenti").string()},
                                 {"action", "save_document_folder"}}),
              302, "the first-run form"))
    return {};
  browser.get("/password-recovery/code/");
  if (!expect(browser.post("/", {{"username", "anna"}, {"password", kPassword}}), 302, "login"))
    return {};
  // The bank account formset says one new row (TOTAL_FORMS 1, INITIAL_FORMS 0), so only the fields
  // prefixed bank_accounts-0- are read.
  if (!expect(browser.post("/company/", {{"name", "SIA Tarvelo"},
                                         {"registration_number", "40003000001"},
                                         {"vat_number", "LV40003000001"},
                                         {"address_line1", "Brīvības iela 1"},
                                         {"city", "Rīga"},
                                         {"postal_code", "LV-1010"},
                                         {"country_code", "LV"},
                                         {"email", "birojs@example.lv"},
                                         {"endpoint_scheme", ""},
                                         {"invoice_prefix", "REK"},
                                         {"default_currency", "EUR"},
                                         {"bank_accounts-TOTAL_FORMS", "1"},
                                         {"bank_accounts-INITIAL_FORMS", "0"},
                                         {"bank_accounts-0-label", "Swedbank EUR"},
                                         {"bank_accounts-0-bank_name", "Swedbank AS"},
                                         {"bank_accounts-0-iban", "LV44HABA0551000000001"},
                                         {"bank_accounts-0-is_default", "on"},
                                         {"bank_accounts-0-is_active", "on"}}),
              302, "the company form"))
    return {};
  // The redirect after saving the client carries its id, which set_up returns.
  if (!expect(browser.post("/clients/add/", {{"client_type", "legal_person"},
                                             {"name", "SIA Pircējs"},
                                             {"registration_number", "40003000002"},
                                             {"address_line1", "Lāčplēša iela 2"},
                                             {"city", "Rīga"},
                                             {"postal_code", "LV-1011"},
                                             {"country_code", "LV"},
                                             {"use_legal_address_as_delivery", "on"},
                                             {"endpoint_scheme", ""},
                                             {"transaction_vat_type", "domestic"},
                                             {"default_vat_rate", "21.00"},
                                             {"default_vat_category", "S"}}),
              302, "the client form"))
    return {};
  // Empty when the Location had no id, which makes main exit with 1.
  return id_in(browser.location());
}

// The invoice post with every field of the page's line row, as a browser
// sends it.
httplib::Params invoice_form(BenchBrowser& browser, const std::string& client, int lines) {
  // The field names come from the add page's first line row, so the post carries every field the
  // page renders for a line, even ones this program has no value for.
  const std::string page = browser.get("/invoices/add/").second;
  std::set<std::string> fields;
  // Captures only letters and underscores after "lines-0-", e.g. "unit_price" from
  // name="lines-0-unit_price".
  const std::regex name("name=\"lines-0-([A-Za-z_]+)\"");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), name); it != std::sregex_iterator();
       ++it)
    fields.insert((*it)[1].str());
  // Management fields for the line formset: all lines are new, so INITIAL_FORMS is 0 and
  // TOTAL_FORMS equals the line count.
  httplib::Params form = {{"client", client},
                          {"issue_date", "2025-03-15"},
                          {"due_date", "2025-03-29"},
                          {"currency", "EUR"},
                          {"lines-TOTAL_FORMS", std::to_string(lines)},
                          {"lines-INITIAL_FORMS", "0"},
                          {"lines-MIN_NUM_FORMS", "0"},
                          {"lines-MAX_NUM_FORMS", "1000"}};
  // Values for the fields known here; the price is written with a decimal comma.
  const std::map<std::string, std::string> values = {
      {"quantity", "1"}, {"unit", "gab."}, {"unit_price", "1,00"}, {"vat_option", "21"}};
  // Every line gets every collected field: descriptions run "Rinda 1" to "Rinda N", known fields
  // get their value, the rest go empty; with 1,000 lines and, say, 8 fields that is 8,000 entries
  // besides the management fields.
  for (int i = 0; i < lines; ++i) {
    const std::string prefix = "lines-" + std::to_string(i) + "-";
    for (const std::string& field : fields) {
      auto value = values.find(field);
      form.emplace(prefix + field, field == "description"  ? "Rinda " + std::to_string(i + 1)
                                   : value == values.end() ? ""
                                                           : value->second);
    }
  }
  // Built before idle is read and before any measurement, so only the post itself falls into the
  // save's peak.
  return form;
}

// The original line ids the credit page offers, in order.
std::vector<std::string> original_lines(const std::string& page) {
  std::vector<std::string> ids;
  // [^>]* keeps each match inside one tag, so the value attribute is found whether it comes before
  // or after name; tags without a numeric value are skipped.
  const std::regex input("<input[^>]*name=\"lines-\\d+-original_line\"[^>]*>");
  const std::regex value("value=\"(\\d+)\"");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), input);
       it != std::sregex_iterator(); ++it) {
    const std::string tag = it->str();
    std::smatch v;
    if (std::regex_search(tag, v, value)) ids.push_back(v[1].str());
  }
  return ids;
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric or non-positive argument gives at least one line.
  const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  ServerChild server("big-invoice-memory");
  BenchBrowser browser(server.port());
  const std::string client = set_up(browser, server);
  if (client.empty()) return 1;
  const httplib::Params form = invoice_form(browser, client, lines);
  browser.get("/dashboard/");
  // Read after the add page and the dashboard were served, so idle is a server that has already
  // rendered pages.
  const double idle = server.memory_mb("VmRSS");
  std::printf("%d lines; idle server: %.1f MB resident\n", lines, idle);

  std::string base;
  struct Step {
    const char* name;
    double peak_above_idle;
  };
  std::vector<Step> steps;
  // Resets the high-water mark first, so each VmHWM reading is the peak of that step alone, minus
  // idle; a failing step records nothing and returns false.
  const auto measure = [&](const char* name, auto run) {
    server.reset_peak();
    if (!run()) return false;
    steps.push_back({name, server.memory_mb("VmHWM") - idle});
    std::printf("%-12s peak %7.1f MB above idle, %7.1f MB resident after\n", name,
                steps.back().peak_above_idle, server.memory_mb("VmRSS"));
    return true;
  };
  // The save's redirect names the new invoice; base becomes "/invoices/<id>/" for every later
  // step.
  bool ok = measure("save", [&] {
    if (!expect(browser.post("/invoices/add/", form), 302, "the save")) return false;
    base = "/invoices/" + id_in(browser.location()) + "/";
    return true;
  });
  // Chained with &&, so a failed step skips every later one.
  ok = ok && measure("edit page", [&] { return expect(browser.get(base + "edit/"), 200, "edit"); });
  // Not measured; it runs between the edit page and the PDF steps.
  ok = ok && expect(browser.post(base + "status/", {{"status", "sent"}}), 302, "the status form");
  ok =
      ok && measure("PDF", [&] { return expect(browser.get(base + "download/pdf/"), 200, "PDF"); });
  ok = ok && measure("credit", [&] {
         // The invoice id is taken back out of base: "/invoices/42/" gives
         // "/kreditrekini/add/42/".
         const std::string url = "/kreditrekini/add/" + id_in(base) + "/";
         auto page = browser.get(url);
         if (!expect(page, 200, "the credit page")) return false;
         // One credit row per line the page offers, each returning quantity 1; since each invoice
         // line was saved with quantity 1, every line is credited in full.
         const std::vector<std::string> ids = original_lines(page.second);
         httplib::Params credit = {{"credit_reason", "return"},
                                   {"issue_date", "2025-03-16"},
                                   {"lines-TOTAL_FORMS", std::to_string(ids.size())},
                                   {"lines-INITIAL_FORMS", "0"}};
         for (std::size_t i = 0; i < ids.size(); ++i) {
           const std::string prefix = "lines-" + std::to_string(i) + "-";
           credit.emplace(prefix + "original_line", ids[i]);
           credit.emplace(prefix + "credit_correction_type", "quantity");
           credit.emplace(prefix + "credit_return_quantity", "1");
         }
         return expect(browser.post(url, credit), 302, "the credit");
       });
  if (!ok) return 1;
  browser.get("/dashboard/");
  // Read after one more dashboard page, to see what stays resident once the four steps are done.
  const double after = server.memory_mb("VmRSS");
  std::printf("after all four: %.1f MB resident (%.1f MB above idle)\n", after, after - idle);
  // All recorded peaks and the final residue must meet their limits; the program still exits 0
  // either way.
  bool met = after - idle < 30;
  for (const Step& step : steps) met = met && step.peak_above_idle < 150;
  std::printf("goals (each peak < 150 MB above idle, back within 30 MB): %s\n",
              met ? "met" : "NOT MET");
  return 0;
}
