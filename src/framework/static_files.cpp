// Files served from folders (static files and media) behind the path guard.
#include "framework/static_files.h"

#include <ctime>
#include <fstream>
#include <sstream>

#include "framework/dispatcher.h"
#include "framework/errors.h"
#include "framework/middleware.h"
#include "support/text.h"

namespace tarvelo::framework {
namespace fs = std::filesystem;
namespace {

// Compares whole path components in order rather than string prefixes. Root /srv/static holds
// /srv/static/css/a.css, but not /srv/staticx/a.css, because "staticx" differs from "static".
bool lies_within(const fs::path& path, const fs::path& root) {
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// Converts the file clock to system time and formats it in UTC with gmtime_r, the form HTTP date
// headers use.
std::string http_date(fs::file_time_type when) {
  auto sys = std::chrono::file_clock::to_sys(when);
  std::time_t t = std::chrono::system_clock::to_time_t(sys);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

}  // namespace

fs::path contained_join(const fs::path& root, std::string_view relative) {
  // The text checks run before any filesystem call. The drive check refuses any text whose second
  // character is a colon, such as "c:x".
  if (relative.find('\0') != std::string_view::npos ||
      relative.find('\\') != std::string_view::npos)
    throw SuspiciousOperation("Unsafe file path");
  if (!relative.empty() && relative.front() == '/') throw SuspiciousOperation("Absolute file path");
  if (relative.size() >= 2 && relative[1] == ':')
    throw SuspiciousOperation("File path with a drive");
  // A ".." segment anywhere is refused before resolving, so "img/../../etc" never reaches the
  // filesystem.
  for (const std::string& seg : support::split(relative, '/'))
    if (seg == "..") throw SuspiciousOperation("File path leaves its folder");
  fs::path base = fs::weakly_canonical(fs::absolute(root));
  // weakly_canonical follows links in the parts that exist. A link inside the root that points
  // outside it therefore resolves outside, and lies_within then refuses it.
  fs::path joined = fs::weakly_canonical(base / fs::path(std::string(relative)));
  if (!lies_within(joined, base)) throw SuspiciousOperation("File path leaves its folder");
  return joined;
}

std::optional<fs::path> find_file_in_roots(const std::vector<fs::path>& roots,
                                           std::string_view relative, const PathGuard& guard) {
  // An empty path would name the root folder itself.
  if (relative.empty()) return std::nullopt;
  for (const fs::path& root : roots) {
    // An empty root, such as an unset media root, is skipped.
    if (root.empty()) continue;
    fs::path candidate;
    try {
      candidate = guard ? guard(root, relative) : contained_join(root, relative);
    } catch (const SuspiciousOperation&) {
      // A refusal in any root ends the whole search; later roots are not tried.
      return std::nullopt;  // a path that tries to leave its root is never served
    }
    std::error_code ec;
    // A missing file, a folder, or an error reading its status moves on to the next root, so the
    // first root holding a regular file wins.
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

Response serve_file_from_roots(const Request& request, const std::vector<fs::path>& roots,
                               std::string_view relative, std::string_view content_type,
                               std::string_view not_found_reason) {
  // Without a dispatcher the empty guard makes find_file_in_roots fall back to contained_join.
  const PathGuard& guard =
      request.dispatcher ? request.dispatcher->config().path_guard : PathGuard();
  std::optional<fs::path> file = find_file_in_roots(roots, relative, guard);
  if (!file) throw Http404(std::string(not_found_reason));
  // The whole file is read into the body in memory.
  std::ifstream in(*file, std::ios::binary);
  if (!in) throw Http404(std::string(not_found_reason));
  std::ostringstream ss;
  ss << in.rdbuf();
  Response response;
  response.body = ss.str();
  response.headers.set("Content-Type",
                       content_type.empty() ? guess_content_type(*file) : content_type);
  std::error_code ec;
  auto modified = fs::last_write_time(*file, ec);
  // Last-Modified is omitted when the file's time cannot be read.
  if (!ec) response.headers.set("Last-Modified", http_date(modified));
  return response;
}

Response serve_static_file(const Request& request, std::string_view relative,
                           std::string_view content_type) {
  std::vector<fs::path> roots;
  // Without a dispatcher there are no roots, so the answer is 404.
  if (request.dispatcher) roots = request.dispatcher->config().static_roots;
  return serve_file_from_roots(request, roots, relative, content_type, "Static file not found.");
}

Response serve_media_file(const Request& request, std::string_view relative) {
  std::vector<fs::path> roots;
  if (request.dispatcher) roots.push_back(request.dispatcher->config().media_root);
  Response file = serve_file_from_roots(request, roots, relative, {}, "Media file not found.");
  // The extension is lower-cased, so "photo.JPG" keeps its image answer.
  std::string ext = support::to_lower_ascii(fs::path(std::string(relative)).extension().string());
  for (const char* image : {".png", ".jpg", ".jpeg", ".webp"})
    if (ext == image) return file;
  // Anything else in the media folder (say, an HTML file) is only ever a
  // download, never a page of this origin.
  Response download = Response::attachment(std::move(file.body), "application/octet-stream",
                                           fs::path(std::string(relative)).filename().string());
  download.headers.set("Last-Modified", file.headers.get("Last-Modified"));
  return download;
}

Middleware static_files_middleware() {
  return [](Request& request, const Handler& next) {
    const FrameworkConfig& config = request.dispatcher->config();
    // With static_url "/static/" and path "/static/css/site.css", the relative path is
    // "css/site.css". Only a file that is found is served here; anything else passes to the next
    // handler instead of answering 404.
    if ((request.method == "GET" || request.method == "HEAD") && !config.static_url.empty() &&
        request.path.starts_with(config.static_url)) {
      std::string_view relative = std::string_view(request.path).substr(config.static_url.size());
      if (find_file_in_roots(config.static_roots, relative, config.path_guard))
        return serve_static_file(request, relative);
    }
    return next(request);
  };
}

std::string_view guess_content_type(const fs::path& path) {
  // The extension is lower-cased and matched by a linear scan, so "LOGO.SVG" gives
  // "image/svg+xml". A file with no extension falls through to application/octet-stream.
  std::string ext = support::to_lower_ascii(path.extension().string());
  struct Entry {
    const char* ext;
    const char* type;
  };
  static const Entry table[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "application/xml"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".pdf", "application/pdf"},
      {".zip", "application/zip"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
  };
  for (const Entry& e : table)
    if (ext == e.ext) return e.type;
  return "application/octet-stream";
}

}  // namespace tarvelo::framework
