// The standard instance table: its 64 rows and how the database files them, the shape of heads and
// solutions, resolution of single goals through it, and an approval listing of every row.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Print/Pretty.hpp"
#include "Compile/Type/Standard/StandardFixture.hpp"

namespace quorlan::test::standard {
namespace {

namespace s = syntax;
using Candidate = InstanceCandidate<Builtin>;

Builtin cls(s::TypeClass c) { return Builtin{std::move(c)}; }

// Rows are numbered from 1, as in the comments and the listing, so row 1 is element 0. A row
// outside the table makes `at` throw. The result refers into the table, which headBody and
// solutionBody rely on when they return references to parts of a row.
const Candidate& rowAt(int row) { return standardInstanceCandidates().at(static_cast<std::size_t>(row - 1)); }

// The telescope binders of a head and the lambdas of a solution, outermost first.
std::vector<EBinder> piBinders(const E& e, const E** rest = nullptr) {
  // Walks down the chain of nested function types and collects a binder at each step. An
  // expression that does not start with one gives an empty list, and `rest` is then the expression
  // itself.
  std::vector<EBinder> out;
  const E* cur = &e;
  while (const auto* pi = cur->asPi()) {
    out.push_back(pi->binder);
    cur = &pi->result;
  }
  // `rest` points into the expression passed in, not to a copy, so that expression must outlive
  // the pointer; a temporary argument would leave it dangling.
  if (rest) *rest = cur;
  return out;
}
std::vector<EBinder> lamBinders(const E& e, const E** rest = nullptr) {
  std::vector<EBinder> out;
  const E* cur = &e;
  while (const auto* lam = cur->asLam()) {
    out.push_back(lam->binder);
    cur = &lam->body;
  }
  if (rest) *rest = cur;
  return out;
}
const E& headBody(int row) {
  const E* rest = nullptr;
  piBinders(rowAt(row).candidateExpr, &rest);
  return *rest;
}
const E& solutionBody(int row) {
  const E* rest = nullptr;
  lamBinders(rowAt(row).candidateSolution, &rest);
  return *rest;
}

// Every provenance of an expression: nodes, arguments and binders.
void forEachProvenance(const E& e, const std::function<void(const Provenance&)>& f) {
  // Reports the node first and then descends into applications, function types and lambdas,
  // reporting the provenances kept on arguments and binders as well. Other kinds of node
  // contribute just their own provenance, so a table row that used, say, a let would need a new
  // branch here for its parts to be checked.
  f(provenanceOf(e));
  if (const auto* app = e.asApp()) {
    forEachProvenance(app->fun, f);
    for (const auto& a : app->args) {
      f(a.provenance);
      forEachProvenance(a.expr, f);
    }
  } else if (const auto* pi = e.asPi()) {
    f(pi->binder.provenance);
    forEachProvenance(pi->binder.type, f);
    forEachProvenance(pi->result, f);
  } else if (const auto* lam = e.asLam()) {
    f(lam->binder.provenance);
    forEachProvenance(lam->binder.type, f);
    forEachProvenance(lam->body, f);
  }
}

// The order matters, because expectedKeys lays out rows 43 to 60 from it, three rows for each
// operator: Le takes 43 to 45, Lt 46 to 48, and Ne 58 to 60.
const std::vector<s::ComparisonOp> comparisonOps = {s::ComparisonOp::Le, s::ComparisonOp::Lt, s::ComparisonOp::Ge,
                                                    s::ComparisonOp::Gt, s::ComparisonOp::Eq, s::ComparisonOp::Ne};

// The class of each row, in table order.
std::vector<Builtin> expectedKeys() {
  // Each entry is a run of consecutive rows with the same class. The counts add up to 42, so for
  // example the first two runs cover rows 1 to 2 and 3 to 6, and HasNatLits covers 21 to 23.
  // Inserting a row shifts the row numbers used throughout the tests below, not just this list.
  const std::vector<std::pair<int, s::TypeClass>> runs = {
      {2, s::ValidPropertyType{}},
      {4, s::ValidParameterType{s::ParameterSort::NonInferable}},
      {1, s::ValidParameterType{s::ParameterSort::Inferable}},
      {3, s::ValidDatasetType{}},
      {5, s::ValidDatasetListElementType{}},
      {3, s::ValidDatasetTensorElementType{}},
      {1, s::ValidNetworkType{}},
      {1, s::HasRatLits{}},
      {3, s::HasNatLits{}},
      {3, s::HasVecLits{}},
      {3, s::IsTensorType{}},
      {1, s::HasNeg{}},
      {2, s::HasAdd{}},
      {1, s::HasSub{}},
      {2, s::HasMul{}},
      {1, s::HasDiv{}},
      {2, s::HasAt{}},
      {2, s::HasForeach{}},
      {1, s::HasMap{}},
      {1, s::HasFold{}},
  };
  std::vector<Builtin> keys;
  for (const auto& [count, c] : runs)
    for (int i = 0; i < count; ++i) keys.push_back(cls(c));
  for (auto op : comparisonOps)
    for (int i = 0; i < 3; ++i) keys.push_back(cls(s::HasCompare{op}));
  // The last four rows: 61 and 62 for Forall, 63 and 64 for Exists.
  for (auto q : {s::Quantifier::Forall, s::Quantifier::Exists})
    for (int i = 0; i < 2; ++i) keys.push_back(cls(s::HasQuantifier{q}));
  return keys;
}

// Rows 44 to 59 in steps of three are the middle row of each comparison operator's group; the
// other four belong to HasNatLits, HasAdd, HasMul and HasMap.
const std::set<int> defaultRows = {22, 31, 34, 41, 44, 47, 50, 53, 56, 59};

TEST(StandardInstanceTable, RowsInOrderWithTheirClassesAndDefaults) {
  const auto& candidates = standardInstanceCandidates();
  const std::vector<Builtin> keys = expectedKeys();
  // Both sizes are asserted before the loop, since it indexes `keys` without a bounds check and
  // `rowAt` would throw on a shorter table.
  ASSERT_EQ(candidates.size(), 64u);
  ASSERT_EQ(keys.size(), 64u);
  for (int row = 1; row <= 64; ++row) {
    const Candidate& c = rowAt(row);
    // The head is a variant, so it is asserted to be a builtin before `std::get` reads it as one.
    auto head = findInstanceGoalHead(c.candidateExpr);
    ASSERT_TRUE(std::holds_alternative<Builtin>(head)) << row;
    EXPECT_EQ(std::get<Builtin>(head), keys[static_cast<std::size_t>(row - 1)]) << row;
    EXPECT_EQ(c.defaultInstance, defaultRows.count(row) == 1) << row;
  }
}

TEST(StandardInstanceTable, DatabaseFilesByClassInReverseOrderWithTenDefaults) {
  const InstanceDatabase<Builtin>& db = standardBuiltinInstances();
  // The 64 rows share 28 classes: 20 from the runs in expectedKeys, six comparison classes and two
  // quantifier classes, as each operator and each quantifier is a key of its own.
  EXPECT_EQ(db.instances.size(), 28u);
  ASSERT_EQ(db.defaultInstances.size(), 10u);
  for (int row : defaultRows) {
    // Defaults are looked up by class, so a class can hold just one. The ten default rows belong
    // to ten different classes, which is why the database has as many defaults as there are
    // default rows.
    auto found = db.defaultInstances.find(std::get<Builtin>(findInstanceGoalHead(rowAt(row).candidateExpr)));
    ASSERT_NE(found, db.defaultInstances.end()) << row;
    EXPECT_EQ(found->second.candidateExpr, rowAt(row).candidateExpr) << row;
  }
  auto filed = [&](const Builtin& key) {
    std::vector<E> heads;
    for (const auto& c : db.instances.at(key)) heads.push_back(c.candidateExpr);
    return heads;
  };
  // Within a class the later row comes first: rows 21, 22 and 23 are filed as 23, 22, 21. The
  // tests pin this order, so reordering rows of a class in the table changes what is expected
  // here.
  EXPECT_EQ(filed(cls(s::HasNatLits{})),
            (std::vector<E>{rowAt(23).candidateExpr, rowAt(22).candidateExpr, rowAt(21).candidateExpr}));
  EXPECT_EQ(filed(cls(s::HasCompare{s::ComparisonOp::Le})),
            (std::vector<E>{rowAt(45).candidateExpr, rowAt(44).candidateExpr, rowAt(43).candidateExpr}));
  // These two classes exist but have no row, so they have no entry at all rather than an empty
  // list.
  EXPECT_EQ(db.instances.count(cls(s::HasQuantifierIn{s::Quantifier::Forall})), 0u);
  EXPECT_EQ(db.instances.count(cls(s::ValidNetworkTensorType{})), 0u);
  ASSERT_EQ(db.instanceSearchDepth.size(), 1u);
  EXPECT_EQ(db.instanceSearchDepth.at(cls(s::HasVecLits{})), 1);
  // The same database every time.
  EXPECT_EQ(&standardBuiltinInstances(), &db);
}

TEST(StandardInstanceTable, SolutionsBindLikeTheirHeadsWithoutProvenance) {
  for (int row = 1; row <= 64; ++row) {
    const Candidate& c = rowAt(row);
    std::vector<EBinder> heads = piBinders(c.candidateExpr);
    std::vector<EBinder> lams = lamBinders(c.candidateSolution);
    // The loop below pairs binders by position, so the counts are asserted first to keep both
    // lists within range.
    ASSERT_EQ(heads.size(), lams.size()) << row;
    for (std::size_t i = 0; i < heads.size(); ++i) {
      EXPECT_FALSE(s::isExplicit(heads[i].visibility)) << row;
      // The binders are compared through their printed form, so what this checks is what
      // showBinderExpr prints.
      EXPECT_EQ(showBinderExpr<Builtin>(heads[i]), showBinderExpr<Builtin>(lams[i])) << row;
    }
    auto noProv = [row](const Provenance& p) { EXPECT_EQ(p, noProvenance) << row; };
    forEachProvenance(c.candidateExpr, noProv);
    forEachProvenance(c.candidateSolution, noProv);
  }
}

// A size binder (of type Nat or List Nat) is relevant exactly in the foreach, index-comparison and
// index-quantifier rows; type binders are relevant and instance binders irrelevant everywhere.
TEST(StandardInstanceTable, BinderRelevances) {
  const E nat = fromD(natD());
  const E dims = fromD(dsl::tDims<Builtin>());
  std::set<int> relevantSizeRows = {39, 40, 61, 63};
  // Adds the first row of each comparison group: 43, 46, 49, 52, 55 and 58. These are the index
  // comparisons, whose sizes are needed at run time in the sense of the relevance marks; the other
  // two rows of each group are not listed.
  for (int i = 0; i < 6; ++i) relevantSizeRows.insert(43 + 3 * i);
  for (int row = 1; row <= 64; ++row)
    for (const EBinder& b : piBinders(rowAt(row).candidateExpr)) {
      // Instance binders are sorted out first, by visibility, because their types are class
      // constraints that match none of the type tests below.
      if (s::isInstance(b.visibility)) {
        EXPECT_EQ(b.relevance, s::Irrelevant) << row;
      } else if (b.type == nat) {
        EXPECT_EQ(b.relevance, relevantSizeRows.count(row) ? s::Relevant : s::Irrelevant) << row;
      } else if (b.type == dims) {
        EXPECT_EQ(b.relevance, s::Irrelevant) << row;
      } else {
        // Whatever is neither an instance, a Nat nor a dimension list has to be a type binder, so
        // a new kind of binder in the table fails here instead of slipping through.
        EXPECT_EQ(b.type, type0()) << row;
        EXPECT_EQ(b.relevance, s::Relevant) << row;
      }
    }
}

// The relevance of each implicit argument the solution bodies pass, by row.
TEST(StandardInstanceTable, SolutionArgumentRelevances) {
  struct Case {
    int row;
    std::vector<Relevance> implicitArgs;
  };
  const std::vector<Case> cases = {
      {21, {s::Irrelevant}},                             // FromNatToIndex {.n}
      {24, {s::Relevant, s::Relevant, s::Irrelevant}},   // StackTensor {t} {d} {.ds}
      {25, {s::Relevant, s::Relevant}},                  // VectorLiteral {t} {d}
      {26, {s::Relevant, s::Relevant}},                  // FromVectorToList {t} {d}
      {30, {s::Irrelevant}},                             // Neg {.ds}
      {37, {s::Relevant, s::Irrelevant}},                // AtVector {t} {.d}
      {38, {s::Relevant, s::Irrelevant, s::Irrelevant}}, // AtTensor {t} {.d} {.ds}
      {39, {s::Relevant, s::Relevant}},                  // ForeachVector {t} {d}
      {40, {s::Relevant, s::Relevant, s::Irrelevant}},   // ForeachTensor {t} {d} {.ds}
      {43, {s::Relevant, s::Relevant}},                  // CompareIndex {n1} {n2}
      {45, {s::Irrelevant}},                             // CompareRatTensorReduced {.ds}
      {61, {s::Relevant}},                               // QuantifyIndex {n}
      {62, {s::Relevant}},                               // QuantifyRatTensor {ds}
  };
  for (const Case& c : cases) {
    // The relevance read here is the one written on the argument, which is separate from that of
    // the binder it refers to: row 24 passes `d` as relevant, while BinderRelevances expects the
    // Nat binders of that row to be irrelevant.
    const auto* app = solutionBody(c.row).asApp();
    ASSERT_TRUE(app) << c.row;
    std::vector<Relevance> got;
    for (const auto& a : app->args) {
      // The solutions of these rows pass implicit arguments alone, so an explicit one appearing in
      // a solution fails the test even if its relevance fits.
      EXPECT_TRUE(s::isImplicit(a.visibility)) << c.row;
      got.push_back(a.relevance);
    }
    EXPECT_EQ(got, c.implicitArgs) << c.row;
  }
}

TEST(StandardInstanceTable, RowShapes) {
  // Row 19: the input dimensions are the outer binder, the output ones the inner; under the
  // function type's own binder both are index 1.
  const auto* network = headBody(19).asApp();
  ASSERT_TRUE(network);
  const auto* fn = network->args.at(0).expr.asPi();
  ASSERT_TRUE(fn);
  EXPECT_TRUE(s::isExplicit(fn->binder.visibility));
  // A tensor type is an application to its element type and then its dimensions, so the dimensions
  // are argument 1. A type that is not an application would be dereferenced as null.
  auto dimsOf = [](const E& tensor) { return tensor.asApp()->args.at(1).expr; };
  // The same index names two different binders. The input type sits directly under the two outer
  // binders, where the outer one, the input dimensions, is 1. The result sits under one binder
  // more, so the inner one, the output dimensions, moves from 0 to 1.
  EXPECT_EQ(dimsOf(fn->binder.type), bv(1));
  EXPECT_EQ(dimsOf(fn->result), bv(1));

  // Row 29 binds the dimensions before the element type.
  std::vector<EBinder> row29 = piBinders(rowAt(29).candidateExpr);
  ASSERT_EQ(row29.size(), 2u);
  EXPECT_EQ(row29[0].type, fromD(dsl::tDims<Builtin>()));
  EXPECT_EQ(row29[1].type, type0());

  // Rows 24, 38, 40: the tensor's dimensions are `Cons {Nat} d ds`, explicit and irrelevant.
  for (int row : {24, 38, 40}) {
    // The first argument of the goal is the tensor type, whose second argument is then inspected
    // for its dimensions.
    const E& tensor = headBody(row).asApp()->args.at(0).expr;
    const EArg& dims = tensor.asApp()->args.at(1);
    EXPECT_TRUE(s::isExplicit(dims.visibility)) << row;
    EXPECT_EQ(dims.relevance, s::Irrelevant) << row;
    EXPECT_TRUE(matchICons(dims.expr)) << row;
  }

  // Validity rows solve to the unit type, parameter rows to the unit literal.
  const E unitType = fromD(dsl::tUnit<Builtin>());
  const E unitLiteral = fromD(dsl::unitLit<Builtin>());
  // The comparison chain binds tighter than `?:`, so rows 3 to 7, the five parameter rows, expect
  // the unit literal and the other rows up to 19 the unit type.
  for (int row = 1; row <= 19; ++row)
    EXPECT_EQ(solutionBody(row), row >= 3 && row <= 7 ? unitLiteral : unitType) << row;
}

// ---- Resolution of single goals ----------------------------------------------------------------

// The goal's solution after one instance-solver step at depth 0, with solved metas substituted;
// the failure's kind when it fails.
struct Resolution {
  std::optional<E> solution;
  std::string error;
};

Resolution resolve(StdChecker& tc, const SD& goal) {
  Resolution out;
  // The returned expression stands for the goal's solution before the solver has run, which is why
  // it is kept until the step is done and substituted at the end.
  E solution = createFreshInstanceConstraint<Builtin>(tc, false, BoundCtx<E>(), noProvenance,
                                                      ArgOrigin<Builtin>{type0(), {}, type0(), type0()}, s::Relevant,
                                                      fromD(goal));
  // `holder` keeps the caught error alive while `e` is read. It can also be set when `e` is null,
  // which means that an error other than a typing error was thrown.
  std::optional<CompileError> holder;
  const TypingError<Builtin>* e = typingErrorFrom([&] { runInstanceSolver(tc, 0); }, holder);
  if (e) {
    out.error = typingErrorKindName<Builtin>(*e);
    return out;
  }
  if (holder) {
    out.error = "other error";
    return out;
  }
  out.solution = ExprMetaSubst<Builtin>(tc.getTypeCheckerState().metaVariableCtx).at(Lv(0), solution);
  return out;
}

E builtinE(const Builtin& b) { return E::Builtin(noProvenance, b); }

TEST(StandardInstanceTable, ResolvesSingleGoals) {
  using namespace dsl;
  const E fromNatToIndex = builtinE(Builtin{s::BuiltinCast{s::FromNat{s::FromNatDomain::FromNatToIndex}}});
  // The solution for an index literal passes the size as an implicit, irrelevant argument,
  // matching what SolutionArgumentRelevances expects of row 21.
  const EArg five{noProvenance, s::Implicit(true), s::Irrelevant, fromD(litD(5))};
  struct Case {
    std::string name;
    SD goal;
    std::optional<E> solution;  // absent: FailedInstanceConstraint
  };
  const std::vector<Case> cases = {
      {"HasNatLits Nat", hasNatLits<Builtin>(natD()),
       builtinE(Builtin{s::BuiltinCast{s::FromNat{s::FromNatDomain::FromNatToNat}}})},
      {"HasNatLits (Index 5)", hasNatLits<Builtin>(indexD(litD(5))), E::UnsafeApp(fromNatToIndex, {five})},
      {"HasRatLits Scalar", hasRatLits<Builtin>(scalarD()),
       builtinE(Builtin{s::BuiltinCast{s::FromRat{s::FromRatDomain::FromRatToRat}}})},
      {"HasRatLits (Tensor Rat [2])", hasRatLits<Builtin>(ratTensorD({2})), std::nullopt},
      {"HasAdd Nat Nat Nat", hasAdd<Builtin>(natD(), natD(), natD()),
       builtinE(Builtin{s::BuiltinFunction{s::Add{s::AddDomain::AddNat}}})},
      {"HasMap List", hasMap<Builtin>(tListRaw<Builtin>()), builtinE(Builtin{s::BuiltinFunction{s::MapList{}}})},
      {"IsTensorType Scalar [2]",
       isTensorType(scalarD(), dimCons<Builtin>(litD(2), dimNil<Builtin>())), fromD(ratTensorD({2}))},
      {"ValidParameterType Inferable (Index 3)", validInferableParameterType<Builtin>(indexD(litD(3))), std::nullopt},
      {"ValidNetworkType of a two-argument function",
       validNetworkType<Builtin>(arrow<Builtin>(ratTensorD({2}), arrow<Builtin>(ratTensorD({2}), ratTensorD({1})))),
       std::nullopt},
      {"HasQuantifierIn", hasQuantifierIn<Builtin>(s::Quantifier::Forall, natD(), natD(), natD()), std::nullopt},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh checker, so metas and constraints of one goal cannot
    // influence the next.
    StdRun run(LoggingLevel::NoDetail);
    Resolution r = resolve(run.checker, c.goal);
    if (c.solution) {
      ASSERT_TRUE(r.solution) << c.name << ": " << r.error;
      EXPECT_EQ(*r.solution, *c.solution) << c.name << "\n" << platform::layoutAsText(prettyVerbose(*r.solution));
    } else {
      // A goal that is solved unexpectedly leaves `error` empty and so fails here too.
      EXPECT_EQ(r.error, "FailedInstanceConstraint") << c.name;
    }
  }
}

// Goals whose last class argument is left open: the candidate fixes it.
TEST(StandardInstanceTable, ResolutionFixesOpenArguments) {
  using namespace dsl;
  {
    StdRun run(LoggingLevel::NoDetail);
    StdChecker& tc = run.checker;
    MetaID t = newMeta(tc);
    // The two index types have different sizes, 3 and 5, which the row allows because it binds a
    // size for each side. The result type is left open as a meta.
    Resolution r = resolve(tc, hasCompare<Builtin>(s::ComparisonOp::Le, indexD(litD(3)), indexD(litD(5)),
                                                   exprD(E::Meta(noProvenance, t))));
    ASSERT_TRUE(r.solution) << r.error;
    const auto* app = r.solution->asApp();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->fun, builtinE(Builtin{s::BuiltinFunction{s::CompareIndex{s::ComparisonOp::Le}}}));
    // Matching the candidate has to solve the open argument as a side effect, so the meta is read
    // back from the checker state after the step.
    EXPECT_EQ(ExprMetaSubst<Builtin>(tc.getTypeCheckerState().metaVariableCtx).at(Lv(0), E::Meta(noProvenance, t)),
              fromD(boolScalarD()));
  }
  {
    StdRun run(LoggingLevel::NoDetail);
    StdChecker& tc = run.checker;
    MetaID b = newMeta(tc);
    MetaID c = newMeta(tc);
    // Just the vector type is known, while the index and element types are metas. The index type
    // must come out as `Index 4`, with the size taken from the vector.
    Resolution r = resolve(tc, hasAt<Builtin>(tVector<Builtin>(tRat<Builtin>(), litD(4)), exprD(E::Meta(noProvenance, b)),
                                              exprD(E::Meta(noProvenance, c))));
    ASSERT_TRUE(r.solution) << r.error;
    EXPECT_EQ(r.solution->asApp()->fun, builtinE(Builtin{s::BuiltinFunction{s::AtVector{}}}));
    EXPECT_EQ(ExprMetaSubst<Builtin>(tc.getTypeCheckerState().metaVariableCtx).at(Lv(0), E::Meta(noProvenance, b)),
              fromD(indexD(litD(4))));
  }
}

// ---- The listing ----------------------------------------------------------------------------------

std::filesystem::path sourceRoot() {
  std::filesystem::path p = std::filesystem::path(__FILE__);
  // Six steps up from this file: Standard, Type, Compile, unit, tests and then the root. Moving
  // the file to another depth means changing the count. With a relative `__FILE__` the result
  // depends on the directory the test runs in.
  for (int i = 0; i < 6; ++i) p = p.parent_path();
  return p;
}

TEST(StandardInstanceTable, ListingOfEveryRow) {
  std::string listing;
  for (int row = 1; row <= 64; ++row) {
    const Candidate& c = rowAt(row);
    listing += std::to_string(row) + (c.defaultInstance ? " (default)" : "") + "\n  head: " +
               platform::layoutAsText(prettyVerbose(c.candidateExpr)) +
               "\n  solution: " + platform::layoutAsText(prettyVerbose(c.candidateSolution)) + "\n";
  }
  const std::filesystem::path file = sourceRoot() / "tests/unit/Compile/Type/Standard/data/standard-instances.txt";
  const char* update = std::getenv("QUORLAN_UPDATE_APPROVALS");
  // The variable is null when unset, so it is tested before a string is built from it. Values
  // other than exactly `1` leave the test in comparing mode.
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the test goes on. Binary mode here and in the read below keeps line endings from being
    // translated, which would upset the exact comparison on some platforms.
    std::ofstream(file, std::ios::binary) << listing;
    // Skipping leaves the test at this point, so a listing just written is reported as skipped and
    // not as a match with itself.
    GTEST_SKIP() << "rewrote " << file;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << file << "; run with QUORLAN_UPDATE_APPROVALS=1 to write it";
  std::stringstream approved;
  approved << in.rdbuf();
  EXPECT_EQ(listing, approved.str()) << "the table differs from " << file
                                     << "; if the change is intended, run with QUORLAN_UPDATE_APPROVALS=1 and review the diff";
}

}  // namespace
}  // namespace quorlan::test::standard
