#pragma once
// Types and values of the standard vocabulary built directly through the typed views, for the tests
// of the resource readers, and helpers that catch what they raise.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Compile/Error.hpp"
#include "Compile/ExpandResources/Core.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/TypedView.hpp"
#include "Platform/Doc.hpp"

namespace quorlan::resourcetest {

using SV = Value<Builtin>;

inline SV natType() { return fromTypeValue(VNatType{}); }
inline SV ratType() { return fromTypeValue(VRatType{}); }
inline SV boolType() { return fromTypeValue(VBoolType{}); }
inline SV nat(std::int64_t n) { return INatLiteral<SV>(n); }
inline SV param(const std::string& name) { return SV::VFreeVar(syntax::userIdentifier(name)); }
inline SV indexType(SV size) { return fromTypeValue(VIndexType{std::move(size)}); }
inline SV indexType(std::int64_t size) { return indexType(nat(size)); }
// A dimension list literal.
inline SV dims(const std::vector<SV>& sizes) { return mkListExpr<SV>(natType(), sizes); }
inline SV dims(const std::vector<std::int64_t>& sizes) {
  std::vector<SV> values;
  for (std::int64_t n : sizes) values.push_back(nat(n));
  return dims(values);
}
inline SV ratTensor(SV d) { return fromTypeValue(VRatTensorType{std::move(d)}); }
inline SV natTensor(SV d) { return fromTypeValue(VNatTensorType{std::move(d)}); }
inline SV boolTensor(SV d) { return fromTypeValue(VBoolTensorType{std::move(d)}); }
inline SV indexTensor(SV size, SV d) { return fromTypeValue(VIndexTensorType{std::move(size), std::move(d)}); }
inline SV vectorType(SV elem, SV size) { return fromTypeValue(VVectorType{std::move(elem), std::move(size)}); }
inline SV listType(SV elem) { return fromTypeValue(VListType{std::move(elem)}); }

// The value beside its read-back expression; `depth` binders enclose it.
inline GluedExpr<Builtin> glued(const SV& v, std::int64_t depth = 0) {
  return Glued(quote<Builtin>(noProvenance, Lv(depth), v), v);
}

inline DeclarationSite site(const std::string& name) { return DeclarationSite{syntax::userIdentifier(name), noProvenance}; }

// The compile error `f` raises, or nothing (with a test failure) when it returns.
inline std::optional<CompileError> compileErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const CompileError& e) {
    return e;
  }
  ADD_FAILURE() << "no compile error";
  return std::nullopt;
}

// The document of the developer error among the compile errors, laid out; "" for another error.
inline std::string devErrorText(const std::optional<CompileError>& e) {
  if (!e) return "";
  const auto* dev = e->as<errors::DevError>();
  return dev ? platform::layoutAsText(dev->doc) : "";
}

}  // namespace quorlan::resourcetest
