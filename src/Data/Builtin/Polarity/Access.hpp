#pragma once
// The polarity vocabulary's access interfaces: standard data (any standard constructor or function),
// natural literals, list literals and `Iterate`, and no other. Generic code that needs accessors for
// builtin types, type classes, booleans, index literals, rationals, tensors, foreach or binders does
// not compile over this vocabulary (standard functions of those kinds are still carried as
// `PolarityFunction` values). Each accessor recognises exactly one shape of builtin; those without a
// payload build a constant builtin and ignore their argument.

#include <cstdint>

#include "Data/Builtin/Interface/Access.hpp"
#include "Data/Builtin/Polarity/Core.hpp"

namespace quorlan {

template <>
struct BuiltinHasStandardDataTraits<PolarityBuiltin> {
  // Any `PolarityConstructor`, any `PolarityFunction`.
  static const Accessor<PolarityBuiltin, syntax::BuiltinConstructor>& accessBuiltinConstructor();
  static const Accessor<PolarityBuiltin, syntax::BuiltinFunction>& accessBuiltinFunction();
};

template <>
struct BuiltinHasNatLiteralsTraits<PolarityBuiltin> {
  static const Accessor<PolarityBuiltin, std::int64_t>& accessNatLitBuiltin();
  static const Accessor<PolarityBuiltin, syntax::Tensor<std::int64_t>>& accessNatTensorLitBuiltin();
  // `Add` and `Mul` at the natural domain only.
  static const Accessor<PolarityBuiltin, Unit>& accessAddNatBuiltin();
  static const Accessor<PolarityBuiltin, Unit>& accessMulNatBuiltin();
};

template <>
struct BuiltinHasListLiteralsTraits<PolarityBuiltin> {
  static const Accessor<PolarityBuiltin, Unit>& accessNilBuiltin();
  static const Accessor<PolarityBuiltin, Unit>& accessConsBuiltin();
  static const Accessor<PolarityBuiltin, Unit>& accessMapListBuiltin();
  static const Accessor<PolarityBuiltin, Unit>& accessFoldListBuiltin();
};

template <>
struct BuiltinHasIterateTraits<PolarityBuiltin> {
  static const Accessor<PolarityBuiltin, Unit>& accessIterateBuiltin();
};

// The payload-free accessor of one standard function: recognises a `PolarityFunction` equal to it and
// builds `PolarityFunction` of it.
Accessor<PolarityBuiltin, Unit> functionAccessor(const syntax::BuiltinFunction& f);

}  // namespace quorlan
