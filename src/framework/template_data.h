// TemplateData: the values a mustache template is rendered with, without the
// template library in the header. A value is empty (null), a flag, a text, a
// list or an object (text keys, in insertion order) and converts itself on
// first use, like a JSON value:
//
//   TemplateData ctx;
//   ctx["page_title"] = "Iestatījumi";
//   ctx["user"]["username"] = user.username;
//   TemplateData& rows = ctx["rows"] = TemplateData::list();
//   rows.push_back(TemplateData{{"name", "A"}, {"active", true}});
//
// Texts are escaped by {{name}} and inserted raw by {{{name}}}. Numbers are
// given as texts: pages format every value they show. A plain value type.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelo::framework {

class TemplateData {
 public:
  enum class Kind { Null, Bool, String, List, Object };
  using Entry = std::pair<std::string, TemplateData>;

  TemplateData() = default;
  TemplateData(bool value) : kind_(Kind::Bool), flag_(value) {}
  TemplateData(const char* value) : kind_(Kind::String), text_(value) {}
  TemplateData(std::string value) : kind_(Kind::String), text_(std::move(value)) {}
  TemplateData(std::string_view value) : kind_(Kind::String), text_(value) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) TemplateData(T value)
      : kind_(Kind::String), text_(std::to_string(value)) {}
  // An object from key/value pairs.
  TemplateData(std::initializer_list<Entry> entries);

  static TemplateData list();
  static TemplateData object();

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool as_bool() const { return flag_; }
  const std::string& as_string() const { return text_; }

  // Object access: creates the entry (a null becomes an object first).
  TemplateData& operator[](std::string_view key);
  // The entry or null when absent / not an object.
  const TemplateData* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Sets every entry of `other` (an object) on this object, replacing.
  void merge(const TemplateData& other);
  // The same, taking the entries over instead of copying them.
  void merge(TemplateData&& other);
  // A list, so references to entries stay valid while more are added.
  const std::list<Entry>& entries() const { return entries_; }

  // List access (a null becomes a list first).
  void push_back(TemplateData value);
  const std::vector<TemplateData>& items() const { return items_; }
  std::size_t size() const;

 private:
  Kind kind_ = Kind::Null;
  bool flag_ = false;
  std::string text_;
  std::vector<TemplateData> items_;
  std::list<Entry> entries_;
};

}  // namespace tarvelo::framework
