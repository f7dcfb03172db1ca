// Resolution of type-class operations and casts, and provenance setting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Type/Subsystem.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Data/Code/ExprTraverse.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;

// addTC and fromNatTC are type-class operations the pass has to replace, natToRat is a cast it has
// to expand, and addNat and natType are plain builtins it has to leave as they are.
const Builtin addNat = Builtin(s::BuiltinFunction(s::Add{s::AddDomain::AddNat}));
const Builtin addTC = Builtin(s::TypeClassOp(s::AddTC{}));
const Builtin fromNatTC = Builtin(s::TypeClassOp(s::FromNatTC{}));
const Builtin natToRat = Builtin(s::BuiltinCast(s::FromNat{s::FromNatDomain::FromNatToRat}));
const Builtin natType = Builtin(s::BuiltinType(s::NatType{}));

E natLit(std::int64_t n) { return builtin(Builtin(s::BuiltinConstructor(s::NatLiteral{n}))); }

// The program is a single function without parameters. Its declared type stays Nat whatever the
// body is, which does no harm because the tests run just the resolution pass on it, so bodies may
// even hold unbound variables such as `bv(0)`.
s::GenericProg<E> programWith(E body) {
  return {s::DefFunction<E>{prov(1), ident("f"), {}, builtin(natType), std::move(body)}};
}
// Needs a non-empty program whose first declaration is a function: `std::get` throws for another
// kind of declaration.
E bodyOf(const s::GenericProg<E>& p) { return std::get<s::DefFunction<E>>(p.front()).body; }

E resolveBody(E body) {
  testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
  return bodyOf(resolveInstanceArgumentsAndCasts(logger, programWith(std::move(body))));
}

// Application nodes are left out of the comparison, and the provenances stored on arguments and
// binders are not looked at, so a test must check those separately.
bool everyNodeHasProvenance(const E& e, const Provenance& p) {
  bool all = true;
  forEachSubExpr(e, [&](const E& x) {
    if (x.kind() != ExprKind::UnsafeApp && provenanceOf(x) != p) all = false;
  });
  return all;
}

TEST(InstanceResolution, OperationBecomesItsInstanceAppliedToTheLaterArguments) {
  // x + x, elaborated: AddTC {Nat} {Nat} {Nat} {instance} x x, the instance written at prov(9).
  const E instance = E::Lam(prov(9), binder("a", builtin(natType, prov(9))),
                            E::Lam(prov(9), binder("b", builtin(natType, prov(9))),
                                   normApp(builtin(addNat, prov(9)), {ex(bv(1, prov(9))), ex(bv(0, prov(9)))})));
  const E x = fv("x", prov(4));
  const E op = normApp(builtin(addTC, prov(2)), {im(builtin(natType)), im(builtin(natType)), im(builtin(natType)),
                                                 inst(instance), ex(x), ex(x)});
  const E out = resolveBody(op);
  // The three type arguments are dropped and the instance is applied to the two arguments after
  // it. Both lambdas have to be reduced away, since the expected term is the flat `addNat x x`.
  EXPECT_EQ(out, app(builtin(addNat), {x, x}));
  const auto* resolved = out.asApp();
  ASSERT_NE(resolved, nullptr);
  // Equality ignores provenance, so it needs its own checks: the resolved function takes the
  // operation's prov(2) instead of the instance's prov(9), while a substituted argument keeps its
  // own prov(4).
  EXPECT_EQ(provenanceOf(resolved->fun), prov(2));
  EXPECT_EQ(provenanceOf(resolved->args[0].expr), prov(4));
}

TEST(InstanceResolution, ProvenanceIsSetOnEveryExpressionNodeOnly) {
  // The argument and the binder carry prov(7) and the nodes around them prov(8), so the checks
  // below can tell a position that was rewritten to prov(3) from one that was kept.
  const EArg arg{prov(7), s::Explicit, Relevance::Relevant, fv("y", prov(8))};
  const EBinder b = binder("z", type0(prov(8)), s::Explicit, Relevance::Relevant, prov(7));
  const E e = E::Let(prov(8), normApp(fv("g", prov(8)), {arg}), b,
                     E::RecordAcc(prov(8), E::Record(prov(8), ident("R"), {{field("k"), meta(1)}}), ident("R"), field("k")));
  const E out = setProvenanceThroughout(prov(3), e);
  EXPECT_EQ(out, e);
  EXPECT_TRUE(everyNodeHasProvenance(out, prov(3)));
  const auto* let = out.asLet();
  EXPECT_EQ(let->binder.provenance, prov(7));
  EXPECT_EQ(let->bound.asApp()->args[0].provenance, prov(7));
}

TEST(InstanceResolution, OtherBuiltinsAreRebuiltUnchanged) {
  EXPECT_EQ(resolveBody(builtin(natType)), builtin(natType));
  const E applied = app(builtin(addNat), {natLit(1), natLit(2)});
  EXPECT_EQ(resolveBody(applied), applied);
}

TEST(InstanceResolution, PartsWithNothingToResolveAreKeptAsTheSameNodes) {
  // A let over a lambda and a record access: no type-class operation, no cast.
  const E plain = let(app(builtin(addNat), {natLit(1), bv(0)}),
                      lam(E::RecordAcc(prov(5), fv("r"), ident("R"), field("k")), "x", pi(builtin(natType))));
  const E kept = resolveBody(plain);
  // `sameNode` asks for the identical node, which is stronger than `==`: a rebuilt but equal copy
  // would fail here.
  EXPECT_TRUE(kept.sameNode(plain));

  // Beside an operation that is resolved, the untouched sibling is shared and the whole is the
  // same as a rebuild would give; an application of nothing but a bound variable stays flat.
  const E instance = lam(lam(app(builtin(addNat), {bv(1), bv(0)}), "b", builtin(natType)), "a", builtin(natType));
  const E op = normApp(builtin(addTC), {im(builtin(natType)), im(builtin(natType)), im(builtin(natType)),
                                        inst(instance), ex(natLit(3)), ex(natLit(4))});
  const E sibling = app(bv(0), {natLit(7)});
  const E mixed = app(fv("g"), {op, sibling});
  const E out = resolveBody(mixed);
  EXPECT_EQ(out, app(fv("g"), {app(builtin(addNat), {natLit(3), natLit(4)}), sibling})) << showExpr(out);
  ASSERT_NE(out.asApp(), nullptr);
  EXPECT_TRUE(out.asApp()->args[1].expr.sameNode(sibling));
  // The outer application has to be a new node because one of its arguments changed, even though
  // the other argument is shared.
  EXPECT_FALSE(out.sameNode(mixed));
}

TEST(InstanceResolution, CastExposedByAnInstanceIsExpandedToo) {
  // FromNatTC {instance} 5 {inDomain}, the instance being \n d -> FromNat(to Rat) n {d}.
  const E instance = lam(lam(normApp(builtin(natToRat), {ex(bv(1)), inst(bv(0))}), "d"), "n");
  // Applying the instance to the arguments after it gives `natToRat 5 {ok}`, so the cast first
  // appears during resolution. A pass that did not look again at the result of the reduction would
  // leave it behind.
  const E op = normApp(builtin(fromNatTC), {im(builtin(natType)), inst(instance), ex(natLit(5)), inst(fv("ok"))});
  const E out = resolveBody(op);
  const bool castLeft = foldBuiltins(
      [](bool acc, const Builtin& b) { return acc || std::holds_alternative<s::BuiltinCast>(b) ||
                                              std::holds_alternative<s::TypeClassOp>(b); },
      false, out);
  EXPECT_FALSE(castLeft) << showExpr(out);
  // The expanded cast collapses to a single builtin, so neither an application nor the `ok`
  // argument survives.
  EXPECT_EQ(out.kind(), ExprKind::Builtin) << showExpr(out);
}

TEST(InstanceResolution, OperationWithoutInstanceArgumentIsADeveloperError) {
  const std::string text =
      developerErrorText([] { resolveBody(normApp(builtin(addTC), {ex(natLit(1)), ex(natLit(2))})); });
  // `rfind` with start position 0 matches just at the beginning, which makes this a prefix test;
  // the printed operation that follows is left open.
  EXPECT_EQ(text.rfind("Malformed type class operation:", 0), 0u) << text;
}

TEST(InstanceResolution, PassIsLoggedWithTheResolvedProgram) {
  testing_support::RecordingLogger logger(LoggingLevel::MaxDetail);
  resolveInstanceArgumentsAndCasts(logger, programWith(natLit(1)));
  ASSERT_EQ(logger.messages.size(), 3u);
  EXPECT_EQ(logger.trimmed()[0], "Starting resolution of instance arguments and casts");
  EXPECT_NE(logger.messages[1].find("f"), std::string::npos);
}

}  // namespace
}  // namespace quorlan::test
