// The standard vocabulary's typing table and typing flags. Expected types are written out by hand
// as core expressions; the listing of every builtin's type is an approval file that a reviewer
// reads, compared on every run and rewritten when QUORLAN_UPDATE_APPROVALS=1.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Print/Pretty.hpp"
#include "Data/Builtin/Standard/Typable.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Syntax/Error.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;
using s::Explicit;
using s::Irrelevant;
using s::Relevant;

// ---- A declaration context standing in for the checker's ---------------------------------------

struct FakeDecls final : DeclTypeLookup<Builtin> {
  std::vector<std::pair<Identifier, E>> entries;

  E declType(const Identifier& identifier) const override {
    for (const auto& [id, type] : entries)
      if (id == identifier) return type;
    s::developerError(platform::text("Declaration " + s::identifierText(identifier) + " not found in context"));
  }
};

E typeOf(const Builtin& b, const Provenance& p = prov(5, 2)) { return typeStandardBuiltin(FakeDecls(), p, b); }

// ---- Expected types, written out ------------------------------------------------------------------

E ty(s::BuiltinType t) { return builtin(Builtin{std::move(t)}); }
E natT() { return ty(s::NatType{}); }
EArg irr(E e) { return EArg{noProvenance, Explicit, Irrelevant, std::move(e)}; }
E index(E size) { return E::UnsafeApp(ty(s::IndexType{}), {irr(std::move(size))}); }
E listOf(E elem) { return E::UnsafeApp(ty(s::ListType{}), {ex(std::move(elem))}); }
// Tensor Rat .(Nil {Nat})
E scalar() {
  E nil = E::UnsafeApp(builtin(Builtin{s::BuiltinConstructor{s::Nil{}}}), {im(natT(), true)});
  return E::UnsafeApp(ty(s::TensorType{}), {ex(ty(s::RatType{})), irr(nil)});
}
E cls(s::TypeClass c) { return builtin(Builtin{std::move(c)}); }

E piOf(std::optional<std::string> name, Visibility v, Relevance r, E type, E body) {
  return E::Pi(noProvenance, binder(std::move(name), std::move(type), v, r), std::move(body));
}
E implicitPi(const std::string& name, E type, E body) {
  return piOf(name, s::Implicit(false), Relevant, std::move(type), std::move(body));
}
E arrow(E domain, E codomain) { return piOf(std::nullopt, Explicit, Relevant, std::move(domain), std::move(codomain)); }
// Type → … → Type over the given parameter types.
E classType(std::vector<E> params) {
  E out = type0();
  for (auto it = params.rbegin(); it != params.rend(); ++it) out = arrow(*it, out);
  return out;
}

// ---- Casts and operations ---------------------------------------------------------------------

TEST(StandardTyping, NaturalToIndexCast) {
  // .{n : Nat} → (x : Nat) → .{{NatInDomainConstraint x (Index .n)}} → Index .n
  const E inDomain = E::UnsafeApp(builtin(Builtin{s::NatInDomainConstraint{}}), {ex(bv(0)), ex(index(bv(1)))});
  const E expected = piOf("n", s::Implicit(false), Irrelevant, natT(),
                          arrow(natT(), piOf(std::nullopt, s::Instance(false), Irrelevant, inDomain, index(bv(2)))));
  EXPECT_EQ(typeOf(Builtin{s::BuiltinCast{s::FromNat{s::FromNatDomain::FromNatToIndex}}}), expected);
}

TEST(StandardTyping, LiteralCastsAndOperationsUseTheRationalScalar) {
  // NatLit(T) = (x : Nat) → .{{NatInDomainConstraint x T}} → T, T built under two binders.
  auto natLit = [](const std::function<E(int)>& target) {
    const E inDomain = E::UnsafeApp(builtin(Builtin{s::NatInDomainConstraint{}}), {ex(bv(0)), ex(target(1))});
    return arrow(natT(), piOf(std::nullopt, s::Instance(false), Irrelevant, inDomain, target(2)));
  };
  const E hasRatLits = E::UnsafeApp(cls(s::HasRatLits{}), {ex(bv(0))});
  const E hasNatLits = E::UnsafeApp(cls(s::HasNatLits{}), {ex(bv(0))});
  const std::vector<std::pair<Builtin, E>> rows{
      {s::BuiltinCast{s::FromNat{s::FromNatDomain::FromNatToNat}}, natLit([](int) { return natT(); })},
      {s::BuiltinCast{s::FromNat{s::FromNatDomain::FromNatToRat}}, natLit([](int) { return scalar(); })},
      {s::BuiltinCast{s::FromRat{}}, arrow(scalar(), scalar())},
      {s::TypeClassOp{s::FromRatTC{}},
       implicitPi("t", type0(), piOf(std::nullopt, s::Instance(false), Relevant, hasRatLits, arrow(scalar(), bv(2))))},
      {s::TypeClassOp{s::FromNatTC{}},
       implicitPi("t", type0(), piOf(std::nullopt, s::Instance(false), Relevant, hasNatLits,
                                     natLit([](int depth) { return bv(depth + 1); })))},
  };
  for (const auto& [b, expected] : rows) EXPECT_EQ(typeOf(b), expected) << s::showBuiltin(b);
}

TEST(StandardTyping, TensorTypeOperationHasExplicitLeadingBinders) {
  // (Type) → .(List Nat) → {{IsTensorType t .dims}} → Type
  const E constraint = E::UnsafeApp(cls(s::IsTensorType{}), {ex(bv(1)), irr(bv(0))});
  const E expected = arrow(type0(), piOf(std::nullopt, Explicit, Irrelevant, listOf(natT()),
                                         piOf(std::nullopt, s::Instance(false), Relevant, constraint, type0())));
  EXPECT_EQ(typeOf(Builtin{s::TypeClassOp{s::TensorTypeTC{}}}), expected);
}

TEST(StandardTyping, NatInDomainConstraint) {
  // {A : Type} → Nat → A → Type
  EXPECT_EQ(typeOf(Builtin{s::NatInDomainConstraint{}}), implicitPi("A", type0(), arrow(natT(), arrow(bv(1), type0()))));
}

TEST(StandardTyping, ComparisonOperationKeepsItsOperator) {
  // {t1 t2 t3 : Type} → {{HasCompare Gt t1 t2 t3}} → t1 → t2 → t3
  const E constraint = E::UnsafeApp(cls(s::HasCompare{s::ComparisonOp::Gt}), {ex(bv(2)), ex(bv(1)), ex(bv(0))});
  const E expected = implicitPi(
      "t1", type0(),
      implicitPi("t2", type0(),
                 implicitPi("t3", type0(),
                            piOf(std::nullopt, s::Instance(false), Relevant, constraint, arrow(bv(3), arrow(bv(3), bv(3)))))));
  EXPECT_EQ(typeOf(Builtin{s::TypeClassOp{s::CompareTC{s::ComparisonOp::Gt}}}), expected);
}

TEST(StandardTyping, ClassTypes) {
  const E t = type0();
  const std::vector<std::pair<s::TypeClass, E>> rows{
      {s::HasCompare{s::ComparisonOp::Ne}, classType({t, t, t})},
      {s::HasQuantifier{s::Quantifier::Exists}, classType({t})},
      {s::HasAdd{}, classType({t, t, t})},
      {s::HasSub{}, classType({t, t, t})},
      {s::HasMul{}, classType({t, t, t})},
      {s::HasDiv{}, classType({t, t, t})},
      {s::HasNeg{}, classType({t, t})},
      {s::HasMap{}, classType({arrow(t, t)})},
      {s::HasFold{}, classType({arrow(t, t)})},
      {s::HasAt{}, classType({t, t, t})},
      {s::HasForeach{}, classType({t, t, t})},
      {s::HasNatLits{}, classType({t})},
      {s::HasRatLits{}, classType({t})},
      {s::HasVecLits{}, classType({t, t, natT()})},
      {s::HasQuantifierIn{s::Quantifier::Forall}, classType({t, t, t})},
      {s::IsTensorType{}, arrow(t, piOf(std::nullopt, Explicit, Irrelevant, listOf(natT()), t))},
      {s::ValidParameterType{s::ParameterSort::NonInferable}, classType({t})},
      {s::ValidParameterType{s::ParameterSort::Inferable}, classType({t})},
      {s::ValidPropertyType{}, classType({t})},
      {s::ValidNetworkType{}, classType({t})},
      {s::ValidNetworkTensorType{}, classType({t})},
      {s::ValidDatasetType{}, classType({t})},
      {s::ValidDatasetListElementType{}, classType({t})},
      {s::ValidDatasetTensorElementType{}, classType({t})},
  };
  for (const auto& [c, expected] : rows) EXPECT_EQ(typeOf(Builtin{c}), expected) << s::showTypeClass(c);
}

// ---- Every builtin --------------------------------------------------------------------------------

// Every alternative of a variant, default-constructed.
template <class V, class F>
void forEachAlternative(F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::variant_alternative_t<I, V>{}), ...);
  }(std::make_index_sequence<std::variant_size_v<V>>{});
}

// One builtin per payload variant: every domain, quantifier and parameter sort; the six
// comparisons of the comparison class and operation; a sample tensor of each literal kind.
// Derived functions are typed by the standard library's declarations and are not listed.
std::vector<Builtin> everyStandardBuiltin() {
  using Op = s::ComparisonOp;
  using Q = s::Quantifier;
  std::vector<Builtin> out;
  auto add = [&out](const auto& member) {
    using M = std::decay_t<decltype(member)>;
    if constexpr (std::is_same_v<M, s::Add>) {
      for (auto d : {s::AddDomain::AddNat, s::AddDomain::AddRatTensor}) out.push_back(s::Add{d});
    } else if constexpr (std::is_same_v<M, s::Mul>) {
      for (auto d : {s::MulDomain::MulNat, s::MulDomain::MulRatTensor}) out.push_back(s::Mul{d});
    } else if constexpr (std::is_same_v<M, s::FromNat>) {
      for (auto d : {s::FromNatDomain::FromNatToNat, s::FromNatDomain::FromNatToIndex, s::FromNatDomain::FromNatToRat})
        out.push_back(s::FromNat{d});
    } else if constexpr (std::is_same_v<M, s::HasCompare> || std::is_same_v<M, s::CompareTC>) {
      for (Op op : {Op::Le, Op::Lt, Op::Ge, Op::Gt, Op::Eq, Op::Ne}) out.push_back(M{op});
    } else if constexpr (std::is_same_v<M, s::QuantifyRatTensor> || std::is_same_v<M, s::HasQuantifier> ||
                         std::is_same_v<M, s::HasQuantifierIn> || std::is_same_v<M, s::QuantifierTC>) {
      for (Q q : {Q::Forall, Q::Exists}) out.push_back(M{q});
    } else if constexpr (std::is_same_v<M, s::ValidParameterType>) {
      for (auto sort : {s::ParameterSort::Inferable, s::ParameterSort::NonInferable}) out.push_back(M{sort});
    } else if constexpr (std::is_same_v<M, s::IndexLiteral> || std::is_same_v<M, s::NatLiteral>) {
      out.push_back(M{3});
    } else if constexpr (std::is_same_v<M, s::BoolTensorLiteral>) {
      out.push_back(M{s::fromVector<bool>({2}, {true, false})});
    } else if constexpr (std::is_same_v<M, s::NatTensorLiteral>) {
      out.push_back(M{s::fromVector<std::int64_t>({2, 1}, {1, 2})});
    } else if constexpr (std::is_same_v<M, s::RatTensorLiteral>) {
      out.push_back(M{s::fromVector<mpq_class>({2}, {mpq_class(1, 2), mpq_class(3)})});
    } else {
      out.push_back(member);
    }
  };
  forEachAlternative<s::BuiltinConstructor>(add);
  forEachAlternative<s::BuiltinFunction>(add);
  forEachAlternative<s::BuiltinType>(add);
  forEachAlternative<s::BuiltinCast>(add);
  forEachAlternative<s::TypeClass>(add);
  forEachAlternative<s::TypeClassOp>(add);
  out.push_back(s::NatInDomainConstraint{});
  return out;
}

// Calls `f` on every provenance of the expression: nodes, arguments and binders; the nodes of
// `skipped` are left out.
void forEachProvenance(const E& e, const std::function<void(const Provenance&)>& f,
                       const std::function<void(const EBinder&)>& onBinder, const std::vector<E>& skipped = {}) {
  if (std::any_of(skipped.begin(), skipped.end(), [&](const E& x) { return x.sameNode(e); })) return;
  switch (e.kind()) {
    case ExprKind::UnsafeApp: {
      const auto* app = e.asApp();
      forEachProvenance(app->fun, f, onBinder, skipped);
      for (const EArg& a : app->args) {
        f(a.provenance);
        forEachProvenance(a.expr, f, onBinder, skipped);
      }
      return;
    }
    case ExprKind::Pi: {
      const auto* pi = e.asPi();
      f(pi->provenance);
      f(pi->binder.provenance);
      onBinder(pi->binder);
      forEachProvenance(pi->binder.type, f, onBinder, skipped);
      forEachProvenance(pi->result, f, onBinder, skipped);
      return;
    }
    case ExprKind::Lam: {
      const auto* lam = e.asLam();
      f(lam->provenance);
      f(lam->binder.provenance);
      onBinder(lam->binder);
      forEachProvenance(lam->binder.type, f, onBinder, skipped);
      forEachProvenance(lam->body, f, onBinder, skipped);
      return;
    }
    case ExprKind::Universe:
    case ExprKind::Builtin:
    case ExprKind::BoundVar:
      f(provenanceOf(e));
      return;
    default:
      ADD_FAILURE() << "unexpected node in a builtin's type: " << showExpr(e);
  }
}

// Every node's cached hash, loose bound and meta bit are those a node built from its fields would
// compute: a copied type takes them from the type it copies rather than computing them again.
void expectCachesOfFreshNodes(const E& e) {
  std::optional<E> fresh;
  switch (e.kind()) {
    case ExprKind::Universe:
      fresh = E::Universe(noProvenance, e.asUniverse()->level);
      break;
    case ExprKind::UnsafeApp:
      fresh = E::UnsafeApp(e.asApp()->fun, e.asApp()->args);
      expectCachesOfFreshNodes(e.asApp()->fun);
      for (const EArg& a : e.asApp()->args) expectCachesOfFreshNodes(a.expr);
      break;
    case ExprKind::Pi:
      fresh = E::Pi(noProvenance, e.asPi()->binder, e.asPi()->result);
      expectCachesOfFreshNodes(e.asPi()->binder.type);
      expectCachesOfFreshNodes(e.asPi()->result);
      break;
    case ExprKind::Lam:
      fresh = E::Lam(noProvenance, e.asLam()->binder, e.asLam()->body);
      expectCachesOfFreshNodes(e.asLam()->binder.type);
      expectCachesOfFreshNodes(e.asLam()->body);
      break;
    case ExprKind::Builtin:
      fresh = E::Builtin(noProvenance, e.asBuiltin()->builtin);
      break;
    case ExprKind::BoundVar:
      fresh = E::BoundVar(noProvenance, e.asBoundVar()->ix);
      break;
    default:
      ADD_FAILURE() << "unexpected node in a builtin's type: " << showExpr(e);
      return;
  }
  EXPECT_EQ(e.hash(), fresh->hash()) << showExpr(e);
  EXPECT_EQ(e.looseBound(), fresh->looseBound()) << showExpr(e);
  EXPECT_EQ(e.hasMeta(), fresh->hasMeta()) << showExpr(e);
}

// The classes at the heads of the instance binders' types along a type's own binders.
std::vector<E> classHeads(const E& type) {
  std::vector<E> heads;
  for (const E* rest = &type; const auto* pi = rest->asPi(); rest = &pi->result)
    if (const auto* app = pi->binder.type.asApp(); app && s::isInstance(pi->binder.visibility))
      heads.push_back(app->fun);
  return heads;
}

// Types are built once and copied for each occurrence: each copy, the first one included, carries
// the provenance of its own occurrence and none of another's (and the cached fields of nodes built
// afresh), but for the classes at the heads of
// its instance binders' types, which only ever make instance goals: one node without provenance,
// shared by every copy.
TEST(StandardTyping, EveryTypeIsStableAndCarriesTheGivenProvenanceEverywhere) {
  const std::vector<Provenance> provenances{prov(12, 4), prov(3, 9), noProvenance, prov(12, 4)};
  std::size_t sharedHeads = 0;
  for (const Builtin& b : everyStandardBuiltin()) {
    SCOPED_TRACE(s::showBuiltin(b));
    const E first = typeOf(b, provenances.front());
    const std::vector<E> firstHeads = classHeads(first);
    sharedHeads += firstHeads.size();
    for (const Provenance& p : provenances) {
      const E type = typeOf(b, p);
      EXPECT_EQ(type, first);
      expectCachesOfFreshNodes(type);
      const std::vector<E> heads = classHeads(type);
      ASSERT_EQ(heads.size(), firstHeads.size());
      for (std::size_t i = 0; i < heads.size(); ++i) {
        EXPECT_NE(heads[i].asBuiltin(), nullptr);
        EXPECT_TRUE(heads[i].sameNode(firstHeads[i]));
        EXPECT_TRUE(provenanceOf(heads[i]).isEmpty());
      }
      int wrong = 0;
      forEachProvenance(
          type, [&](const Provenance& q) { wrong += q == p ? 0 : 1; },
          [](const EBinder& binder) { EXPECT_FALSE(binder.visibility.inserted); }, heads);
      EXPECT_EQ(wrong, 0) << provenanceText(p);
    }
  }
  EXPECT_GT(sharedHeads, 0u);
}

// At the empty provenance every call gives the same shared expression: no copy per occurrence.
TEST(StandardTyping, TypesWithoutProvenanceAreShared) {
  for (const Builtin& b : {Builtin{s::TypeClassOp{s::AddTC{}}}, Builtin{s::TypeClassOp{s::FromNatTC{}}},
                           Builtin{s::TypeClass{s::HasAdd{}}}, Builtin{s::BuiltinFunction{s::And{}}}}) {
    SCOPED_TRACE(s::showBuiltin(b));
    EXPECT_TRUE(typeOf(b, noProvenance).sameNode(typeOf(b, noProvenance)));
    EXPECT_FALSE(typeOf(b, prov(1, 1)).sameNode(typeOf(b, prov(1, 1))));
  }
}

// A copy holds one node for equal parts of its type: `{A B C : Type}` one `Type`, the three
// occurrences of the variable that stands for A, B and C past the instance binder one variable.
TEST(StandardTyping, ACopyHoldsOneNodeForEqualParts) {
  const E add = typeOf(Builtin{s::TypeClassOp{s::AddTC{}}}, prov(4, 7));
  std::vector<E> binderTypes;
  const E* rest = &add;
  while (const auto* pi = rest->asPi()) {
    binderTypes.push_back(pi->binder.type);
    rest = &pi->result;
  }
  ASSERT_EQ(binderTypes.size(), 6u);
  EXPECT_TRUE(binderTypes[0].sameNode(binderTypes[1]) && binderTypes[1].sameNode(binderTypes[2]));
  EXPECT_TRUE(binderTypes[4].sameNode(binderTypes[5]) && binderTypes[5].sameNode(*rest));
  EXPECT_EQ(*rest, bv(3));
}

// A natural or an index literal's type does not depend on its value, a tensor literal's does.
TEST(StandardTyping, LiteralTypesFollowTheirValueOnlyForTensors) {
  auto nat = [](std::int64_t v) { return Builtin{s::BuiltinConstructor{s::NatLiteral{v}}}; };
  auto index = [](std::int64_t v) { return Builtin{s::BuiltinConstructor{s::IndexLiteral{v}}}; };
  auto tensor = [](s::TensorShape shape) {
    return Builtin{s::BuiltinConstructor{s::NatTensorLiteral{s::ConstantTensor<std::int64_t>(std::move(shape), 1)}}};
  };
  EXPECT_EQ(typeOf(nat(0)), natT());
  EXPECT_EQ(typeOf(nat(41), prov(2, 3)), natT());
  EXPECT_EQ(typeOf(index(9)), typeOf(index(0)));
  EXPECT_EQ(typeOf(index(9), noProvenance), typeOf(index(0)));
  EXPECT_NE(typeOf(tensor({2})), typeOf(tensor({3})));
  EXPECT_EQ(typeOf(tensor({2, 5})), typeOf(tensor({2, 5})));
}

TEST(StandardTyping, DerivedFunctionsTakeTheirDeclaredType) {
  const s::DerivedFunction typeAnn{s::TypeAnn{}};
  FakeDecls decls;
  const E declared = implicitPi("A", type0(), arrow(bv(0), bv(1)));
  decls.entries.emplace_back(s::identifierOf(typeAnn), declared);
  EXPECT_EQ(typeStandardBuiltin(decls, prov(1), Builtin{typeAnn}), declared);

  const Builtin missing{s::DerivedFunction{s::QuantifyIndex{s::Quantifier::Exists}}};
  EXPECT_EQ(developerErrorText([&] { typeStandardBuiltin(decls, prov(1), missing); }),
            "Declaration " + s::identifierText(s::identifierOf(std::get<s::DerivedFunction>(missing))) +
                " not found in context");
}

// ---- Flags ----------------------------------------------------------------------------------------

TEST(StandardTyping, ConstructorLikeBuiltinsAndCastConstraints) {
  struct Row {
    Builtin builtin;
    bool constructor;
  };
  const std::vector<Row> groups{
      {s::BuiltinConstructor{s::Cons{}}, true},
      {s::BuiltinConstructor{s::NatLiteral{1}}, true},
      {s::BuiltinFunction{s::And{}}, false},
      {s::BuiltinType{s::IndexType{}}, true},
      {s::BuiltinCast{s::FromNat{s::FromNatDomain::FromNatToIndex}}, false},
      {s::DerivedFunction{s::TypeAnn{}}, false},
      {s::TypeClass{s::HasAdd{}}, true},
      {s::TypeClassOp{s::AddTC{}}, false},
      {s::NatInDomainConstraint{}, true},
  };
  for (const Row& row : groups) EXPECT_EQ(isConstructor(row.builtin), row.constructor) << s::showBuiltin(row.builtin);

  // Exactly the four cast classes; never an operation, not even the natural literal.
  for (const Builtin& b : everyStandardBuiltin()) {
    const auto* tc = std::get_if<s::TypeClass>(&b);
    const bool cast = tc && (std::holds_alternative<s::IsTensorType>(*tc) || std::holds_alternative<s::HasNatLits>(*tc) ||
                             std::holds_alternative<s::HasRatLits>(*tc) || std::holds_alternative<s::HasVecLits>(*tc));
    EXPECT_EQ(isCastConstraint(b), cast) << s::showBuiltin(b);
  }
  EXPECT_FALSE(isCastConstraint(Builtin{s::TypeClassOp{s::FromNatTC{}}}));
  EXPECT_TRUE(isCastConstraint(Builtin{s::TypeClass{s::HasVecLits{}}}));
  static_assert(useDependentMetas<Builtin>());
}

// ---- The listing ----------------------------------------------------------------------------------

std::filesystem::path sourceRoot() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path().parent_path().parent_path();
}

TEST(StandardTyping, ListingOfEveryBuiltinsType) {
  std::string listing;
  for (const Builtin& b : everyStandardBuiltin())
    listing += s::showBuiltin(b) + "\n  : " + platform::layoutAsText(prettyVerbose(typeOf(b, noProvenance))) + "\n";

  const std::filesystem::path file = sourceRoot() / "tests/unit/Data/Builtin/Standard/data/standard-builtin-types.txt";
  const char* update = std::getenv("QUORLAN_UPDATE_APPROVALS");
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << listing;
    GTEST_SKIP() << "rewrote " << file;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << file << "; run with QUORLAN_UPDATE_APPROVALS=1 to write it";
  std::stringstream approved;
  approved << in.rdbuf();
  EXPECT_EQ(listing, approved.str()) << "the types differ from " << file
                                     << "; if the change is intended, run with QUORLAN_UPDATE_APPROVALS=1 and review the diff";
}

}  // namespace
}  // namespace quorlan::test
