// The real server with input at the edge of what its pages take, watched from
// outside: the longest allowed note renders within memory, an invoice of
// 1,000 lines posts and saves, parallel logo uploads stay within memory and
// replaced logos leave one file, the right password gets through a flood of
// wrong ones in its turn, form pages refuse PUT, and on a full disk every form
// keeps what was typed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "browser_client.h"
#include "sanitizer_bounds.h"
#include "server_process.h"
#include "wait_until.h"

namespace tarvelo::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr const char* kPassword = "Zalais-kalns-2024";

// Every input's name and value on a page (the last of a name wins).
std::map<std::string, std::string> input_values(const std::string& page) {
  static const std::regex tag("<input[^>]*>"), name("name=\"([^\"]*)\""),
      value("value=\"([^\"]*)\"");
  std::map<std::string, std::string> out;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator();
       ++it) {
    const std::string text = it->str();
    std::smatch n, v;
    if (std::regex_search(text, n, name))
      out[n[1].str()] = std::regex_search(text, v, value) ? v[1].str() : std::string();
  }
  return out;
}

ServerProcess::Env quiet_env() {
  return {{"ADMIN_ACCESS_CODE", std::nullopt},
          {"APP_BUILD_CHANNEL", std::nullopt},
          {"LOG_LEVEL", "WARNING"}};
}

// The number in a Location such as "/clients/7/".
std::string id_in(const std::string& location) {
  std::smatch match;
  EXPECT_TRUE(std::regex_search(location, match, std::regex("/(\\d+)/"))) << location;
  return match.size() > 1 ? match[1].str() : "";
}

httplib::Params company_form() {
  return {{"name", "SIA Tarvelo"},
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
          {"bank_accounts-0-is_active", "on"}};
}

// A server with its first administrator logged in, the company and a client.
class SafeInputE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.emplace(::testing::UnitTest::GetInstance()->current_test_info()->name(), env_);
    browser_.emplace(server_->port());
    browser_->set_read_timeout(120);
    browser_->get("/");
    ASSERT_EQ(browser_
                  ->post("/", {{"username", "anna"},
                               {"password1", kPassword},
                               {"password2", kPassword},
                               {"documents_folder", (server_->root() / "Dokumenti").string()},
                               {"action", "save_document_folder"}})
                  .status,
              302);
    browser_->get("/password-recovery/code/");
    ASSERT_EQ(browser_->post("/", {{"username", "anna"}, {"password", kPassword}}).status, 302);
    Answer company = browser_->post("/company/", company_form());
    ASSERT_EQ(company.status, 302) << company.body;
    Answer client = browser_->post("/clients/add/", {{"client_type", "legal_person"},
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
                                                     {"default_vat_category", "S"}});
    ASSERT_EQ(client.status, 302) << client.body;
    client_id_ = id_in(client.header("Location"));
  }

  // An invoice post of `lines` lines with every field the page's line row
  // has, as a browser sends them.
  httplib::Params invoice_form(int lines, const std::string& notes = {}) {
    const std::string page = browser_->get("/invoices/add/").body;
    std::set<std::string> fields;
    const std::regex name("name=\"lines-0-([A-Za-z_]+)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), name);
         it != std::sregex_iterator(); ++it)
      fields.insert((*it)[1].str());
    EXPECT_GE(fields.size(), 10u);
    httplib::Params form = {{"client", client_id_},
                            {"issue_date", "2025-03-15"},
                            {"due_date", "2025-03-29"},
                            {"currency", "EUR"},
                            {"notes", notes},
                            {"lines-TOTAL_FORMS", std::to_string(lines)},
                            {"lines-INITIAL_FORMS", "0"},
                            {"lines-MIN_NUM_FORMS", "0"},
                            {"lines-MAX_NUM_FORMS", "1000"}};
    const std::map<std::string, std::string> values = {
        {"quantity", "1"}, {"unit", "gab."}, {"unit_price", "1,00"}, {"vat_option", "21"}};
    for (int i = 0; i < lines; ++i) {
      const std::string prefix = "lines-" + std::to_string(i) + "-";
      for (const std::string& field : fields) {
        auto value = values.find(field);
        form.emplace(prefix + field, field == "description"  ? "Rinda " + std::to_string(i + 1)
                                     : value == values.end() ? ""
                                                             : value->second);
      }
    }
    return form;
  }

  ServerProcess::Env env_ = quiet_env();
  std::optional<ServerProcess> server_;
  std::optional<Browser> browser_;
  std::string client_id_;
};

// The same with the data home (database, sessions, logs) on a small file
// system of its own that the test can fill.
class FullDiskE2E : public SafeInputE2E {
 protected:
  void SetUp() override {
    disk_ = fresh_test_dir("e2e/full-disk") / "disk";
    std::filesystem::create_directories(disk_);
    ProcessResult mounted =
        run_process({"/bin/mount", "-t", "tmpfs", "-o", "size=48m", "tmpfs", disk_.string()});
    if (mounted.status != 0)
      GTEST_SKIP() << "a tmpfs cannot be mounted here (" << mounted.output
                   << "); the full disk is not tried";
    mounted_ = true;
    env_["TARVELO_DATA_HOME"] = (disk_ / "home").string();
    SafeInputE2E::SetUp();
  }
  void TearDown() override {
    browser_.reset();
    server_.reset();
    if (mounted_) run_process({"/bin/umount", "-l", disk_.string()});
  }

  // Takes every byte left on the small file system.
  void fill_disk() {
    std::ofstream filler(disk_ / "filler", std::ios::binary);
    const std::string block(1 << 20, '\0');
    while (filler.write(block.data(), block.size())) {
    }
    filler.close();
    // The last partial block: byte by byte what is left.
    std::ofstream rest(disk_ / "filler-rest", std::ios::binary);
    for (int i = 0; i < (1 << 20) && rest.put('\0') && rest.flush(); ++i) {
    }
  }
  void free_disk() {
    std::filesystem::remove(disk_ / "filler");
    std::filesystem::remove(disk_ / "filler-rest");
  }

  std::filesystem::path disk_;
  bool mounted_ = false;
};

TEST_F(SafeInputE2E, TheLongestAllowedNoteRendersAShortPdfWithinMemory) {
  // Line breaks make the most pages of a note of 4,000 characters.
  std::string note;
  while (note.size() + 2 <= 4000) note += "a\n";
  Answer saved = browser_->post("/invoices/add/", invoice_form(1, note));
  ASSERT_EQ(saved.status, 302) << saved.body.substr(0, 2000);
  const std::string invoice = id_in(saved.header("Location"));
  Answer pdf = browser_->get("/invoices/" + invoice + "/download/pdf/");
  ASSERT_EQ(pdf.status, 200) << pdf.body.substr(0, 2000);
  ASSERT_EQ(pdf.body.rfind("%PDF", 0), 0u);
  const std::filesystem::path file = server_->root() / "note.pdf";
  std::ofstream(file, std::ios::binary) << pdf.body;
  ProcessResult info = run_process({"/usr/bin/pdfinfo", file.string()});
  std::smatch pages;
  ASSERT_TRUE(std::regex_search(info.output, pages, std::regex("Pages:\\s+(\\d+)"))) << info.output;
  EXPECT_LT(std::stoi(pages[1].str()), 100);
  if (testing::bound_applies("shadow memory and quarantined blocks")) {
    EXPECT_LT(memory_of(server_->pid(), "VmHWM"), 300 * kMiB);
  }

  // Ten million characters are refused with the form.
  Answer refused = browser_->post("/invoices/add/", invoice_form(1, std::string(10'000'000, 'a')));
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("ne vairāk kā 4000 rakstzīmes"));
}

TEST_F(SafeInputE2E, AThousandLineInvoicePostsAndSaves) {
  Answer saved = browser_->post("/invoices/add/", invoice_form(1000));
  ASSERT_EQ(saved.status, 302) << saved.body.substr(0, 2000);
  Answer detail = browser_->get(saved.header("Location"));
  EXPECT_THAT(detail.body, HasSubstr("Rinda 1000"));
  // One more than a document takes comes back with the form and a message.
  Answer refused = browser_->post("/invoices/add/", invoice_form(1001));
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("Iesniedziet ne vairāk kā 1000 formas."));
}

TEST_F(FullDiskE2E, AFullDiskKeepsTheTypedInvoiceAndTheLoginSaysWhy) {
  // Rows enough that the save needs space the database's files do not hold yet.
  httplib::Params form = invoice_form(1000);
  for (auto& [name, value] : form)
    if (name.ends_with("-description")) value += " " + std::string(200, 'x');
  fill_disk();

  Answer refused = browser_->post("/invoices/add/", form);
  EXPECT_EQ(refused.status, 507);
  EXPECT_THAT(refused.body, HasSubstr("Diskā nepietiek vietas. Atbrīvo vietu un mēģini vēlreiz."));
  EXPECT_THAT(refused.body, HasSubstr("Rinda 1 xxx"));
  EXPECT_THAT(refused.body, HasSubstr("Rinda 1000 xxx"));
  EXPECT_THAT(refused.body, Not(HasSubstr("::")));

  // A visitor: the login page, then a login that cannot be stored.
  Browser visitor(server_->port());
  Answer login_page = visitor.get("/");
  EXPECT_EQ(login_page.status, 200);
  Answer login = visitor.post("/", {{"username", "anna"}, {"password", kPassword}});
  EXPECT_NE(login.status, 500);
  EXPECT_THAT(login.body, HasSubstr("Diskā nepietiek vietas."));
  EXPECT_THAT(login.body, Not(HasSubstr("app-user-name")));
  EXPECT_THAT(login.body, Not(HasSubstr("::")));
  EXPECT_EQ(visitor.get("/dashboard/").status, 302);  // still not logged in

  // With room again the same post saves, as the first document of the day.
  free_disk();
  Answer saved = browser_->post("/invoices/add/", form);
  ASSERT_EQ(saved.status, 302) << saved.body.substr(0, 2000);
  Answer detail = browser_->get(saved.header("Location"));
  EXPECT_THAT(detail.body, HasSubstr("REK-250315/1"));
}

// Every form that saves, on a full disk: the page comes back with what was
// typed and the disk message (never a server error, never the bare disk
// page), and a PDF says the disk is full. With room again the same post saves.
TEST_F(FullDiskE2E, EveryFormKeepsWhatWasTypedAndThePdfSaysTheDiskIsFull) {
  const std::string kDiskFull = "Diskā nepietiek vietas. Atbrīvo vietu un mēģini vēlreiz.";
  const auto item_form = [](const std::string& name) -> httplib::Params {
    return {{"item_type", "service"},
            {"code", "KONS-7"},
            {"name", name},
            {"description", "Apraksts, ko lietotājs ierakstīja"},
            {"unit", "gab."},
            {"default_unit_price", "1 250,50"},
            {"default_vat_rate", "21"},
            {"default_vat_category", "standard"},
            {"default_vat_reference", ""},
            {"is_active", "on"}};
  };
  const auto client_form = [](const std::string& name,
                              const std::string& number) -> httplib::Params {
    return {{"client_type", "legal_person"},
            {"name", name},
            {"registration_number", number},
            {"address_line1", "Dzirnavu iela 77"},
            {"city", "Valmiera"},
            {"postal_code", "LV-4201"},
            {"country_code", "LV"},
            {"use_legal_address_as_delivery", "on"},
            {"email", "gramatvediba@example.lv"},
            {"endpoint_scheme", ""},
            {"transaction_vat_type", "domestic"},
            {"default_vat_rate", "21.00"},
            {"default_vat_category", "S"},
            {"notes", "Zvanīt pirms piegādes"}};
  };
  Answer invoice = browser_->post("/invoices/add/", invoice_form(1));
  ASSERT_EQ(invoice.status, 302) << invoice.body.substr(0, 2000);
  const std::string invoice_path = "/invoices/" + id_in(invoice.header("Location")) + "/";
  ASSERT_EQ(browser_->post(invoice_path + "status/", {{"status", "sent"}}).status, 302);
  Answer item = browser_->post("/produkti-pakalpojumi/add/?type=service", item_form("Audits"));
  ASSERT_EQ(item.status, 302) << item.body.substr(0, 2000);
  const std::string item_id = id_in(item.header("Location"));

  httplib::Params company = company_form();
  for (auto& [name, value] : company) {
    if (name == "name") value = "SIA Tarvelo Jaunā";
    if (name == "bank_accounts-TOTAL_FORMS") value = "0";  // the saved account stays
  }
  const std::string other_folder = (server_->root() / "Cita mape").string();
  struct Case {
    std::string what, path;
    httplib::Params form;
    std::vector<std::string> typed;
  };
  const std::vector<Case> cases = {
      {"company", "/company/", company, {"SIA Tarvelo Jaunā"}},
      {"client added",
       "/clients/add/",
       client_form("SIA Pilnā Diska Pircējs", "40003000777"),
       {"SIA Pilnā Diska Pircējs", "Dzirnavu iela 77", "gramatvediba@example.lv",
        "Zvanīt pirms piegādes"}},
      {"client edited",
       "/clients/" + client_id_ + "/edit/",
       client_form("SIA Pircējs Labots", "40003000002"),
       {"SIA Pircējs Labots", "Valmiera", "Zvanīt pirms piegādes"}},
      {"item added",
       "/produkti-pakalpojumi/add/?type=service",
       item_form("Konsultācija"),
       {"Konsultācija", "KONS-7", "Apraksts, ko lietotājs ierakstīja", "1 250,50"}},
      {"item edited",
       "/produkti-pakalpojumi/" + item_id + "/edit/",
       item_form("Audits labots"),
       {"Audits labots", "1 250,50"}},
      {"settings folder",
       "/settings/",
       {{"action", "save_document_folder"}, {"documents_folder", other_folder}},
       {other_folder}},
      {"set-up folder",
       "/settings/document-folder/",
       {{"action", "save_document_folder"}, {"documents_folder", other_folder}},
       {other_folder}},
  };

  fill_disk();
  for (const Case& c : cases) {
    Answer refused = browser_->post(c.path, c.form);
    EXPECT_EQ(refused.status, 507) << c.what << ": " << refused.body.substr(0, 2000);
    EXPECT_THAT(refused.body, HasSubstr(kDiskFull)) << c.what;
    EXPECT_THAT(refused.body, HasSubstr("<form")) << c.what;  // the form, not the disk page
    for (const std::string& value : c.typed) EXPECT_THAT(refused.body, HasSubstr(value)) << c.what;
    EXPECT_THAT(refused.body, Not(HasSubstr("::"))) << c.what;
  }

  // The PDF: the page script's request and a plain one.
  Answer pdf =
      browser_->get(invoice_path + "download/pdf/", {{"X-Requested-With", "XMLHttpRequest"}});
  EXPECT_EQ(pdf.status, 507) << pdf.body;
  EXPECT_THAT(pdf.body, HasSubstr("\"success\":false"));
  EXPECT_THAT(pdf.body, HasSubstr("\"message\":\"" + kDiskFull + "\""));
  EXPECT_THAT(pdf.body, Not(HasSubstr("sistēmas kļūdas")));
  Answer plain = browser_->get(invoice_path + "download/pdf/");
  ASSERT_EQ(plain.status, 302) << plain.body.substr(0, 2000);
  Answer detail = browser_->get(plain.header("Location"));
  EXPECT_THAT(detail.body, HasSubstr(kDiskFull));
  EXPECT_THAT(detail.body, Not(HasSubstr("sistēmas kļūdas")));
  // Nothing of the write is left for the next start to find.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(disk_ / "home"))
    EXPECT_EQ(entry.path().string().find(".placing"), std::string::npos) << entry.path();

  // With room again what was typed saves.
  free_disk();
  for (const Case& c : cases) {
    if (c.what == "set-up folder") continue;  // the same folder was stored just now
    EXPECT_EQ(browser_->post(c.path, c.form).status, 302) << c.what;
  }
  EXPECT_EQ(browser_->get(invoice_path + "download/pdf/").status, 200);
}

TEST_F(SafeInputE2E, AThousandLineInvoiceIsSavedEditedPrintedAndCreditedWithinMemory) {
  const std::uint64_t idle = memory_of(server_->pid(), "VmRSS");
  Answer saved = browser_->post("/invoices/add/", invoice_form(1000));
  ASSERT_EQ(saved.status, 302) << saved.body.substr(0, 2000);
  const std::string invoice = id_in(saved.header("Location"));
  const std::string base = "/invoices/" + invoice + "/";
  Answer edit = browser_->get(base + "edit/");
  ASSERT_EQ(edit.status, 200);
  EXPECT_THAT(edit.body, HasSubstr("Rinda 1000"));
  ASSERT_EQ(browser_->post(base + "status/", {{"status", "sent"}}).status, 302);
  Answer pdf = browser_->get(base + "download/pdf/");
  ASSERT_EQ(pdf.status, 200) << pdf.body.substr(0, 2000);
  EXPECT_EQ(pdf.body.rfind("%PDF", 0), 0u);

  // A credit of every line whole.
  const std::string credit_url = "/kreditrekini/add/" + invoice + "/";
  Answer credit_page = browser_->get(credit_url);
  ASSERT_EQ(credit_page.status, 200);
  const std::map<std::string, std::string> shown = input_values(credit_page.body);
  httplib::Params credit = {{"credit_reason", "return"},
                            {"issue_date", "2025-03-16"},
                            {"lines-TOTAL_FORMS", "1000"},
                            {"lines-INITIAL_FORMS", "0"}};
  for (int i = 0; i < 1000; ++i) {
    const std::string prefix = "lines-" + std::to_string(i) + "-";
    auto original = shown.find(prefix + "original_line");
    ASSERT_NE(original, shown.end()) << prefix;
    credit.emplace(prefix + "original_line", original->second);
    credit.emplace(prefix + "credit_correction_type", "quantity");
    credit.emplace(prefix + "credit_return_quantity", "1");
  }
  Answer credited = browser_->post(credit_url, credit);
  ASSERT_EQ(credited.status, 302) << credited.body.substr(0, 2000);

  // Far above what the four take one after another, far below the gigabytes
  // a cost growing with the square of the lines reaches (bench/
  // big_invoice_memory_bench measures each).
  if (testing::bound_applies("shadow memory and quarantined blocks")) {
    EXPECT_LT(memory_of(server_->pid(), "VmHWM"), idle + 400 * kMiB);
  }
}

TEST_F(SafeInputE2E, ParallelLogoUploadsStayWithinMemoryAndReplacedLogosLeaveOneFile) {
  const std::filesystem::path png = server_->root() / "logo.png";
  ProcessResult made =
      run_process({"/usr/bin/convert", "-size", "2999x2999", "xc:#3366cc", png.string()});
  ASSERT_EQ(made.status, 0) << made.output;
  std::ifstream in(png, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto upload = [&](Browser& visitor) {
    httplib::MultipartFormDataItems items;
    for (const auto& [name, value] : company_form()) items.push_back({name, value, "", ""});
    // The saved account is row 0 now: posted as a new row it would clash.
    for (auto& item : items)
      if (item.name == "bank_accounts-TOTAL_FORMS") item.content = "0";
    items.push_back({"logo", bytes, "logo.png", "image/png"});
    return visitor.post_multipart("/company/", items).status;
  };

  std::vector<std::thread> uploads;
  std::atomic<int> saved{0};
  for (int i = 0; i < 16; ++i) {
    uploads.emplace_back([&] {
      Browser visitor(server_->port());
      visitor.set_read_timeout(120);
      visitor.share_session(*browser_);
      if (upload(visitor) == 302) ++saved;
    });
  }
  for (std::thread& t : uploads) t.join();
  EXPECT_EQ(saved, 16);
  if (testing::bound_applies("shadow memory and quarantined blocks")) {
    EXPECT_LT(memory_of(server_->pid(), "VmHWM"), 400 * kMiB);
  }

  for (int i = 0; i < 5; ++i) ASSERT_EQ(upload(*browser_), 302);
  std::vector<std::string> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(server_->data_home() / "media/company_logos"))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files.size(), 1u) << ::testing::PrintToString(files);
}

// The password checks take turns in arrival order: the right login waits for
// the wrong ones queued before it, and of those queued after it only the few
// that run beside it in the other turns can finish first. With the checks
// taken in any other order, about one wrong check for each flooding client
// would overtake it. Events are ordered by one counter, not by the clock
// (the time it takes is measured in bench/login_flood_bench).
TEST_F(SafeInputE2E, TheRightPasswordGetsThroughAFloodOfWrongOnes) {
  constexpr int kFlooders = 32;
  struct Attempt {
    std::uint64_t sent, answered;
  };
  std::atomic<std::uint64_t> events{0};
  std::atomic<bool> flooding{true};
  std::atomic<int> refused{0};
  std::vector<std::vector<Attempt>> attempts(kFlooders);
  std::vector<std::thread> flood;
  for (int i = 0; i < kFlooders; ++i) {
    flood.emplace_back([&, i] {
      Browser visitor(server_->port());
      visitor.set_read_timeout(120);
      visitor.get("/");
      while (flooding) {
        const std::uint64_t sent = events++;
        visitor.post("/", {{"username", i % 2 ? "anna" : "nav-tada"},
                           {"password", "nepareiza-parole-" + std::to_string(i)}});
        attempts[i].push_back({sent, events++});
        ++refused;
      }
    });
  }
  // Every flooding client has had an answer and queued its next check.
  ASSERT_TRUE(e2e::wait_until(std::chrono::seconds(120), [&] { return refused >= 2 * kFlooders; }));
  Browser anna(server_->port());
  anna.set_read_timeout(120);
  anna.get("/");
  const std::uint64_t sent = events++;
  Answer login = anna.post("/", {{"username", "anna"}, {"password", kPassword}});
  const std::uint64_t answered = events++;
  flooding = false;
  for (std::thread& t : flood) t.join();
  EXPECT_EQ(login.header("Location"), "/dashboard/");

  // Counted by the order of events alone: wrong checks queued before the
  // login and answered while it waited, and checks sent after it that were
  // answered first (at most one per flooding client may slip past).
  int ahead = 0, passed_login = 0;
  for (const auto& mine : attempts) {
    for (const Attempt& a : mine) {
      if (a.sent < sent && a.answered > sent && a.answered < answered) ++ahead;
      if (a.sent > sent && a.answered < answered) ++passed_login;
    }
  }
  EXPECT_GT(ahead, 0) << "the login met no queue of wrong checks";
  EXPECT_LT(passed_login, kFlooders)
      << "answered before the login: " << ahead << " wrong checks sent "
      << "before it, " << passed_login << " sent after it";
}

TEST_F(SafeInputE2E, FormPagesRefusePutAndPatch) {
  for (const char* method : {"PUT", "PATCH"}) {
    Answer answer = browser_->send(method, "/clients/add/", "name=x");
    EXPECT_EQ(answer.status, 405) << method;
    EXPECT_EQ(answer.header("Allow"), "GET, HEAD, POST, OPTIONS") << method;
  }
}

}  // namespace
}  // namespace tarvelo::testing
