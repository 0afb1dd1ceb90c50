// Fuzz target: cookies through the real middleware chain -- the Cookie
// header, the session cookie with the stored session it names (and the
// login it carries), the signed flash-message cookie and the CSRF cookie.
//
// The first byte picks what the rest is: the raw Cookie header; the JSON of
// the flash messages, put into a correctly signed cookie so the reading after
// the signature is reached; or the stored data of a session whose key the
// cookie carries.
#include <cstdint>
#include <string>

#include "db/database.h"
#include "framework/auth.h"
#include "framework/dispatcher.h"
#include "framework/errors.h"
#include "framework/messages.h"
#include "framework/middleware.h"
#include "framework/request.h"
#include "framework/response.h"
#include "framework/session_store.h"
#include "fuzz_home.h"
#include "support/crypto.h"

using namespace tarvelo;

namespace {

const std::string kSecret = "fuzz-cookie-secret-that-is-long-enough-for-the-framework-000001";

framework::Dispatcher& site() {
  static framework::Dispatcher* dispatcher = [] {
    fuzzing::fuzz_home();
    framework::FrameworkConfig config;
    config.secret_key = kSecret;
    config.allowed_hosts = {"127.0.0.1"};
    auto* d = new framework::Dispatcher(config);
    framework::install_standard_middleware(*d);
    d->router().add("", "home", [](framework::Request& request) {
      std::string shown;
      for (const framework::Message& m : framework::take_messages(request)) shown += m.text;
      for (const auto& [name, value] : request.session.data()) shown += name;
      if (request.user) shown += request.user->username;
      framework::flash_info(request, "seen");
      return framework::Response::text(shown);
    });
    framework::NewUser user;
    user.username = "fuzz";
    user.password = "fuzz-password-1";
    if (!framework::find_user_by_username("fuzz")) framework::create_user(user);
    return d;
  }();
  return *dispatcher;
}

std::string signed_messages(const std::string& json) {
  const std::string payload = support::urlsafe_b64encode(json);
  return payload + "." + support::hex_encode(support::hmac_sha256(kSecret + ":messages", payload));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  site();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 16 * 1024) return 0;
  framework::Dispatcher& dispatcher = site();
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string cookie_header;
  std::string session_key;
  switch (data[0] % 3) {
    case 0:
      cookie_header = rest;
      break;
    case 1:
      cookie_header = "messages=" + signed_messages(rest);
      break;
    default: {
      framework::Session session;
      session.set("seed", 1);
      framework::save_session(session, std::chrono::seconds(3600));
      session_key = session.key();
      db::connection().execute("UPDATE sessions_session SET session_data = ?", rest);
      cookie_header = "sessionid=" + session_key;
      break;
    }
  }
  framework::Headers headers;
  headers.add("Host", "127.0.0.1");
  headers.add("Cookie", cookie_header);
  try {
    framework::Request request = framework::make_request("GET", "/", headers);
    request.dispatcher = &dispatcher;
    (void)dispatcher.dispatch(request);
  } catch (const framework::SuspiciousOperation&) {
  }
  db::connection().execute("DELETE FROM sessions_session");
  return 0;
}
