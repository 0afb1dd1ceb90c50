// `tarvelo --manage verify_frontend`: the asset checks over HTTP and the
// dashboard rendered in-process as the first user.
#include "services/verify_frontend.h"

#include <curl/curl.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <mutex>
#include <vector>

#include "db/database.h"
#include "framework/auth.h"
#include "framework/command_style.h"
#include "framework/dispatcher.h"
#include "framework/session_store.h"
#include "framework/test_client.h"

namespace tarvelo::services {
namespace {

constexpr const char* kUserAgent = "Tarvelo-frontend-verifier/1.0";
// The cap on a fetched body; on_body refuses any chunk that would take the body past 32 MiB.
constexpr std::size_t kMaxBody = 32 * 1024 * 1024;
// Selectors the style sheet must contain; the CSS check and the dashboard check both test for
// them.
const std::vector<std::string> kRequiredCssMarkers = {".app-shell", ".sidebar", ".topbar",
                                                      ".stat-card"};

// Accepts one well-formed UTF-8 sequence starting at byte i and stores its byte length. On a false
// result, length keeps whatever the caller set.
bool valid_sequence(const std::string& s, std::size_t i, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return length = 1, true;
  // The lead byte fixes the sequence length; C0, C1 and F5 to FF can never start a valid sequence,
  // so they map to 0.
  std::size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                  : b >= 0xE0 && b <= 0xEF ? 3
                  : b >= 0xF0 && b <= 0xF4 ? 4
                                           : 0;
  if (n == 0 || i + n > s.size()) return false;
  for (std::size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return false;
  // These second-byte limits reject overlong three- and four-byte forms, UTF-16 surrogates (ED A0
  // and above) and code points above U+10FFFF (F4 90 and above).
  if ((b == 0xE0 && byte(i + 1) < 0xA0) || (b == 0xED && byte(i + 1) > 0x9F) ||
      (b == 0xF0 && byte(i + 1) < 0x90) || (b == 0xF4 && byte(i + 1) > 0x8F))
    return false;
  length = n;
  return true;
}

// The number of characters of `body` read as UTF-8 (a bad byte is one
// replacement character), without surrounding white space.
std::size_t trimmed_text_length(const std::string& body) {
  const char* blanks = " \t\r\n\f\v";
  const std::size_t first = body.find_first_not_of(blanks);
  if (first == std::string::npos) return 0;
  const std::string text = body.substr(first, body.find_last_not_of(blanks) - first + 1);
  std::size_t count = 0;
  // Each step counts one character and advances by one whole sequence. A rejected byte advances
  // one byte because length stays 1, so "é" (C3 A9) counts 1, while a lone A9 also counts 1.
  for (std::size_t i = 0; i < text.size(); ++count) {
    std::size_t length = 1;
    valid_sequence(text, i, length);
    i += length;
  }
  return count;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Lists the markers absent from body, comma separated, or the word "none"; callers compare against
// "none" to decide the check.
std::string missing_of(const std::string& body, const std::vector<std::string>& markers) {
  std::string missing;
  for (const std::string& marker : markers)
    if (body.find(marker) == std::string::npos) missing += (missing.empty() ? "" : ", ") + marker;
  return missing.empty() ? "none" : missing;
}

std::string describe(const FetchResult& r, std::size_t size) {
  return "status=" + std::to_string(r.status) +
         ", content_type=" + (r.content_type.empty() ? "unknown" : r.content_type) +
         ", size=" + std::to_string(size);
}

// Prints one line per check and keeps the failure texts so verify_frontend can raise them together
// at the end.
class Report {
 public:
  explicit Report(std::ostream& out) : out_(out) {}
  // On a pass the reason is ignored, so callers may build it unconditionally.
  void check(const std::string& label, bool passed, const std::string& reason) {
    if (passed) {
      out_ << label << " OK"
           << "\n";
      return;
    }
    const std::string text = label + " FAIL" + (reason.empty() ? "" : " - " + reason);
    out_ << framework::style_error(text) << "\n";
    failures_.push_back(text);
  }
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  std::ostream& out_;
  std::vector<std::string> failures_;
};

// An image passes on status 200, a content type starting with "image/" in any case, and more than
// 1000 body bytes.
void check_image(Report& report, const std::string& label, const FetchResult& r) {
  const bool ok =
      r.status == 200 && lower(r.content_type).rfind("image/", 0) == 0 && r.body.size() > 1000;
  report.check(label, ok, ok ? "" : describe(r, r.body.size()));
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  // Returning fewer bytes than offered makes libcurl abort the transfer with a write error, so an
  // oversized body ends in FrontendUnreachable.
  if (body->size() + size * count > kMaxBody) return 0;
  body->append(data, size * count);
  return size * count;
}

}  // namespace

void verify_frontend(const FrontendSources& sources, std::ostream& out) {
  Report report(out);
  FetchResult css, js, logo, background;
  // Any fetch that cannot reach the server jumps to the catch, and the checks not yet run are
  // skipped. Lines already printed stay on `out`.
  try {
    css = sources.fetch("/static/css/app.css");
    const std::size_t css_size = trimmed_text_length(css.body);
    const std::string css_missing = missing_of(css.body, kRequiredCssMarkers);
    // The CSS size is counted in characters after trimming, so a file of blanks fails the 10000
    // threshold. The text/css match is case-sensitive.
    report.check("CSS",
                 css.status == 200 && css.content_type.find("text/css") != std::string::npos &&
                     css_size > 10000 && css_missing == "none",
                 describe(css, css_size) + ", missing=" + css_missing);

    js = sources.fetch("/static/js/app.js");
    const std::size_t js_size = trimmed_text_length(js.body);
    // Lower-cased so "Application/JavaScript" matches; both the javascript and the ecmascript
    // media types are accepted.
    const std::string js_type = lower(js.content_type);
    const bool js_ok = js.status == 200 &&
                       (js_type.find("javascript") != std::string::npos ||
                        js_type.find("ecmascript") != std::string::npos) &&
                       js_size > 1000;
    report.check("JS", js_ok, js_ok ? "" : describe(js, js_size));

    check_image(report, "logo", sources.fetch("/static/img/branding/tarvelo-logo.png"));
    check_image(report, "background", sources.fetch("/static/img/backgrounds/app-background.jpg"));

    const std::optional<std::int64_t> user = sources.first_user_id();
    if (!user) {
      // With no user account the dashboard cannot be rendered, so the page at "/" (after
      // redirects) must link the style sheet and contain the auth-shell marker instead.
      const FetchResult start = sources.fetch("/");
      const bool ok = start.status == 200 &&
                      start.body.find("/static/css/app.css") != std::string::npos &&
                      start.body.find("auth-shell") != std::string::npos;
      report.check("dashboard CSS markers", ok,
                   "no users found and login page does not include the expected CSS/auth markers");
    } else {
      const FetchResult page = sources.render_dashboard(*user);
      const std::string missing_html = missing_of(
          page.body, {"/static/css/app.css", "app-shell", "dashboard-kpi-grid", "stat-card"});
      // The style sheet markers are tested again here, so a CSS failure also fails this check.
      const std::string missing_css = missing_of(css.body, kRequiredCssMarkers);
      report.check("dashboard CSS markers",
                   page.status == 200 && missing_html == "none" && missing_css == "none",
                   "status=" + std::to_string(page.status) + ", missing_html=" + missing_html +
                       ", missing_css=" + missing_css);
    }
  } catch (const FrontendUnreachable& e) {
    // Flushed before throwing so the lines already printed appear ahead of the error.
    out.flush();
    throw framework::CommandError("Cannot reach " + sources.base_url + ": " + e.what());
  }
  out.flush();
  // All failures are joined with "; " into one error, for example "Frontend verification failed:
  // JS FAIL - status=404, ...; logo FAIL - ...".
  if (!report.failures().empty()) {
    std::string joined;
    for (const std::string& text : report.failures()) joined += (joined.empty() ? "" : "; ") + text;
    throw framework::CommandError("Frontend verification failed: " + joined);
  }
  out << framework::style_success("Frontend verification passed.") << std::endl;
}

FetchResult http_fetch(const std::string& url, int timeout_seconds) {
  static std::once_flag once;
  static bool ready = false;
  // Global libcurl setup runs once per process. If it fails, ready stays false and every later
  // call throws.
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  if (!ready) throw FrontendUnreachable("the HTTP client could not be initialised");
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw FrontendUnreachable("the HTTP client could not be initialised");
  CURL* h = curl.get();
  FetchResult result;
  // At least one second; the default 8 gives 8000 ms, used both as the connect limit and as the
  // limit for the whole transfer, redirects included.
  const long timeout_ms = std::max(1, timeout_seconds) * 1000L;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Only http and https are allowed, for the first request and for every redirect.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Disables libcurl's signal-based timeouts, which matters when fetches run outside the main
  // thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  // Loopback addresses bypass any configured proxy, so the default local server is reached
  // directly.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &result.body);
  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) throw FrontendUnreachable(curl_easy_strerror(code));
  // An HTTP error status still returns normally. Status stays 0 and content_type stays empty when
  // libcurl has no value.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  char* text = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text)
    result.content_type = text;
  text = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &text) == CURLE_OK && text)
    result.final_url = text;
  return result;
}

framework::Command verify_frontend_command(
    std::function<std::shared_ptr<framework::Dispatcher>()> make_dispatcher) {
  return {"verify_frontend",
          "Verify that the local frontend static assets and dashboard layout are available.",
          [make_dispatcher](CLI::App& app) {
            // Held in shared_ptr because the parser writes into them, and the returned runner
            // reads them after this setup lambda has returned.
            auto base_url = std::make_shared<std::string>("http://127.0.0.1:8001");
            auto timeout = std::make_shared<int>(8);
            app.add_option("--base-url", *base_url,
                           "Running local server base URL. Default: http://127.0.0.1:8001");
            app.add_option("--timeout", *timeout, "HTTP request timeout in seconds. Default: 8");
            return [make_dispatcher, base_url, timeout] {
              std::string base = *base_url;
              while (!base.empty() && base.back() == '/') base.pop_back();
              FrontendSources sources;
              sources.base_url = base;
              const int seconds = *timeout;
              sources.fetch = [base, seconds](const std::string& path) {
                return http_fetch(base + path, seconds);
              };
              // Picks the lowest user id, so repeated runs render as the same user while the table
              // is unchanged.
              sources.first_user_id = []() -> std::optional<std::int64_t> {
                auto row =
                    db::connection().query_one("SELECT id FROM auth_user ORDER BY id LIMIT 1");
                if (!row) return std::nullopt;
                return row->get_int(0);
              };
              // Builds a fresh dispatcher for each call and logs in through a test client, so no
              // HTTP server or password is involved.
              sources.render_dashboard = [make_dispatcher](std::int64_t user_id) {
                const std::shared_ptr<framework::Dispatcher> dispatcher = make_dispatcher();
                framework::TestClient client(*dispatcher);
                client.force_login(*framework::get_user(user_id));
                const framework::Response answer =
                    client.get(dispatcher->router().reverse("dashboard"));
                // The session existed only for this one request.
                framework::delete_session(client.cookie(dispatcher->config().session_cookie_name));
                // Only status and body are carried over; content_type and final_url stay empty.
                FetchResult page;
                page.status = answer.status;
                page.body = answer.body;
                return page;
              };
              verify_frontend(sources, std::cout);
              return 0;
            };
          }};
}

}  // namespace tarvelo::services
