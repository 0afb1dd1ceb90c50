// Parses `--manage` arguments with CLI11 and runs the chosen command.
#include "framework/commands.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

namespace tarvelo::framework {

void CommandRegistry::add(Command command) { commands_.push_back(std::move(command)); }

int CommandRegistry::run(const std::vector<std::string>& args) const {
  CLI::App app{"Tarvelo management commands", "tarvelo --manage"};
  app.require_subcommand(1, 1);
  std::vector<std::pair<CLI::App*, std::function<int()>>> runners;
  for (const Command& command : commands_) {
    CLI::App* sub = app.add_subcommand(command.name, command.help);
    runners.emplace_back(sub, command.configure(*sub));
  }
  // CLI11 takes the arguments in reverse order.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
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
