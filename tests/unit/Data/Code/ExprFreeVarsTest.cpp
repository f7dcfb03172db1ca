// Free variables: the rewriting traversal of declaration references and the set of them.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Data/Code/ExprFixture.hpp"
#include "Data/Code/ExprFreeVars.hpp"

namespace quorlan::test {
namespace {

using Ids = std::set<Identifier>;

TEST(FreeVars, SetOfDeclarationsMentioned) {
  E f = fv("f"), g = fv("g");
  struct Case {
    const char* name;
    E e;
    Ids ids;
  };
  // A repeated mention counts once: the application case names f three times and g once. Record
  // names are not free variables, so the record access yields f alone, without R or S.
  const std::vector<Case> cases = {
      {"universe", type0(), {}},
      {"bound variable", bv(0), {}},
      {"hole", hole("h"), {}},
      {"meta", meta(1), {}},
      {"application and its argument, once each", app(f, {app(g, {f}), f}), {ident("f"), ident("g")}},
      {"only in a binder's type", E::Pi(noProvenance, binder("x", g), bv(0)), {ident("g")}},
      {"only in a let's bound expression", let(g, bv(0)), {ident("g")}},
      {"record field and accessed record", E::RecordAcc(noProvenance, E::Record(noProvenance, ident("R"), {{field("a"), f}}),
                                                       ident("S"), field("a")),
       {ident("f")}},
      {"nested application of a declaration", E::UnsafeApp(app(f, {bv(0)}), {ex(g)}), {ident("f"), ident("g")}},
  };
  for (const auto& c : cases) EXPECT_EQ(freeVarsIn(c.e), c.ids) << c.name;
}

// Records the calls of both functions; at a free variable it visits the arguments only when asked.
struct Recorder {
  // Entries read name/argument count at depth, such as "f/2 at 0", or "binder y at 0", in the
  // order of the calls. They are never cleared, so each traversal gets its own Recorder.
  std::vector<std::string> calls;
  bool recurseIntoArgs = false;
  // The number of binders whose bodies are being visited at the moment.
  int depth = 0;

  // The binder is logged at the depth outside it, and only the body runs one deeper. Lowering the
  // depth again afterwards keeps later siblings at the right level.
  E binder(const EBinder& b, const std::function<E()>& body) {
    calls.push_back("binder " + syntax::nameOf(b).value_or("_") + " at " + std::to_string(depth));
    ++depth;
    E result = body();
    --depth;
    return result;
  }

  // The arguments arrive untraversed, so declarations inside them are logged only if recurse is
  // called here. Either way the application is rebuilt with each argument's provenance, visibility
  // and relevance kept.
  E freeVar(const std::function<E(const E&)>& recurse, const Provenance& p, const Identifier& id,
            const std::vector<EArg>& args) {
    calls.push_back(id.name + "/" + std::to_string(args.size()) + " at " + std::to_string(depth));
    std::vector<EArg> out;
    for (const auto& a : args) out.push_back({a.provenance, a.visibility, a.relevance, recurseIntoArgs ? recurse(a.expr) : a.expr});
    return normAppList(E::FreeVar(p, id), std::move(out));
  }

  E run(const E& e) {
    return traverseFreeVarsM<Builtin>(
        [this](const EBinder& b, const std::function<E()>& body) { return binder(b, body); },
        [this](const auto& recurse, const Provenance& p, const Identifier& id, const std::vector<EArg>& args) {
          return freeVar(recurse, p, id, args);
        },
        e);
  }
};

TEST(FreeVars, TraversalCallsOncePerOccurrenceWithUntraversedArguments) {
  E a = app(fv("g"), {bv(0)}), b = fv("h");
  E e = app(fv("f"), {a, b});
  Recorder r;
  EXPECT_EQ(r.run(e), e);
  // g and h are missing because they occur only in the arguments of f, which this recorder leaves
  // alone.
  EXPECT_EQ(r.calls, (std::vector<std::string>{"f/2 at 0"}));

  Recorder deep{{}, true};
  EXPECT_EQ(deep.run(e), e);
  EXPECT_EQ(deep.calls, (std::vector<std::string>{"f/2 at 0", "g/1 at 0", "h/0 at 0"}));
}

TEST(FreeVars, TraversalOrderAndBinderDepths) {
  // The function of an application first, then the arguments in order.
  E e1 = app(bv(0), {fv("a"), fv("b")});
  // The head is a bound variable, so the traversal itself visits the arguments, and a and b are
  // seen although recurseIntoArgs is false.
  Recorder r1;
  EXPECT_EQ(r1.run(e1), e1);
  EXPECT_EQ(r1.calls, (std::vector<std::string>{"a/0 at 0", "b/0 at 0"}));

  // A Let: bound expression and binder type outside, body one binder deeper.
  E e2 = E::Let(noProvenance, fv("v"), binder("y", fv("T")), app(fv("body"), {bv(0)}));
  Recorder r2;
  EXPECT_EQ(r2.run(e2), e2);
  EXPECT_EQ(r2.calls, (std::vector<std::string>{"v/0 at 0", "T/0 at 0", "binder y at 0", "body/1 at 1"}));
}

TEST(FreeVars, NestedApplicationIsRebuiltFlat) {
  E nested = E::UnsafeApp(app(fv("f"), {bv(0)}), {ex(bv(1))});
  Recorder r;
  E out = r.run(nested);
  EXPECT_EQ(out, app(fv("f"), {bv(0), bv(1)}));
  // The function sees only the inner application and so counts one argument, not two. The
  // traversal then adds the outer argument to the result, which gives f applied to bv(0) and bv(1)
  // in one flat application.
  EXPECT_EQ(r.calls, (std::vector<std::string>{"f/1 at 0"}));
}

TEST(FreeVars, BinderFunctionMaySkipTheBodyAndFailuresStopTheTraversal) {
  E e = app(fv("f"), {lam(fv("inside")), fv("after")});
  Recorder r{{}, true};
  EXPECT_EQ(r.run(lam(fv("inside"))), lam(fv("inside")));
  // A binder function that does not run the body: the body it yields is used as it is.
  E skipped = traverseFreeVarsM<Builtin>([](const EBinder&, const auto&) { return hole("skipped"); },
                                         [](const auto&, const Provenance& p, const Identifier& id,
                                            const std::vector<EArg>&) { return E::FreeVar(p, id); },
                                         lam(fv("inside")));
  // Only the body is replaced; the lambda keeps its binder.
  EXPECT_EQ(skipped, lam(hole("skipped")));

  std::vector<std::string> seen;
  // The name is logged before the throw, so "inside" appears in seen. Arguments are visited in
  // order and the lambda comes first, so the exception leaves "after" unvisited. The results of
  // recurse are dropped, as only the visits matter here.
  auto failAtInside = [&](const auto& recurse, const Provenance& p, const Identifier& id, const std::vector<EArg>& args) {
    seen.push_back(id.name);
    if (id.name == "inside") throw std::runtime_error("stop");
    for (const auto& a : args) (void)recurse(a.expr);
    return E::FreeVar(p, id);
  };
  auto run = [&] { return traverseFreeVarsM<Builtin>([](const EBinder&, const auto& body) { return body(); }, failAtInside, e); };
  EXPECT_THROW((void)run(), std::runtime_error);
  EXPECT_EQ(seen, (std::vector<std::string>{"f", "inside"}));
}

}  // namespace
}  // namespace quorlan::test
