// The registry of management commands: `tarvelo --manage <command> [options]`.
//
// Each module registers its commands with a name, a one-line help text and a
// function that declares the command's options on its CLI11 sub-app and returns
// the function that runs it. The runner parses the arguments, runs the chosen
// command and returns its exit status. Not thread-safe: commands are registered
// and run from the main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tarvelo::framework {

struct Command {
  std::string name;
  std::string help;
  // Declares the options on `app` (storing their values in captured state) and
  // returns the function that runs the command after parsing; its result is the
  // process exit status.
  std::function<std::function<int()>(CLI::App& app)> configure;
};

// A failure a command reports to its user: printed as "CommandError: <message>"
// on standard error, exit status 1 (or the given status).
class CommandError : public std::exception {
 public:
  explicit CommandError(std::string message, int status = 1)
      : message_(std::move(message)), status_(status) {}
  const char* what() const noexcept override { return message_.c_str(); }
  int status() const { return status_; }

 private:
  std::string message_;
  int status_;
};

class CommandRegistry {
 public:
  void add(Command command);
  const std::vector<Command>& commands() const { return commands_; }

  // Runs `args` (the words after `--manage`: the command name, then its options).
  // Returns the command's exit status; a usage error (no command, an unknown
  // command, an unknown or malformed option) returns 2 after printing a line
  // that names the command and what was wrong and where `help` shows the usage;
  // `help` or `--help` lists the commands with their one-line help and
  // `help <command>` or `<command> --help` prints its usage, both returning 0; a CommandError its status after printing its message. Other exceptions
  // propagate to the caller, which answers them with status 1.
  int run(const std::vector<std::string>& args) const;

 private:
  std::vector<Command> commands_;
};

}  // namespace tarvelo::framework
