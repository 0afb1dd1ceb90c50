// HTTP header fields: an ordered list of name/value pairs whose names compare
// without regard to ASCII case. Used by Request and Response.
//
// A plain value type; not synchronised (one request thread at a time).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelo::framework {

class Headers {
 public:
  using Field = std::pair<std::string, std::string>;

  // The first field's value, or the empty text when there is none.
  std::string_view get(std::string_view name) const;
  bool has(std::string_view name) const;
  // Replaces every field of that name by one field.
  void set(std::string_view name, std::string_view value);
  // Sets the field only when none of that name exists.
  void set_default(std::string_view name, std::string_view value);
  // Appends a field (Set-Cookie and the like may repeat).
  void add(std::string_view name, std::string_view value);
  void remove(std::string_view name);

  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }

 private:
  std::vector<Field> fields_;
};

// ASCII case-insensitive equality.
bool iequals(std::string_view a, std::string_view b);

}  // namespace tarvelo::framework
