// A full disk, told apart from other failures: the database's "database or
// disk is full" and any file write that met ENOSPC (or a quota). Pages that
// save a form catch it and show the form again with kDiskFullMessage and the
// input kept; anything else that meets it is answered by the dispatcher with
// the disk page (status 507), never with a server error. Nothing is stored
// for such a request: the transaction rolls back and the session is not saved.
#pragma once

#include <exception>

namespace tarvelo::framework {

inline constexpr const char* kDiskFullMessage =
    "Diskā nepietiek vietas. Atbrīvo vietu un mēģini vēlreiz.";

// The status of an answer that could not be stored for lack of space.
inline constexpr int kDiskFullStatus = 507;

// Whether `error` (or an error it nests) says the disk is full.
bool is_disk_full(const std::exception& error) noexcept;

}  // namespace tarvelo::framework
