#pragma once
// The decidability vocabulary's answer to the access interfaces: it recognises and builds only the
// standard builtins it carries unchanged (standard types, constructors and functions, natural
// literals with natural addition and multiplication, vectors, lists and `Iterate`), so the generic
// typing rules and evaluators work on it. It has no boolean literals, natural type, index or
// rational literals, tensors, foreach or standard type classes; none of its own builtins is
// reached through these interfaces. The accessors are constants built on first use.

#include <cstdint>
#include <optional>

#include "Data/Builtin/Decidability/Core.hpp"
#include "Data/Builtin/Interface/Access.hpp"
#include "Data/DSL.hpp"

namespace quorlan {

namespace decidability {

// Recognises exactly `StandardBuiltinFunction` f (compared with its domain or operand) and builds it.
Accessor<DecidabilityBuiltin, Unit> functionAccessor(const syntax::BuiltinFunction& f);

}  // namespace decidability

template <>
struct BuiltinHasStandardTypesTraits<DecidabilityBuiltin> {
  static const Accessor<DecidabilityBuiltin, syntax::BuiltinType>& accessBuiltinType();
};

template <>
struct BuiltinHasStandardDataTraits<DecidabilityBuiltin> {
  static const Accessor<DecidabilityBuiltin, syntax::BuiltinConstructor>& accessBuiltinConstructor();
  static const Accessor<DecidabilityBuiltin, syntax::BuiltinFunction>& accessBuiltinFunction();
};

template <>
struct BuiltinHasNatLiteralsTraits<DecidabilityBuiltin> {
  static const Accessor<DecidabilityBuiltin, std::int64_t>& accessNatLitBuiltin();
  static const Accessor<DecidabilityBuiltin, syntax::Tensor<std::int64_t>>& accessNatTensorLitBuiltin();
  static const Accessor<DecidabilityBuiltin, Unit>& accessAddNatBuiltin();
  static const Accessor<DecidabilityBuiltin, Unit>& accessMulNatBuiltin();
};

template <>
struct BuiltinHasVectorsTraits<DecidabilityBuiltin> {
  static const Accessor<DecidabilityBuiltin, Unit>& accessVecLitBuiltin();
  static const Accessor<DecidabilityBuiltin, Unit>& accessAtVectorBuiltin();
};

template <>
struct BuiltinHasListLiteralsTraits<DecidabilityBuiltin> {
  static const Accessor<DecidabilityBuiltin, Unit>& accessNilBuiltin();
  static const Accessor<DecidabilityBuiltin, Unit>& accessConsBuiltin();
  static const Accessor<DecidabilityBuiltin, Unit>& accessMapListBuiltin();
  static const Accessor<DecidabilityBuiltin, Unit>& accessFoldListBuiltin();
};

template <>
struct BuiltinHasIterateTraits<DecidabilityBuiltin> {
  static const Accessor<DecidabilityBuiltin, Unit>& accessIterateBuiltin();
};

template <>
struct BuiltinHasBindersTraits<DecidabilityBuiltin> {
  // `QuantifierBinder` q for the standard `QuantifyRatTensor` q, `ForeachBinder` for the standard
  // foreach functions; nothing for any other builtin, the proposition quantifiers included.
  static std::optional<syntax::BinderType> getBuiltinBinder(const DecidabilityBuiltin& b);
};

namespace dsl {
QUORLAN_DSL_TYPES_DECLARE(extern, DecidabilityBuiltin)
}  // namespace dsl

}  // namespace quorlan
