// Mustache rendering over kainjow mustache, template lookup, includes and
// the page frame.
#include "framework/templates.h"

#include <kainjow/mustache.hpp>

#include <atomic>
#include <fstream>
#include <sstream>

#include "framework/dispatcher.h"
#include "framework/messages.h"
#include "framework/request.h"
#include "framework/response.h"
#include "support/text.h"

namespace tarvelo::framework {
namespace {

namespace km = kainjow::mustache;

// Engine ids start at 1, and each constructed engine takes the next one. The id goes into the
// per-thread cache key, so two engines with different folders never share a compiled template of
// the same name.
std::atomic<std::uint64_t> next_engine_id{1};

// The copying conversion recurses once per nesting level. Null becomes false, so a `{{#x}}`
// section over a null value is skipped and `{{^x}}` is shown.
km::data to_mustache(const TemplateData& d) {
  switch (d.kind()) {
    case TemplateData::Kind::Null:
      return km::data(km::data::type::bool_false);
    case TemplateData::Kind::Bool:
      return km::data(d.as_bool() ? km::data::type::bool_true : km::data::type::bool_false);
    case TemplateData::Kind::String:
      return km::data(d.as_string());
    // Each converted part is moved into its place: the renderer's set() and
    // push_back() copy, which costs a copy of every subtree at every level.
    case TemplateData::Kind::List: {
      km::data list(km::data::type::list);
      // list_value() is the only access to the list; the list itself is not const.
      auto& items = const_cast<km::list&>(list.list_value());
      items.reserve(d.items().size());
      for (const TemplateData& item : d.items()) items.push_back(to_mustache(item));
      return list;
    }
    case TemplateData::Kind::Object: {
      km::data object(km::data::type::object);
      // Entries are assigned in order, so a later entry with the same key replaces the earlier
      // one.
      for (const auto& [key, value] : d.entries()) object[key] = to_mustache(value);
      return object;
    }
  }
  // Reached only for a kind outside the cases above; such a value renders as false.
  return km::data(km::data::type::bool_false);
}

// The same for data the caller gives up: each part is released as soon as it
// is converted, so the two forms of a large page are not held whole at once.
km::data to_mustache(TemplateData&& d) {
  // Only lists and objects are taken apart here. Null, Bool and String go through `default` to the
  // copying overload.
  switch (d.kind()) {
    case TemplateData::Kind::List: {
      // The caller owns `d`: its items may be taken although the accessor is const.
      auto& items = const_cast<std::vector<TemplateData>&>(d.items());
      km::data list(km::data::type::list);
      auto& converted = const_cast<km::list&>(list.list_value());
      converted.reserve(items.size());
      for (TemplateData& item : items) {
        converted.push_back(to_mustache(std::move(item)));
        // The moved-from item is reset at once, so whatever storage it still holds is freed now
        // and not at the `clear()` below.
        item = TemplateData();
      }
      // `d` is left as an empty list.
      items.clear();
      return list;
    }
    case TemplateData::Kind::Object: {
      auto& entries = const_cast<std::list<TemplateData::Entry>&>(d.entries());
      km::data object(km::data::type::object);
      // Each entry is popped right after its conversion, which frees it before the next one is
      // built; `d` ends as an empty object. With duplicate keys the later entry wins, as in the
      // copying form.
      while (!entries.empty()) {
        object[entries.front().first] = to_mustache(std::move(entries.front().second));
        entries.pop_front();
      }
      return object;
    }
    default:
      return to_mustache(static_cast<const TemplateData&>(d));
  }
}

// A template name is a relative path of plain segments.
bool is_safe_template_name(std::string_view name) {
  // Empty names, absolute names, backslashes and NUL bytes are rejected before the segments are
  // looked at.
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return false;
  std::size_t pos = 0;
  // The `<=` lets the text after the last slash be checked too. For "a/b" the segments are "a"
  // (pos becomes 2) and "b" (pos becomes 4), and the loop ends. "a/b/", "a//b" and "x/../y" each
  // yield an empty, "." or ".." segment and are rejected.
  while (pos <= name.size()) {
    std::size_t slash = name.find('/', pos);
    if (slash == std::string_view::npos) slash = name.size();
    std::string_view seg = name.substr(pos, slash - pos);
    if (seg.empty() || seg == "." || seg == "..") return false;
    pos = slash + 1;
  }
  return true;
}

// The compiled templates of this thread, per engine and name (kainjow's
// render is not const, so threads do not share them).
std::unordered_map<std::string, std::shared_ptr<km::mustache>>& thread_templates() {
  // Entries are never removed; they live until the thread ends. Keys carry the engine id, so
  // engines stay apart within one thread.
  thread_local std::unordered_map<std::string, std::shared_ptr<km::mustache>> cache;
  return cache;
}

// Errors met during rendering are read from the template's state after `render` returns, and the
// partial output is dropped. The 4096 is only a starting capacity.
std::string render_compiled(km::mustache& tmpl, const km::data& data, std::string_view name) {
  std::string out;
  out.reserve(4096);
  tmpl.render(data, [&out](const std::string& piece) { out += piece; });
  if (!tmpl.is_valid())
    throw TemplateError("Template " + std::string(name) + ": " + tmpl.error_message());
  return out;
}

}  // namespace

TemplateEngine::TemplateEngine(std::vector<std::filesystem::path> dirs, bool cache)
    : dirs_(std::move(dirs)), cache_(cache), id_(next_engine_id++) {}

TemplateEngine::~TemplateEngine() = default;

// An unsafe name counts as absent rather than throwing. The `error_code` overload makes any
// filesystem error count as absent too.
bool TemplateEngine::exists(std::string_view name) const {
  if (!is_safe_template_name(name)) return false;
  for (const auto& dir : dirs_) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(dir / std::string(name), ec)) return true;
  }
  return false;
}

// The top template is depth 0, so up to ten levels of nested includes load. An include cycle such
// as a→b→a ends in a TemplateError here instead of endless recursion.
std::string TemplateEngine::load_expanded(std::string_view name, int depth) const {
  if (depth > 10) throw TemplateError("Template includes nest too deep at " + std::string(name));
  if (!is_safe_template_name(name)) throw TemplateError("Bad template name: " + std::string(name));
  std::string text;
  bool found = false;
  // Folders are tried in order and the first one that opens wins, so an earlier folder shadows a
  // same-named file in later ones.
  for (const auto& dir : dirs_) {
    std::ifstream in(dir / std::string(name), std::ios::binary);
    if (!in) continue;
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    found = true;
    break;
  }
  if (!found) throw TemplateError("Template not found: " + std::string(name));
  // Expand {{> other}} includes in place.
  std::string out;
  std::size_t pos = 0;
  while (true) {
    // Includes are joined as text before parsing, so the parser never sees `{{>`. An unclosed
    // `{{>` stops the scan and the rest is kept as written.
    std::size_t open = text.find("{{>", pos);
    if (open == std::string::npos) break;
    std::size_t close = text.find("}}", open);
    if (close == std::string::npos) break;
    // For "A{{> b.html }}C": open is 1 and close is 12, so inner is " b.html " (eight characters
    // from index 4) and is trimmed to "b.html"; pos becomes 14 and "C" is appended after the loop.
    // "{{> }}" trims to an empty name, which throws "Bad template name".
    out.append(text, pos, open - pos);
    std::string inner = text.substr(open + 3, close - open - 3);
    std::size_t a = inner.find_first_not_of(" \t");
    std::size_t b = inner.find_last_not_of(" \t");
    std::string included = a == std::string::npos ? "" : inner.substr(a, b - a + 1);
    out += load_expanded(included, depth + 1);
    pos = close + 2;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

// With caching off, every call reads the files again. With caching on, the lock is held across the
// load, so concurrent first loads run one after another. A failed load throws and stores nothing,
// and callers get a copy of the text.
std::string TemplateEngine::source(std::string_view name) const {
  if (!cache_) return load_expanded(name, 0);
  std::lock_guard<std::mutex> lock(mu_);
  auto it = sources_.find(std::string(name));
  if (it != sources_.end()) return it->second;
  std::string text = load_expanded(name, 0);
  sources_.emplace(std::string(name), text);
  return text;
}

namespace {

// Compiled templates are cached per thread, keyed "id:name", while `source()` keeps the expanded
// text per engine. A thread's first use of a name therefore parses text that another thread may
// already have loaded. Without caching, every call parses anew.
std::shared_ptr<km::mustache> compiled(const TemplateEngine& engine, std::uint64_t id, bool cache,
                                       std::string_view name) {
  std::string key;
  if (cache) {
    key = std::to_string(id) + ":" + std::string(name);
    auto& map = thread_templates();
    auto it = map.find(key);
    if (it != map.end()) return it->second;
  }
  auto tmpl = std::make_shared<km::mustache>(engine.source(name));
  if (!tmpl->is_valid())
    throw TemplateError("Template " + std::string(name) + ": " + tmpl->error_message());
  // Only templates that parsed validly are stored, so a parse error is thrown again on the next
  // call.
  if (cache) thread_templates().emplace(std::move(key), tmpl);
  return tmpl;
}

}  // namespace

std::string TemplateEngine::render(std::string_view name, const TemplateData& data) const {
  km::data d = to_mustache(data);
  // The shared pointer keeps the compiled template alive for this render even though it sits in
  // the thread's cache.
  return render_compiled(*compiled(*this, id_, cache_, name), d, name);
}

std::string TemplateEngine::render_with_frame(std::string_view name, std::string_view frame,
                                              const TemplateData& data) const {
  km::data d = to_mustache(data);
  std::string body = render_compiled(*compiled(*this, id_, cache_, name), d, name);
  // `content` is set on the same data after the body is rendered. A page entry named `content` is
  // therefore seen by the body but replaced for the frame.
  d["content"] = km::data(body);
  return render_compiled(*compiled(*this, id_, cache_, frame), d, frame);
}

std::string TemplateEngine::render_with_frame(std::string_view name, std::string_view frame,
                                              TemplateData&& data) const {
  km::data d = to_mustache(std::move(data));
  // The conversion has already emptied lists and objects; this also clears scalar values.
  data = TemplateData();
  std::string body = render_compiled(*compiled(*this, id_, cache_, name), d, name);
  d["content"] = km::data(std::move(body));
  return render_compiled(*compiled(*this, id_, cache_, frame), d, frame);
}

// Order matters: context processors run first, then the request entries overwrite any same-named
// keys they set, and the page is merged last.
TemplateData build_context(Request& request, TemplateData page) {
  TemplateData ctx = TemplateData::object();
  // Without a dispatcher there are no processors and no CSRF entries, but `user`, `messages` and
  // `has_messages` are still set.
  if (request.dispatcher)
    for (const ContextProcessor& processor : request.dispatcher->context_processors())
      processor(request, ctx);
  ctx["request_path"] = request.path;
  if (request.dispatcher) {
    const std::string& token = request.csrf_token();
    ctx["csrf_token"] = token;
    // The field name and the token are escaped because the templates insert this markup raw.
    ctx["csrf_input"] = "<input type=\"hidden\" name=\"" +
                        escape_html(request.dispatcher->config().csrf_field_name) + "\" value=\"" +
                        escape_html(token) + "\">";
  }
  // `user` is always an object; for an anonymous request it holds only `is_authenticated`.
  TemplateData& user = ctx["user"] = TemplateData::object();
  user["is_authenticated"] = request.is_authenticated();
  if (request.user) {
    user["id"] = request.user->id;
    user["username"] = request.user->username;
    user["is_staff"] = request.user->is_staff;
    user["is_superuser"] = request.user->is_superuser;
  }
  TemplateData& messages = ctx["messages"] = TemplateData::list();
  // The messages are taken from the request, so a second context built for the same request gets
  // an empty list.
  for (const Message& m : take_messages(request)) {
    std::string_view level = message_level_name(m.level);
    messages.push_back(TemplateData{{"text", m.text}, {"level", level}, {"tags", level}});
  }
  // Lets a template test for messages with a plain boolean.
  ctx["has_messages"] = messages.size() > 0;
  ctx.merge(std::move(page));
  return ctx;
}

Response render(Request& request, std::string_view name, TemplateData page, int status) {
  // This check comes before the context is built, so a request without a dispatcher loses no
  // messages.
  if (!request.dispatcher) throw TemplateError("render() needs a dispatched request");
  TemplateData ctx = build_context(request, std::move(page));
  const TemplateEngine& engine = request.dispatcher->templates();
  // The context is moved, which selects the overload that frees it while converting.
  return Response::html(
      engine.render_with_frame(name, request.dispatcher->config().frame_template, std::move(ctx)),
      status);
}

Response render_fragment(Request& request, std::string_view name, const TemplateData& page,
                         int status) {
  return Response::html(render_to_string(request, name, page), status);
}

std::string render_to_string(Request& request, std::string_view name, const TemplateData& page) {
  if (!request.dispatcher) throw TemplateError("render() needs a dispatched request");
  // `build_context` takes the page by value, so the const page is copied here.
  return request.dispatcher->templates().render(name, build_context(request, page));
}

std::string escape_html(std::string_view text) { return support::escape_markup(text); }

std::string escape_json_for_html(std::string_view json_text) {
  std::string out;
  out.reserve(json_text.size() + 16);
  for (std::size_t i = 0; i < json_text.size(); ++i) {
    char c = json_text[i];
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      case '\'':
        out += "\\u0027";
        break;
      default:
        // U+2028 and U+2029 (E2 80 A8 / E2 80 A9).
        if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < json_text.size() &&
            static_cast<unsigned char>(json_text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(json_text[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(json_text[i + 2]) == 0xA9)) {
          out += static_cast<unsigned char>(json_text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          // Every other byte, including the rest of UTF-8, is copied unchanged.
          out += c;
        }
    }
  }
  return out;
}

}  // namespace tarvelo::framework
