// The template value tree.
#include "framework/template_data.h"

namespace tarvelo::framework {

TemplateData::TemplateData(std::initializer_list<Entry> entries) : kind_(Kind::Object) {
  // Pairs go through operator[], so a repeated key keeps its first position and takes the last
  // value.
  for (const Entry& e : entries) (*this)[e.first] = e.second;
}

TemplateData TemplateData::list() {
  TemplateData d;
  d.kind_ = Kind::List;
  return d;
}

TemplateData TemplateData::object() {
  TemplateData d;
  d.kind_ = Kind::Object;
  return d;
}

TemplateData& TemplateData::operator[](std::string_view key) {
  // Any non-object, including a text or a list, is replaced by an empty object, and its old value
  // is lost.
  if (kind_ != Kind::Object) {
    *this = object();
  }
  // Linear search keeps insertion order; a new key is appended at the end.
  for (Entry& e : entries_)
    if (e.first == key) return e.second;
  entries_.emplace_back(std::string(key), TemplateData());
  return entries_.back().second;
}

const TemplateData* TemplateData::find(std::string_view key) const {
  if (kind_ != Kind::Object) return nullptr;
  for (const Entry& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

void TemplateData::merge(const TemplateData& other) {
  // An other that is not an object has no entries, so this is left unchanged.
  for (const Entry& e : other.entries_) (*this)[e.first] = e.second;
}

void TemplateData::merge(TemplateData&& other) {
  for (Entry& e : other.entries_) (*this)[e.first] = std::move(e.second);
  // Only the entries are cleared; other keeps its kind.
  other.entries_.clear();
}

void TemplateData::push_back(TemplateData value) {
  // A non-list, including an object, is replaced by an empty list first.
  if (kind_ != Kind::List) *this = list();
  items_.push_back(std::move(value));
}

std::size_t TemplateData::size() const {
  // Null, flag and text values have size zero.
  return kind_ == Kind::List ? items_.size() : kind_ == Kind::Object ? entries_.size() : 0;
}

}  // namespace tarvelo::framework
