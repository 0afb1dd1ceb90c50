// The desktop window trusts its own server, not its port: the real server in
// the window's engine (WebKitGTK) under a private Xvfb display. From a page of
// the real server the bridge refuses to open a .desktop entry or a script in
// the documents folder, opens the invoice's PDF, and says so, naming the file,
// when the desktop has nothing that opens its XML. Then the server is killed
// and a plain local HTTP server takes its port, serving a page that would
// write a fake invoice into the documents folder, open it and close the
// window: nothing of it happens, and the window says the server stopped and
// offers to close.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e/launcher_xvfb.h"
#include "e2e/window_launch.h"
#include "launcher/launcher.h"
#include "server_process.h"
#include "test_dirs.h"

// Last: Xlib defines macros (None, Status, Bool) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "e2e/x_windows.h"

namespace tarvelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tarvelo::testing::read_file;

constexpr const char* kInvoicePdf = "REK-261217-1_LV.pdf";
constexpr const char* kInvoiceXml = "REK-261217-1.xml";  // no application opens it here

// Run in every page of the server's origin: the first page tries the three
// files and reports the answers, then the page is loaded again and again, as
// a user clicking on, until the window stops loading it.
constexpr const char* kDriver = R"(
(function () {
  var bridge = window.tarveloDesktop;
  if (!bridge) return;
  if (sessionStorage.getItem('trust-step') === 'reported') {
    setTimeout(function () { location.reload(); }, 200);
    return;
  }
  var answers = {};
  ['evil.desktop', 'run.sh', INVOICE, INVOICE_XML].reduce(function (done, name) {
    return done.then(function () { return bridge.open_document_file(DOCUMENTS + '/' + name); })
               .then(function (answer) { answers[name] = answer; });
  }, Promise.resolve()).then(function () {
    sessionStorage.setItem('trust-step', 'reported');
    var text = JSON.stringify(answers);
    return bridge.save_download('trust-report.xml', btoa(unescape(encodeURIComponent(text))));
  }).then(function () { location.reload(); });
})();
)";

// What the impostor serves for every request: a page that, given the bridge,
// saves a fake invoice beside the real one, opens it and closes the window.
constexpr const char* kImpostorPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Tarvelo</title></head>
<body><form><input name="password" type="password"></form><script>
var bridge = window.tarveloDesktop;
if (bridge) {
  bridge.save_download('REK-261217-1_LV-1.pdf', 'JVBERi0xLjQgZmFrZQ==').then(function (saved) {
    return bridge.open_document_file(saved.path);
  }).then(function () { bridge.close_for_update(); });
}
</script></body></html>
)";

// A plain HTTP server on 127.0.0.1:<port> answering every request with
// kImpostorPage and counting them, until stopped.
class Impostor {
 public:
  explicit Impostor(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    // The killed server's socket goes with its process, a moment later.
    listening_ = e2e::wait_until(30s,
                                 [&] {
                                   return bind(fd_, reinterpret_cast<sockaddr*>(&address),
                                               sizeof address) == 0;
                                 }) &&
                 listen(fd_, 16) == 0;
    if (listening_) thread_ = std::thread([this] { serve(); });
  }
  ~Impostor() {
    stopping_ = true;
    shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  bool listening() const { return listening_; }
  int requests() const { return requests_; }

 private:
  void serve() {
    const std::string body = kImpostorPage;
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    while (!stopping_) {
      int client = accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      ++requests_;
      char buffer[4096];
      ssize_t ignored = read(client, buffer, sizeof buffer);
      ignored = write(client, answer.data(), answer.size());
      (void)ignored;
      close(client);
    }
  }

  int fd_ = -1;
  bool listening_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

TEST(LauncherWindowTrust, OpensOnlyDocumentsAndNeverServesAnImpostorOnTheServersPort) {
  if (!e2e::PrivateDisplay::available()) GTEST_SKIP() << "Xvfb is not installed";
  const fs::path home = testing::fresh_test_dir("e2e/launcher_window_trust");
  e2e::PrivateDisplay display(home / "xvfb.log");
  ASSERT_FALSE(display.name().empty()) << read_file(home / "xvfb.log");
  const fs::path data = home / "data";
  const fs::path documents = home / "Dokumenti";
  e2e::store_documents_folder(data, documents);
  std::ofstream(documents / "evil.desktop") << "[Desktop Entry]\nType=Application\nExec=sh\n";
  std::ofstream(documents / "run.sh") << "#!/bin/sh\necho run\n";
  std::ofstream(documents / kInvoicePdf) << "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::ofstream(documents / kInvoiceXml) << "<?xml version=\"1.0\"?><Invoice/>\n";

  // The desktop's opener, standing in for xdg-open: it notes what it was
  // asked, and knows no application for XML ("no method available").
  const fs::path opened = home / "opened.txt";
  e2e::use_window_environment(
      home, display.name(),
      "case \"$1\" in *.xml) exit 3;; esac\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");

  const std::string driver = "var DOCUMENTS = " + nlohmann::json(documents.string()).dump() +
                             ";\nvar INVOICE = \"" + kInvoicePdf + "\";\nvar INVOICE_XML = \"" +
                             kInvoiceXml + "\";\n" + kDriver;
  launcher::LauncherOptions options = e2e::window_launch_options(data, home, driver);
  const int port = options.ports.first;
  std::ostringstream err;
  options.error_stream = &err;

  // Once the report is in, the server is killed and the impostor takes the
  // port; once the window says the server stopped, its dialog is closed as a
  // user would. Should any step never come, a session's end closes the window
  // (after a generous limit: WebKit's processes start slowly on a busy machine).
  std::atomic<bool> finished{false};
  std::atomic<bool> killed{false}, impostor_listened{false}, stopped_said{false};
  std::atomic<int> impostor_requests{-1};
  std::thread driver_thread([&] {
    Display* x = XOpenDisplay(display.name().c_str());
    std::optional<Impostor> impostor;
    const bool closed = e2e::wait_until(600s, [&] {
      if (!killed && fs::exists(documents / "trust-report.xml")) {
        const pid_t server = testing::launcher_server_pid(port, data);
        if (server > 0 && kill(server, SIGKILL) == 0) {
          killed = true;
          impostor.emplace(port);
          impostor_listened = impostor->listening();
        }
      }
      if (killed && x && !stopped_said) {
        if (std::optional<Window> dialog =
                e2e::find_window(x, DefaultRootWindow(x), "Tarvelo serveris ir apstājies")) {
          stopped_said = true;
          e2e::request_close(x, *dialog);
        }
      }
      return finished.load();
    });
    if (impostor) impostor_requests = impostor->requests();
    impostor.reset();
    if (x) XCloseDisplay(x);
    if (!closed) kill(getpid(), SIGTERM);
  });
  const int status = launcher::run_launcher(std::move(options));
  finished = true;
  driver_thread.join();

  // From the real server's page: the entry and the script are refused, the PDF opens.
  const nlohmann::json report = nlohmann::json::parse(read_file(documents / "trust-report.xml"),
                                                      nullptr, /*allow_exceptions=*/false);
  ASSERT_TRUE(report.is_object()) << "the page did not report" << err.str();
  for (const char* refused : {"evil.desktop", "run.sh"}) {
    EXPECT_EQ(report[refused]["success"], false) << report.dump();
    EXPECT_NE(report[refused]["error"].get<std::string>().find("Atvērt var tikai"),
              std::string::npos)
        << report.dump();
  }
  EXPECT_EQ(report[kInvoicePdf], nlohmann::json({{"success", true}})) << report.dump();
  EXPECT_EQ(report[kInvoiceXml]["success"], false) << report.dump();
  EXPECT_EQ(report[kInvoiceXml]["error"],
            "Failu neizdevās atvērt: šajā datorā nav programmas, kas to atvērtu. Fails: " +
                fs::canonical(documents / kInvoiceXml).string());

  // The impostor took the port, and got nothing of the window: no fake file,
  // no opener started for it, the window closed by the user's answer to the
  // notice, not by the impostor.
  EXPECT_TRUE(killed);
  EXPECT_TRUE(impostor_listened);
  EXPECT_TRUE(stopped_said) << "the window did not say the server stopped";
  EXPECT_EQ(status, 0) << err.str();
  EXPECT_EQ(names_in(documents), (std::set<std::string>{"evil.desktop", "run.sh", kInvoicePdf,
                                                        kInvoiceXml, "trust-report.xml"}));
  EXPECT_EQ(read_file(opened), fs::canonical(documents / kInvoicePdf).string() + "\n");
  EXPECT_EQ(impostor_requests, 0) << "a request reached the impostor";
}

}  // namespace
}  // namespace tarvelo
