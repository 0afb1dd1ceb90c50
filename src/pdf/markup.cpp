// Parser of the paragraph markup and the escaping of stored text.
#include "pdf/markup.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "pdf/errors.h"
#include "support/text.h"

namespace tarvelo::pdf {
namespace {

// One level of the open-tag stack: each opening tag copies the state below it and changes some
// fields, so popping on the closing tag restores the earlier style exactly.
struct State {
  bool bold = false;
  double size = 0;
  Color color;
  std::string tag;  // the tag that opened this state ("" for the base)
};

// Runs of these characters collapse to a single space through pending_blank_, wherever they appear
// between words.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// ASCII-only and locale-free, so tag and attribute names match case-insensitively while UTF-8
// bytes and other non-letters pass unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

// Encodes one code point as one to four bytes. For example, 0xA0 from &nbsp; is below 0x800, so it
// becomes 0xC0|(0xA0>>6) = 0xC2, then 0x80|(0xA0&0x3F) = 0xA0.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes the reference starting at markup[i] == '&'; returns its code point
// and sets `length`, or nothing when no reference starts here.
std::optional<std::uint32_t> reference_at(std::string_view markup, std::size_t i,
                                          std::size_t& length) {
  // The semicolon must lie within 12 bytes of the '&' (for "&#x1F600;" the distance is 8), so a
  // stray '&' in plain text does not swallow a distant ';'.
  std::size_t semi = markup.find(';', i + 1);
  if (semi == std::string_view::npos || semi - i > 12) return std::nullopt;
  std::string_view name = markup.substr(i + 1, semi - i - 1);
  // Set before the name is checked; when nothing is returned the caller ignores it.
  length = semi - i + 1;
  if (name == "amp") return '&';
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  if (name == "nbsp") return 0xA0;
  // Numeric forms are "#65" in decimal or "#x41" / "#X41" in hex; a size of at least 2 makes
  // digits[0] readable, and a bare "#x" leaves no digits, which from_chars rejects.
  if (name.size() >= 2 && name[0] == '#') {
    int base = 10;
    std::string_view digits = name.substr(1);
    if (lower(digits[0]) == 'x') {
      base = 16;
      digits.remove_prefix(1);
    }
    std::uint32_t cp = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, base);
    // Trailing junk, zero, values past the Unicode range and surrogates all yield nothing, so the
    // '&' is kept as text.
    if (ec != std::errc() || end != digits.data() + digits.size() || cp == 0 || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return std::nullopt;
    }
    return cp;
  }
  return std::nullopt;
}

class Parser {
 public:
  Parser(std::string_view markup, double size, Color color) : markup_(markup) {
    stack_.push_back(State{false, size, color, ""});
  }

  StyledText run() {
    std::size_t i = 0;
    while (i < markup_.size()) {
      char c = markup_[i];
      if (c == '<') {
        i = tag(i);
      } else if (c == '&') {
        std::size_t length = 0;
        if (auto cp = reference_at(markup_, i, length)) {
          // A reference to a space (such as &#32;) collapses like a typed blank, while &nbsp;
          // becomes the two bytes of U+00A0 and always stays.
          if (*cp == ' ') {
            blank();
          } else {
            std::string bytes;
            append_utf8(bytes, *cp);
            literal(bytes);
          }
          i += length;
        } else {
          literal("&");
          ++i;
        }
      } else if (is_blank(c)) {
        blank();
        ++i;
      } else {
        std::size_t j = i + 1;
        while (j < markup_.size() && markup_[j] != '<' && markup_[j] != '&' &&
               !is_blank(markup_[j]))
          ++j;
        literal(markup_.substr(i, j - i));
        i = j;
      }
    }
    // A tag still open at the end is an error naming the innermost one.
    if (stack_.size() > 1)
      throw MarkupError("unclosed <" + stack_.back().tag + "> in paragraph markup");
    drop_final_break();
    return std::move(out_);
  }

 private:
  void literal(std::string_view bytes) {
    // A pending blank turns into one space only between pieces of text on the same line, so blanks
    // at the start, right after a <br/>, and at the very end produce nothing.
    pending_blank_ = pending_blank_ && !line_start();
    if (pending_blank_) {
      pending_blank_ = false;
      append(" ");
    }
    append(bytes);
  }

  void blank() { pending_blank_ = true; }

  bool line_start() const { return out_.text.empty() || out_.text.back() == '\n'; }

  void line_break() {
    // Blanks just before a <br/> are dropped rather than left at the end of the line.
    pending_blank_ = false;
    append("\n");
  }

  // A <br/> that ends the paragraph opens no empty last line.
  void drop_final_break() {
    // For "a<br/>" the text "a\n" loses its newline, and the last span shrinks by one byte and is
    // removed if it becomes empty.
    if (out_.text.empty() || out_.text.back() != '\n') return;
    out_.text.pop_back();
    TextSpan& last = out_.spans.back();
    if (--last.end == last.begin) out_.spans.pop_back();
  }

  void append(std::string_view bytes) {
    const State& s = stack_.back();
    auto begin = static_cast<std::uint32_t>(out_.text.size());
    out_.text.append(bytes);
    auto end = static_cast<std::uint32_t>(out_.text.size());
    if (!out_.spans.empty()) {
      TextSpan& last = out_.spans.back();
      // Adjacent text with equal bold, size and colour extends one span; for example "x<b></b>y"
      // stays a single span because nothing was appended in bold.
      if (last.end == begin && last.bold == s.bold && last.size == s.size &&
          last.color == s.color) {
        last.end = end;
        return;
      }
    }
    out_.spans.push_back(TextSpan{begin, end, s.bold, s.size, s.color});
  }

  // Reads the tag starting at markup_[i] == '<' and returns the index after it.
  std::size_t tag(std::size_t i) {
    // The tag ends at the first '>' after the '<'; a leading '/' marks a closing tag and a
    // trailing '/' a self-closing one, and the name runs to the first blank and is lowered.
    std::size_t close = markup_.find('>', i);
    if (close == std::string_view::npos) throw MarkupError("unterminated tag in paragraph markup");
    std::string_view body = markup_.substr(i + 1, close - i - 1);
    bool closing = !body.empty() && body.front() == '/';
    if (closing) body.remove_prefix(1);
    bool self_closing = !body.empty() && body.back() == '/';
    if (self_closing) body.remove_suffix(1);
    std::size_t name_end = 0;
    while (name_end < body.size() && !is_blank(body[name_end])) ++name_end;
    std::string name = lowered(body.substr(0, name_end));
    std::string_view attributes = body.substr(name_end);

    // "<br>" and "<br/>" both break the line; "</br>" is rejected.
    if (name == "br") {
      if (closing) throw MarkupError("</br> in paragraph markup");
      line_break();
    } else if (closing) {
      // A closing tag must match the innermost open tag, and the base state can never be closed.
      if (stack_.size() == 1 || stack_.back().tag != name) {
        throw MarkupError("unexpected </" + name + "> in paragraph markup");
      }
      stack_.pop_back();
    } else if (name == "b") {
      if (!attributes.empty() && attributes.find_first_not_of(" \t\n\r") != std::string_view::npos)
        throw MarkupError("<b> takes no attributes");
      State s = stack_.back();
      s.bold = true;
      s.tag = name;
      // A self-closing <b/> or <font .../> is still checked but pushes nothing, so it styles no
      // text.
      if (!self_closing) stack_.push_back(std::move(s));
    } else if (name == "font") {
      State s = stack_.back();
      s.tag = name;
      font_attributes(attributes, s);
      if (!self_closing) stack_.push_back(std::move(s));
    } else {
      throw MarkupError("unknown tag <" + name + "> in paragraph markup");
    }
    return close + 1;
  }

  // Reads name=value pairs, where blanks may surround '=' and a value is quoted with ' or " or
  // runs unquoted to the next blank; a repeated name overrides the earlier value.
  void font_attributes(std::string_view text, State& s) {
    std::size_t i = 0;
    while (true) {
      while (i < text.size() && is_blank(text[i])) ++i;
      if (i >= text.size()) return;
      std::size_t eq = text.find('=', i);
      if (eq == std::string_view::npos) throw MarkupError("malformed <font> attributes");
      std::string name = lowered(text.substr(i, eq - i));
      while (!name.empty() && is_blank(name.back())) name.pop_back();
      i = eq + 1;
      while (i < text.size() && is_blank(text[i])) ++i;
      std::string_view value;
      if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        std::size_t end = text.find(text[i], i + 1);
        if (end == std::string_view::npos) throw MarkupError("unterminated <font> attribute");
        value = text.substr(i + 1, end - i - 1);
        i = end + 1;
      } else {
        std::size_t end = i;
        while (end < text.size() && !is_blank(text[end])) ++end;
        value = text.substr(i, end - i);
        i = end;
      }
      if (name == "size") {
        double size = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), size);
        // The whole value must parse, and !(size > 0) also rejects NaN; the accepted range is
        // above 0 up to 1000.
        if (ec != std::errc() || end != value.data() + value.size() || !(size > 0) || size > 1000)
          throw MarkupError("invalid font size \"" + std::string(value) + "\"");
        s.size = size;
      } else if (name == "color") {
        try {
          s.color = Color::hex(value);
        } catch (const PdfError&) {
          throw MarkupError("invalid font color \"" + std::string(value) + "\"");
        }
      } else {
        throw MarkupError("unknown <font> attribute \"" + name + "\"");
      }
    }
  }

  // Only a view: the caller's markup must outlive the parser, which parse_markup ensures by
  // running it at once.
  std::string_view markup_;
  std::vector<State> stack_;
  StyledText out_;
  bool pending_blank_ = false;
};

}  // namespace

std::string escape_text(std::string_view text) { return support::escape_markup(text); }

// The given size and colour form the base state that text outside any tag uses.
StyledText parse_markup(std::string_view markup, double size, Color color) {
  return Parser(markup, size, color).run();
}

}  // namespace tarvelo::pdf
