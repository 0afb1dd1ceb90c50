// Request: one HTTP request as the pages see it, independent of the HTTP
// library. The server adapter, the test client and in-process callers build
// one (make_request / parse_body), the Dispatcher runs it through the
// middleware chain, and the middleware fill in the session, the user, the CSRF
// state and the flash messages on the way.
//
// `path` is the percent-decoded path, always beginning with '/';
// `query` the parsed query string, `form` and `files` the parsed body
// (urlencoded or multipart). `params` are the router's placeholders.
//
// Ownership: a plain value owned by whoever dispatches it; the Dispatcher
// pointer must outlive it. One thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/headers.h"
#include "framework/messages.h"
#include "framework/query_dict.h"
#include "framework/session.h"
#include "framework/user.h"

namespace tarvelo::framework {

class Dispatcher;

struct UploadedFile {
  std::string field_name;
  std::string filename;  // as the browser sent it; never trust it as a path
  std::string content_type;
  std::string content;
};

struct Request {
  std::string method = "GET";  // upper case
  std::string path = "/";      // decoded
  std::string raw_path = "/";  // as sent, still percent-encoded
  std::string query_string;    // raw, without '?'
  Headers headers;
  std::string body;
  std::string remote_addr;  // peer address; empty for in-process requests
  std::string scheme = "http";

  QueryDict query;
  QueryDict form;
  std::vector<UploadedFile> files;
  std::map<std::string, std::string, std::less<>> cookies;

  // Filled while dispatching.
  const Dispatcher* dispatcher = nullptr;
  std::string route_name;  // the matched route's first name
  std::vector<std::pair<std::string, std::string>> params;
  Session session;
  bool has_session = false;  // the sessions middleware ran
  std::optional<User> user;  // set by the authentication middleware
  MessageQueue messages;
  // CSRF: the browser's token (from its cookie) and whether the answer must
  // (re)send the cookie.
  std::string csrf_token_value;
  bool csrf_cookie_needs_update = false;

  // The value of a router placeholder (empty when absent) / as an integer
  // (throws Http404 when absent or not a number).
  std::string param(std::string_view name) const;
  std::int64_t int_param(std::string_view name) const;

  bool is_authenticated() const { return user.has_value(); }
  bool is_safe_method() const;  // GET, HEAD, OPTIONS, TRACE
  // X-Requested-With: XMLHttpRequest (a page script's background request).
  bool is_background_request() const;

  // The Host header (with port), or "127.0.0.1" when absent.
  std::string host() const;
  // "http://host:port": this request's own origin.
  std::string origin() const;
  // The path plus "?query" when there is one.
  std::string full_path() const;

  // This request's CSRF token, created on first use; the answer then carries
  // the cookie. Forms put it into the field named in the config.
  const std::string& csrf_token();
};

// A request with the method, the target ("/path?query") split, decoded and
// parsed, the headers and the body (parsed as a form when its content type
// says so, see parse_body). Throws SuspiciousOperation for a target that is not
// a valid path (no leading '/', NUL or control characters, invalid UTF-8 after
// decoding).
// With `parse_form_body` false the body is left unparsed (the server adapter
// fills `form` and `files` of form bodies itself, see form_body.h, and then
// leaves `body` empty).
Request make_request(std::string method, std::string_view target, Headers headers = {},
                     std::string body = {}, bool parse_form_body = true);

// Fills `form` and `files` from `body` according to the Content-Type header:
// application/x-www-form-urlencoded or multipart/form-data; anything else
// leaves them empty. Throws SuspiciousOperation for a malformed multipart body.
void parse_body(Request& request);

}  // namespace tarvelo::framework
