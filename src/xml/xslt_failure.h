// The failure texts that both ways of running the XSLT processor (a child per
// call, xml/xslt_runner.h, and the long-lived worker, xml/xslt_worker.h)
// give, so that a caller's message does not depend on which one ran.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "xml/xslt_runner.h"

namespace tarvelo::xml {

// The processor's own explanation, with white space collapsed, short enough
// for a message.
std::string xslt_error_summary(const std::string& text);

XsltError xslt_start_failure(const std::string& reason);
XsltError xslt_time_limit_failure(std::chrono::milliseconds limit);
XsltError xslt_output_limit_failure(std::size_t max_output_bytes);
// A processor that ended with `status`; `errors` is what it wrote on standard error.
XsltError xslt_exit_failure(int status, const std::string& errors);

}  // namespace tarvelo::xml
