// Flash messages: the queue on the request and its storage between requests,
// in a signed cookie or, when they are too many for it, in the session.
#include "framework/messages.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "framework/middleware.h"
#include "support/crypto.h"

namespace tarvelo::framework {
namespace {

constexpr std::string_view kSessionKey = "_messages";
constexpr std::string_view kCookieName = "messages";
// Browsers keep cookies of 4 KiB; beyond this the messages go to the session.
constexpr std::size_t kMaxCookieBytes = 2048;

std::vector<Message> decode(const std::string& text) {
  std::vector<Message> out;
  nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
  if (!list.is_array()) return out;
  for (const auto& item : list) {
    if (!item.is_array() || item.size() != 2 || !item[0].is_number_integer() ||
        !item[1].is_string())
      continue;
    int level = item[0].get<int>();
    MessageLevel l = level == 25   ? MessageLevel::Success
                     : level == 30 ? MessageLevel::Warning
                     : level == 40 ? MessageLevel::Error
                                   : MessageLevel::Info;
    out.push_back(Message{l, item[1].get<std::string>()});
  }
  return out;
}

std::string encode(const std::vector<Message>& messages) {
  nlohmann::json list = nlohmann::json::array();
  for (const Message& m : messages) list.push_back({static_cast<int>(m.level), m.text});
  return list.dump();
}

std::string signature(std::string_view payload, std::string_view secret) {
  return support::hex_encode(support::hmac_sha256(std::string(secret) + ":messages", payload));
}

// "<base64 of the JSON list>.<HMAC>": the browser keeps the messages but
// cannot forge them.
std::string cookie_value(const std::vector<Message>& messages, std::string_view secret) {
  std::string payload = support::urlsafe_b64encode(encode(messages));
  return payload + "." + signature(payload, secret);
}

std::vector<Message> from_cookie(std::string_view value, std::string_view secret) {
  std::size_t dot = value.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string_view payload = value.substr(0, dot);
  if (!support::constant_time_equals(value.substr(dot + 1), signature(payload, secret))) return {};
  std::optional<std::string> json = support::urlsafe_b64decode(payload);
  return json ? decode(*json) : std::vector<Message>{};
}

Cookie messages_cookie(const FrameworkConfig& config, std::string value) {
  Cookie c;
  c.name = std::string(kCookieName);
  c.value = std::move(value);
  c.http_only = true;
  c.secure = config.secure_cookies;
  c.same_site = "Lax";
  return c;
}

}  // namespace

std::string_view message_level_name(MessageLevel level) {
  switch (level) {
    case MessageLevel::Info:
      return "info";
    case MessageLevel::Success:
      return "success";
    case MessageLevel::Warning:
      return "warning";
    case MessageLevel::Error:
      return "error";
  }
  return "info";
}

namespace {

bool same(const Message& a, const Message& b) { return a.level == b.level && a.text == b.text; }

bool pending(const MessageQueue& queue, const Message& m) {
  const auto is_m = [&](const Message& other) { return same(other, m); };
  return std::any_of(queue.stored.begin(), queue.stored.end(), is_m) ||
         std::any_of(queue.added.begin(), queue.added.end(), is_m);
}

}  // namespace

// A message already waiting is not added again: answers that are files or
// JSON show no page, so each repeat of such a request would otherwise pile
// one more copy onto the next page.
void flash(Request& request, MessageLevel level, std::string text) {
  Message message{level, std::move(text)};
  if (pending(request.messages, message)) return;
  request.messages.added.push_back(std::move(message));
  request.messages.changed = true;
}
void flash_info(Request& r, std::string text) { flash(r, MessageLevel::Info, std::move(text)); }
void flash_success(Request& r, std::string text) {
  flash(r, MessageLevel::Success, std::move(text));
}
void flash_warning(Request& r, std::string text) {
  flash(r, MessageLevel::Warning, std::move(text));
}
void flash_error(Request& r, std::string text) { flash(r, MessageLevel::Error, std::move(text)); }

std::vector<Message> take_messages(Request& request) {
  std::vector<Message> out = std::move(request.messages.stored);
  for (Message& m : request.messages.added) out.push_back(std::move(m));
  request.messages.stored.clear();
  request.messages.added.clear();
  if (!out.empty()) request.messages.changed = true;
  return out;
}

std::vector<Message> peek_messages(const Request& request) {
  std::vector<Message> out = request.messages.stored;
  out.insert(out.end(), request.messages.added.begin(), request.messages.added.end());
  return out;
}

// Messages wait in a signed cookie, so a visitor without a session (a
// redirect that flashes a refusal) makes no session row; only messages too
// many for the cookie go to the session.
Middleware messages_middleware() {
  return [](Request& request, const Handler& next) {
    const FrameworkConfig& config = request.dispatcher->config();
    auto cookie = request.cookies.find(kCookieName);
    const bool had_cookie = cookie != request.cookies.end() && !cookie->second.empty();
    if (had_cookie) request.messages.stored = from_cookie(cookie->second, config.secret_key);
    if (request.has_session) {
      if (auto text = request.session.get_string(kSessionKey))
        for (Message& m : decode(*text))
          if (!pending(request.messages, m)) request.messages.stored.push_back(std::move(m));
      request.messages.loaded = true;
    }
    Response response = next(request);
    if (!request.messages.changed) return response;
    std::vector<Message> pending = peek_messages(request);
    std::string value = pending.empty() ? std::string() : cookie_value(pending, config.secret_key);
    const bool fits = value.size() <= kMaxCookieBytes || !request.has_session;
    if (request.has_session) {
      if (fits)
        request.session.erase(kSessionKey);
      else
        request.session.set(kSessionKey, encode(pending));
    }
    if (!value.empty() && fits)
      response.set_cookie(messages_cookie(config, std::move(value)));
    else if (had_cookie)
      response.delete_cookie(kCookieName);
    return response;
  };
}

}  // namespace tarvelo::framework
