// Mustache templates (logic-less: pages compute every label and value) and the
// page frame.
//
// TemplateEngine loads `<name>` from the first template folder that has it;
// `{{> other.html}}` includes another template (looked up the same way).
// Parsed templates are kept per thread when caching is on.
//
// render() is what pages call: the page's body template is rendered with the
// full context (the page context from the dispatcher's context processors, the
// request's entries below, then the page's own entries, which win), and then
// the page frame (config.frame_template, "base.html") with the same context
// plus `content`, the rendered body (insert it with {{{content}}}).
//
// Request entries: `request_path`, `csrf_token`, `csrf_input` (the hidden
// form field as HTML, insert raw), `user` (`username`, `is_authenticated`,
// `is_staff`, `is_superuser`), `messages` (list, see messages.h; rendering
// takes them out of the queue) and `has_messages`.
//
// Errors: TemplateError (missing file, parse error), answered 500.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/template_data.h"

namespace tarvelo::framework {

struct Request;
struct Response;

class TemplateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TemplateEngine {
 public:
  TemplateEngine(std::vector<std::filesystem::path> dirs, bool cache);
  ~TemplateEngine();

  // Thread-safe.
  std::string render(std::string_view name, const TemplateData& data) const;
  // The body, then the frame with `content` set to it.
  std::string render_with_frame(std::string_view name, std::string_view frame,
                                const TemplateData& data) const;
  // The same, releasing `data` once it has been turned into the renderer's
  // own form: a page of a thousand invoice lines holds one copy, not two.
  std::string render_with_frame(std::string_view name, std::string_view frame,
                                TemplateData&& data) const;
  bool exists(std::string_view name) const;

  // The template's text with its includes expanded. Thread-safe.
  std::string source(std::string_view name) const;

 private:
  std::string load_expanded(std::string_view name, int depth) const;

  std::vector<std::filesystem::path> dirs_;
  bool cache_;
  std::uint64_t id_;
  mutable std::mutex mu_;
  mutable std::unordered_map<std::string, std::string> sources_;
};

// The context render() uses: page context, request entries, then `page`.
// Taken by value: a page handed over as a temporary is moved, not copied.
TemplateData build_context(Request& request, TemplateData page);

// Renders `name` inside the page frame: an HTML answer.
Response render(Request& request, std::string_view name, TemplateData page = {}, int status = 200);
// Renders `name` alone (no frame) with the full context: an HTML answer.
Response render_fragment(Request& request, std::string_view name, const TemplateData& page = {},
                         int status = 200);
// Renders `name` alone with the full context, as text.
std::string render_to_string(Request& request, std::string_view name,
                             const TemplateData& page = {});

// HTML-escapes & < > " ' for text placed into markup by C++ code.
std::string escape_html(std::string_view text);
// Makes JSON text safe inside <script type="application/json"> or an HTML
// attribute: <, >, &, ' and the line separators U+2028/U+2029 as \u escapes.
std::string escape_json_for_html(std::string_view json_text);

}  // namespace tarvelo::framework
