#pragma once
// Record fields: traversal of field lists and an insertion-ordered field map.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Syntax/Name.hpp"

namespace quorlan::syntax {

// Applies f to every field's term in field order; names are kept.
template <class E, class F>
auto traverseRecordFields(F&& f, const std::vector<std::pair<FieldName, E>>& fields)
    -> std::vector<std::pair<FieldName, std::decay_t<decltype(f(fields.front().second))>>> {
  std::vector<std::pair<FieldName, std::decay_t<decltype(f(fields.front().second))>>> out;
  out.reserve(fields.size());
  for (const auto& [name, term] : fields) out.emplace_back(name, f(term));
  return out;
}

namespace detail {
// Raises the developer error for a field missing from a record.
[[noreturn]] void missingRecordField(const std::string& field, const std::vector<std::string>& present);
}  // namespace detail

// Fields in insertion order; inserting a name already present replaces its
// value in place.
template <class V>
class FieldMap {
 public:
  FieldMap() = default;
  explicit FieldMap(std::vector<std::pair<FieldName, V>> entries) {
    for (auto& [k, v] : entries) insert(std::move(k), std::move(v));
  }

  void insert(FieldName name, V value) {
    for (auto& e : entries_)
      if (e.first == name) {
        e.second = std::move(value);
        return;
      }
    entries_.emplace_back(std::move(name), std::move(value));
  }
  const V* find(const Name& name) const {
    for (const auto& e : entries_)
      if (e.first.name == name) return &e.second;
    return nullptr;
  }
  const std::vector<std::pair<FieldName, V>>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  friend bool operator==(const FieldMap& a, const FieldMap& b) { return a.entries_ == b.entries_; }

 private:
  std::vector<std::pair<FieldName, V>> entries_;
};

template <class V>
std::optional<V> lookupRecordField(const FieldMap<V>& fields, const FieldName& name) {
  if (const V* v = fields.find(name.name)) return *v;
  return std::nullopt;
}

// The value under the field; a missing field is a developer error naming the
// field and the fields present.
template <class V>
const V& lookupRecordFieldS(const FieldMap<V>& fields, const FieldName& name) {
  if (const V* v = fields.find(name.name)) return *v;
  std::vector<std::string> present;
  for (const auto& e : fields.entries()) present.push_back(e.first.name);
  detail::missingRecordField(name.name, present);
}

}  // namespace quorlan::syntax
