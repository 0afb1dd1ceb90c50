// Saxon-HE's command-line transformer, argv only: "-s:-" makes it read the
// source document from standard input.
#include "xml/xslt_runner.h"

#include "support/subprocess.h"
#include "xml/xslt_failure.h"

namespace tarvelo::xml {

std::vector<std::string> xslt_command(const std::filesystem::path& stylesheet,
                                      const XsltProcessor& processor) {
  // With the defaults this gives: java, the four JVM flags, -cp /usr/share/java/Saxon-HE.jar
  // net.sf.saxon.Transform -xsl:/absolute/path.xsl -s:-.
  std::vector<std::string> argv{processor.java};
  argv.insert(argv.end(), processor.jvm_options.begin(), processor.jvm_options.end());
  // The stylesheet path is made absolute, so it names the same file whatever the child's working
  // directory.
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
    // Only a failure to start or run the child arrives as SubprocessError. It is reported as a
    // start failure.
    run = support::run_captured(spec);
  } catch (const support::SubprocessError& e) {
    throw xslt_start_failure(e.what());
  }
  // The time limit and the output limit are checked before the exit status, since a stopped child
  // also lacks a normal exit. An exit status that is absent is reported as -1.
  if (run.timed_out) throw xslt_time_limit_failure(processor.time_limit);
  if (run.output_limit_exceeded) throw xslt_output_limit_failure(processor.max_output_bytes);
  if (run.exit_status != 0) throw xslt_exit_failure(run.exit_status.value_or(-1), run.errors);
  return std::move(run.output);
}

}  // namespace tarvelo::xml
