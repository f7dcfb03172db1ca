/*
 * Implements the operations on linearity builtins and on the proofs inside them: building,
 * structural comparison, hashing, text and binary forms, and the accessors by which generic code
 * recognises and creates them. A proof is a chain of function steps that ends in a quantified
 * variable or a network output, held in shared immutable nodes. Most operations branch on the
 * alternative of a variant, and the binary tags and one text table use its index directly, so the
 * order of the alternatives matters. The decoders mirror the encoders field by field, and a change
 * to one needs the same change in the other.
 */
#include "Data/Builtin/Linearity/Core.hpp"

#include <utility>

#include "Data/Code/ExprImpl.hpp"
#include "Data/Code/ExprSubstImpl.hpp"
#include "Data/Code/ValueImpl.hpp"
#include "Platform/Overloaded.hpp"
#include "Syntax/Encode.hpp"
#include "Syntax/Pretty.hpp"
#include "Syntax/ShowUtil.hpp"

namespace quorlan::linearity {

namespace s = syntax;
namespace sh = syntax::show;
using platform::Overloaded;

// The node is const and held by a shared pointer, so a proof cannot change once it is built and
// several proofs can share one node. The comparison below takes advantage of this. Both arguments
// are taken by value and moved into the node, which saves a copy when the caller passes
// temporaries.
LinearityProof quantifiedVariableProof(Provenance p, std::string name) {
  return LinearityProof(
      std::make_shared<const LinearityProofNode>(LinearityProofNode{QuantifiedVariableProvenance{std::move(p), std::move(name)}}));
}
LinearityProof networkOutputProof(Provenance p, std::string name) {
  return LinearityProof(
      std::make_shared<const LinearityProofNode>(LinearityProofNode{NetworkOutputProvenance{std::move(p), std::move(name)}}));
}
// Adds one link in front of an existing proof. The inner proof is moved in as it is, so wrapping
// costs one new node however long the chain already is.
LinearityProof linFunctionProof(Provenance p, LinearityProof inner, FunctionPosition position) {
  return LinearityProof(std::make_shared<const LinearityProofNode>(
      LinearityProofNode{LinFunctionProvenance{std::move(p), std::move(inner), std::move(position)}}));
}

// ---- Structural comparison ----------------------------------------------------------------------

bool sameStructure(const LinearityProof& a, const LinearityProof& b) {
  // A chain of function provenances is compared with a loop.
  const LinearityProofNode* x = &a.node();
  const LinearityProofNode* y = &b.node();
  // Each turn either returns or moves both sides one link inwards. Nodes are immutable and built
  // after the proof they contain, so a chain has an end and the loop stops. A loop also keeps the
  // stack flat for proofs that passed through many functions.
  while (true) {
    // Identical nodes have identical contents, so the rest of a shared tail is skipped. Two chains
    // with three different outer links over one common node return here on the fourth turn at the
    // latest.
    if (x == y) return true;
    // From here on both sides hold the same alternative, so the std::get calls on y cannot throw.
    if (x->value.index() != y->value.index()) return false;
    if (const auto* q = std::get_if<QuantifiedVariableProvenance>(&x->value)) {
      const auto& r = std::get<QuantifiedVariableProvenance>(y->value);
      return q->provenance == r.provenance && q->name == r.name;
    }
    if (const auto* q = std::get_if<NetworkOutputProvenance>(&x->value)) {
      const auto& r = std::get<NetworkOutputProvenance>(y->value);
      return q->provenance == r.provenance && q->name == r.name;
    }
    // The two kinds that end a chain have returned above, so both sides must be function links. A
    // fourth alternative in the variant would make this std::get throw.
    const auto& q = std::get<LinFunctionProvenance>(x->value);
    const auto& r = std::get<LinFunctionProvenance>(y->value);
    // The cheap fields of this link are compared before the walk moves on, so chains that differ
    // near the outside are told apart without visiting the rest.
    if (!(q.provenance == r.provenance) || q.position != r.position) return false;
    x = &q.proof.node();
    y = &r.proof.node();
  }
}

// Proofs of different kinds differ even when they contain the same linearity proofs. Checking the
// index first also makes each std::get on b inside the visitor valid.
bool sameStructure(const NonLinearityProof& a, const NonLinearityProof& b) {
  if (a.index() != b.index()) return false;
  return std::visit(Overloaded{
                        [&](const LinearTimesLinear& x) {
                          const auto& y = std::get<LinearTimesLinear>(b);
                          // The order of the factors counts: a proof for x * y does not match one
                          // for y * x unless the two inner proofs agree.
                          return x.provenance == y.provenance && sameStructure(x.first, y.first) &&
                                 sameStructure(x.second, y.second);
                        },
                        [&](const DivideByLinear& x) {
                          const auto& y = std::get<DivideByLinear>(b);
                          return x.provenance == y.provenance && sameStructure(x.divisor, y.divisor);
                        },
                        [&](const PowLinearBase& x) {
                          const auto& y = std::get<PowLinearBase>(b);
                          return x.provenance == y.provenance && sameStructure(x.base, y.base);
                        },
                        [&](const PowLinearExponent& x) {
                          const auto& y = std::get<PowLinearExponent>(b);
                          return x.provenance == y.provenance && sameStructure(x.exponent, y.exponent);
                        },
                    },
                    a);
}

bool sameStructure(const Linearity& a, const Linearity& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<Linear>(&a)) return sameStructure(x->proof, std::get<Linear>(b).proof);
  if (const auto* x = std::get_if<NonLinear>(&a)) return sameStructure(x->proof, std::get<NonLinear>(b).proof);
  // Both sides are Constant here, which has no contents to compare.
  return true;
}

// The relations that carry a provenance have it compared explicitly. The others go through their
// ordinary equality, which at that point compares two values of the same alternative.
bool sameStructure(const LinearityRelation& a, const LinearityRelation& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<MulLinearity>(&a)) return x->provenance == std::get<MulLinearity>(b).provenance;
  if (const auto* x = std::get_if<DivLinearity>(&a)) return x->provenance == std::get<DivLinearity>(b).provenance;
  if (const auto* x = std::get_if<PowLinearity>(&a)) return x->provenance == std::get<PowLinearity>(b).provenance;
  return a == b;
}

// ---- Hashing ------------------------------------------------------------------------------------

void hashInto(platform::StructuralHasher& h, const LinearityBuiltin& b) {
  // The index goes in before the contents, so builtins of different kinds do not get the same
  // input merely because their contents hash alike.
  h.constructor(static_cast<std::uint32_t>(b.value.index()));
  std::visit(Overloaded{
                 [&](const LinearityConstructor& c) { s::hashInto(h, c.constructor); },
                 [&](const LinearityFunction& f) { s::hashInto(h, f.function); },
                 [&](const Linearity& l) { hashInto(h, l); },
                 [&](const LinearityRelation& r) { hashInto(h, r); },
             },
             b.value);
}

// ---- Show forms ---------------------------------------------------------------------------------

namespace {
// A provenance shows as the empty text.
const std::string provenanceShown;
}  // namespace

// The caller's prec applies to the outermost constructor only. Nested parts are shown at appPrec
// because they stand as arguments of an application. Unlike the comparison, this recurses once for
// each function link in the chain.
std::string show(const LinearityProof& x, int prec) {
  return std::visit(Overloaded{
                        [&](const QuantifiedVariableProvenance& q) {
                          return sh::con("QuantifiedVariableProvenance", {provenanceShown, sh::quoted(q.name)}, prec);
                        },
                        [&](const NetworkOutputProvenance& q) {
                          return sh::con("NetworkOutputProvenance", {provenanceShown, sh::quoted(q.name)}, prec);
                        },
                        [&](const LinFunctionProvenance& q) {
                          return sh::con("LinFunctionProvenance",
                                         {provenanceShown, show(q.proof, sh::appPrec),
                                          s::showFunctionPosition(q.position, sh::appPrec)},
                                         prec);
                        },
                    },
                    x.node().value);
}

std::string show(const NonLinearityProof& x, int prec) {
  return std::visit(Overloaded{
                        [&](const LinearTimesLinear& q) {
                          return sh::con("LinearTimesLinear",
                                         {provenanceShown, show(q.first, sh::appPrec), show(q.second, sh::appPrec)}, prec);
                        },
                        [&](const DivideByLinear& q) {
                          return sh::con("DivideByLinear", {provenanceShown, show(q.divisor, sh::appPrec)}, prec);
                        },
                        [&](const PowLinearBase& q) {
                          return sh::con("PowLinearBase", {provenanceShown, show(q.base, sh::appPrec)}, prec);
                        },
                        [&](const PowLinearExponent& q) {
                          return sh::con("PowLinearExponent", {provenanceShown, show(q.exponent, sh::appPrec)}, prec);
                        },
                    },
                    x);
}

std::string show(const Linearity& x, int prec) {
  return std::visit(Overloaded{
                        [&](const Constant&) { return std::string("Constant"); },
                        [&](const Linear& l) { return sh::con("Linear", {show(l.proof, sh::appPrec)}, prec); },
                        [&](const NonLinear& l) { return sh::con("NonLinear", {show(l.proof, sh::appPrec)}, prec); },
                    },
                    x);
}

std::string show(const LinearityRelation& x, int prec) {
  return std::visit(Overloaded{
                        [&](const MaxLinearity&) { return std::string("MaxLinearity"); },
                        [&](const MulLinearity&) { return sh::con("MulLinearity", {provenanceShown}, prec); },
                        [&](const DivLinearity&) { return sh::con("DivLinearity", {provenanceShown}, prec); },
                        [&](const PowLinearity&) { return sh::con("PowLinearity", {provenanceShown}, prec); },
                        [&](const FunctionLinearity& f) {
                          return sh::con("FunctionLinearity", {s::showFunctionPosition(f.position, sh::appPrec)}, prec);
                        },
                        [&](const QuantifierLinearity& q) {
                          return sh::con("QuantifierLinearity", {s::showQuantifier(q.quantifier)}, prec);
                        },
                    },
                    x);
}

// Keeps the wrapping constructor in the text, so a standard function and a linearity stay
// distinguishable by their outer name. The printed form below drops it.
std::string show(const LinearityBuiltin& x, int prec) {
  return std::visit(Overloaded{
                        [&](const LinearityConstructor& c) {
                          return sh::con("LinearityConstructor", {s::showBuiltinConstructor(c.constructor, sh::appPrec)},
                                         prec);
                        },
                        [&](const LinearityFunction& f) {
                          return sh::con("LinearityFunction", {s::showBuiltinFunction(f.function, sh::appPrec)}, prec);
                        },
                        [&](const Linearity& l) { return sh::con("Linearity", {show(l, sh::appPrec)}, prec); },
                        [&](const LinearityRelation& r) {
                          return sh::con("LinearityRelation", {show(r, sh::appPrec)}, prec);
                        },
                    },
                    x.value);
}

// ---- Printed forms ------------------------------------------------------------------------------

platform::Doc pretty(const NonLinearityProof& x) {
  // The table is indexed by the position of the alternative: 0 is LinearTimesLinear and gives
  // "X*X", 3 is PowLinearExponent and gives "?^X". The entries must stay in variant order, and a
  // further alternative needs its own entry or the lookup runs past the end.
  static const char* const texts[] = {"X*X", "?/X", "X^?", "?^X"};
  return platform::text(texts[x.index()]);
}

// A linear value prints without its proof, while a nonlinear one names the kind of operation that
// caused it: for a DivideByLinear proof the text is "NonLinear[ ?/X ]". Provenances and the inner
// proofs are left out, so different values can print alike.
platform::Doc pretty(const Linearity& x) {
  return std::visit(Overloaded{
                        [](const Constant&) { return platform::text("Constant"); },
                        [](const Linear&) { return platform::text("Linear"); },
                        [](const NonLinear& l) {
                          return platform::text("NonLinear[") + platform::space() + pretty(l.proof) + platform::space() +
                                 platform::text("]");
                        },
                    },
                    x);
}

// The provenance of a mul, div or pow relation is not printed, so two such relations from
// different places look the same.
platform::Doc pretty(const LinearityRelation& x) {
  return std::visit(Overloaded{
                        [](const MaxLinearity&) { return platform::text("MaxLinearity"); },
                        [](const MulLinearity&) { return platform::text("MulLinearity"); },
                        [](const DivLinearity&) { return platform::text("DivLinearity"); },
                        [](const PowLinearity&) { return platform::text("PowLinearity"); },
                        [](const FunctionLinearity& f) {
                          return platform::text("FunctionLinearity[") + s::prettyFunctionPosition(f.position) +
                                 platform::text("]");
                        },
                        [](const QuantifierLinearity& q) {
                          return platform::text("QuantifierLinearity[") + s::prettyQuantifier(q.quantifier) +
                                 platform::text("]");
                        },
                    },
                    x);
}

// Standard constructors and functions print exactly as they do outside this vocabulary.
// convertBuiltin uses this text for the two kinds that have no standard counterpart.
platform::Doc pretty(const LinearityBuiltin& x) {
  return std::visit(Overloaded{
                        [](const LinearityConstructor& c) { return s::prettyBuiltinConstructor(c.constructor); },
                        [](const LinearityFunction& f) { return s::prettyBuiltinFunction(f.function); },
                        [](const Linearity& l) { return pretty(l); },
                        [](const LinearityRelation& r) { return pretty(r); },
                    },
                    x.value);
}

// ---- Binary forms -------------------------------------------------------------------------------

void encode(platform::ByteWriter& w, const LinearityProof& x) {
  // The tag is the index in the variant, and decodeLinearityProof switches on the same numbers.
  // Reordering the alternatives changes the format and makes data already written decode as
  // something else.
  w.tag(static_cast<std::uint8_t>(x.node().value.index()));
  std::visit(Overloaded{
                 [&](const QuantifiedVariableProvenance& q) {
                   s::encode(w, q.provenance);
                   w.text(q.name);
                 },
                 [&](const NetworkOutputProvenance& q) {
                   s::encode(w, q.provenance);
                   w.text(q.name);
                 },
                 [&](const LinFunctionProvenance& q) {
                   s::encode(w, q.provenance);
                   // The inner proof lies between the provenance and the position, so the position
                   // of the outermost link is written last. The reader has to keep to this order,
                   // as the data carries no field names.
                   encode(w, q.proof);
                   s::encode(w, q.position);
                 },
             },
             x.node().value);
}

// All four layouts begin with the provenance and one linearity proof, and the product adds a
// second proof. The decoder relies on this common start and reads it before it looks at the tag.
void encode(platform::ByteWriter& w, const NonLinearityProof& x) {
  w.tag(static_cast<std::uint8_t>(x.index()));
  std::visit(Overloaded{
                 [&](const LinearTimesLinear& q) {
                   s::encode(w, q.provenance);
                   encode(w, q.first);
                   encode(w, q.second);
                 },
                 [&](const DivideByLinear& q) {
                   s::encode(w, q.provenance);
                   encode(w, q.divisor);
                 },
                 [&](const PowLinearBase& q) {
                   s::encode(w, q.provenance);
                   encode(w, q.base);
                 },
                 [&](const PowLinearExponent& q) {
                   s::encode(w, q.provenance);
                   encode(w, q.exponent);
                 },
             },
             x);
}

void encode(platform::ByteWriter& w, const Linearity& x) {
  // Constant is complete after its tag. For the other two, exactly one of the tests below succeeds
  // and writes the proof, whose own tag follows directly.
  w.tag(static_cast<std::uint8_t>(x.index()));
  if (const auto* l = std::get_if<Linear>(&x)) encode(w, l->proof);
  if (const auto* l = std::get_if<NonLinear>(&x)) encode(w, l->proof);
}

void encode(platform::ByteWriter& w, const LinearityRelation& x) {
  w.tag(static_cast<std::uint8_t>(x.index()));
  std::visit(Overloaded{
                 [](const MaxLinearity&) {},
                 [&](const MulLinearity& r) { s::encode(w, r.provenance); },
                 [&](const DivLinearity& r) { s::encode(w, r.provenance); },
                 [&](const PowLinearity& r) { s::encode(w, r.provenance); },
                 [&](const FunctionLinearity& r) { s::encode(w, r.position); },
                 [&](const QuantifierLinearity& r) { s::encode(w, r.quantifier); },
             },
             x);
}

LinearityProof decodeLinearityProof(platform::ByteReader& r) {
  // The guard lives until this call returns, so it also spans the recursive read of an inner
  // proof. Each link of a chain holds one, which ties the count of live guards to the recursion
  // depth.
  auto nesting = r.nest();
  // The argument equals the number of alternatives, and the last one is handled by default. A new
  // alternative needs a larger argument here and a case of its own, or it would be read as a
  // function link.
  switch (r.tag(3)) {
    case 0: {
      // The provenance is read in its own statement because C++ does not fix the order in which
      // function arguments are evaluated. Reading both fields inside the call could take the text
      // first.
      Provenance p = s::decodeProvenance(r);
      return quantifiedVariableProof(std::move(p), r.text());
    }
    case 1: {
      Provenance p = s::decodeProvenance(r);
      return networkOutputProof(std::move(p), r.text());
    }
    default: {
      Provenance p = s::decodeProvenance(r);
      // The inner proof must be consumed completely before the position, which follows it in the
      // data. Only one read is left inside the call below, so the order of its arguments does not
      // matter.
      LinearityProof inner = decodeLinearityProof(r);
      return linFunctionProof(std::move(p), std::move(inner), s::decodeFunctionPosition(r));
    }
  }
}

NonLinearityProof decodeNonLinearityProof(platform::ByteReader& r) {
  std::uint8_t tag = r.tag(4);
  // These two fields are common to the four layouts, so they are read before the switch. An
  // alternative that starts differently could not share these reads.
  Provenance p = s::decodeProvenance(r);
  LinearityProof first = decodeLinearityProof(r);
  switch (tag) {
    case 0: {
      // Only the product has a second proof. Reading one for another tag would consume bytes that
      // belong to whatever comes next.
      LinearityProof second = decodeLinearityProof(r);
      return LinearTimesLinear{std::move(p), std::move(first), std::move(second)};
    }
    case 1:
      return DivideByLinear{std::move(p), std::move(first)};
    case 2:
      return PowLinearBase{std::move(p), std::move(first)};
    default:
      return PowLinearExponent{std::move(p), std::move(first)};
  }
}

Linearity decodeLinearity(platform::ByteReader& r) {
  // Tag 0 returns without reading further, matching an encoder that writes nothing after the tag
  // of Constant.
  switch (r.tag(3)) {
    case 0:
      return Constant{};
    case 1:
      return Linear{decodeLinearityProof(r)};
    default:
      return NonLinear{decodeNonLinearityProof(r)};
  }
}

LinearityRelation decodeLinearityRelation(platform::ByteReader& r) {
  // The cases follow the variant order used by the encoder: 0 is max, 1 to 3 carry a provenance, 4
  // a function position and 5, the default, a quantifier.
  switch (r.tag(6)) {
    case 0:
      return MaxLinearity{};
    case 1:
      return MulLinearity{s::decodeProvenance(r)};
    case 2:
      return DivLinearity{s::decodeProvenance(r)};
    case 3:
      return PowLinearity{s::decodeProvenance(r)};
    case 4:
      return FunctionLinearity{s::decodeFunctionPosition(r)};
    default:
      return QuantifierLinearity{s::decodeQuantifier(r)};
  }
}

// Counts everything except standard functions as a constructor, so linearities and relations are
// included along with the standard constructors.
bool isLinearityBuiltinConstructor(const LinearityBuiltin& b) {
  return !std::holds_alternative<LinearityFunction>(b.value);
}

// ---- Accessors ----------------------------------------------------------------------------------

Accessor<LinearityBuiltin, Unit> functionAccessor(const syntax::BuiltinFunction& f) {
  // An accessor is a pair: the first function recognises a builtin and the second builds it. There
  // is nothing to extract from a fixed function, so Unit just reports a match. Both closures keep
  // their own copy of f because the accessor outlives this call.
  return {[f](const LinearityBuiltin& b) -> std::optional<Unit> {
            const auto* g = std::get_if<LinearityFunction>(&b.value);
            // The pointer is tested first because g is null for the other kinds of builtin. The
            // comparison covers the whole function value and not just which alternative it is.
            if (g && g->function == f) return unit;
            return std::nullopt;
          },
          [f](const Unit&) { return LinearityBuiltin(LinearityFunction{f}); }};
}

namespace {
// The accessor of one standard constructor alternative C with payload P.
template <class C, class P, class Get, class Make>
Accessor<LinearityBuiltin, P> constructorAccessor(Get get, Make make) {
  // The payload lies two variants deep, so there are two tests: first that the builtin is a
  // standard constructor, then that this constructor is C. A failure at either level gives an
  // empty result, not an error. The functions get and make should be inverses, so that a payload
  // put in with one comes back unchanged from the other.
  return {[get](const LinearityBuiltin& b) -> std::optional<P> {
            const auto* c = std::get_if<LinearityConstructor>(&b.value);
            if (!c) return std::nullopt;
            const auto* x = std::get_if<C>(&c->constructor);
            if (!x) return std::nullopt;
            return get(*x);
          },
          [make](const P& p) { return LinearityBuiltin(LinearityConstructor{make(p)}); }};
}
}  // namespace

}  // namespace quorlan::linearity

namespace quorlan {

namespace s = syntax;
using namespace linearity;

// Starts a fresh hasher on each call, so the result depends on the builtin alone and not on what
// was hashed before.
std::uint64_t BuiltinTraits<LinearityBuiltin>::hash(const LinearityBuiltin& b) {
  Hasher h;
  linearity::hashInto(h, b);
  return h.value();
}

Expr<Builtin> ConvertableBuiltinTraits<LinearityBuiltin, Builtin>::convertBuiltin(const Provenance& p,
                                                                                 const LinearityBuiltin& b) {
  // Standard constructors and functions carry over with their contents unchanged and only lose the
  // linearity wrapper.
  if (const auto* c = std::get_if<LinearityConstructor>(&b.value))
    return Expr<Builtin>::Builtin(p, Builtin{c->constructor});
  if (const auto* f = std::get_if<LinearityFunction>(&b.value)) return Expr<Builtin>::Builtin(p, Builtin{f->function});
  // Linearities and relations do not exist in the standard vocabulary, so just their printed text
  // is passed on. What the printed form leaves out, such as the provenance of a relation, does not
  // survive the conversion.
  return cheatConvertBuiltin<Builtin>(p, linearity::pretty(b));
}

const Accessor<LinearityBuiltin, s::BuiltinConstructor>&
BuiltinHasStandardDataTraits<LinearityBuiltin>::accessBuiltinConstructor() {
  // The function returns a reference, so the accessor must outlive the call. A local static is
  // built on first use, and that initialisation is thread-safe. The accessors below follow the
  // same pattern.
  static const Accessor<LinearityBuiltin, s::BuiltinConstructor> a{
      [](const LinearityBuiltin& b) -> std::optional<s::BuiltinConstructor> {
        if (const auto* c = std::get_if<LinearityConstructor>(&b.value)) return c->constructor;
        return std::nullopt;
      },
      [](const s::BuiltinConstructor& c) { return LinearityBuiltin(LinearityConstructor{c}); }};
  return a;
}

const Accessor<LinearityBuiltin, s::BuiltinFunction>& BuiltinHasStandardDataTraits<LinearityBuiltin>::accessBuiltinFunction() {
  // Matches any standard function and hands it over whole, in contrast to functionAccessor, which
  // tests for one given function.
  static const Accessor<LinearityBuiltin, s::BuiltinFunction> a{
      [](const LinearityBuiltin& b) -> std::optional<s::BuiltinFunction> {
        if (const auto* f = std::get_if<LinearityFunction>(&b.value)) return f->function;
        return std::nullopt;
      },
      [](const s::BuiltinFunction& f) { return LinearityBuiltin(LinearityFunction{f}); }};
  return a;
}

const Accessor<LinearityBuiltin, std::int64_t>& BuiltinHasNatLiteralsTraits<LinearityBuiltin>::accessNatLitBuiltin() {
  // The literal is wrapped twice on the way in: make produces a BuiltinConstructor, and
  // constructorAccessor adds the linearity layer around it.
  static const auto a = constructorAccessor<s::NatLiteral, std::int64_t>(
      [](const s::NatLiteral& n) { return n.value; }, [](std::int64_t n) { return s::BuiltinConstructor{s::NatLiteral{n}}; });
  return a;
}

const Accessor<LinearityBuiltin, s::Tensor<std::int64_t>>&
BuiltinHasNatLiteralsTraits<LinearityBuiltin>::accessNatTensorLitBuiltin() {
  // The payload is the complete tensor of naturals. A single NatLiteral is another alternative and
  // does not match here, even though both hold natural numbers.
  static const auto a = constructorAccessor<s::NatTensorLiteral, s::Tensor<std::int64_t>>(
      [](const s::NatTensorLiteral& t) { return t.value(); },
      [](const s::Tensor<std::int64_t>& t) { return s::BuiltinConstructor{s::NatTensorLiteral{t}}; });
  return a;
}

const Accessor<LinearityBuiltin, Unit>& BuiltinHasNatLiteralsTraits<LinearityBuiltin>::accessAddNatBuiltin() {
  // Add is shared between domains, so the accessor is built from the Nat form. What it creates is
  // addition on naturals, the one that typeOfBuiltinFunction types as Nat -> Nat -> Nat.
  static const auto a = functionAccessor(s::Add{s::AddDomain::AddNat});
  return a;
}

const Accessor<LinearityBuiltin, Unit>& BuiltinHasNatLiteralsTraits<LinearityBuiltin>::accessMulNatBuiltin() {
  static const auto a = functionAccessor(s::Mul{s::MulDomain::MulNat});
  return a;
}

const Accessor<LinearityBuiltin, Unit>& BuiltinHasListLiteralsTraits<LinearityBuiltin>::accessNilBuiltin() {
  // Nil has no payload, so both directions go through unit. The element type is not part of the
  // builtin.
  static const auto a = constructorAccessor<s::Nil, Unit>([](const s::Nil&) { return unit; },
                                                          [](const Unit&) { return s::BuiltinConstructor{s::Nil{}}; });
  return a;
}

const Accessor<LinearityBuiltin, Unit>& BuiltinHasListLiteralsTraits<LinearityBuiltin>::accessConsBuiltin() {
  static const auto a = constructorAccessor<s::Cons, Unit>([](const s::Cons&) { return unit; },
                                                           [](const Unit&) { return s::BuiltinConstructor{s::Cons{}}; });
  return a;
}

const Accessor<LinearityBuiltin, Unit>& BuiltinHasListLiteralsTraits<LinearityBuiltin>::accessMapListBuiltin() {
  static const auto a = functionAccessor(s::MapList{});
  return a;
}

const Accessor<LinearityBuiltin, Unit>& BuiltinHasListLiteralsTraits<LinearityBuiltin>::accessFoldListBuiltin() {
  static const auto a = functionAccessor(s::FoldList{});
  return a;
}

const Accessor<LinearityBuiltin, Unit>& BuiltinHasIterateTraits<LinearityBuiltin>::accessIterateBuiltin() {
  // Building through this accessor gives the same builtin that vectorLiteralType applies and that
  // evalScheme recognises.
  static const auto a = functionAccessor(s::Iterate{});
  return a;
}

// These checks stop the build here, next to the definitions, if the vocabulary no longer meets an
// interface. Without them the error would first show up inside some generic template that uses it.
static_assert(BuiltinHasStandardData<LinearityBuiltin>);
static_assert(BuiltinHasNatLiterals<LinearityBuiltin>);
static_assert(BuiltinHasListLiterals<LinearityBuiltin>);
static_assert(BuiltinHasIterate<LinearityBuiltin>);

QUORLAN_INSTANTIATE_EXPR(LinearityBuiltin)
QUORLAN_INSTANTIATE_EXPR_SUBST(LinearityBuiltin)
QUORLAN_INSTANTIATE_VALUE(LinearityBuiltin)

}  // namespace quorlan
