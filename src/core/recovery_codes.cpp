// Recovery codes in core_localrecoverycode.
#include "core/recovery_codes.h"

#include "db/database.h"
#include "framework/auth.h"
#include "framework/timestamps.h"
#include "support/clock.h"
#include "support/crypto.h"
#include "support/text.h"

namespace tarvelo::core {
namespace {

// The same UTC text form is used for created_at, updated_at and used_at.
std::string now_text() { return framework::utc_timestamp_text(support::now_utc()); }

}  // namespace

void LocalRecoveryCode::set_code(std::string_view plain) {
  code_hash = support::password_hash(plain);
  // Clearing used_at makes a replaced code usable again once the object is saved.
  used_at.reset();
}

bool LocalRecoveryCode::verify(std::string_view plain) const {
  // An empty input, a used code or an object without a hash is refused before any hash check, so
  // an unsaved or cleared code never verifies.
  if (plain.empty() || used_at || code_hash.empty()) return false;
  return support::password_verify(code_hash, plain);
}

void LocalRecoveryCode::mark_used() {
  used_at = now_text();
  updated_at = *used_at;
  // Only these two columns are written, so other unsaved changes to the object stay out of the
  // database; both columns get the same timestamp.
  db::connection().execute(
      "UPDATE core_localrecoverycode SET used_at = ?, updated_at = ? WHERE id = ?", used_at,
      updated_at, id);
}

void LocalRecoveryCode::save() {
  db::Connection& conn = db::connection();
  updated_at = now_text();
  // An id of 0 marks an unsaved row: the insert sets created_at equal to updated_at and reads back
  // the new row id, and later saves leave created_at untouched.
  if (id == 0) {
    created_at = updated_at;
    conn.execute(
        "INSERT INTO core_localrecoverycode (user_id, code_hash, created_at, updated_at, used_at) "
        "VALUES (?, ?, ?, ?, ?)",
        user_id, code_hash, created_at, updated_at, used_at);
    id = conn.last_insert_rowid();
  } else {
    conn.execute(
        "UPDATE core_localrecoverycode SET user_id = ?, code_hash = ?, updated_at = ?, used_at = ? "
        "WHERE id = ?",
        user_id, code_hash, updated_at, used_at, id);
  }
}

std::optional<LocalRecoveryCode> find_recovery_code(std::int64_t user_id) {
  auto row = db::connection().query_one(
      "SELECT id, user_id, code_hash, created_at, updated_at, used_at "
      "FROM core_localrecoverycode WHERE user_id = ?",
      user_id);
  if (!row) return std::nullopt;
  LocalRecoveryCode code;
  code.id = row->get_int(0);
  code.user_id = row->get_int(1);
  code.code_hash = row->get_text(2);
  code.created_at = row->get_text(3);
  code.updated_at = row->get_text(4);
  code.used_at = row->get_optional_text(5);
  return code;
}

std::string generate_recovery_code() {
  return support::urlsafe_b64encode(support::random_bytes(32));
}

std::string create_or_rotate_recovery_code(const framework::User& user) {
  // The user's existing row is reused so a rotation updates it in place instead of adding a second
  // row for the same user.
  LocalRecoveryCode code = find_recovery_code(user.id).value_or(LocalRecoveryCode{});
  code.user_id = user.id;
  std::string plain = generate_recovery_code();
  code.set_code(plain);
  code.save();
  // Only the hash is stored; the plain code exists only in this return value.
  return plain;
}

std::optional<framework::User> get_user_for_recovery(std::string_view username) {
  const std::string wanted = support::casefold(support::trim(username));
  if (wanted.empty()) return std::nullopt;
  // All users are read and compared in code, so both sides go through the same casefold; ordering
  // by id makes the lowest id win when names differ only in case.
  db::Rows rows = db::connection().query("SELECT id, username FROM auth_user ORDER BY id");
  for (const db::Row& row : rows) {
    if (support::casefold(row.get_text(1)) == wanted) return framework::get_user(row.get_int(0));
  }
  return std::nullopt;
}

}  // namespace tarvelo::core
