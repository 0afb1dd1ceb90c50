// `verify_frontend`: checks that a running server serves the shipped style
// sheet, script and two images, and that the dashboard renders with the
// markers the style sheet styles.
//
// The HTTP side and the in-process dashboard are passed in, so the checks run
// the same against a real server and in tests. A fetch that cannot reach the
// server at all throws FrontendUnreachable; an answer with an error status is
// still a result. verify_frontend() prints one line per check and throws
// framework::CommandError when any check failed (or the server is unreachable).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "framework/commands.h"

namespace tarvelo::framework {
class Dispatcher;
}

namespace tarvelo::services {

// One HTTP answer (after redirects).
struct FetchResult {
  long status = 0;
  std::string content_type;  // empty when the answer has none
  std::string body;
  std::string final_url;
};

class FrontendUnreachable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FrontendSources {
  std::string base_url;  // without trailing slashes
  // GET of base_url + path; throws FrontendUnreachable.
  std::function<FetchResult(const std::string& path)> fetch;
  // The id of the first user account, if any.
  std::function<std::optional<std::int64_t>()> first_user_id;
  // Renders the dashboard in-process as that user (status and body).
  std::function<FetchResult(std::int64_t user_id)> render_dashboard;
};

// Runs the checks, printing to `out`; throws framework::CommandError.
void verify_frontend(const FrontendSources& sources, std::ostream& out);

// GET `url` with the verifier's User-Agent, following redirects, within
// `timeout_seconds`; throws FrontendUnreachable when no answer arrives.
FetchResult http_fetch(const std::string& url, int timeout_seconds);

// `verify_frontend [--base-url URL] [--timeout N]` over `make_dispatcher`
// (the application, built after parsing) for the dashboard check.
framework::Command verify_frontend_command(
    std::function<std::shared_ptr<framework::Dispatcher>()> make_dispatcher);

}  // namespace tarvelo::services
