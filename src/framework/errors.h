// Exceptions a page (or a service it calls) may throw that the dispatcher turns
// into an error answer instead of a server error:
//   SuspiciousOperation -> 400 (bad host, suspicious path, an unsafe file path)
//   PermissionDenied    -> 403
//   Http404             -> 404
// Anything else that escapes a page is logged and answered with 500. The
// message is English, for the log and the diagnostic page; the user sees the
// Latvian error page. Plain value types, safe to throw from any thread.
#pragma once

#include <stdexcept>
#include <string>

namespace tarvelo::framework {

// A request (or data it names) that looks like tampering: answered 400 and
// logged as a warning. Derive service errors of that kind from it (the path
// guards' UnsafeFilePathError does).
class SuspiciousOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The Host header names a host that is not allowed.
class DisallowedHost : public SuspiciousOperation {
 public:
  using SuspiciousOperation::SuspiciousOperation;
};

// The logged-in user may not do this: answered 403.
class PermissionDenied : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  PermissionDenied() : std::runtime_error("Permission denied") {}
};

// Nothing here: answered with the not-found page (404). The message is the
// reason shown only on the diagnostic page when debugging.
class Http404 : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  Http404() : std::runtime_error("Not found") {}
};

}  // namespace tarvelo::framework
