// A meta applied to the variables of its own context, held in one node: it must be
// indistinguishable from the application it stands for, and substitution must keep it one node
// where it only moves.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Data/Code/ExprBinary.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Data/Code/ExprSubst.hpp"

namespace quorlan::test {
namespace {

E compact(std::int64_t m, std::uint64_t arity, std::uint64_t shift, Provenance p = noProvenance) {
  return E::MetaOverContext(std::move(p), MetaID(m), arity, shift);
}

// `?m x(shift+arity-1) .. x(shift)` built argument by argument.
E expanded(std::int64_t m, std::uint64_t arity, std::uint64_t shift, Provenance p = noProvenance) {
  std::vector<EArg> args;
  for (std::uint64_t j = arity; j-- > 0;) args.push_back(ex(bv(static_cast<std::int64_t>(shift + j), p), p));
  return E::UnsafeApp(E::Meta(p, MetaID(m)), std::move(args));
}

platform::Bytes encoded(const E& e) {
  platform::ByteWriter w;
  encodeExpr(w, e);
  return w.take();
}

TEST(MetaOverContext, IsIndistinguishableFromItsExpandedForm) {
  struct Case {
    std::uint64_t arity, shift;
  };
  for (Case c : std::vector<Case>{{1, 0}, {3, 0}, {3, 2}, {40, 7}}) {
    const std::string at = std::to_string(c.arity) + "/" + std::to_string(c.shift);
    E one = compact(5, c.arity, c.shift, prov(3));
    E many = expanded(5, c.arity, c.shift, prov(3));
    EXPECT_EQ(one, many) << at;
    EXPECT_EQ(many, one) << at;
    EXPECT_EQ(one.hash(), many.hash()) << at;
    EXPECT_EQ(one.looseBound(), many.looseBound()) << at;
    EXPECT_TRUE(one.hasMeta()) << at;
    EXPECT_EQ(showExpr(one, 11), showExpr(many, 11)) << at;
    EXPECT_EQ(encoded(one), encoded(many)) << at;
    EXPECT_EQ(encoded(lam(one)), encoded(lam(many))) << at;
    EXPECT_EQ(expandMeta(one), many) << at;
    // Inside other nodes too: parents hash and compare alike.
    EXPECT_EQ(lam(app(fv("f"), {one})).hash(), lam(app(fv("f"), {many})).hash()) << at;
    EXPECT_EQ(lam(app(fv("f"), {one})), lam(app(fv("f"), {many}))) << at;
    // Decoding gives the expanded form, equal to both.
    platform::Bytes bytes = encoded(one);
    platform::ByteReader r(bytes);
    EXPECT_EQ(decodeExpr(r), one) << at;
  }
  // What tells them apart: another meta, another shift or arity, another argument list.
  E one = compact(5, 3, 1);
  EXPECT_NE(one, compact(6, 3, 1));
  EXPECT_NE(one, compact(5, 3, 2));
  EXPECT_NE(one, compact(5, 2, 1));
  EXPECT_NE(one, expanded(5, 3, 2));
  EXPECT_NE(one, meta(5));
  EXPECT_NE(one, E::UnsafeApp(meta(5), {ex(bv(3)), ex(bv(2)), im(bv(1))}));
  EXPECT_NE(one, E::UnsafeApp(meta(5), {ex(bv(3)), ex(bv(1)), ex(bv(2))}));
  EXPECT_NE(one.hash(), E::UnsafeApp(meta(5), {ex(bv(3)), ex(bv(2)), im(bv(1))}).hash());
  // Arity 0 is the bare meta.
  EXPECT_EQ(compact(5, 0, 0), meta(5));
  EXPECT_EQ(compact(5, 0, 0).hash(), meta(5).hash());
}

// The provenances of the arguments and of their variables come back as given, whether they are
// the meta's own, empty or others; a bare meta holds none of them beside its own (its node is one
// of the most numerous while a declaration is checked).
TEST(MetaOverContext, KeepsTheProvenancesOfItsArguments) {
  struct Case {
    Provenance arg, var;
  };
  for (const Case& c : std::vector<Case>{{prov(3), prov(3)}, {noProvenance, noProvenance}, {prov(4), prov(5)},
                                         {noProvenance, prov(3)}, {prov(3), noProvenance}}) {
    E one = E::MetaOverContext(prov(3), MetaID(5), 2, 1, c.arg, c.var);
    const auto* m = one.asMeta();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->provenance, prov(3));
    EXPECT_EQ(m->argProvenance(), c.arg);
    EXPECT_EQ(m->varProvenance(), c.var);
    const E many = expandMeta(one);
    ASSERT_TRUE(many.asApp());
    for (const auto& a : many.asApp()->args) {
      EXPECT_EQ(a.provenance, c.arg);
      EXPECT_EQ(a.expr.asBoundVar()->provenance, c.var);
    }
    // Moved under binders, it keeps them.
    const E liftedExpr = liftDBIndices(Lv(2), one);
    const auto* lifted = liftedExpr.asMeta();
    ASSERT_TRUE(lifted);
    EXPECT_EQ(lifted->argProvenance(), c.arg);
    EXPECT_EQ(lifted->varProvenance(), c.var);
  }
  EXPECT_EQ(meta(5).asMeta()->argProvenance(), noProvenance);
  EXPECT_LE(sizeof(node::Meta<Builtin>), sizeof(Provenance) + 40);
}

TEST(MetaOverContext, AppliedToMoreArgumentsItExpands) {
  E one = compact(2, 2, 0);
  E applied = normApp(one, {ex(fv("a"))});
  ASSERT_TRUE(applied.asApp());
  EXPECT_TRUE(applied.asApp()->fun.asMeta());
  EXPECT_EQ(applied.asApp()->fun.asMeta()->arity, 0u);
  EXPECT_EQ(applied, E::UnsafeApp(meta(2), {ex(bv(1)), ex(bv(0)), ex(fv("a"))}));
  EXPECT_EQ(E::UnsafeApp(one, {ex(fv("a"))}), applied);
}

TEST(MetaOverContext, SubstitutionAgreesWithTheExpandedForm) {
  E v = app(fv("g"), {bv(0)});
  struct Case {
    const char* name;
    E (*run)(const E&, const E&);
    bool staysOneNode;
  };
  const std::vector<Case> cases = {
      {"lift", [](const E& e, const E&) { return liftDBIndices(Lv(3), e); }, true},
      {"lower", [](const E& e, const E&) { return liftDBIndices(Lv(-1), e); }, true},
      {"value below the variables", [](const E& e, const E& v) { return substDBInto(v, e); }, true},
      {"value among the variables", [](const E& e, const E& v) { return substDBIntoAtLevel(Ix(2), v, e); }, false},
      {"value above the variables", [](const E& e, const E& v) { return substDBIntoAtLevel(Ix(9), v, e); }, true},
      {"arguments", [](const E& e, const E&) {
         return substArgs(lam(lam(liftDBIndices(Lv(2), e))), {ex(fv("a")), ex(fv("b"))});
       }, true},
      {"renaming", [](const E& e, const E&) {
         return substDBAll(Lv(0), [](Ix k) { return std::optional<Ix>(Ix(k.unIx + 1)); }, e);
       }, false},
      {"window around the variables lowered", [](const E& e, const E&) { return lowerDBIndicesIn(1, 9, 1, e); }, true},
      {"window through the variables lowered", [](const E& e, const E&) { return lowerDBIndicesIn(3, 9, 2, e); }, false},
      {"window above the variables", [](const E& e, const E&) { return lowerDBIndicesIn(6, 9, 2, e); }, true},
  };
  for (const Case& c : cases) {
    // At the root, with variables x4 .. x1, and under a binder where the lowest of them is bound.
    E one = compact(7, 4, 1), many = expanded(7, 4, 1);
    E got = c.run(one, v), want = c.run(many, v);
    EXPECT_EQ(got, want) << c.name << ": " << showExpr(got) << " vs " << showExpr(want);
    if (c.staysOneNode) {
      EXPECT_TRUE(isMetaOverContext(got)) << c.name;
    }
    // The same result or the same error.
    auto outcome = [&](const E& e) {
      std::string shown;
      std::string error = developerErrorText([&] { shown = showExpr(c.run(e, v)); });
      return shown.empty() ? error : shown;
    };
    EXPECT_EQ(outcome(lam(compact(7, 3, 0))), outcome(lam(expanded(7, 3, 0)))) << c.name << " under a binder";
  }
  // A shift below zero is the same error as for the expanded form.
  EXPECT_EQ(developerErrorText([] { liftDBIndices(Lv(-2), compact(7, 2, 1)); }),
            developerErrorText([] { liftDBIndices(Lv(-2), expanded(7, 2, 1)); }));
}

}  // namespace
}  // namespace quorlan::test
