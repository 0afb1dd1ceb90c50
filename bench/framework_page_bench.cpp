// A logged-in page through the whole middleware chain: in-process through the
// dispatcher, then over loopback with wrk (-t2 -c8, a session cookie) against
// the real HTTP server hosted by this process. Prints answers per second,
// median latency and this process's resident memory after the run.
// Goals: >= 5000 answers/s over loopback, median <= 1 ms, < 20 MiB resident.
//
// A plain program: framework_page_bench [seconds]. Needs Debian's wrk. Exits
// 0 when it could measure (the goal line says whether they are met).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/migrations.h"
#include "framework/auth.h"
#include "framework/dispatcher.h"
#include "framework/middleware.h"
#include "framework/migrations.h"
#include "framework/server.h"
#include "framework/templates.h"
#include "framework/test_client.h"
#include "support/crypto.h"

namespace fs = std::filesystem;
using namespace tarvelo;
using framework::Request;
using framework::Response;
using framework::TemplateData;

namespace {

// Creates missing parent folders and overwrites the file.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A frame and a page of roughly the size of the application's own.
void write_templates(const fs::path& dir) {
  // Nine navigation entries, to bring the frame near the size of the application's own.
  std::string nav;
  for (const char* item : {"Sākums", "Rēķini", "Avansa rēķini", "Klienti", "Produkti", "Pavadzīmes",
                           "Atskaites", "Dublējumi", "Iestatījumi"})
    nav += "      <li class=\"nav-item\"><a class=\"nav-link\" href=\"/x/\">" + std::string(item) +
           "</a></li>\n";
  // Triple braces insert csrf_input and content without escaping; app_name, app_version and
  // latest_backup come from the context processor registered in main.
  write_file(dir / "base.html",
             "<!DOCTYPE html>\n<html lang=\"lv\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<title>{{page_title}} - {{app_name}}</title>\n"
             "<link rel=\"stylesheet\" href=\"/static/vendor/bootstrap.min.css\">\n"
             "<link rel=\"stylesheet\" href=\"/static/css/app.css\">\n</head>\n<body>\n"
             "<nav class=\"navbar\">\n  <ul class=\"nav\">\n" +
                 nav +
                 "  </ul>\n  <span>{{user.username}}</span>\n"
                 "  <form method=\"post\" "
                 "action=\"/logout/\">{{{csrf_input}}}<button>Iziet</button></form>\n</nav>\n"
                 "{{#messages}}<div class=\"alert alert-{{tags}}\">{{text}}</div>{{/messages}}\n"
                 "<main class=\"container\">{{{content}}}</main>\n"
                 "<footer>{{app_name}} {{app_version}} · {{latest_backup}}</footer>\n"
                 "<script src=\"/static/js/app.js\"></script>\n</body>\n</html>\n");
  // Rendered by the invoices/ route with the 25 rows it builds.
  write_file(
      dir / "page.html",
      "<h1>{{page_title}}</h1>\n<table class=\"table\">\n"
      "{{#rows}}<tr><td>{{number}}</td><td>{{client}}</td><td class=\"text-end\">{{total}}</td>"
      "<td><span class=\"badge badge-{{status}}\">{{status_label}}</span></td></tr>\n{{/rows}}"
      "</table>\n");
}

// Takes its vector by value, so sorting leaves the caller's order alone; index p * (n - 1) is
// truncated, so with 1,000 samples p = 0.99 picks index 989.
double percentile_us(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(p * (samples.size() - 1))];
}

// The line reads "VmRSS:" then spaces, a number and "kB"; stol skips the spaces and stops at the
// unit, giving kibibytes; -1 when no such line exists.
long resident_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Units of wrk's latency lines; anything other than us, ms or s counts as nanoseconds. "1.25ms"
// gives 1250.
double to_microseconds(double value, const std::string& unit) {
  if (unit == "us") return value;
  if (unit == "ms") return value * 1000;
  if (unit == "s") return value * 1e6;
  return value / 1000;  // ns
}

}  // namespace

int main(int argc, char** argv) {
  // Ten seconds unless given; at least one.
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  // <build>/bench-homes/framework, beside the bench folder this program lives in.
  fs::path home =
      fs::canonical("/proc/self/exe").parent_path().parent_path() / "bench-homes" / "framework";
  fs::remove_all(home);
  fs::create_directories(home);

  // Must precede the first db::connection(), which opens this path.
  db::set_default_database_path(home / "db.sqlite3");
  {
    db::MigrationRegistry registry;
    framework::register_framework_migrations(registry);
    db::MigrationRunner(db::connection(), registry).migrate();
    db::connection().execute_script("PRAGMA journal_mode=WAL;");
  }
  write_templates(home / "templates");

  framework::FrameworkConfig config;
  // A fresh random secret each run, so sessions from an earlier run are not reused.
  config.secret_key = support::urlsafe_b64encode(support::random_bytes(50));
  config.template_dirs = {home / "templates"};
  config.static_roots = {home / "static"};
  config.server_token = "bench-token";
  framework::Dispatcher dispatcher(config);
  // Stands in for the application's local-login rule: anonymous users go home.
  framework::install_standard_middleware(dispatcher,
                                         [](Request& request, const framework::Handler& next) {
                                           if (!request.is_authenticated() && request.path != "/")
                                             return Response::redirect("/");
                                           return next(request);
                                         });
  // Fills the three frame fields of base.html on every render.
  dispatcher.add_context_processor([](Request&, TemplateData& ctx) {
    ctx["app_name"] = "Tarvelo";
    ctx["app_version"] = "1.0.0";
    ctx["latest_backup"] = "Nav pieejama";
  });
  // Registered without a leading slash and requested as "/invoices/".
  dispatcher.router().add("invoices/", "invoice_list", [](Request& request) {
    TemplateData rows = TemplateData::list();
    for (int i = 1; i <= 25; ++i)
      rows.push_back(TemplateData{{"number", "INV-240305/" + std::to_string(i)},
                                  {"client", "SIA Koks & Partneri"},
                                  {"total", "1 234,50"},
                                  {"status", "paid"},
                                  {"status_label", "Apmaksāts"}});
    return framework::render(request, "page.html",
                             TemplateData{{"page_title", "Rēķini"}, {"rows", rows}});
  });

  framework::User user = framework::create_user(
      framework::NewUser{"bench", "Bench-Parole-123", "", "", "", true, true, true});
  framework::TestClient client(dispatcher);
  client.force_login(user);
  // The same session cookie goes into the in-process headers and into wrk's -H option, so both
  // parts measure a logged-in request.
  const std::string cookie = "sessionid=" + client.cookie("sessionid");
  // One checked request before any timing; a non-200 ends the program with 1.
  Response check = client.get("/invoices/");
  if (check.status != 200) {
    std::cerr << "the page answered " << check.status << "\n";
    return 1;
  }
  std::printf("page: %zu bytes\n", check.body.size());

  // In-process: the dispatcher alone, no sockets.
  {
    framework::Headers headers;
    headers.set("Host", "127.0.0.1");
    headers.set("Cookie", cookie);
    std::vector<double> samples;
    // The in-process part runs at most three seconds, whatever the argument.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::min(seconds, 3));
    while (std::chrono::steady_clock::now() < until) {
      auto t0 = std::chrono::steady_clock::now();
      // Building the request is inside the timed span, so it is part of each sample.
      Request request = framework::make_request("GET", "/invoices/", headers);
      Response r = dispatcher.dispatch(request);
      auto t1 = std::chrono::steady_clock::now();
      if (r.status != 200) return 1;
      samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    // Answers per second come from the summed sample times, not wall time, so work between samples
    // is left out.
    double total_s = 0;
    for (double s : samples) total_s += s / 1e6;
    std::printf(
        "in-process: %zu answers, %.0f answers/s on one thread, median %.1f us, p99 %.1f us\n",
        samples.size(), samples.size() / total_s, percentile_us(samples, 0.5),
        percentile_us(samples, 0.99));
  }

  // Loopback: the real server and wrk.
  framework::HttpServer server(dispatcher, framework::ServerOptions{});
  // start() returns the port it listens on, used in the wrk command.
  int port = server.start();
  // Two threads over eight connections; --latency adds the percentile table parsed below, and 2>&1
  // brings wrk's errors into the same output.
  std::string command = "wrk -t2 -c8 -d" + std::to_string(seconds) +
                        "s --latency -H 'Cookie: " + cookie +
                        "' http://127.0.0.1:" + std::to_string(port) + "/invoices/ 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    std::cerr << "cannot run wrk\n";
    return 1;
  }
  std::string output;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  // The server stops before the status is checked, so a failing wrk still shuts it down.
  int status = pclose(pipe);
  server.stop();
  if (status != 0) {
    std::cerr << output << "wrk failed (is Debian's wrk installed?)\n";
    return 1;
  }
  std::smatch m;
  double rps = 0, median_us = 0;
  // Left at 0 when the line is missing, which fails the goal.
  if (std::regex_search(output, m, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
    rps = std::stod(m[1]);
  // The 50% line of the latency table, converted by its unit suffix.
  if (std::regex_search(output, m, std::regex(R"(50%\s+([0-9.]+)(us|ms|s|ns))")))
    median_us = to_microseconds(std::stod(m[1]), m[2]);
  // wrk prints a Non-2xx line only when some answers were not 2xx.
  bool non2xx = output.find("Non-2xx") != std::string::npos;
  // Measured after the server stopped, for the whole process.
  long rss = resident_kib();
  std::printf("loopback (wrk -t2 -c8, %d s): %.0f answers/s, median %.0f us%s\n", seconds, rps,
              median_us, non2xx ? ", SOME ANSWERS NOT 2xx" : "");
  std::printf("resident after the run: %.1f MiB\n", rss / 1024.0);
  // All four conditions must hold; the exit status stays 0 either way.
  bool ok = rps >= 5000 && median_us <= 1000 && rss < 20 * 1024 && !non2xx;
  std::printf("goals (>= 5000/s, median <= 1 ms, < 20 MiB): %s\n", ok ? "met" : "NOT MET");
  return 0;
}
