// Running an XSLT 2.0/3.0 stylesheet on one document with Saxon-HE in a Java
// child process: the stylesheet by path, the document on standard input, the
// transformation's output read back from standard output. Every run_xslt call
// starts a new processor, which compiles the stylesheet again; the long-lived
// worker of xml/xslt_worker.h keeps compiled stylesheets instead.
//
// Thread safety: may be called from several threads at once. Errors: anything
// that keeps the output from coming back (no Java, a stylesheet error, a
// failing exit, the time limit) throws XsltError with an English text for the
// log and for the caller's failure message.
#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::xml {

class XsltError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// tarvelo-xslt-worker.jar beside the executable, else the one of the build
// folder (runs and tests from the build); empty when neither exists.
std::filesystem::path default_xslt_worker_jar();

// The class archive the build records beside that jar
// (tarvelo-xslt-worker.jsa); empty when there is none.
std::filesystem::path default_xslt_worker_archive();

struct XsltProcessor {
  // The Java launcher, a path or a name searched in PATH.
  std::string java = "java";
  std::filesystem::path saxon_jar = "/usr/share/java/Saxon-HE.jar";
  // Start-up flags: a run that is mostly start-up and compilation (also the
  // worker's first) gains nothing from the optimising compiler, the shared
  // class archive saves class loading, and transparent huge pages for the
  // heap save most of the page faults of a compilation's allocations (where
  // the system has none, the JVM says so on standard error and goes on). The
  // default collector stays: only with it does the JDK's archive also map its
  // module graph, and its young collections are shorter than the serial one's.
  std::vector<std::string> jvm_options = {"-XX:TieredStopAtLevel=1", "-Xshare:auto",
                                          "-XX:-UsePerfData", "-XX:+UseTransparentHugePages"};
  // The long-lived worker (xml/xslt_worker.h); empty: a new processor per call.
  std::filesystem::path worker_jar = default_xslt_worker_jar();
  // The worker's class archive, recorded at build time from a first request
  // (the classes of Saxon and of the parser, already verified); empty: none.
  // An archive the JVM cannot use (stale, from another JDK, damaged) costs
  // only its saving.
  std::filesystem::path worker_archive = default_xslt_worker_archive();
  // Past this the processor is killed and the call fails.
  std::chrono::milliseconds time_limit = std::chrono::seconds(60);
  // A longer output is a failure.
  std::size_t max_output_bytes = 64 * 1024 * 1024;
};

// The argument vector that runs `stylesheet` on standard input.
std::vector<std::string> xslt_command(const std::filesystem::path& stylesheet,
                                      const XsltProcessor& processor = {});

// The output of `stylesheet` applied to `document`. Throws XsltError.
std::string run_xslt(const std::filesystem::path& stylesheet, std::string_view document,
                     const XsltProcessor& processor = {});

}  // namespace tarvelo::xml
