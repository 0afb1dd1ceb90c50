// Running XSLT stylesheets in one long-lived Java child (XsltWorker.java,
// built into tarvelo-xslt-worker.jar), which keeps each compiled stylesheet
// while the file's bytes stay the same: the big rule stylesheets take seconds
// to compile and milliseconds to run. The output is the one run_xslt gives for
// the same stylesheet and document (the same Saxon, the same serialisation).
//
// The worker is started on first use with the processor's Java, flags and
// jars, and started again after it died, was stopped at the time limit, or a
// call names another processor. It ends when this process ends (the end of its
// standard input stops it).
//
// Thread safety: callers are served one at a time; the time limit counts from
// the moment a call has the worker (a start and a first compilation included).
// Errors: XsltError with the texts of xml/xslt_failure.h.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "xml/xslt_runner.h"

namespace tarvelo::xml {

// The output of `stylesheet` applied to `document`, from the worker of
// `processor.worker_jar`, or from run_xslt when that is empty. Throws XsltError.
std::string run_xslt_in_worker(const std::filesystem::path& stylesheet, std::string_view document,
                               const XsltProcessor& processor = {});

// Stops the worker, when one runs (the next call starts a new one).
void stop_xslt_worker();

}  // namespace tarvelo::xml
