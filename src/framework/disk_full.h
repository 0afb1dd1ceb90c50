// A full disk, told apart from other failures: the database's "database or
// disk is full" and any file write that met ENOSPC (or a quota). Pages that
// save a form run the save through unless_disk_full and show the form again
// with kDiskFullMessage and the input kept; anything else that meets it is
// answered by the dispatcher with the disk page (status 507), never with a
// server error. Nothing is stored for such a request: the transaction rolls
// back and the session is not saved.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "framework/response.h"

namespace tarvelo::framework {

inline constexpr const char* kDiskFullMessage =
    "Diskā nepietiek vietas. Atbrīvo vietu un mēģini vēlreiz.";

// The status of an answer that could not be stored for lack of space.
inline constexpr int kDiskFullStatus = 507;

// Whether `error` (or an error it nests) says the disk is full.
bool is_disk_full(const std::exception& error) noexcept;

struct Request;

// Runs `save` (the page's save and its usual answer) and answers what it
// answers. When it fails because the disk is full, the failure is logged and
// the answer is `form_again(kDiskFullMessage)` with the status
// kDiskFullStatus: the page shows its form again with what was typed and the
// message where it shows its refusals. Every other failure passes on.
Response unless_disk_full(const Request& request, const std::function<Response()>& save,
                          const std::function<Response(const std::string& message)>& form_again);

}  // namespace tarvelo::framework
