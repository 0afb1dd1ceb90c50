// A small HTTP visitor for the benchmarks that run the real server: keeps
// its cookies and posts forms with the CSRF token and the page's origin, as
// a browser does. One thread at a time.
#pragma once

#include <httplib.h>

#include <map>
#include <string>

namespace tarvelo::bench {

class BenchBrowser {
 public:
  explicit BenchBrowser(int port) : port_(port), client_("127.0.0.1", port) {
    client_.set_keep_alive(true);
    client_.set_read_timeout(600, 0);
  }

  // Status and body; status 0 when no answer came.
  std::pair<int, std::string> get(const std::string& path) {
    return keep(client_.Get(path.c_str(), headers()));
  }
  std::pair<int, std::string> post(const std::string& path, httplib::Params form) {
    form.emplace("csrfmiddlewaretoken", cookies_["csrftoken"]);
    httplib::Headers h = headers();
    h.emplace("Origin", "http://127.0.0.1:" + std::to_string(port_));
    return keep(client_.Post(path.c_str(), h, form));
  }
  // The Location of the last answer.
  const std::string& location() const { return location_; }

 private:
  httplib::Headers headers() const {
    std::string cookie;
    for (const auto& [name, value] : cookies_)
      if (!value.empty()) cookie += (cookie.empty() ? "" : "; ") + name + "=" + value;
    return cookie.empty() ? httplib::Headers{} : httplib::Headers{{"Cookie", cookie}};
  }
  std::pair<int, std::string> keep(const httplib::Result& result) {
    location_.clear();
    if (!result) return {0, httplib::to_string(result.error())};
    location_ = result->get_header_value("Location");
    auto range = result->headers.equal_range("Set-Cookie");
    for (auto it = range.first; it != range.second; ++it) {
      const std::string& line = it->second;
      const auto eq = line.find('='), end = line.find(';');
      const std::string value = line.substr(eq + 1, end == std::string::npos ? end : end - eq - 1);
      cookies_[line.substr(0, eq)] =
          line.find("Max-Age=0") != std::string::npos ? std::string() : value;
    }
    return {result->status, result->body};
  }

  int port_;
  httplib::Client client_;
  std::map<std::string, std::string> cookies_;
  std::string location_;
};

}  // namespace tarvelo::bench
