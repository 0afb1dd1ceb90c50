// The XSLT failure texts (English, for the log and the caller's message).
#include "xml/xslt_failure.h"

#include "support/text.h"

namespace tarvelo::xml {
namespace {

// Whole seconds are shown in seconds and anything else in milliseconds: 60000 gives "60 s", 1500
// gives "1500 ms", and 0 gives "0 s".
std::string duration_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

}  // namespace

std::string xslt_error_summary(const std::string& text) {
  std::string summary = support::collapse_whitespace(text);
  constexpr std::size_t limit = 600;
  if (summary.size() > limit) {
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(summary[cut]) & 0xC0) == 0x80) --cut;
    summary = summary.substr(0, cut) + " ...";
  }
  return summary;
}

XsltError xslt_start_failure(const std::string& reason) {
  return XsltError("the XSLT processor could not be started: " + reason);
}

XsltError xslt_time_limit_failure(std::chrono::milliseconds limit) {
  return XsltError("the XSLT processor did not finish within " + duration_text(limit) +
                   " and was stopped");
}

XsltError xslt_output_limit_failure(std::size_t max_output_bytes) {
  return XsltError("the XSLT output exceeded " + std::to_string(max_output_bytes) + " bytes");
}

XsltError xslt_exit_failure(int status, const std::string& errors) {
  std::string message = "the XSLT processor ended with status " + std::to_string(status);
  // When the processor wrote nothing but white space, the message is just the status.
  if (std::string summary = xslt_error_summary(errors); !summary.empty()) {
    message += ": " + summary;
  }
  return XsltError(message);
}

}  // namespace tarvelo::xml
