// A small HTTP client for the end-to-end tests that keeps cookies and posts
// the CSRF token and the page's origin the way a browser form does. One
// thread at a time; each Browser is its own visitor.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <string>

namespace tarvelo::testing {

struct Answer {
  int status = 0;
  httplib::Headers headers;
  std::string body;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

class Browser {
 public:
  explicit Browser(int port) : port_(port), client_("127.0.0.1", port) {
    client_.set_keep_alive(true);
    client_.set_read_timeout(30, 0);
  }

  Answer get(const std::string& path, httplib::Headers extra = {}) {
    return keep(client_.Get(path.c_str(), with_cookies(std::move(extra))));
  }
  // A form post with the CSRF token (unless told not to) and the page's origin.
  Answer post(const std::string& path, httplib::Params form, bool csrf = true) {
    if (csrf) form.emplace("csrfmiddlewaretoken", cookies_["csrftoken"]);
    httplib::Headers headers =
        with_cookies({{"Origin", "http://127.0.0.1:" + std::to_string(port_)}});
    return keep(client_.Post(path.c_str(), headers, form));
  }
  // The same as a multipart form, with files among the items.
  Answer post_multipart(const std::string& path, httplib::MultipartFormDataItems items) {
    items.push_back({"csrfmiddlewaretoken", cookies_["csrftoken"], "", ""});
    httplib::Headers headers =
        with_cookies({{"Origin", "http://127.0.0.1:" + std::to_string(port_)}});
    return keep(client_.Post(path.c_str(), headers, items));
  }
  // Any method with a form body (for methods a page must refuse).
  Answer send(const std::string& method, const std::string& path, const std::string& body) {
    httplib::Request request;
    request.method = method;
    request.path = path;
    request.headers = with_cookies({{"Origin", "http://127.0.0.1:" + std::to_string(port_)},
                                    {"X-CSRFToken", cookies_["csrftoken"]},
                                    {"Content-Type", "application/x-www-form-urlencoded"}});
    request.body = body;
    return keep(client_.send(request));
  }
  void set_read_timeout(int seconds) { client_.set_read_timeout(seconds, 0); }
  // Continues the other visitor's session (its cookies) from here on.
  void share_session(const Browser& other) { cookies_ = other.cookies_; }

 private:
  httplib::Headers with_cookies(httplib::Headers headers) {
    std::string cookie;
    for (const auto& [name, value] : cookies_) {
      if (value.empty()) continue;
      if (!cookie.empty()) cookie += "; ";
      cookie += name + "=" + value;
    }
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    return headers;
  }
  Answer keep(const httplib::Result& result) {
    Answer answer;
    if (!result) {
      ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
      return answer;
    }
    answer.status = result->status;
    answer.headers = result->headers;
    answer.body = result->body;
    auto range = result->headers.equal_range("Set-Cookie");
    for (auto it = range.first; it != range.second; ++it) {
      const std::string& line = it->second;
      auto eq = line.find('=');
      auto end = line.find(';');
      std::string value = line.substr(eq + 1, end == std::string::npos ? end : end - eq - 1);
      bool expired = line.find("Max-Age=0") != std::string::npos;
      cookies_[line.substr(0, eq)] = expired ? "" : value;
    }
    return answer;
  }

  int port_;
  httplib::Client client_;
  std::map<std::string, std::string> cookies_;
};

}  // namespace tarvelo::testing
