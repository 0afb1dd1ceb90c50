// QueryDict: the parameters of a query string or a form body, in order, where
// one name may carry several values. Parsing follows
// application/x-www-form-urlencoded: '+' is a blank, %XX decoded once, pairs
// without '=' carry the empty value.
//
// A plain value type; not synchronised.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelo::framework {

class QueryDict {
 public:
  using Item = std::pair<std::string, std::string>;

  QueryDict() = default;
  QueryDict(std::initializer_list<Item> items) : items_(items) {}

  static QueryDict parse(std::string_view encoded);

  // The last value of `name` (a repeated field's last one wins), or none.
  std::optional<std::string> get(std::string_view name) const;
  // The last value of `name`, or `fallback` when absent.
  std::string value(std::string_view name, std::string_view fallback = {}) const;
  // Every value of `name`, in order.
  std::vector<std::string> get_all(std::string_view name) const;
  bool contains(std::string_view name) const;

  void add(std::string name, std::string value);
  // Replaces every value of `name` by one.
  void set(std::string_view name, std::string value);
  void remove(std::string_view name);

  const std::vector<Item>& items() const { return items_; }
  bool empty() const { return items_.empty(); }

  // URL-encoded again ("a=1&b=x+y"), in order.
  std::string urlencode() const;

 private:
  std::vector<Item> items_;
};

// Percent-encodes for a query component ('+' for blanks) / for a path
// (keeps '/' and the unreserved characters).
std::string url_quote_plus(std::string_view text);
std::string url_quote_path(std::string_view text);
// Decodes a query component: '+' becomes a blank, %XX decoded.
std::string url_unquote_plus(std::string_view text);
// The same, decoding `text` where it lies (decoded text is never longer).
void url_unquote_plus_in_place(std::string& text);

}  // namespace tarvelo::framework
