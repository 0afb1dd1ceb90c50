// Flash messages: the queue on the request and its storage in the session.
#include "framework/messages.h"

#include <nlohmann/json.hpp>

#include "framework/middleware.h"

namespace tarvelo::framework {
namespace {

constexpr std::string_view kSessionKey = "_messages";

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

void flash(Request& request, MessageLevel level, std::string text) {
  request.messages.added.push_back(Message{level, std::move(text)});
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

Middleware messages_middleware() {
  return [](Request& request, const Handler& next) {
    if (request.has_session) {
      if (auto text = request.session.get_string(kSessionKey))
        request.messages.stored = decode(*text);
      request.messages.loaded = true;
    }
    Response response = next(request);
    if (request.has_session && request.messages.changed) {
      std::vector<Message> pending = peek_messages(request);
      if (pending.empty())
        request.session.erase(kSessionKey);
      else
        request.session.set(kSessionKey, encode(pending));
    }
    return response;
  };
}

}  // namespace tarvelo::framework
