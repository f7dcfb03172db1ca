// Constraint records, blocking, instance databases, meta maps and sets, and their printed and
// debug forms, over the test vocabulary.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Compile/Type/Core.hpp"
#include "Compile/Type/Meta/Map.hpp"
#include "Compile/Type/Support/TestVocabulary.hpp"
#include "Data/Code/ExprImpl.hpp"
#include "Platform/Doc.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;
using namespace quorlan::typecheck;

MetaSet metas(std::vector<std::int64_t> ids) {
  std::vector<MetaID> ms;
  for (auto i : ids) ms.push_back(MetaID(i));
  return MetaSet::fromList(ms);
}

std::string text(const platform::Doc& d) { return platform::layoutAsText(d); }

ExprBinder<TB> binder(const std::string& name) {
  return ExprBinder<TB>{noProvenance, s::mkDefaultBinderDisplayForm(name), s::Explicit, s::Relevant,
                        E::Builtin(noProvenance, tb(TOp::TNat))};
}

// Without further arguments this is a context that waits on nothing and binds no variables. The
// names are given outermost first, so the last one is the innermost binder.
ConstraintContext<TB> context(std::int64_t id, BlockingStatus blocked = {}, std::vector<std::string> names = {}) {
  BoundCtx<E> ctx;
  for (const auto& n : names) ctx = ctx.cons(binder(n));
  return ConstraintContext<TB>{ConstraintID{id}, noProvenance, std::move(blocked), ctx};
}

TEST(ConstraintBlocking, BlockedExactlyWhenNoWaitedMetaIsSolved) {
  struct Case {
    BlockingStatus status;
    std::vector<std::int64_t> solved;
    bool blocked;
  };
  // There are three kinds of status. Without a set, nothing is waited for and the constraint is
  // free. With a set such as {3, 7}, one solved member is enough, so solving 3 and 9 frees it. An
  // empty set has no member that could be solved, so it stays blocked whatever is solved.
  const std::vector<Case> cases = {
      {{}, {}, false},
      {{}, {1, 2}, false},
      {{metas({3, 7})}, {1}, true},
      {{metas({3, 7})}, {7}, false},
      {{metas({3, 7})}, {3, 9}, false},
      {{metas({})}, {}, true},
      {{metas({})}, {1, 2, 3}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isStillBlocked(metas(c.solved), c.status), c.blocked) << show(c.status);
    // Asks the same question through a whole constraint context, which has to give the answer of
    // its status.
    EXPECT_EQ(isBlocked(metas(c.solved), context(0, c.status)), c.blocked);
  }
}

TEST(ConstraintBlocking, ReblockingReplacesTheSetAndKeepsTheRest) {
  auto c = WithContext(Unify<TB>{CheckingExpr<TB>{std::optional<s::Name>{}, natLit(1), natLit(2)}, vNatLit(1), vNatLit(2)},
                       context(4, {metas({1, 2})}, {"x"}));
  auto again = blockConstraintOn<TB>(c, metas({5}));
  EXPECT_EQ(again.contextOf.blockedBy, BlockingStatus{metas({5})});
  EXPECT_EQ(again.contextOf.constraintID, ConstraintID{4});
  EXPECT_EQ(again.contextOf.boundContext.size(), 1u);
  // Meta 1 was in the old set {1, 2} but is not in the new set {5}. That solving it frees nothing
  // shows the old set was replaced and not merged.
  EXPECT_TRUE(constraintIsBlocked<TB>(metas({1}), again));
}

TEST(ConstraintContexts, LevelAndBoundContextUpdates) {
  EXPECT_EQ(contextDBLevel(context(0)), Lv(0));
  EXPECT_EQ(contextDBLevel(context(0, {}, {"x", "y", "z"})), Lv(3));
  // The update function receives the old bound context and returns the new one, here one binder
  // longer. The setter below takes the new context directly and disregards the old one.
  auto grown = updateConstraintBoundCtx(context(0, {}, {"x"}), [](const BoundCtx<E>& c) { return c.cons(binder("y")); });
  EXPECT_EQ(grown.boundContext.size(), 2u);
  EXPECT_EQ(setConstraintBoundCtx<TB>(grown, BoundCtx<E>()).boundContext.size(), 0u);
}

TEST(ArgInsertion, SolutionSoFarAppendsCheckedArgumentsInApplicationOrder) {
  E f = E::FreeVar(noProvenance, s::userIdentifier("f"));
  E a = natLit(1), b = natLit(2), c = natLit(3);
  ArgInsertionProblem<TB> none{f, {}, f, {}, f, {}, s::Relevant};
  EXPECT_EQ(solutionSoFar(none), f);
  // The function is already the application f a, and b and c have been checked on top of it. The
  // expected value is a single node with the three arguments a, b, c, not an application nested in
  // another.
  ArgInsertionProblem<TB> some{App(f, {s::explicitArg(a)}), {}, f, {s::explicitArg(b), s::explicitArg(c)}, f, {},
                               s::Relevant};
  EXPECT_EQ(solutionSoFar(some), E::UnsafeApp(f, {s::explicitArg(a), s::explicitArg(b), s::explicitArg(c)}));
}

TEST(InstanceDatabases, LookupsByGoalHeadOnly) {
  InstanceGoal<TB> goal{{binder("t")}, tb(TOp::THasAdd), {s::explicitArg(vNatLit(1))}};
  auto empty = emptyInstanceDatabase<TB>();
  // A head that the database does not know is no error: there are no candidates, no default
  // instance and a search depth of 0.
  EXPECT_TRUE(lookupInstances(empty, goal).empty());
  EXPECT_FALSE(lookupDefaultInstance(empty, goal).has_value());
  EXPECT_EQ(lookupSearchDepth(empty, goal), 0);

  InstanceDatabase<TB> db;
  db.instances[tb(TOp::THasAdd)] = {InstanceCandidate<TB>{natLit(0), natLit(1), false}};
  db.instanceSearchDepth[tb(TOp::THasAdd)] = 1;
  // Differs from goal in telescope and argument but has the same head, so it has to find the same
  // candidate.
  InstanceGoal<TB> other{{}, tb(TOp::THasAdd), {s::explicitArg(vNatLit(9))}};
  EXPECT_EQ(lookupInstances(db, goal).size(), 1u);
  EXPECT_EQ(lookupInstances(db, other).size(), 1u);
  // Having a candidate for the head does not by itself provide a default instance.
  EXPECT_FALSE(lookupDefaultInstance(db, goal).has_value());
  EXPECT_EQ(lookupSearchDepth(db, goal), 1);
  // The telescope is not part of the goal as a value.
  InstanceGoal<TB> bare = goal;
  bare.goalTelescope.clear();
  EXPECT_EQ(showValue<TB>(goalExpr(goal)), showValue<TB>(goalExpr(bare)));
}

// A goal's telescope and an origin's arguments: no node for an empty list, one node shared by
// every copy of a list, and a copy keeps its items when another is cleared.
TEST(SharedLists, EmptyListsHoldNoNodeAndCopiesShareTheirItems) {
  using Binders = SharedList<ExprBinder<TB>>;
  const Binders none(std::vector<ExprBinder<TB>>{});
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.size(), 0u);
  // Comparing addresses shows that a list made from an empty vector and a default one refer to the
  // same empty value, so neither has storage of its own.
  EXPECT_EQ(&none.get(), &Binders().get());
  Binders two{binder("a"), binder("b")};
  const Binders copy = two;
  EXPECT_EQ(&copy.get(), &two.get());
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(showBinderExpr<TB>(copy[1]), showBinderExpr<TB>(binder("b")));
  // Clearing has to let go of the shared items without emptying them, as the copy still refers to
  // the same list.
  two.clear();
  EXPECT_TRUE(two.empty());
  EXPECT_EQ(copy.size(), 2u);
}

TEST(MetaContainers, MapOperationsKeepAscendingOrderAndTheirPrecedence) {
  auto a = MetaMap<std::string>::singleton(MetaID(3), "a");
  auto b = MetaMap<std::string>::singleton(MetaID(3), "b").insert(MetaID(1), "x");
  // Where both maps have a key, the leftmost one wins: a has {3: a}, b has {1: x, 3: b}, and the
  // union is {1: x, 3: a}.
  EXPECT_EQ(*unions<std::string>({a, b}).find(MetaID(3)), "a");
  EXPECT_EQ(*(a | b).find(MetaID(3)), "a");
  EXPECT_EQ((a | b).size(), 2u);

  std::vector<std::pair<MetaID, std::string>> twice = {{MetaID(3), "a"}, {MetaID(3), "b"}};
  // Building from a list goes the other way round from a union: for a repeated key the later entry
  // wins.
  EXPECT_EQ(*MetaMap<std::string>::fromList(twice).find(MetaID(3)), "b");
  // The combining function gets the newer value first and the older one second, so the entries a
  // and then b for key 3 give "b+a".
  auto f = [](const std::string& newer, const std::string& older) { return newer + "+" + older; };
  EXPECT_EQ(*MetaMap<std::string>::fromListWith(f, twice).find(MetaID(3)), "b+a");

  auto m = MetaMap<int>().insert(MetaID(5), 5).insert(MetaID(1), 1).insert(MetaID(3), 3);
  std::vector<int> visited;
  auto doubled = m.traverse([&](int v) {
    visited.push_back(v);
    return 2 * v;
  });
  // The keys went in as 5, 1, 3, but the values are visited in ascending order of their keys.
  EXPECT_EQ(visited, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(doubled.toList().front(), (std::pair<MetaID, int>{MetaID(1), 2}));
  // Adjusting a key that is absent changes nothing and adds no entry.
  EXPECT_EQ(m.adjust([](int v) { return v + 1; }, MetaID(9)).toList(), m.toList());
  // The insertion returns a new map holding 1, 2, 3 and 5, while m keeps its three entries. That
  // is why mapMaybe below, which drops the 1, leaves two.
  auto [odd, even] = m.insert(MetaID(2), 2).partition([](int v) { return v % 2 == 1; });
  EXPECT_EQ(odd.size(), 3u);
  EXPECT_EQ(even.keys(), metas({2}));
  EXPECT_EQ(m.mapMaybe([](int v) { return v > 1 ? std::optional<int>(v) : std::nullopt; }).size(), 2u);
  EXPECT_TRUE(MetaMap<int>().keys().null());
  // With precedence 11 the printed form is wrapped in an outer pair of parentheses.
  EXPECT_EQ(showMetaMap(MetaMap<int>::singleton(MetaID(1), 4), [](int v) { return std::to_string(v); }, 11),
            "(MetaMap (fromList [(1,4)]))");
}

// The store's array of metas: random edits in place and by copy agree with an ordinary map (keys
// past several levels of nodes, and slots emptied again), copies keep what they held, and changes
// recorded in an undo log are taken back and made again.
TEST(MetaContainers, MetaTableAgreesWithAnOrdinaryMapAndSparesCopies) {
  using Table = MetaTable<std::string>;
  // Reads a table into an ordinary map and checks the visit on the way: the numbers must rise
  // strictly, so none comes twice, and their count must match size(). Starting from -1 lets 0 be
  // the first key.
  auto contents = [](const Table& t) {
    std::map<std::int64_t, std::string> out;
    std::int64_t last = -1;
    t.forEach([&](MetaID m, const std::string& v) {
      EXPECT_GT(m.id, last);
      last = m.id;
      out[m.id] = v;
    });
    EXPECT_EQ(out.size(), t.size());
    return out;
  };
  // The fixed seed makes each run perform the same edits, so a failure can be repeated.
  std::mt19937 rng(5);
  Table t;
  std::map<std::int64_t, std::string> expected;
  std::vector<std::pair<Table, std::map<std::int64_t, std::string>>> copies;
  for (int step = 0; step < 4000; ++step) {
    // The first 2000 steps draw from 40 keys, so the same slots are filled, changed and emptied
    // again and again. Later steps draw from 2500 keys, which makes the table grow far beyond
    // that.
    const std::int64_t k = static_cast<std::int64_t>(rng() % (step < 2000 ? 40 : 2500));
    const std::string v = std::to_string(step);
    switch (rng() % 6) {
      case 0:
        t.eraseInPlace(MetaID(k));
        expected.erase(k);
        break;
      case 1:
        t = t.erase(MetaID(k));
        expected.erase(k);
        break;
      case 2:
        t.modifyInPlace(MetaID(k), [&](std::string& old) { old += "+" + v; });
        // Modifying an absent key does nothing to the table. The test for the key is needed here
        // because indexing the ordinary map would create an entry.
        if (expected.count(k)) expected[k] += "+" + v;
        break;
      case 3:
        t = t.insert(MetaID(k), v);
        expected[k] = v;
        break;
      // Covers the two remaining draws, so three of the six kinds of edit insert and two erase,
      // and the table tends to fill up.
      default:
        t.insertInPlace(MetaID(k), v);
        expected[k] = v;
        break;
    }
    // Copies are taken in the midst of the edits and compared after the last one. An in-place edit
    // that wrote into storage shared with a copy would show up there.
    if (step % 89 == 0) copies.emplace_back(t, expected);
  }
  EXPECT_EQ(contents(t), expected);
  for (std::int64_t k : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{31}, std::int64_t{32}, std::int64_t{1024},
                         std::int64_t{2499}, std::int64_t{1} << 40}) {
    // The edits never write -1 or 2^40, so those lookups must come back null, and 2499 is the
    // largest key they can draw. The count test keeps the comparison itself from adding keys to
    // the expected map.
    const std::string* found = t.find(MetaID(k));
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt,
              expected.count(k) ? std::optional<std::string>(expected[k]) : std::nullopt)
        << k;
  }
  for (const auto& [copy, held] : copies) EXPECT_EQ(contents(copy), held);

  // Recorded changes, some to keys a copy shares: taken back, then made again.
  Table shared = t;
  const auto before = contents(t);
  UndoLog log;
  t.insertInPlace(MetaID(3000), "new", &log);
  t.insertInPlace(MetaID(expected.begin()->first), "replaced", &log);
  t.modifyInPlace(MetaID(std::next(expected.begin())->first), [](std::string& v) { v = "changed"; }, &log);
  // The map serves here just to choose keys that are present, and it is not updated. One new key,
  // 3000, and one erased key leave the size as it was, since the erasure of 2999 below meets no
  // entry.
  t.eraseInPlace(MetaID(expected.rbegin()->first), &log);
  t.eraseInPlace(MetaID(2999), &log);
  const auto after = contents(t);
  EXPECT_EQ(after.size(), before.size());
  UndoLog::Entries entries = log.takeBackTo(0);
  EXPECT_EQ(contents(t), before);
  // Neither taking back nor redoing is told which table to change, as the entries refer to t
  // itself. So t has to stay where it is while they are in use.
  UndoLog::redo(std::move(entries), nullptr);
  EXPECT_EQ(contents(t), after);
  EXPECT_EQ(contents(shared), before);
}

TEST(MetaContainers, SetAlgebra) {
  EXPECT_TRUE(disjoint(metas({1, 2}), metas({3})));
  EXPECT_FALSE(disjoint(metas({1, 2}), metas({2, 3})));
  EXPECT_EQ(difference(metas({1, 2, 3}), metas({2})), metas({1, 3}));
  EXPECT_EQ(intersection(metas({1, 2, 3}), metas({2, 3, 4})), metas({2, 3}));
  EXPECT_TRUE(isSubsetOf(metas({2}), metas({1, 2})));
  EXPECT_FALSE(isSubsetOf(metas({5}), metas({1, 2})));
  // A member found in more than one of the sets, here 1, appears once in the result.
  EXPECT_EQ(unions({metas({1}), metas({4}), metas({1, 2})}), metas({1, 2, 4}));
  EXPECT_EQ(MetaSet::fromIntSet({4, 1}).toList(), (std::vector<MetaID>{MetaID(1), MetaID(4)}));
  EXPECT_EQ(deleteMeta(MetaID(1), metas({1, 4})), metas({4}));
}

// Random edits over metas spread across many words of the set, in place and not, and for a while
// in place recorded in an undo log: the set agrees with an ordinary set after every step, copies keep what
// they held, and taking the recorded edits back gives the set as it was.
TEST(MetaContainers, SetsAgreeWithAnOrdinarySetAcrossWords) {
  std::mt19937 rng(5);
  MetaSet set;
  std::set<std::int64_t> expected;
  std::vector<std::pair<MetaSet, std::set<std::int64_t>>> copies;
  UndoLog log;
  std::optional<std::pair<MetaSet, std::set<std::int64_t>>> atMark;
  for (int step = 0; step < 4000; ++step) {
    const MetaID m(static_cast<std::int64_t>(rng() % 700));
    // The recorded stretch covers steps 2000 to 2599. The state to return to is saved at step 2000
    // before that step's edit is made.
    const bool recording = step >= 2000 && step < 2600;
    if (step == 2000) atMark.emplace(set, expected);
    // While recording, every edit is made in place through the log.
    const unsigned kind = rng() % 4;
    // An edit that assigns a new set would bypass the log and could not be taken back. While
    // recording, an even draw therefore erases in place and an odd one inserts in place.
    switch (recording ? (kind % 2 == 0 ? 0 : 3) : kind) {
      case 0:
        set.eraseInPlace(m, recording ? &log : nullptr);
        expected.erase(m.id);
        break;
      case 1:
        set = set.erase(m);
        expected.erase(m.id);
        break;
      case 2:
        set = set.insert(m);
        expected.insert(m.id);
        break;
      default:
        set.insertInPlace(m, recording ? &log : nullptr);
        expected.insert(m.id);
        break;
    }
    // The checks in the loop are fatal, so the test stops at the first step where the sets differ
    // and reports its number.
    ASSERT_EQ(set.size(), expected.size()) << step;
    ASSERT_EQ(set.member(m), expected.count(m.id) == 1) << step;
    // Some of these copies, such as the one at step 2020, are taken while edits are being
    // recorded. Taking the edits back must leave them with what they held.
    if (step % 101 == 0) copies.emplace_back(set, expected);
    if (step == 2599) {
      log.undoTo(0);
      EXPECT_EQ(set, atMark->first);
      EXPECT_EQ(MetaSet::fromIntSet(atMark->second), set);
      // The ordinary set has to go back too, or the steps after 2599 would be compared with a
      // state the set no longer has.
      expected = atMark->second;
    }
  }
  EXPECT_EQ(set, MetaSet::fromIntSet(expected));
  for (const auto& [copy, held] : copies) EXPECT_EQ(copy.toList(), MetaSet::fromIntSet(held).toList());
  MetaSet copy = set;
  EXPECT_TRUE(copy.sameTree(set));
  // Meta 5000 lies outside the range the edits draw from, so it cannot be in the set already.
  // Inserting it has to part the copy from the tree that both shared.
  copy.insertInPlace(MetaID(5000));
  EXPECT_FALSE(copy.sameTree(set));
  EXPECT_FALSE(set.member(MetaID(5000)));
}

TEST(CheckerRecordForms, DocumentForms) {
  EXPECT_EQ(text(pretty(metas({4, 1}))), "[?1, ?4]");
  EXPECT_EQ(text(pretty(metas({}))), "[]");
  EXPECT_EQ(text(pretty(BlockingStatus{metas({7, 3})})), "[ ?3, ?7 ]");
  // An empty set that is waited for still prints its brackets, with two spaces between them, while
  // a status without a set prints nothing. The text thus keeps apart a constraint that is stuck
  // and one that is free.
  EXPECT_EQ(text(pretty(BlockingStatus{metas({})})), "[  ]");
  EXPECT_EQ(text(pretty(BlockingStatus{})), "");
  EXPECT_EQ(text(pretty(context(2, {metas({12})}))), "[ ?12 ]");
  EXPECT_EQ(text(pretty(context(2))), "");
  EXPECT_EQ(text(pretty(ConstraintID{0})), "#0");
  EXPECT_EQ(text(prettyRestrictedDecl(RestrictedProperty{})), "@property");
  // The two sorts of parameter are compared with each other and not with a fixed text, so the test
  // demands just that they print alike.
  EXPECT_EQ(text(prettyRestrictedDecl(RestrictedParameter{s::ParameterSort::Inferable})),
            text(prettyRestrictedDecl(RestrictedParameter{s::ParameterSort::NonInferable})));
}

TEST(CheckerRecordForms, DebugForms) {
  EXPECT_EQ(show(BlockingStatus{metas({3, 7})}), "BlockingStatus (Just (MetaSet (fromList [3,7])))");
  EXPECT_EQ(show(BlockingStatus{}), "BlockingStatus Nothing");
  EXPECT_EQ(show(ConstraintID{5}), "ConstraintID {unConstraintID = 5}");
  std::string ctx = show(context(1, {}, {"x"}));
  // Without provenance the field is still printed, with nothing between the equals sign and the
  // comma.
  EXPECT_NE(ctx.find(", creationProvenance = , blockedBy = "), std::string::npos) << ctx;

  InstanceGoal<TB> goal{{}, tb(TOp::THasAdd), {}};
  ArgOrigin<TB> origin{natLit(0), {}, natLit(0), natLit(0)};
  Resolve<TB> r{origin, MetaID(2), s::Irrelevant, goal};
  std::string resolve = show(r);
  EXPECT_NE(resolve.find("Irrelevant, instanceGoal = "), std::string::npos) << resolve;
  EXPECT_EQ(resolve.rfind("Resolve {instanceOrigin = InstanceArgOrigin (ArgOrigin {", 0), 0u) << resolve;

  Unify<TB> u{CheckingExpr<TB>{std::optional<s::Name>{"x"}, natLit(1), natLit(1)}, vNatLit(1), vNatLit(2)};
  // Turning the Unify into a Constraint adds the UnificationConstraint wrapper to the printed
  // form. The checks on it compare the beginning of the text, so the printed values further on are
  // left open.
  Constraint<TB> c = u;
  EXPECT_EQ(show(c, 11).rfind("(UnificationConstraint (Unify (CheckingExprType (CheckingExpr {checkedExpr = Left (Just \"x\")", 0),
            0u)
      << show(c, 11);
  EXPECT_EQ(showWithCtx<TB>(WithContext(c, context(0)), true).rfind("(WithContext {objectIn = UnificationConstraint (Unify ", 0),
            0u);
}

}  // namespace
}  // namespace quorlan::test
