#pragma once
// The polarity vocabulary: the builtins over which a type-checked program is re-checked to classify
// every boolean formula by the structure of its quantifiers.
//
// `PolarityBuiltin` keeps the standard constructors and functions and adds polarity values (the
// "types" of boolean formulas) and polarity relations (constraints between polarities, solved by the
// polarity solver). A polarity that mentions a quantifier carries a `PolarityProvenance` chain that
// says where the quantifier was written and how it reached the formula (negations, left-hand sides of
// implications, function boundaries), so that an alternation can be reported at its source.
//
// Provenance is an annotation, never part of a value's identity: chains compare equal and feed
// nothing to a hash; `Quantified` and `MixedSequential` compare by quantifier only, any two
// `MixedParallel` are equal, and `QuantifierPolarity` and `AddPolarity` compare by quantifier only.
// Every value is immutable and copies in O(1) (chains are shared).

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"
#include "Data/Hashing.hpp"
#include "Platform/Doc.hpp"
#include "Syntax/Builtin.hpp"
#include "Syntax/Enums.hpp"
#include "Syntax/Provenance.hpp"

namespace quorlan {

using syntax::FunctionPosition;
using syntax::Quantifier;

// ---- Provenance chains ------------------------------------------------------------------------------

class PolarityProvenance;

// The quantifier itself, written at that position.
struct QuantifierProvenance {
  Provenance provenance;
};
// The quantifier of the inner chain was turned into its opposite by the negation at that position.
struct NegateProvenance {
  Provenance provenance;
  std::shared_ptr<const PolarityProvenance> inner;
};
// ... by standing on the left-hand side of the implication at that position.
struct LHSImpliesProvenance {
  Provenance provenance;
  std::shared_ptr<const PolarityProvenance> inner;
};
// ... reached the formula through the given input or output of a function, at that position.
struct PolFunctionProvenance {
  Provenance provenance;
  std::shared_ptr<const PolarityProvenance> inner;
  FunctionPosition position;
};

// A chain that explains one quantifier, read from the outside in; it always ends in a
// `QuantifierProvenance`. Any two chains are equal. Releasing a long chain walks it with a loop.
class PolarityProvenance {
 public:
  using Node = std::variant<QuantifierProvenance, NegateProvenance, LHSImpliesProvenance, PolFunctionProvenance>;

  explicit PolarityProvenance(Node node) : node_(std::move(node)) {}
  PolarityProvenance(const PolarityProvenance&) = default;
  PolarityProvenance(PolarityProvenance&&) noexcept = default;
  PolarityProvenance& operator=(const PolarityProvenance&) = default;
  PolarityProvenance& operator=(PolarityProvenance&&) noexcept = default;
  ~PolarityProvenance();

  const Node& node() const { return node_; }
  // The position of the outermost link.
  const Provenance& provenance() const;
  // The rest of the chain, or nullptr for the quantifier itself.
  const PolarityProvenance* inner() const;

  friend bool operator==(const PolarityProvenance&, const PolarityProvenance&) { return true; }

 private:
  Node node_;
};

PolarityProvenance quantifierProvenance(const Provenance& p);
PolarityProvenance negateProvenance(const Provenance& p, const PolarityProvenance& inner);
PolarityProvenance lhsImpliesProvenance(const Provenance& p, const PolarityProvenance& inner);
PolarityProvenance polFunctionProvenance(const Provenance& p, const PolarityProvenance& inner,
                                         const FunctionPosition& position);

// ---- Polarities -----------------------------------------------------------------------------------

// No quantifier.
struct Unquantified {
  friend bool operator==(const Unquantified&, const Unquantified&) { return true; }
};
// Every quantifier is of this one kind; the chain explains one of them.
struct Quantified {
  Quantifier quantifier = Quantifier::Forall;
  PolarityProvenance provenance;
  friend bool operator==(const Quantified& a, const Quantified& b) { return a.quantifier == b.quantifier; }
};
// Both kinds side by side: the first chain explains a universal quantifier, the second an
// existential one.
struct MixedParallel {
  PolarityProvenance universal;
  PolarityProvenance existential;
  friend bool operator==(const MixedParallel&, const MixedParallel&) { return true; }
};
// Alternating quantifiers: the outer quantifier, where it is written, and the chain of the inner
// quantifier of the other kind.
struct MixedSequential {
  Quantifier quantifier = Quantifier::Forall;
  Provenance provenance;
  PolarityProvenance inner;
  friend bool operator==(const MixedSequential& a, const MixedSequential& b) { return a.quantifier == b.quantifier; }
};

using Polarity = std::variant<Unquantified, Quantified, MixedParallel, MixedSequential>;

// ---- Relations ------------------------------------------------------------------------------------
// Each relation is applied to explicit arguments, in the order given; a result is always last.

// Operand, result.
struct NegPolarity {
  friend bool operator==(const NegPolarity&, const NegPolarity&) { return true; }
};
// The type of the quantified predicate, result; the quantifier written at that position.
struct QuantifierPolarity {
  Provenance provenance;
  Quantifier quantifier = Quantifier::Forall;
  friend bool operator==(const QuantifierPolarity& a, const QuantifierPolarity& b) {
    return a.quantifier == b.quantifier;
  }
};
// Body, result: the quantifier written at that position placed over the body.
struct AddPolarity {
  Provenance provenance;
  Quantifier quantifier = Quantifier::Forall;
  friend bool operator==(const AddPolarity& a, const AddPolarity& b) { return a.quantifier == b.quantifier; }
};
// Left-hand side, right-hand side, result.
struct ImpliesPolarity {
  friend bool operator==(const ImpliesPolarity&, const ImpliesPolarity&) { return true; }
};
// Condition, then-branch, else-branch, result.
struct IfPolarity {
  friend bool operator==(const IfPolarity&, const IfPolarity&) { return true; }
};
// First, second, result.
struct MaxPolarity {
  friend bool operator==(const MaxPolarity&, const MaxPolarity&) { return true; }
};
// The polarity (or type) at the position, the polarity (or type) seen through the function.
struct FunctionPolarity {
  FunctionPosition position;
  friend bool operator==(const FunctionPolarity& a, const FunctionPolarity& b) { return a.position == b.position; }
};

using PolarityRelation = std::variant<NegPolarity, QuantifierPolarity, AddPolarity, ImpliesPolarity, IfPolarity,
                                      MaxPolarity, FunctionPolarity>;

// ---- The vocabulary -------------------------------------------------------------------------------

// A standard constructor (literals, list constructors).
struct PolarityConstructor {
  syntax::BuiltinConstructor constructor;
  friend bool operator==(const PolarityConstructor&, const PolarityConstructor&) = default;
};
// A standard function.
struct PolarityFunction {
  syntax::BuiltinFunction function;
  friend bool operator==(const PolarityFunction&, const PolarityFunction&) = default;
};

// The alternatives in constructor order: a standard constructor, a standard function, a polarity
// value (used as a type) and a relation (used as a constraint).
using PolarityBuiltin = std::variant<PolarityConstructor, PolarityFunction, Polarity, PolarityRelation>;

// ---- Debug text -----------------------------------------------------------------------------------
// The constructor name, each field after one space at precedence 11, parenthesised at precedence 11
// or more when there are fields; provenances and chains show as empty text.

std::string showPolarityProvenance(const PolarityProvenance& c, int prec = 0);
std::string showPolarity(const Polarity& p, int prec = 0);
std::string showPolarityRelation(const PolarityRelation& r, int prec = 0);
std::string showPolarityBuiltin(const PolarityBuiltin& b, int prec = 0);

// ---- Printed forms --------------------------------------------------------------------------------
// "Unquantified", "Quantified forall", "MixedParallel", "MixedSequential" (no quantifier), the
// relation names, "QuantifierPolarity exists", "AddPolarity forall", "FunctionPolarity(input 0 of f)".

platform::Doc prettyPolarity(const Polarity& p);
platform::Doc prettyPolarityRelation(const PolarityRelation& r);
// A standard constructor or function as the standard builtins print.
platform::Doc prettyPolarityBuiltin(const PolarityBuiltin& b);

// ---- Hashing --------------------------------------------------------------------------------------
// Agrees with the equality above: a chain feeds nothing; a polarity its constructor and, for
// `Quantified` and `MixedSequential`, its quantifier; a relation its constructor, the quantifier of
// `QuantifierPolarity` and `AddPolarity` and the position of `FunctionPolarity`.

void hashInto(Hasher& h, const PolarityProvenance& c);
void hashInto(Hasher& h, const Polarity& p);
void hashInto(Hasher& h, const PolarityRelation& r);
void hashInto(Hasher& h, const PolarityBuiltin& b);

template <>
struct BuiltinTraits<PolarityBuiltin> {
  static std::uint64_t hash(const PolarityBuiltin& b);
  static std::string show(const PolarityBuiltin& b, int prec) { return showPolarityBuiltin(b, prec); }
};

static_assert(Vocabulary<PolarityBuiltin>);

// The trees over this vocabulary, compiled once in Trees.cpp.
extern template class Expr<PolarityBuiltin>;
extern template class Value<PolarityBuiltin>;

}  // namespace quorlan
