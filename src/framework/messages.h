// Flash messages: short texts a page leaves for the user (usually before a
// redirect) that the next rendered page shows once. Between requests the
// flash-messages middleware keeps them in a signed cookie (in the session
// only when they are too many for a cookie), so a page that flashes for a
// visitor without a session stores nothing; render() takes them out and
// passes them to the template as `messages`.
//
// Each template entry has `text`, `level` ("info", "success", "warning",
// "error") and `tags` (the same word, for CSS classes). One thread at a time
// (the request's).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::framework {

struct Request;

enum class MessageLevel { Info = 20, Success = 25, Warning = 30, Error = 40 };

struct Message {
  MessageLevel level = MessageLevel::Info;
  std::string text;
};

std::string_view message_level_name(MessageLevel level);

// The messages of one request: those carried over from earlier requests and
// those added now. Lives in the Request.
struct MessageQueue {
  std::vector<Message> stored;  // loaded from the session
  std::vector<Message> added;   // added during this request
  bool loaded = false;          // set by the middleware when a session exists
  bool changed = false;         // something was added or taken
};

// Adds a message for the next page that shows messages; one with the same
// level and text that is already waiting is not added again.
void flash(Request& request, MessageLevel level, std::string text);
void flash_info(Request& request, std::string text);
void flash_success(Request& request, std::string text);
void flash_warning(Request& request, std::string text);
void flash_error(Request& request, std::string text);

// Every pending message, oldest first; they will not be shown again.
std::vector<Message> take_messages(Request& request);
// The pending messages without taking them.
std::vector<Message> peek_messages(const Request& request);

}  // namespace tarvelo::framework
