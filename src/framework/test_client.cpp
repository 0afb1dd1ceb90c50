// The in-process browser: cookies, CSRF token, same-origin headers, redirects.
#include "framework/test_client.h"

#include "framework/auth.h"
#include "framework/session_store.h"
#include "support/crypto.h"

namespace tarvelo::framework {
namespace {

// Only these five statuses are followed; any other answer, 304 included, is returned as it is.
bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

TestClient::TestClient(const Dispatcher& dispatcher) : dispatcher_(dispatcher) {
  headers_.emplace_back("Host", "127.0.0.1");
}

void TestClient::set_header(std::string name, std::string value) {
  // Removing first, with case ignored, leaves exactly one header of that name, so
  // `set_header("host", …)` replaces the default Host.
  remove_header(name);
  headers_.emplace_back(std::move(name), std::move(value));
}

void TestClient::remove_header(std::string_view name) {
  std::erase_if(headers_, [&](const auto& h) { return iequals(h.first, name); });
}

std::string TestClient::cookie(std::string_view name) const {
  auto it = cookies_.find(std::string(name));
  // A missing cookie reads as an empty string, so callers cannot tell it from a stored empty
  // value.
  return it == cookies_.end() ? std::string() : it->second;
}

void TestClient::set_cookie(std::string name, std::string value) {
  cookies_[std::move(name)] = std::move(value);
}

Response TestClient::get(std::string_view target, bool follow_redirects) {
  Response r = request("GET", target);
  return follow_redirects ? follow(std::move(r)) : r;
}

Response TestClient::post(std::string_view target, const QueryDict& form, bool follow_redirects) {
  QueryDict data = form;
  const std::string& field = dispatcher_.config().csrf_field_name;
  std::string token = cookie(dispatcher_.config().csrf_cookie_name);
  // The token is added only when the CSRF cookie exists, sending is on and the form has no such
  // field. A test can therefore post a wrong token by putting the field in itself.
  if (send_csrf_ && !token.empty() && !data.contains(field)) data.add(field, token);
  Response r = request("POST", target, data.urlencode(), "application/x-www-form-urlencoded");
  return follow_redirects ? follow(std::move(r)) : r;
}

Response TestClient::post_multipart(std::string_view target, const QueryDict& form,
                                    const std::vector<UploadedFile>& files, bool follow_redirects) {
  // A fresh random boundary per request: 8 bytes give 16 hex characters after "----tarvelo".
  const std::string boundary = "----tarvelo" + support::hex_encode(support::random_bytes(8));
  QueryDict data = form;
  const std::string& field = dispatcher_.config().csrf_field_name;
  std::string token = cookie(dispatcher_.config().csrf_cookie_name);
  if (send_csrf_ && !token.empty() && !data.contains(field)) data.add(field, token);
  std::string body;
  // Plain fields come first, then files, and the body ends with the closing boundary marked by a
  // trailing "--".
  for (const auto& [name, value] : data.items()) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
            value + "\r\n";
  }
  for (const UploadedFile& f : files) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + f.field_name +
            "\"; filename=\"" + f.filename + "\"\r\nContent-Type: " +
            (f.content_type.empty() ? "application/octet-stream" : f.content_type) + "\r\n\r\n" +
            f.content + "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  Response r =
      request("POST", target, std::move(body), "multipart/form-data; boundary=" + boundary);
  return follow_redirects ? follow(std::move(r)) : r;
}

Response TestClient::request(std::string_view method, std::string_view target, std::string body,
                             std::string_view content_type, bool follow_redirects) {
  Headers headers;
  // The configured headers are copied for each request; an explicit content type overrides any
  // configured Content-Type.
  for (const auto& [name, value] : headers_) headers.add(name, value);
  if (!content_type.empty()) headers.set("Content-Type", content_type);
  std::string cookie_header;
  // `cookies_` is a `std::map`, so cookies are sent sorted by name.
  for (const auto& [name, value] : cookies_) {
    if (!cookie_header.empty()) cookie_header += "; ";
    cookie_header += name + "=" + value;
  }
  if (!cookie_header.empty()) headers.set("Cookie", cookie_header);
  // The method is compared exactly, so a lowercase "get" is treated as unsafe.
  bool safe = method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE";
  if (!safe) {
    // `set_default` keeps an Origin set through `set_header`; otherwise Origin is built from the
    // Host being sent.
    headers.set_default("Origin", "http://" + std::string(headers.get("Host")));
    std::string token = cookie(dispatcher_.config().csrf_cookie_name);
    // Form bodies from `post` and `post_multipart` have "form" in their content type and carry the
    // token as a field. Any other body, an empty content type included, gets it as a header
    // instead.
    if (send_csrf_ && !token.empty() && content_type.find("form") == std::string_view::npos)
      headers.set_default(dispatcher_.config().csrf_header_name, token);
  }
  Request req = make_request(std::string(method), target, std::move(headers), std::move(body));
  req.remote_addr = remote_addr_;
  Response r = send(std::move(req));
  return follow_redirects ? follow(std::move(r)) : r;
}

Response TestClient::send(Request request) {
  // Recorded before dispatching, so after `follow` this is the last redirect target.
  last_path_ = request.path;
  Response response = dispatcher_.dispatch(request);
  keep_cookies(response);
  return response;
}

void TestClient::keep_cookies(const Response& response) {
  for (const Cookie& c : response.cookies) {
    // A cookie with a non-positive max-age or an empty value counts as a deletion. Path, domain
    // and expiry are not looked at.
    if ((c.max_age && c.max_age->count() <= 0) || c.value.empty())
      cookies_.erase(c.name);
    else
      cookies_[c.name] = c.value;
  }
}

Response TestClient::follow(Response response) {
  redirect_chain_.clear();
  // The chain is reset for each follow. After ten hops the current answer is returned, even if it
  // is still a redirect.
  for (int i = 0; i < 10 && is_redirect(response.status); ++i) {
    std::string location(response.header("Location"));
    if (std::size_t scheme = location.find("://"); scheme != std::string::npos) {
      std::size_t path = location.find('/', scheme + 3);
      location = path == std::string::npos ? "/" : location.substr(path);
    }
    redirect_chain_.push_back(location);
    // Every hop is a GET without a body, 307 and 308 included.
    response = request("GET", location);
  }
  return response;
}

void TestClient::force_login(const User& user) {
  // The session is stored directly, with no login page, and the client keeps its key as the
  // session cookie.
  Session session;
  session.set(kSessionUserIdKey, Session::Value(user.id));
  session.set(kSessionUserHashKey, session_auth_hash(user, dispatcher_.config().secret_key));
  save_session(session, dispatcher_.config().session_cookie_age);
  cookies_[dispatcher_.config().session_cookie_name] = session.key();
}

}  // namespace tarvelo::framework
