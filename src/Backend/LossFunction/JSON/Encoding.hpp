#pragma once
// The JSON text of loss programs: every value is an object whose "tag" is its constructor's name;
// a constructor with one field has that field as "contents", one with several an array of them,
// one without fields no "contents" at all. Provenances are {"tag": "Provenance", "contents": [L1,
// C1, L2, C2]} of their source range, rational tensors the syntax library's tensor form with
// {"numerator": N, "denominator": D} elements. None of these operations can fail.
//
// `toEncoding` is the compact text of `toJSON`; files are written from the value with
// `prettyJSONConfig`.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Backend/LossFunction/JSON/Core.hpp"
#include "Platform/Json.hpp"

namespace quorlan {

platform::Json toJSON(const JProg& p);
platform::Json toJSON(const JDecl& d);
platform::Json toJSON(const JBinder& b);
platform::Json toJSON(const JType& t);
platform::Json toJSON(const JExpr& e);
platform::Json toJSON(const syntax::Provenance& p);
// {"tag": "Position", "posLine": L, "posColumn": C}.
platform::Json toJSON(const syntax::Position& p);

// The text the compile mode writes for a loss program: the bytes of `toJSON` laid out with
// `prettyJSONConfig` (two spaces, keys descending, no final newline), written piece by piece
// without building the value.
std::string lossProgramText(const JProg& p);
// The same text handed to the sink in chunks of about a megabyte, in order.
void writeLossProgramText(const JProg& p, const std::function<void(std::string_view)>& sink);

// The same text written one declaration at a time, so that a program need not be held whole: the
// opening at construction, each declaration with `add` in program order, the closing with
// `finish`. The sink receives the text in chunks of about a megabyte, in order.
class LossProgramTextWriter {
 public:
  explicit LossProgramTextWriter(const std::function<void(std::string_view)>& sink);
  ~LossProgramTextWriter();
  LossProgramTextWriter(const LossProgramTextWriter&) = delete;
  LossProgramTextWriter& operator=(const LossProgramTextWriter&) = delete;
  void add(const JDecl& d);
  void finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

template <class T>
platform::Json toJSONList(const std::vector<T>& items) {
  std::vector<platform::Json> out;
  out.reserve(items.size());
  for (const T& item : items) out.push_back(toJSON(item));
  return platform::Json::array(std::move(out));
}

template <class T>
std::string toEncoding(const T& value) {
  return platform::writeJsonCompact(toJSON(value));
}

// "[" the elements' compact texts separated by "," "]".
template <class T>
std::string toEncodingList(const std::vector<T>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ',';
    out += toEncoding(items[i]);
  }
  out += ']';
  return out;
}

}  // namespace quorlan
