// The signing secret: WEB_SECRET_KEY when usable, else the stored `secret.key` of
// the configuration folder, else a newly generated one written there.
//
// The stored file is owner-only (0600) from the moment it exists.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::core {

// At least 50 characters after trimming, and not a "change-"/"replace-" placeholder.
bool is_safe_secret_key(std::string_view value);

// 50 random bytes as unpadded URL-safe Base64 (67 characters).
std::string generate_secret_key();

// The trimmed content of `path`; no value when missing or unreadable.
std::optional<std::string> read_stored_secret_key(const std::filesystem::path& path);

// Writes the secret and a line feed, creating the folder; the file is created
// owner-only and replaced atomically.
void write_stored_secret_key(const std::filesystem::path& path, const std::string& secret);

// The signing secret of this start (see the header comment). `explicit_value` is
// WEB_SECRET_KEY (no value when unset); with `commercial` only a safe explicit value
// is taken, otherwise any non-empty one.
std::string resolve_secret_key(const std::optional<std::string>& explicit_value, bool commercial,
                               const std::filesystem::path& config_dir);

}  // namespace tarvelo::core
