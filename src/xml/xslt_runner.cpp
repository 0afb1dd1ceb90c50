// Saxon-HE's command-line transformer, argv only: "-s:-" makes it read the
// source document from standard input.
#include "xml/xslt_runner.h"

#include "support/subprocess.h"
#include "support/text.h"

namespace tarvelo::xml {
namespace {

// The processor's own explanation, short enough for a message.
std::string error_summary(const std::string& stderr_text) {
  std::string text = support::collapse_whitespace(stderr_text);
  constexpr std::size_t limit = 600;
  if (text.size() > limit) {
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut) + " ...";
  }
  return text;
}

std::string seconds_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

}  // namespace

std::vector<std::string> xslt_command(const std::filesystem::path& stylesheet,
                                      const XsltProcessor& processor) {
  std::vector<std::string> argv{processor.java};
  argv.insert(argv.end(), processor.jvm_options.begin(), processor.jvm_options.end());
  argv.insert(argv.end(), {"-cp", processor.saxon_jar.string(), "net.sf.saxon.Transform",
                           "-xsl:" + std::filesystem::absolute(stylesheet).string(), "-s:-"});
  return argv;
}

std::string run_xslt(const std::filesystem::path& stylesheet, std::string_view document,
                     const XsltProcessor& processor) {
  support::CapturedRunSpec spec;
  spec.argv = xslt_command(stylesheet, processor);
  spec.input = std::string(document);
  spec.time_limit = processor.time_limit;
  spec.max_output_bytes = processor.max_output_bytes;
  support::CapturedRun run;
  try {
    run = support::run_captured(spec);
  } catch (const support::SubprocessError& e) {
    throw XsltError(std::string("the XSLT processor could not be started: ") + e.what());
  }
  if (run.timed_out) {
    throw XsltError("the XSLT processor did not finish within " +
                    seconds_text(processor.time_limit) + " and was stopped");
  }
  if (run.output_limit_exceeded) {
    throw XsltError("the XSLT output exceeded " + std::to_string(processor.max_output_bytes) +
                    " bytes");
  }
  if (run.exit_status != 0) {
    std::string message =
        "the XSLT processor ended with status " + std::to_string(run.exit_status.value_or(-1));
    if (std::string summary = error_summary(run.errors); !summary.empty()) {
      message += ": " + summary;
    }
    throw XsltError(message);
  }
  return std::move(run.output);
}

}  // namespace tarvelo::xml
