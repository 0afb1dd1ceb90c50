// Parses `--manage` arguments with CLI11 and runs the chosen command.
#include "framework/commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <memory>

namespace tarvelo::framework {
namespace {

constexpr const char* kProgram = "tarvelo --manage";

// A usage error: one line that names what was wrong, one that says where the
// usage is, and the status 2. `command` is the command whose usage helps, or
// empty for the list of commands.
int usage_error(const std::string& message, const std::string& command) {
  std::cerr << kProgram << ": " << message << "\nRun '" << kProgram << " help"
            << (command.empty() ? "" : " " + command) << "' for usage." << std::endl;
  return 2;
}

}  // namespace

void CommandRegistry::add(Command command) { commands_.push_back(std::move(command)); }

int CommandRegistry::run(const std::vector<std::string>& given) const {
  const auto known = [&](const std::string& name) {
    return std::any_of(commands_.begin(), commands_.end(),
                       [&](const Command& command) { return command.name == name; });
  };
  // `help` lists the commands and `help <command>` prints that command's usage:
  // the same texts as `--help` and `<command> --help`.
  std::vector<std::string> args = given;
  if (!args.empty() && args.front() == "help" && !known("help")) {
    if (args.size() > 2) return usage_error("help: give one command name at most.", "");
    if (args.size() == 2 && !known(args[1])) {
      return usage_error("help: unknown command '" + args[1] + "'.", "");
    }
    args = args.size() == 2 ? std::vector<std::string>{args[1], "--help"}
                            : std::vector<std::string>{"--help"};
  }

  CLI::App app{"Tarvelo management commands", kProgram};
  app.require_subcommand(1, 1);
  std::vector<std::pair<CLI::App*, std::function<int()>>> runners;
  for (const Command& command : commands_) {
    CLI::App* sub = app.add_subcommand(command.name, command.help);
    runners.emplace_back(sub, command.configure(*sub));
  }

  // CLI11 says "A subcommand is required" for a name it does not know; say
  // which name it was instead.
  if (args.empty()) return usage_error("no command given.", "");
  const std::string& first = args.front();
  if (!known(first) && first != "--help" && first != "-h") {
    const bool option = !first.empty() && first.front() == '-';
    return usage_error((option ? "unknown option '" : "unknown command '") + first + "'.", "");
  }

  // CLI11 reads "--flag=value" as a flag with a value to convert; a flag of
  // ours takes none.
  for (auto& [sub, runner] : runners) {
    if (sub->get_name() != first) continue;
    for (std::size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
      const std::string& arg = args[i];
      const std::size_t eq = arg.find('=');
      if (arg.rfind("--", 0) != 0 || eq == std::string::npos) continue;
      const CLI::Option* option = sub->get_option_no_throw(arg.substr(0, eq));
      if (option && option->get_expected_max() == 0) {
        return usage_error(first + ": " + arg.substr(0, eq) + " takes no value ('" + arg + "').",
                           first);
      }
    }
  }

  // CLI11 takes the arguments in reverse order.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::Success& e) {
    return app.exit(e);  // --help: the usage, status 0
  } catch (const CLI::ParseError& e) {
    return usage_error(first + ": " + e.what(), first);
  }
  for (auto& [sub, runner] : runners) {
    if (sub->parsed()) {
      try {
        return runner();
      } catch (const CommandError& e) {
        std::cerr << "CommandError: " << e.what() << std::endl;
        return e.status();
      }
    }
  }
  return 2;
}

}  // namespace tarvelo::framework
