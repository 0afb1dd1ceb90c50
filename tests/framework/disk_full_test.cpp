// Telling a full disk apart from other failures.
#include "framework/disk_full.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>

#include "db/error.h"
#include "framework/request.h"

namespace tarvelo::framework {
namespace {

TEST(DiskFullTest, TheDatabaseAndFileWritesThatMetAFullDisk) {
  // Runs a thrower and returns what is_disk_full says about the exception. A thrower that throws
  // nothing is a test failure.
  const auto caught = [](const std::function<void()>& fail) {
    try {
      fail();
    } catch (const std::exception& e) {
      return is_disk_full(e);
    }
    ADD_FAILURE() << "nothing was thrown";
    return false;
  };
  // Builds a thrower of std::system_error carrying the given errno value in the generic category.
  const auto system = [](int value) {
    return [value] { throw std::system_error(value, std::generic_category(), "write"); };
  };
  // Disk-full forms: SQLITE_FULL itself, a write I/O error whose third argument is ENOSPC, raw
  // ENOSPC and EDQUOT, filesystem_error with no_space_on_device, and ENOSPC nested under a
  // runtime_error. The last shows that nested exceptions are searched.
  const std::pair<const char*, std::function<void()>> full[] = {
      {"SQLITE_FULL", [] { db::throw_database_error(SQLITE_FULL, "database or disk is full"); }},
      {"a journal write",
       [] { db::throw_database_error(SQLITE_IOERR_WRITE, "disk I/O error", ENOSPC); }},
      {"ENOSPC", system(ENOSPC)},
      {"quota", system(EDQUOT)},
      {"a file copy",
       [] {
         throw std::filesystem::filesystem_error(
             "copy", std::make_error_code(std::errc::no_space_on_device));
       }},
      {"nested", [] {
         try {
           throw std::system_error(ENOSPC, std::generic_category(), "write");
         } catch (...) {
           std::throw_with_nested(std::runtime_error("Cannot write ZIP"));
         }
       }}};
  for (const auto& [what, fail] : full) EXPECT_TRUE(caught(fail)) << what;

  // Not disk-full: the same SQLITE_IOERR_WRITE without an errno or with EIO, a busy database, a
  // unique violation, EACCES, and a plain runtime_error whose text mentions space. The message
  // text alone is not matched.
  const std::pair<const char*, std::function<void()>> other[] = {
      {"busy", [] { db::throw_database_error(SQLITE_BUSY, "database is locked"); }},
      {"constraint", [] { db::throw_database_error(SQLITE_CONSTRAINT_UNIQUE, "UNIQUE"); }},
      {"I/O", [] { db::throw_database_error(SQLITE_IOERR_WRITE, "disk I/O error"); }},
      {"a failing disk",
       [] { db::throw_database_error(SQLITE_IOERR_WRITE, "disk I/O error", EIO); }},
      {"permission", system(EACCES)},
      {"plain", [] { throw std::runtime_error("no space left in the table"); }}};
  for (const auto& [what, fail] : other) EXPECT_FALSE(caught(fail)) << what;
}

// unless_disk_full either returns the save result untouched or, on a full disk, asks the callback
// to show the form again.
TEST(DiskFullTest, AFormSavedOnAFullDiskIsShownAgainWithTheMessage) {
  Request request;
  request.method = "POST";
  request.path = "/clients/add/";
  std::string shown_with;
  // Records the message it was called with, so the test can tell whether it ran and with which
  // text.
  const auto form_again = [&](const std::string& message) {
    shown_with = message;
    return Response::html("forma ar ievadīto");
  };
  Response saved = unless_disk_full(
      request, [] { return Response::redirect("/clients/1/"); }, form_again);
  // A successful save passes its 302 through and never calls form_again.
  EXPECT_EQ(saved.status, 302);
  EXPECT_TRUE(shown_with.empty());

  // Declared to return Response although it only throws, so it fits the save callback's signature.
  Response full = unless_disk_full(
      request,
      []() -> Response { db::throw_database_error(SQLITE_FULL, "database or disk is full"); },
      form_again);
  // The status is replaced by kDiskFullStatus while the body comes from form_again, which received
  // kDiskFullMessage.
  EXPECT_EQ(full.status, kDiskFullStatus);
  EXPECT_EQ(full.body, "forma ar ievadīto");
  EXPECT_EQ(shown_with, kDiskFullMessage);

  // Errors that are not disk-full, such as a busy database, propagate unchanged.
  EXPECT_THROW(
      unless_disk_full(
          request,
          []() -> Response { db::throw_database_error(SQLITE_BUSY, "database is locked"); },
          form_again),
      db::DatabaseError);
}

}  // namespace
}  // namespace tarvelo::framework
