// The updater's errors.
//
// UpdateError: a refusal whose message is meant for the user (Latvian unless a
// rule says English) and reaches the page as a flash message or a JSON answer.
// UpdateOperationAlreadyActive: another prepare or installation holds the
// operation lock; it carries that operation's id when one is known.
// ManifestFormError: a manifest that lacks a key or has a value of the wrong
// form; a value error, not an UpdateError, so pages show their general
// failure message for it and the update log keeps its text.
#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvelo::updater {

class UpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* ALREADY_IN_PROGRESS_MESSAGE = "Atjaunināšana jau notiek.";

class UpdateOperationAlreadyActive : public UpdateError {
 public:
  explicit UpdateOperationAlreadyActive(std::optional<std::string> operation_id)
      : UpdateError(ALREADY_IN_PROGRESS_MESSAGE), operation_id_(std::move(operation_id)) {}
  const std::optional<std::string>& operation_id() const { return operation_id_; }

 private:
  std::optional<std::string> operation_id_;
};

class ManifestFormError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The kind of an error as the update log names it ("UpdateError",
// "ValueError", "FileNotFoundError", "OSError", "JSONDecodeError", ...).
std::string error_kind(const std::exception& error);

// True for the errors the updater passes on as they are: its own, the value
// errors (manifest form, bad JSON) and the file-system errors.
bool is_system_or_value_error(const std::exception& error);

// A text for one log line: line breaks as blanks, runs of white space as one
// blank, at most 800 characters.
std::string flatten_detail(std::string_view text);

}  // namespace tarvelo::updater
