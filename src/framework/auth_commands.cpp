// createsuperuser and changepassword.
#include "framework/auth_commands.h"

#include <termios.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "framework/auth.h"
#include "framework/auth_forms.h"
#include "framework/forms.h"
#include "framework/password_validation.h"

namespace tarvelo::framework {
namespace {

// Read only with --noinput; an unset or empty value is refused.
constexpr const char* kPasswordVariable = "TARVELO_SUPERUSER_PASSWORD";

// Reads one line; no echo when `in` is the terminal.
std::optional<std::string> read_secret(std::istream& in, std::ostream& out, const char* prompt) {
  out << prompt << std::flush;
  // Echo is switched off only for the real std::cin on a terminal; any other stream passed in is
  // read as plain lines.
  bool terminal = &in == &std::cin && isatty(STDIN_FILENO);
  termios saved{};
  // When tcgetattr fails, terminal is cleared, so the unfilled `saved` is never written back.
  if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH discards pending input that has not been read, both when echo is turned off and
    // when it is restored.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  } else {
    terminal = false;
  }
  std::string line;
  bool ok = static_cast<bool>(std::getline(in, line));
  // Settings are restored even when getline failed at end of input. The newline is written because
  // the user's Enter was not echoed.
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    out << "\n";
  }
  if (!ok) return std::nullopt;
  return line;
}

std::optional<std::string> read_line(std::istream& in, std::ostream& out, const char* prompt) {
  out << prompt << std::flush;
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  return line;
}

std::string joined(const std::vector<std::string>& messages) {
  std::string out;
  // Messages are joined by newlines with no trailing one; an empty list gives an empty string.
  for (const std::string& m : messages) out += (out.empty() ? "" : "\n") + m;
  return out;
}

// The messages that refuse this user name / e-mail (empty when fine).
std::vector<std::string> username_problems(const std::string& username) {
  // Reuses the creation form's username field, so the command applies the same character rule and
  // taken-name check as the admin page. The password fields stay empty, so on_clean adds nothing.
  Form form = user_creation_form();
  form.bind(QueryDict{{"username", username}});
  // The validity result is ignored; only the username field's errors are read.
  form.is_valid();
  std::vector<std::string> out = form.errors("username");
  // Only the form's taken-name message, the one the validator returns when find_user_by_username
  // finds a user, is replaced with English; other messages pass through as the form gives them.
  for (std::string& m : out)
    if (m == "Lietotājs ar šādu lietotājvārdu jau eksistē.")
      m = "Error: That username is already taken.";
  return out;
}

std::vector<std::string> email_problems(const std::string& email) {
  Form form;
  // Because the field is optional, an empty address passes; longer than 254 characters fails.
  form.add(Field::email("email").optional().max_length(254));
  form.bind(QueryDict{{"email", email}});
  form.is_valid();
  return form.errors("email");
}

// Asks for a new password twice until it passes (at most `tries` times; 0: no limit).
std::optional<std::string> ask_password(std::istream& in, std::ostream& out,
                                        const PasswordUserAttributes& user, int tries) {
  // With tries 0 the loop runs until a pair passes or input ends. With tries 3, attempts 1, 2 and
  // 3 run and then nullopt is returned. A mismatch and a blank pair each use up an attempt.
  for (int attempt = 1; tries == 0 || attempt <= tries; ++attempt) {
    auto first = read_secret(in, out, "Password: ");
    if (!first) return std::nullopt;
    auto second = read_secret(in, out, "Password (again): ");
    if (!second) return std::nullopt;
    if (*first != *second) {
      out << "Passwords do not match. Please try again.\n";
      continue;
    }
    // Blankness is checked after matching, so two empty lines get the blank message and never
    // reach the validators.
    if (first->empty()) {
      out << "Error: Blank passwords aren't allowed.\n";
      continue;
    }
    std::vector<std::string> problems = validate_password(*first, &user);
    if (problems.empty()) return first;
    out << joined(problems) << "\n";
  }
  return std::nullopt;
}

Command createsuperuser_command(std::istream& in, std::ostream& out) {
  return {"createsuperuser", "Creates a superuser account (staff and superuser).",
          [&in, &out](CLI::App& app) {
            // Options are bound to shared_ptr targets because CLI parses into them after this
            // setup lambda has returned; the action lambda below reads them when it runs.
            auto username = std::make_shared<std::string>();
            auto email = std::make_shared<std::optional<std::string>>();
            auto noinput = std::make_shared<bool>(false);
            app.add_option("--username", *username, "The new user's name");
            app.add_option_function<std::string>(
                "--email", [email](const std::string& v) { *email = v; }, "The new user's e-mail");
            app.add_flag("--noinput,--no-input", *noinput,
                         "Ask nothing: the password comes from " + std::string(kPasswordVariable));
            return [&in, &out, username, email, noinput]() {
              NewUser user;
              // Both flags are set on every path; is_active keeps its default of true.
              user.is_staff = true;
              user.is_superuser = true;
              if (*noinput) {
                if (username->empty())
                  throw CommandError("You must use --username with --noinput.");
                user.username = *username;
                user.email = email->value_or("");
                // The name and e-mail are checked before the environment is read, so a bad name
                // fails whether or not the password variable is set.
                if (auto p = username_problems(user.username); !p.empty())
                  throw CommandError(joined(p));
                if (auto p = email_problems(user.email); !p.empty()) throw CommandError(joined(p));
                const char* password = std::getenv(kPasswordVariable);
                if (!password || !*password)
                  throw CommandError(std::string("Set ") + kPasswordVariable +
                                     " to the new superuser's password.");
                // No first or last name exists yet, so the validators compare only with the name
                // and the e-mail.
                PasswordUserAttributes attrs{user.username, {}, {}, user.email};
                if (auto p = validate_password(password, &attrs); !p.empty())
                  throw CommandError(joined(p));
                user.password = password;
              } else {
                user.username = *username;
                // A name given by --username is checked once and a bad one ends the command. A
                // typed name is asked for again after each problem, and end of input ends
                // creation.
                while (true) {
                  if (user.username.empty()) {
                    auto line = read_line(in, out, "Username: ");
                    if (!line) throw CommandError("Superuser creation skipped.");
                    user.username = *line;
                  }
                  auto p = username_problems(user.username);
                  if (p.empty()) break;
                  if (!username->empty()) throw CommandError(joined(p));
                  out << joined(p) << "\n";
                  user.username.clear();
                }
                // An --email value, even an empty one, is validated once and a bad one ends the
                // command. Otherwise the prompt repeats until an address passes, and an empty line
                // passes because the field is optional.
                if (email->has_value()) {
                  user.email = **email;
                  if (auto p = email_problems(user.email); !p.empty())
                    throw CommandError(joined(p));
                } else {
                  while (true) {
                    auto line = read_line(in, out, "Email address: ");
                    if (!line) throw CommandError("Superuser creation skipped.");
                    auto p = email_problems(*line);
                    if (p.empty()) {
                      user.email = *line;
                      break;
                    }
                    out << joined(p) << "\n";
                  }
                }
                PasswordUserAttributes attrs{user.username, {}, {}, user.email};
                auto password = ask_password(in, out, attrs, 0);
                if (!password) throw CommandError("Superuser creation skipped.");
                user.password = *password;
              }
              // The name was checked earlier but can be taken by the time of the insert, so that
              // case gets the same message the checks give.
              try {
                create_user(user);
              } catch (const UserExistsError&) {
                throw CommandError("Error: That username is already taken.");
              }
              out << "Superuser created successfully.\n";
              return 0;
            };
          }};
}

Command changepassword_command(std::istream& in, std::ostream& out) {
  return {"changepassword", "Changes a user's password.", [&in, &out](CLI::App& app) {
            auto username = std::make_shared<std::string>();
            // A required positional argument, so CLI refuses the command without it.
            app.add_option("username", *username, "The user whose password changes")->required();
            return [&in, &out, username]() {
              std::optional<User> user = find_user_by_username(*username);
              if (!user) throw CommandError("user '" + *username + "' does not exist");
              out << "Changing password for user '" << user->username << "'\n";
              PasswordUserAttributes attrs{user->username, user->first_name, user->last_name,
                                           user->email};
              auto password = ask_password(in, out, attrs, 3);
              // The "after 3 attempts" message is also given when input ends early, because
              // ask_password returns nullopt for both.
              if (!password)
                throw CommandError("Aborting password change for user '" + user->username +
                                   "' after 3 attempts");
              set_password(user->id, *password);
              out << "Password changed successfully for user '" << user->username << "'\n";
              return 0;
            };
          }};
}

}  // namespace

void register_auth_commands(CommandRegistry& registry, std::istream& in, std::ostream& out) {
  registry.add(createsuperuser_command(in, out));
  registry.add(changepassword_command(in, out));
}

}  // namespace tarvelo::framework
