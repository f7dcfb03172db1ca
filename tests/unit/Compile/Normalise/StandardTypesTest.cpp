// The standard evaluator on the typing rules whose types compute: the vector literal's and the
// stacking operation's types, instantiated and normalised.

#include <gtest/gtest.h>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Normalise/NBE.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Data/Builtin/Interface/Typing.hpp"
#include "Data/Code/DSLFixtures.hpp"

namespace quorlan {
namespace {

namespace s = syntax;
using X = Expr<Builtin>;
using V = Value<Builtin>;

const dsltest::Hand<Builtin> h{noProvenance};

X ty(s::BuiltinType t) { return h.bi(Builtin{t}); }
X natLitX(std::int64_t n) { return h.bi(Builtin{s::BuiltinConstructor{s::NatLiteral{n}}}); }
V natLitV(std::int64_t n) { return V::VBuiltin(Builtin{s::BuiltinConstructor{s::NatLiteral{n}}}); }
X vector(X a, X n) { return h.app(ty(s::VectorType{}), {h.ex(std::move(a)), h.exIrr(std::move(n))}); }
X tensor(X elem, X ds) { return h.app(ty(s::TensorType{}), {h.ex(std::move(elem)), h.exIrr(std::move(ds))}); }
X consX(X x, X xs) {
  return h.app(h.bi(Builtin{s::BuiltinConstructor{s::Cons{}}}), {h.im(ty(s::NatType{})), h.ex(std::move(x)), h.ex(std::move(xs))});
}

testing_support::RecordingLogger logger;
const FreeEnv<Builtin> freeEnv;

// The value read back at `depth`, a chain of Pi types opened and normalised binder by binder.
X normalForm(const V& v, Lv depth) {
  const auto* pi = v.asVPi();
  if (!pi) return quote<Builtin>(noProvenance, depth, v);
  X domain = quote<Builtin>(noProvenance, depth, pi->binder.type);
  V body = normaliseClosure<Builtin>(logger, freeEnv, depth, pi->binder, pi->closure);
  const auto& b = pi->binder;
  return X::Pi(noProvenance, ExprBinder<Builtin>{b.provenance, b.displayForm, b.visibility, b.relevance, domain},
               normalForm(body, depth.succ()));
}

// The type's leading Pi binders instantiated with the values in order, in normal form at `depth`.
X instantiate(const X& type, const std::vector<V>& values, Lv depth) {
  V v = eval<Builtin>(logger, freeEnv, {}, type);
  for (const V& value : values) {
    const auto* pi = v.asVPi();
    EXPECT_NE(pi, nullptr);
    if (!pi) return X::Hole(noProvenance, "not a Pi");
    v = evalClosure<Builtin>(logger, freeEnv, pi->closure, stripBinderType(pi->binder), value);
  }
  return normalForm(v, depth);
}

TEST(StandardTypes, VectorLiteralTypeCountsItsArguments) {
  X vecLit = fromDSL(noProvenance, typeOfVecLiteral<Builtin>());
  X rat = ty(s::RatType{});
  V ratV = V::VBuiltin(Builtin{s::BuiltinType{s::RatType{}}});
  EXPECT_EQ(showExpr(instantiate(vecLit, {ratV, natLitV(2)}, Lv(0))), showExpr(h.arrow(rat, h.arrow(rat, vector(rat, natLitX(2))))));
  EXPECT_EQ(instantiate(vecLit, {ratV, natLitV(0)}, Lv(0)), vector(rat, natLitX(0)));
}

TEST(StandardTypes, StackingNoSlicesGivesTheTensorTypeAtOnce) {
  X stack = fromDSL(noProvenance, typeOfStackTensor<Builtin>());
  X out = instantiate(stack, {V::VBoundVar(Lv(0)), natLitV(0), V::VBoundVar(Lv(1))}, Lv(2));
  EXPECT_EQ(out, tensor(h.bv(1), consX(natLitX(0), h.bv(0))));
}

}  // namespace
}  // namespace quorlan
