#pragma once
// The vocabulary of the linearity analysis: an auxiliary type system in which the type of every
// numeric or boolean expression says whether it is constant, linear or non-linear in the
// quantified variables and the network outputs, with the evidence of why.
//
// Values are immutable and shared: a linearity proof is a pointer to a shared node, so copying a
// proof, a linearity or a builtin is O(1) and unification never copies a chain of proofs.
//
// Equality and hashing ignore proofs and provenances: any two linearity proofs are equal, two
// non-linearity proofs are equal exactly when they are the same variant, two `Linear` values are
// equal whatever their proofs, and the provenance of `MulLinearity`, `DivLinearity` and
// `PowLinearity` takes no part. Unification and the checker's tables use this equality, so two
// `Linear` values with different proofs unify. `sameStructure` compares everything, for tests and
// diagnostics that need the proofs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Data/Builtin/Interface/Access.hpp"
#include "Data/Builtin/Interface/Normalisable.hpp"
#include "Data/Builtin/Interface/Typable.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Hashing.hpp"
#include "Platform/Binary.hpp"
#include "Platform/Doc.hpp"
#include "Syntax/Builtin.hpp"
#include "Syntax/Enums.hpp"
#include "Syntax/Hash.hpp"
#include "Syntax/Provenance.hpp"

namespace quorlan::linearity {

using syntax::FunctionPosition;
using syntax::Provenance;
using syntax::Quantifier;

// ---- Linearity proofs ---------------------------------------------------------------------------

struct LinearityProofNode;

// Where a linear quantity comes from. Every proof equals every other and feeds nothing to a hash.
class LinearityProof {
 public:
  explicit LinearityProof(std::shared_ptr<const LinearityProofNode> node) : node_(std::move(node)) {}
  const LinearityProofNode& node() const { return *node_; }
  friend bool operator==(const LinearityProof&, const LinearityProof&) { return true; }

 private:
  std::shared_ptr<const LinearityProofNode> node_;
};

// The quantity is the quantified variable of that name (the quantifier's binder).
struct QuantifiedVariableProvenance {
  Provenance provenance;
  std::string name;
};
// The quantity is an output of the network of that name.
struct NetworkOutputProvenance {
  Provenance provenance;
  std::string name;
};
// A linear quantity that passed into or out of a function at the position.
struct LinFunctionProvenance {
  Provenance provenance;
  LinearityProof proof;
  FunctionPosition position;
};

struct LinearityProofNode {
  std::variant<QuantifiedVariableProvenance, NetworkOutputProvenance, LinFunctionProvenance> value;
};

LinearityProof quantifiedVariableProof(Provenance p, std::string name);
LinearityProof networkOutputProof(Provenance p, std::string name);
LinearityProof linFunctionProof(Provenance p, LinearityProof inner, FunctionPosition position);

// ---- Non-linearity proofs -----------------------------------------------------------------------
// Equal exactly when the same variant: the alternatives compare equal among themselves.

struct LinearTimesLinear {
  Provenance provenance;
  LinearityProof first;
  LinearityProof second;
  friend bool operator==(const LinearTimesLinear&, const LinearTimesLinear&) { return true; }
};
struct DivideByLinear {
  Provenance provenance;
  LinearityProof divisor;
  friend bool operator==(const DivideByLinear&, const DivideByLinear&) { return true; }
};
struct PowLinearBase {
  Provenance provenance;
  LinearityProof base;
  friend bool operator==(const PowLinearBase&, const PowLinearBase&) { return true; }
};
struct PowLinearExponent {
  Provenance provenance;
  LinearityProof exponent;
  friend bool operator==(const PowLinearExponent&, const PowLinearExponent&) { return true; }
};
using NonLinearityProof = std::variant<LinearTimesLinear, DivideByLinear, PowLinearBase, PowLinearExponent>;

// ---- Linearities --------------------------------------------------------------------------------

struct Constant {
  friend bool operator==(const Constant&, const Constant&) = default;
};
struct Linear {
  LinearityProof proof;
  friend bool operator==(const Linear&, const Linear&) { return true; }
};
struct NonLinear {
  NonLinearityProof proof;
  friend bool operator==(const NonLinear& a, const NonLinear& b) { return a.proof.index() == b.proof.index(); }
};
using Linearity = std::variant<Constant, Linear, NonLinear>;

// `Linear` (f q) for `Linear` q; every other linearity unchanged.
template <class F>
Linearity mapLinearityProvenance(F&& f, const Linearity& l) {
  if (const auto* lin = std::get_if<Linear>(&l)) return Linear{f(lin->proof)};
  return l;
}

// ---- Relations ----------------------------------------------------------------------------------
// The provenance of a product, quotient or power is the one the solver puts into the proof it
// builds; it takes no part in equality.

struct MaxLinearity {
  friend bool operator==(const MaxLinearity&, const MaxLinearity&) = default;
};
struct MulLinearity {
  Provenance provenance;
  friend bool operator==(const MulLinearity&, const MulLinearity&) { return true; }
};
struct DivLinearity {
  Provenance provenance;
  friend bool operator==(const DivLinearity&, const DivLinearity&) { return true; }
};
struct PowLinearity {
  Provenance provenance;
  friend bool operator==(const PowLinearity&, const PowLinearity&) { return true; }
};
struct FunctionLinearity {
  FunctionPosition position;
  friend bool operator==(const FunctionLinearity&, const FunctionLinearity&) = default;
};
struct QuantifierLinearity {
  Quantifier quantifier = Quantifier::Forall;
  friend bool operator==(const QuantifierLinearity&, const QuantifierLinearity&) = default;
};
using LinearityRelation =
    std::variant<MaxLinearity, MulLinearity, DivLinearity, PowLinearity, FunctionLinearity, QuantifierLinearity>;

// ---- The vocabulary -----------------------------------------------------------------------------

struct LinearityConstructor {
  syntax::BuiltinConstructor constructor;
  friend bool operator==(const LinearityConstructor&, const LinearityConstructor&) = default;
};
struct LinearityFunction {
  syntax::BuiltinFunction function;
  friend bool operator==(const LinearityFunction&, const LinearityFunction&) = default;
};

// The standard constructors and functions, wrapped; linearities used as types; relations used as
// constraints. No standard types, type classes or casts.
struct LinearityBuiltin {
  std::variant<LinearityConstructor, LinearityFunction, Linearity, LinearityRelation> value;

  LinearityBuiltin() : value(LinearityConstructor{syntax::UnitLiteral{}}) {}
  LinearityBuiltin(LinearityConstructor c) : value(std::move(c)) {}
  LinearityBuiltin(LinearityFunction f) : value(std::move(f)) {}
  LinearityBuiltin(Linearity l) : value(std::move(l)) {}
  LinearityBuiltin(LinearityRelation r) : value(std::move(r)) {}
  friend bool operator==(const LinearityBuiltin&, const LinearityBuiltin&) = default;
};

// Every field compared, proofs and provenances included (`==` ignores them by design).
bool sameStructure(const LinearityProof& a, const LinearityProof& b);
bool sameStructure(const NonLinearityProof& a, const NonLinearityProof& b);
bool sameStructure(const Linearity& a, const Linearity& b);
bool sameStructure(const LinearityRelation& a, const LinearityRelation& b);

// ---- Hashing: exactly what equality compares ----------------------------------------------------

template <FeedHasher H>
void hashInto(H&, const LinearityProof&) {}
template <FeedHasher H>
void hashInto(H& h, const NonLinearityProof& x) {
  h.constructor(static_cast<std::uint32_t>(x.index()));
}
template <FeedHasher H>
void hashInto(H& h, const Linearity& l) {
  h.constructor(static_cast<std::uint32_t>(l.index()));
  if (const auto* n = std::get_if<NonLinear>(&l)) h.constructor(static_cast<std::uint32_t>(n->proof.index()));
}
template <FeedHasher H>
void hashFunctionPosition(H& h, const FunctionPosition& p) {
  h.constructor(static_cast<std::uint32_t>(p.index()));
  if (const auto* in = std::get_if<syntax::FunctionInput>(&p)) {
    h.text(in->name);
    h.integer(in->index);
  } else {
    h.text(std::get<syntax::FunctionOutput>(p).name);
  }
}
template <FeedHasher H>
void hashInto(H& h, const LinearityRelation& r) {
  h.constructor(static_cast<std::uint32_t>(r.index()));
  if (const auto* f = std::get_if<FunctionLinearity>(&r)) hashFunctionPosition(h, f->position);
  if (const auto* q = std::get_if<QuantifierLinearity>(&r)) h.constructor(static_cast<std::uint32_t>(q->quantifier));
}
void hashInto(platform::StructuralHasher& h, const LinearityBuiltin& b);

// ---- Show, printed and binary forms -------------------------------------------------------------

// The debug form: the variant name and its fields shown at application precedence, a provenance
// as the empty text and names as quoted literals; parenthesised at precedence 11 when it has fields.
std::string show(const LinearityProof& x, int prec = 0);
std::string show(const NonLinearityProof& x, int prec = 0);
std::string show(const Linearity& x, int prec = 0);
std::string show(const LinearityRelation& x, int prec = 0);
std::string show(const LinearityBuiltin& x, int prec = 0);

// "Constant", "Linear", "NonLinear[ X*X ]", "MulLinearity", "FunctionLinearity[(output of f)]", ...
platform::Doc pretty(const NonLinearityProof& x);
platform::Doc pretty(const Linearity& x);
platform::Doc pretty(const LinearityRelation& x);
platform::Doc pretty(const LinearityBuiltin& x);

// The variant index in one byte, then the fields in order. Decoding is strict: an unknown index
// or a truncated input raises `platform::DecodeError`.
void encode(platform::ByteWriter& w, const LinearityProof& x);
void encode(platform::ByteWriter& w, const NonLinearityProof& x);
void encode(platform::ByteWriter& w, const Linearity& x);
void encode(platform::ByteWriter& w, const LinearityRelation& x);
LinearityProof decodeLinearityProof(platform::ByteReader& r);
NonLinearityProof decodeNonLinearityProof(platform::ByteReader& r);
Linearity decodeLinearity(platform::ByteReader& r);
LinearityRelation decodeLinearityRelation(platform::ByteReader& r);

// False exactly for `LinearityFunction`.
bool isLinearityBuiltinConstructor(const LinearityBuiltin& b);

}  // namespace quorlan::linearity

namespace quorlan {

using linearity::LinearityBuiltin;

template <>
struct BuiltinTraits<LinearityBuiltin> {
  static std::uint64_t hash(const LinearityBuiltin& b);
  static std::string show(const LinearityBuiltin& b, int prec) { return linearity::show(b, prec); }
};

template <>
struct ConvertableBuiltinTraits<LinearityBuiltin, Builtin> {
  // Standard constructors and functions become the standard builtin; linearities and relations
  // become standard-library free variables named by their printed forms.
  static Expr<Builtin> convertBuiltin(const Provenance& p, const LinearityBuiltin& b);
};

template <>
struct PrintableBuiltinTraits<LinearityBuiltin> {
  static platform::Doc pretty(const LinearityBuiltin& b) { return linearity::pretty(b); }
  static std::optional<CoercionArgs<LinearityBuiltin>> coercionArgs(const LinearityBuiltin&) { return std::nullopt; }
  static std::optional<Identifier> isDerivedBuiltin(const LinearityBuiltin&) { return std::nullopt; }
};

template <>
struct BuiltinBlockingTraits<LinearityBuiltin> {
  static builtin::BlockingStatus blockingStatus(const LinearityBuiltin& b, const Spine<LinearityBuiltin>& spine);
};

// Only `Iterate` evaluates; nothing is a type-class operation or a cast.
template <>
struct NormalisableBuiltinTraits<LinearityBuiltin> {
  static builtin::EvalScheme<LinearityBuiltin> evalScheme(const LinearityBuiltin& b);
  static bool isTypeClassOp(const LinearityBuiltin&) { return false; }
  static std::optional<CastFn<LinearityBuiltin>> isCast(const Provenance&, const LinearityBuiltin&) {
    return std::nullopt;
  }
};

// The typing table is `typeLinearityBuiltin` (Typing.hpp); the declaration context is not read.
template <>
struct TypableBuiltinTraits<LinearityBuiltin> {
  static Expr<LinearityBuiltin> typeBuiltin(const DeclTypeLookup<LinearityBuiltin>&, const Provenance& p,
                                            const LinearityBuiltin& b);
  static constexpr bool useDependentMetas = false;
  static bool isConstructor(const LinearityBuiltin& b) { return linearity::isLinearityBuiltinConstructor(b); }
  static bool isCastConstraint(const LinearityBuiltin&) { return false; }
};

template <>
struct BuiltinHasStandardDataTraits<LinearityBuiltin> {
  static const Accessor<LinearityBuiltin, syntax::BuiltinConstructor>& accessBuiltinConstructor();
  static const Accessor<LinearityBuiltin, syntax::BuiltinFunction>& accessBuiltinFunction();
};

template <>
struct BuiltinHasNatLiteralsTraits<LinearityBuiltin> {
  static const Accessor<LinearityBuiltin, std::int64_t>& accessNatLitBuiltin();
  static const Accessor<LinearityBuiltin, syntax::Tensor<std::int64_t>>& accessNatTensorLitBuiltin();
  static const Accessor<LinearityBuiltin, Unit>& accessAddNatBuiltin();
  static const Accessor<LinearityBuiltin, Unit>& accessMulNatBuiltin();
};

template <>
struct BuiltinHasListLiteralsTraits<LinearityBuiltin> {
  static const Accessor<LinearityBuiltin, Unit>& accessNilBuiltin();
  static const Accessor<LinearityBuiltin, Unit>& accessConsBuiltin();
  static const Accessor<LinearityBuiltin, Unit>& accessMapListBuiltin();
  static const Accessor<LinearityBuiltin, Unit>& accessFoldListBuiltin();
};

template <>
struct BuiltinHasIterateTraits<LinearityBuiltin> {
  static const Accessor<LinearityBuiltin, Unit>& accessIterateBuiltin();
};

namespace linearity {
// The accessor of one standard function: recognises `LinearityFunction` g for g equal to f, builds
// `LinearityFunction` f.
Accessor<LinearityBuiltin, Unit> functionAccessor(const syntax::BuiltinFunction& f);
}  // namespace linearity

static_assert(Vocabulary<LinearityBuiltin>);
static_assert(PrintableBuiltin<LinearityBuiltin>);
static_assert(NormalisableBuiltin<LinearityBuiltin>);
static_assert(TypableBuiltin<LinearityBuiltin>);

// Trees, values and their substitution over this vocabulary are compiled once, in Core.cpp.
extern template class Expr<LinearityBuiltin>;
extern template class Value<LinearityBuiltin>;
// The conversion for printing, compiled once in Compile/Type/Linearity/Normalise.cpp.
extern template Expr<Builtin> convertExprBuiltins<LinearityBuiltin, Builtin>(const Expr<LinearityBuiltin>&);

}  // namespace quorlan
