// Serving files from folders: static files (the static roots, first match
// wins) and media (the media root). Every requested path goes through the
// configured path guard (or, without one, contained_join below); a path that
// would leave its root, or names no regular file, answers not found.
//
// Answers carry a content type guessed from the extension and Last-Modified;
// HEAD gets no body. Thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/config.h"

namespace tarvelo::framework {

struct Request;
struct Response;

// The file for `relative` in the first root that holds it as a regular file;
// none when it is missing or the guard refuses it.
std::optional<std::filesystem::path> find_file_in_roots(
    const std::vector<std::filesystem::path>& roots, std::string_view relative,
    const PathGuard& guard);

// The file as an answer (content type guessed unless given), or 404 with
// `not_found_reason` when find_file_in_roots finds nothing.
Response serve_file_from_roots(const Request& request,
                               const std::vector<std::filesystem::path>& roots,
                               std::string_view relative, std::string_view content_type = {},
                               std::string_view not_found_reason = "File not found.");

// `relative` among the configured static roots / in the media root.
Response serve_static_file(const Request& request, std::string_view relative,
                           std::string_view content_type = {});
// Media answers carry their image type only for the kinds the application
// stores (PNG, JPEG, WebP); anything else is an application/octet-stream
// attachment.
Response serve_media_file(const Request& request, std::string_view relative);

// The framework's own containment check: `relative` (no NUL, no drive or
// absolute path, no `..` segment, backslashes refused) joined to `root`, both
// resolved with links followed; throws SuspiciousOperation unless the result
// lies inside the resolved root.
std::filesystem::path contained_join(const std::filesystem::path& root, std::string_view relative);

// "text/css; charset=utf-8", "image/png", ... by extension;
// "application/octet-stream" when unknown.
std::string_view guess_content_type(const std::filesystem::path& path);

}  // namespace tarvelo::framework
