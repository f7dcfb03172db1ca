/*
 * Checks the named expression tree: its constructors, equality, debug display, the merging of
 * applications, and the views that recognise binders hidden in applications. Small helpers build
 * nodes, without a position unless a test supplies one, so that provenance appears only where it
 * is being tested. The trees are either tiny or, in one test, 100000 levels deep, to show that
 * comparing, printing and freeing them do not use stack in proportion to their depth.
 */
#include <gtest/gtest.h>

#include "Syntax/Expr.hpp"

namespace quorlan::syntax {
namespace {

Provenance at(std::int32_t line, std::int32_t c1, std::int32_t c2) { return mkProvenance({line, c1}, {line, c2}); }

Expr var(const char* n, Provenance p = noProvenance) { return mkVar(std::move(p), n); }
Expr builtin(Builtin b, Provenance p = noProvenance) { return mkBuiltin(std::move(p), std::move(b)); }
Binder<Expr> binder(const char* n, Expr type) {
  return Binder<Expr>{noProvenance, mkDefaultBinderDisplayForm(std::string(n)), Explicit, Relevant, std::move(type)};
}

// x1 and (x2 and (... and xN)): a right-nested chain N deep.
Expr andChain(int n, Provenance p = noProvenance) {
  Expr e = var("last", p);
  // Each round moves the chain so far into the second argument, so for n = 2 the result is x and
  // (x and last).
  for (int i = 0; i < n; ++i)
    e = mkUnsafeApp(builtin(And{}, p), {explicitArg(var("x", p)), explicitArg(std::move(e))});
  return e;
}

TEST(NamedExpr, ConstructorPositions) {
  Expr u = mkUniverse(noProvenance);
  // These fix the position of each constructor in the variant; reordering the alternatives shifts
  // the indices and fails here.
  EXPECT_EQ(u.index(), 0u);
  EXPECT_EQ(mkUnsafeApp(u, {explicitArg(u)}).index(), 1u);
  EXPECT_EQ(mkPi(noProvenance, binder("x", u), u).index(), 2u);
  EXPECT_EQ(builtin(Not{}).index(), 3u);
  EXPECT_EQ(var("x").index(), 4u);
  EXPECT_EQ(mkHole(noProvenance, "x").index(), 5u);
  EXPECT_EQ(mkLet(noProvenance, u, binder("x", u), u).index(), 6u);
  EXPECT_EQ(mkLam(noProvenance, binder("x", u), u).index(), 7u);
  EXPECT_EQ(mkRecord(noProvenance, {}).index(), 8u);
  EXPECT_EQ(mkRecordAcc(noProvenance, u, FieldName{noProvenance, "f"}).index(), 9u);
}

TEST(NamedExpr, EqualityIgnoresProvenanceOnly) {
  EXPECT_EQ(andChain(3, at(1, 1, 2)), andChain(3, at(7, 3, 9)));
  EXPECT_NE(andChain(3), andChain(4));
  EXPECT_NE(var("x"), var("y"));
  EXPECT_NE(var("x"), mkHoleExpr(noProvenance, "x"));
  Expr u = mkUniverse(noProvenance);
  // Argument visibility by kind: inserted flags do not matter, kinds do.
  Arg<Expr> imp{noProvenance, Implicit(false), Relevant, u};
  Arg<Expr> impInserted{at(2, 1, 1), Implicit(true), Relevant, u};
  // The two applications differ in the argument's provenance as well as in the inserted flag, and
  // are still equal.
  EXPECT_EQ(mkUnsafeApp(var("f"), {imp}), mkUnsafeApp(var("f"), {impInserted}));
  EXPECT_NE(mkUnsafeApp(var("f"), {imp}), mkUnsafeApp(var("f"), {explicitArg(u)}));
  // Binder names take part.
  EXPECT_NE(mkLam(noProvenance, binder("x", u), u), mkLam(noProvenance, binder("y", u), u));
  // Record fields compare in order.
  FieldName a{noProvenance, "a"}, b{noProvenance, "b"};
  EXPECT_NE(mkRecord(noProvenance, {{a, u}, {b, var("v")}}), mkRecord(noProvenance, {{b, var("v")}, {a, u}}));
  EXPECT_EQ(mkRecordAcc(noProvenance, var("r"), a), mkRecordAcc(at(1, 1, 1), var("r"), FieldName{at(1, 3, 3), "a"}));
}

TEST(NamedExpr, DeepChainsAreComparedShownAndFreedWithoutRecursion) {
  const int depth = 100000;
  {
    // Built separately, so that comparing them has to walk both chains to the end.
    Expr a = andChain(depth);
    Expr b = andChain(depth);
    EXPECT_EQ(a, b);
    std::string shown = showExpr(a);
    // Only the start is compared; the full text holds 100000 nested applications.
    EXPECT_EQ(shown.rfind("UnsafeApp (Builtin  (BuiltinFunction And))", 0), 0u);
    // A deep cons list built through lambdas and lets, dropped by assignment.
    Expr list = builtin(Nil{});
    for (int i = 0; i < depth; ++i)
      list = mkUnsafeApp(builtin(Cons{}), {explicitArg(mkLam(noProvenance, binder("x", var("T")), var("x"))),
                                           explicitArg(std::move(list))});
    // Assigning over list frees the whole chain at this statement, while a, b and lets are freed
    // when the block closes, still inside the test.
    list = var("gone");
    Expr lets = var("z");
    for (int i = 0; i < depth; ++i) lets = mkLet(noProvenance, var("v"), binder("v", var("T")), std::move(lets));
  }
  SUCCEED();
}

TEST(NamedExpr, DebugDisplay) {
  Expr u = mkUniverse(at(1, 1, 4));
  // The provenance prints as nothing but its separating blank stays, hence the trailing space here
  // and the double spaces in the texts below.
  EXPECT_EQ(showExpr(u), "Universe ");
  EXPECT_EQ(showExpr(u, 11), "(Universe )");
  EXPECT_EQ(showExpr(mkHoleExpr(noProvenance, "x")), "Hole  \"x\"");
  EXPECT_EQ(showExpr(mkUnsafeApp(builtin(Neg{}), {explicitArg(var("x"))})),
            "UnsafeApp (Builtin  (BuiltinFunction (Neg NegRatTensor))) [Arg  Explicit Relevant (Var  \"x\")]");
  EXPECT_EQ(showExpr(mkLam(noProvenance, binder("x", u), var("x"))),
            "Lam  (Binder  (BinderDisplayForm (OnlyName \"x\") True) Explicit Relevant (Universe )) (Var  \"x\")");
  EXPECT_EQ(showExpr(mkRecordAcc(noProvenance, var("r"), FieldName{noProvenance, "f"})),
            "RecordAcc  (Var  \"r\") (FieldName  \"f\")");
  EXPECT_EQ(showExpr(mkRecord(noProvenance, {{FieldName{noProvenance, "f"}, u}})),
            "Record  [(FieldName  \"f\",Universe )]");
}

TEST(NamedExpr, ApplicationsMergeAndSpanTheirArguments) {
  Expr f = var("f", at(1, 1, 1));
  // With no arguments the same node comes back, so pointers are compared and not just contents.
  EXPECT_EQ(normAppList(f, {}).ptr(), f.ptr());
  // f is at column 1, a at column 3 and b at columns 5 to 9. Applying app to b adds to its
  // argument list and does not nest, so the result has two arguments, f as its function and a span
  // of 1 to 9.
  Expr app = normApp(f, {Arg<Expr>{at(1, 3, 3), Explicit, Relevant, var("a", at(1, 3, 3))}});
  Expr app2 = normApp(app, {Arg<Expr>{at(1, 5, 9), Explicit, Relevant, var("b", at(1, 5, 9))}});
  ASSERT_TRUE(app2.is<named::UnsafeApp>());
  EXPECT_EQ(app2.as<named::UnsafeApp>()->args.size(), 2u);
  EXPECT_TRUE(app2.as<named::UnsafeApp>()->fun.is<named::Var>());
  EXPECT_EQ(provenanceOf(app2), mkProvenance({1, 1}, {1, 9}));
  // An unmerged nested application spans all of it as well.
  Expr nested = mkUnsafeApp(app, {Arg<Expr>{at(1, 5, 9), Explicit, Relevant, var("b")}});
  EXPECT_EQ(provenanceOf(nested), mkProvenance({1, 1}, {1, 9}));
  // An argument without a position leaves the span as it was, that of f alone.
  EXPECT_EQ(provenanceOf(mkUnsafeApp(f, {explicitArg(var("a"))})), f.as<named::Var>()->provenance);
}

TEST(NamedExpr, HolesGetTheLibraryPrefix) {
  EXPECT_EQ(mkHole(noProvenance, "x").as<named::Hole>()->name, "_x");
  // The prefix is added even when the name already starts with it, so different names stay
  // different. mkHoleExpr, used in the display test, takes its name as given.
  EXPECT_EQ(mkHole(noProvenance, "_x").as<named::Hole>()->name, "__x");
  EXPECT_EQ(mkHole(noProvenance, "").as<named::Hole>()->name, "_");
  EXPECT_EQ(mkHole(noProvenance, "typeOf[2]").as<named::Hole>()->name, "_typeOf[2]");
}

TEST(NamedExpr, BinderSugar) {
  Expr u = mkUniverse(noProvenance);
  Expr lam = mkLam(noProvenance, binder("x", u), var("x"));
  struct Row {
    Builtin head;
    std::optional<BinderType> kind;
  };
  // The last two rows are applied to a lambda like the others but must give no view, so the head
  // builtin decides and not the shape of the arguments alone.
  const Row rows[] = {
      {QuantifierTC{Quantifier::Exists}, QuantifierBinder{Quantifier::Exists}},
      {QuantifyRatTensor{Quantifier::Forall}, QuantifierBinder{Quantifier::Forall}},
      {QuantifyIndex{Quantifier::Exists}, QuantifierBinder{Quantifier::Exists}},
      {ForeachTC{}, ForeachBinder{}},
      {ForeachTensor{}, ForeachBinder{}},
      {ForeachVector{}, ForeachBinder{}},
      {Not{}, std::nullopt},
      {QuantifyInList{Quantifier::Forall}, std::nullopt},
  };
  for (const auto& r : rows) {
    // The lambda counts whatever the visibility of the last argument.
    Expr app = mkUnsafeApp(builtin(r.head), {Arg<Expr>{noProvenance, Implicit(true), Relevant, u},
                                            Arg<Expr>{noProvenance, Instance(true), Relevant, lam}});
    auto view = getBinder(app);
    // Must hold before r.kind is dereferenced below: once both sides agree, a view implies that a
    // kind is present.
    ASSERT_EQ(view.has_value(), r.kind.has_value()) << showBuiltin(r.head);
    if (view) {
      EXPECT_EQ(view->kind, *r.kind);
      EXPECT_EQ(nameOf(view->binder), "x");
      EXPECT_EQ(view->body, var("x"));
    }
  }
  // The head is right, but the last argument is a variable and not a lambda, so there is no binder
  // to show.
  EXPECT_FALSE(getBinder(mkUnsafeApp(builtin(ForeachTC{}), {explicitArg(var("f"))})).has_value());
  EXPECT_TRUE(std::holds_alternative<PiBinder>(getBinder(mkPi(noProvenance, binder("x", u), u))->kind));
  EXPECT_TRUE(std::holds_alternative<LamBinder>(getBinder(lam)->kind));
  // A let has its own view because it carries a bound value besides the binder; a lambda gives
  // none.
  auto let = getLetBinder(mkLet(noProvenance, var("v"), binder("x", u), var("x")));
  ASSERT_TRUE(let.has_value());
  EXPECT_EQ(let->bound, var("v"));
  EXPECT_FALSE(getLetBinder(lam).has_value());
}

}  // namespace
}  // namespace quorlan::syntax
