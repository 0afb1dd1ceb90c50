// TestClient: an in-process browser for the Dispatcher. It keeps cookies
// (session, CSRF) between requests, adds the CSRF token to posts like a page
// form would, sends Host (127.0.0.1) and, for posts, the same-origin Origin
// header, and can follow redirects. Tests use it for pages; management
// commands use it to run a page as a given user (force_login).
//
// Not thread-safe; the Dispatcher must outlive it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/dispatcher.h"

namespace tarvelo::framework {

class TestClient {
 public:
  explicit TestClient(const Dispatcher& dispatcher);

  Response get(std::string_view target, bool follow = false);
  Response post(std::string_view target, const QueryDict& form = {}, bool follow = false);
  Response post_multipart(std::string_view target, const QueryDict& form,
                          const std::vector<UploadedFile>& files, bool follow = false);
  // Any method and body; cookies, Host, Origin and (for unsafe methods) the
  // CSRF header are added as for the helpers above.
  Response request(std::string_view method, std::string_view target, std::string body = {},
                   std::string_view content_type = {}, bool follow = false);

  // Follows Location answers (301, 302, 303, 307, 308) with GET, at most 10.
  Response follow(Response response);

  // Headers sent with every request (replacing the defaults, e.g. "Host").
  void set_header(std::string name, std::string value);
  void remove_header(std::string_view name);
  // Whether posts carry the CSRF token (default true).
  void send_csrf_token(bool on) { send_csrf_ = on; }
  void set_remote_addr(std::string addr) { remote_addr_ = std::move(addr); }

  std::string cookie(std::string_view name) const;
  void set_cookie(std::string name, std::string value);
  void clear_cookies() { cookies_.clear(); }

  // Stores a session logged in as `user` and keeps its cookie.
  void force_login(const User& user);

  // The path of the last request made (after redirects).
  const std::string& last_path() const { return last_path_; }
  // The paths redirected to by the last follow.
  const std::vector<std::string>& redirect_chain() const { return redirect_chain_; }

 private:
  Response send(Request request);
  void keep_cookies(const Response& response);

  const Dispatcher& dispatcher_;
  std::map<std::string, std::string> cookies_;
  std::vector<std::pair<std::string, std::string>> headers_;
  bool send_csrf_ = true;
  std::string remote_addr_ = "127.0.0.1";
  std::string last_path_;
  std::vector<std::string> redirect_chain_;
};

}  // namespace tarvelo::framework
