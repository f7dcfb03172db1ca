// Descoping expressions and values back into the named tree.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Compile/Descope.hpp"
#include "Data/Builtin/Interface/MiniVocabulary.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Syntax/Print/Print.hpp"
#include "Platform/Stack.hpp"

namespace quorlan {
namespace {

using namespace quorlan::test;
namespace s = quorlan::syntax;
using s::Name;
using V = Value<Builtin>;

// The helpers from here to names build expected trees by hand, with no provenance anywhere; tests
// that care about provenance read it from the result directly.
s::Expr var(const Name& n) { return s::mkVar(noProvenance, n); }
// An absent name gives an unnamed binder. The type defaults to the universe, which is what the
// binders in these tests have, so most expectations give only the name.
s::NamedBinder nbinder(std::optional<Name> name, s::Expr type = s::mkUniverse(noProvenance)) {
  return s::NamedBinder{noProvenance, s::mkDefaultBinderDisplayForm(name), s::Explicit, s::Relevant, std::move(type)};
}
// Puts all the arguments into one application node, each explicit. A curried chain would be a
// different tree.
s::Expr napp(s::Expr f, std::vector<s::Expr> args) {
  std::vector<s::NamedArg> as;
  for (auto& a : args) as.push_back(s::explicitArg(std::move(a)));
  return s::mkUnsafeApp(std::move(f), std::move(as));
}
NamedBoundCtx names(std::vector<std::optional<Name>> ns) { return NamedBoundCtx::fromVector(ns); }

// Both sides printed in the internal syntax, so a failure shows the trees.
#define EXPECT_TREE(actual, expected)                                                              \
  EXPECT_EQ(platform::layoutAsText(s::printInternal(actual)), platform::layoutAsText(s::printInternal(expected)))

TEST(Descope, Expressions) {
  // The lambda and its body carry different provenances, so the checks below can tell whether each
  // node kept its own. EXPECT_TREE can't show this: it compares printed text, and the expected
  // side has no provenance.
  E lamX = E::Lam(prov(2), binder("x"), bv(0, prov(3)));
  s::Expr naive = descopeExprNaively(lamX);
  // The naive strategy writes the raw index even though a binder named x is in reach.
  EXPECT_TREE(naive, s::mkLam(noProvenance, nbinder("x"), var("𝓲0")));
  // The provenances stay where they were.
  EXPECT_EQ(s::provenanceOf(naive), prov(2));
  EXPECT_EQ(s::provenanceOf(naive.as<s::named::Lam>()->body), prov(3));
  // The context starts empty, but going under the lambda adds x to it, so index 0 resolves to that
  // name.
  EXPECT_TREE(descopeExpr(lamX, names({})), s::mkLam(noProvenance, nbinder("x"), var("x")));

  // The first name in the list is index 0, the innermost binding, so index 1 gives y.
  EXPECT_TREE(descopeExpr(bv(1), names({"x", "y"})), var("y"));
  // An unnamed entry still takes up an index. It must not be skipped, or later indices would
  // resolve to the wrong names; its variable comes out as an underscore.
  EXPECT_TREE(descopeExpr(bv(1), names({"x", std::nullopt})), var("_"));
  EXPECT_TREE(descopeExpr(meta(12), names({})), s::mkHoleExpr(noProvenance, "?12"));
  // The named tree has no place for a level, so level 3 is dropped.
  EXPECT_TREE(descopeExpr(E::Universe(noProvenance, UniverseLevel(3)), names({})), s::mkUniverse(noProvenance));
  // Only the bare name survives; the module part of the identifier is lost.
  EXPECT_TREE(descopeExprInEmptyCtx(E::FreeVar(noProvenance, s::stdlibIdentifier("implies"))), var("implies"));

  // Records lose their identifiers; an access keeps its field.
  E record = E::Record(noProvenance, ident("R"), {{field("a"), fv("v")}});
  EXPECT_TREE(descopeExprInEmptyCtx(record), s::mkRecord(noProvenance, {{field("a"), var("v")}}));
  EXPECT_TREE(descopeExprInEmptyCtx(E::RecordAcc(noProvenance, fv("r"), ident("R"), field("a"))),
              s::mkRecordAcc(noProvenance, var("r"), field("a")));

  // A let's bound expression is named outside its binder, the body inside.
  E letE = E::Let(noProvenance, bv(0), binder("y"), app(bv(0), {bv(1)}));
  // Index 0 occurs twice with different meanings: in the bound expression it is x, while in the
  // body y has been pushed in front, so 0 is y and x has moved to 1.
  EXPECT_TREE(descopeExpr(letE, names({"x"})),
              s::mkLet(noProvenance, var("x"), nbinder("y"), napp(var("y"), {var("x")})));
}

TEST(Descope, ABuiltinConvertingToAnApplicationAbsorbsTheArguments) {
  using M = Expr<Mini>;
  M b = M::FreeVar(noProvenance, ident("b"));
  // Double takes one argument here but turns into a multiplication by the literal 2, so the
  // argument b has to join the 2 in the same argument list.
  M doubled = App(M::Builtin(noProvenance, Mini{MiniOp::Double}), {s::explicitArg(b)});
  s::Expr mul = s::mkBuiltin(noProvenance, Builtin{s::BuiltinFunction{s::Mul{s::MulDomain::MulNat}}});
  s::Expr two = s::mkBuiltin(noProvenance, Builtin{s::BuiltinConstructor{s::NatLiteral{2}}});
  s::Expr out = descopeExprInEmptyCtx(doubled);
  EXPECT_TREE(out, napp(mul, {two, var("b")}));
  ASSERT_TRUE(out.is<s::named::UnsafeApp>());
  // The function of the outer application must be the builtin itself. If the converted application
  // were simply applied to b, another application would stand here.
  EXPECT_TRUE(out.as<s::named::UnsafeApp>()->fun.is<s::named::Builtin>());
}

TEST(Descope, NamedDescopingOfAFreeIndexAborts) {
  // Index 0 in a context of size 0 is the smallest index that is out of range.
  std::string message = developerErrorText([] { descopeExprInEmptyCtx(bv(0)); });
  // Searching backwards from position 0 can only match at the start, so this is a prefix test and
  // the rest of the message is left open.
  EXPECT_EQ(message.rfind("During descoping found DeBruijn index 𝓲0 greater than the size '0'", 0), 0u) << message;
  // The naive strategy never fails, whatever the indices.
  EXPECT_TREE(descopeExprNaively(bv(41)), var("𝓲41"));
}

TEST(Descope, Values) {
  EXPECT_TREE(descopeValueNaively(V::VBoundVar(Lv(2))), var("𝓵2"));
  // A variable with a spine becomes an application. The argument has an unusual provenance and
  // visibility so that the checks below can see both being carried over.
  s::Expr withArg = descopeValueNaively(V::VBoundVar(Lv(2), {ValueArg<Builtin>{prov(5), s::Implicit(true), s::Relevant,
                                                                             V::VMeta(MetaID(1))}}));
  ASSERT_TRUE(withArg.is<s::named::UnsafeApp>());
  const auto& arg = withArg.as<s::named::UnsafeApp>()->args.at(0);
  EXPECT_EQ(arg.provenance, prov(5));
  EXPECT_EQ(arg.visibility, s::Implicit(true));
  EXPECT_TREE(arg.expr, s::mkHoleExpr(noProvenance, "?1"));
  EXPECT_TREE(descopeValueNaively(V::VMeta(MetaID(3))), s::mkHoleExpr(noProvenance, "?3"));
  EXPECT_TREE(descopeValueNaively(V::VFreeVar(s::stdlibIdentifier("f"))), var("f"));

  // A lambda: "ENV" applied to the environment's values, then the body.
  ValueBinder<Builtin> x{noProvenance, s::mkDefaultBinderDisplayForm(Name("x")), s::Explicit, s::Relevant,
                         V::VUniverse(UniverseLevel(0))};
  // With nothing captured, index 0 in the body is the lambda's own variable.
  V emptyClosure = V::VLam(x, Closure<Builtin>{BoundEnv<Builtin>(), bv(0, prov(6))});
  s::Expr env = var("ENV");
  EXPECT_TREE(descopeValueNaively(emptyClosure), s::mkLam(noProvenance, nbinder("x"), napp(env, {var("𝓲0")})));
  // The defined entry goes in first and the bound one on top. The newest entry is printed first,
  // so the expected order is level 0, then ?7.
  BoundEnv<Builtin> two = extendEnvWithBound(Lv(0), x, extendEnvWithDefined(V::VMeta(MetaID(7)), x, BoundEnv<Builtin>()));
  // Under the binder, index 0 is x, 1 is the bound entry and 2 is the defined one. The naive
  // strategy doesn't look this up: the body stays as index 2 beside the printed environment.
  V fullClosure = V::VPi(x, Closure<Builtin>{two, bv(2)});
  EXPECT_TREE(descopeValueNaively(fullClosure),
              s::mkPi(noProvenance, nbinder("x"), napp(env, {var("𝓵0"), s::mkHoleExpr(noProvenance, "?7"), var("𝓲2")})));

  // Named: levels from the context, the closure's body under its binder.
  NameCtx ctx = nameContextOf(names({"b", "a"}));
  // Levels count from the outermost binding while the list starts at the innermost. With two
  // names, level 0 is index 2 - 1 - 0 = 1, which is a.
  EXPECT_TREE(genericDescopeValue(VarStrategy::Named, ctx, V::VBoundVar(Lv(0))), var("a"));
  EXPECT_TREE(genericDescopeValue(VarStrategy::Named, ctx, emptyClosure),
              s::mkLam(noProvenance, nbinder("x"), napp(env, {var("x")})));

  // Record fields come out in key order.
  V rec = V::VRecord(ident("R"), s::FieldMap<V>({{field("b"), V::VMeta(MetaID(1))}, {field("a"), V::VMeta(MetaID(2))}}));
  EXPECT_TREE(descopeValueNaively(rec),
              s::mkRecord(noProvenance, {{field("a"), s::mkHoleExpr(noProvenance, "?2")},
                                         {field("b"), s::mkHoleExpr(noProvenance, "?1")}}));
}

TEST(Descope, DeepNesting) {
  // Under the sanitizers the frames are far larger: the depth runs on the large stack.
  platform::runWithLargeStack([] {
    const int depth = 10000;
    E e = bv(0);
    // The innermost lambda binds index 0, so the term is closed and can be descoped in an empty
    // context. The last step, i = 9999, is odd, which makes the outermost node an application.
    for (int i = 0; i < depth; ++i) e = (i % 2 == 0) ? E::Lam(noProvenance, binder("x"), e) : app(fv("f"), {e});
    s::Expr naive = descopeExprNaively(e);
    s::Expr named = descopeExprInEmptyCtx(e);
    EXPECT_TRUE(named.is<s::named::UnsafeApp>());
    // Printing walks the same deep tree, so it is put to the test at this depth too.
    EXPECT_FALSE(platform::layoutAsText(s::printInternal(naive)).empty());
  });
}

}  // namespace
}  // namespace quorlan
