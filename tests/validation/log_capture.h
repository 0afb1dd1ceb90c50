// Collects the lines of the XML log (`tarvelo.xml`) while a test runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/logger.h"

namespace tarvelo::validation::testing {

class XmlLogCapture {
 public:
  XmlLogCapture() : handler_(std::make_shared<Collect>()) {
    support::Logger& logger = core::xml_validation_logger();
    propagate_ = logger.propagate();
    logger.set_propagate(false);
    logger.set_level(support::LogLevel::Info);
    logger.add_handler(handler_);
  }
  ~XmlLogCapture() {
    support::Logger& logger = core::xml_validation_logger();
    logger.remove_handler(handler_);
    logger.reset_level();
    logger.set_propagate(propagate_);
  }
  XmlLogCapture(const XmlLogCapture&) = delete;
  XmlLogCapture& operator=(const XmlLogCapture&) = delete;

  // "LEVEL message" of each line, without the time and the logger name.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const std::string& line : handler_->lines) {
      // "YYYY-MM-DD HH:MM:SS,mmm LEVEL tarvelo.xml message\n"
      std::string rest = line.substr(24);
      std::size_t level_end = rest.find(' ');
      std::size_t name_end = rest.find(' ', level_end + 1);
      out.push_back(rest.substr(0, level_end) + " " +
                    rest.substr(name_end + 1, rest.size() - name_end - 2));
    }
    return out;
  }

 private:
  struct Collect final : support::Handler {
    Collect() : Handler(support::LogLevel::Debug) {}
    void emit(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
  };
  std::shared_ptr<Collect> handler_;
  bool propagate_ = true;
};

}  // namespace tarvelo::validation::testing
