// The checker state, its runner and interface, the meta store and the constraint store.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "Compile/Type/Support/CheckerFixture.hpp"
#include "Data/Code/ExprImpl.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;

// Drives the checker through small hand-built scenarios and checks the mutable state behind it:
// counters for metas, constraint identifiers and fresh names, the stack of solved-meta regions,
// the current declaration and the constraint lists. Many tests build a CheckerRun and pass its
// checker to free functions, so calls within a test act on one shared state and their order
// decides the expected numbers. Others work directly on the containers underneath, namely the
// segmented instance list, its items and its changed marks. Expected identifiers are plain counts
// of earlier calls, so adding or moving a creating call shifts the numbers after it.
TEST(CheckerState, ClearingResetsEveryCounterAndField) {
  CheckerRun run;
  Checker& tc = run.checker;
  // The setup moves each field off its starting value: two metas, one constraint with its
  // identifier, a current declaration, one fresh name and one open region. A field that clearing
  // misses therefore shows up in the checks below.
  freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  addUnificationConstraints<TB>(tc, {unifyOf(generateFreshConstraintID(tc).unConstraintID)});
  setCurrentDecl<TB>(tc, std::pair{s::GenericDecl<E>{s::DefAbstract<E>{noProvenance, s::userIdentifier("d"),
                                                                      s::PostulateDef{}, natType()}},
                                   false});
  tc.getFreshName();
  tc.state().solvedMetaState = enterSolvedMetaTrackingRegion(tc.state().solvedMetaState);

  clearMetaCtx(tc);
  EXPECT_EQ(run.logger.count("Clearing meta-variable context"), 1u);
  // The number is read by creating another meta. Two existed before, so a counter left alone would
  // give ?2 instead of ?0.
  EXPECT_EQ(freshMeta<TB>(tc, noProvenance, natType(), Ctx()).first, MetaID(0));
  EXPECT_EQ(createFreshConstraintCtx<TB>(tc, noProvenance, Ctx()).constraintID, ConstraintID{0});
  EXPECT_FALSE(tc.getTypeCheckerState().currentDecl.has_value());
  EXPECT_TRUE(tc.getTypeCheckerState().solvedMetaState.empty());
  // Creating a constraint context above only draws an identifier and files nothing, so the list
  // must still be empty here.
  EXPECT_TRUE(getActiveConstraints(tc).empty());
  EXPECT_EQ(tc.getFreshName(), "_x0");
}

TEST(CheckerState, FreshNamesCountFromZeroAndRestartAfterClearing) {
  CheckerRun run;
  Checker& tc = run.checker;
  EXPECT_EQ(tc.getFreshName(), "_x0");
  EXPECT_EQ(tc.getFreshName(), "_x1");
  // The state holds the next number to hand out, so two names leave it at 2.
  EXPECT_EQ(tc.getTypeCheckerState().freshNameState, 2);
  tc.clearFreshNames();
  EXPECT_EQ(tc.getFreshName(), "_x0");
}

TEST(CheckerState, SolvedMetaTrackingRegions) {
  // The pure stack operations.
  EXPECT_TRUE(exitSolvedMetaTrackingRegion(SolvedMetaState()).empty());
  // Leaving a region when none is open is harmless, and entering then leaving gets back to the
  // empty stack.
  EXPECT_TRUE(exitSolvedMetaTrackingRegion(enterSolvedMetaTrackingRegion(SolvedMetaState())).empty());
  // With no region open there is nowhere to record the meta, so it is dropped rather than opening
  // a region.
  EXPECT_TRUE(registerSolvedMeta(MetaID(1), SolvedMetaState()).empty());
  EXPECT_TRUE(getMostRecentlySolvedMetas(SolvedMetaState()).null());

  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  for (int i = 0; i < 4; ++i) freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  solveMeta<TB>(tc, MetaID(0), natLit(0), Ctx());  // outside any region: never reported
  // A region in which nothing is solved reports the null set, and ?0, solved just before it, does
  // not leak in.
  EXPECT_TRUE(trackSolvedMetas(tc, [] {}).null());
  MetaSet inner;
  MetaSet outer = trackSolvedMetas(tc, [&] {
    solveMeta<TB>(tc, MetaID(1), natLit(1), Ctx());
    inner = trackSolvedMetas(tc, [&] { solveMeta<TB>(tc, MetaID(2), natLit(2), Ctx()); });
    solveMeta<TB>(tc, MetaID(3), natLit(3), Ctx());
  });
  EXPECT_EQ(inner, metaSet({2}));
  // Closing the inner region folds its metas into the one around it, so ?2 is reported twice:
  // alone by the inner region, and with ?1 and ?3 by the outer one.
  EXPECT_EQ(outer, metaSet({1, 2, 3}));
}

TEST(CheckerState, TrackingPassesAFailureThroughAndStopsThere) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  bool after = false;
  EXPECT_THROW(trackSolvedMetas(tc,
                                [&] {
                                  // This throws, so the assignment after it must not run. Tracking
                                  // neither swallows the error nor carries on with the body.
                                  compilerDeveloperError(platform::text("boom"));
                                  after = true;
                                }),
               CompileError);
  EXPECT_FALSE(after);
}

TEST(CheckerState, CurrentDeclarationIsReturnedAndStoredSubstituted) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  EXPECT_FALSE(getCurrentDeclAndUnused(tc).has_value());
  auto [m, me] = freshMeta<TB>(tc, noProvenance, type0(), Ctx());
  // The declaration's type is the bare meta, so the solution can be seen only if substitution
  // reaches into the declaration.
  s::GenericDecl<E> decl = s::DefAbstract<E>{noProvenance, s::userIdentifier("d"), s::PostulateDef{}, me};
  setCurrentDecl<TB>(tc, std::pair{decl, true});
  // Solving comes after storing, so the declaration was filed with the meta still unsolved.
  solveMeta<TB>(tc, m, natType(), Ctx());
  auto got = getCurrentDeclAndUnused(tc);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->second);
  EXPECT_EQ(s::declType(got->first), natType());
  // This reads the state directly instead of going through the getter, which shows that the
  // substituted declaration is stored too and not merely returned.
  EXPECT_EQ(s::declType(tc.getTypeCheckerState().currentDecl->first), natType());
}

TEST(CheckerRunner, CaughtFailureForgetsItsMetasConstraintsAndNames) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  // Created before the guarded body, this meta must survive the rollback. It makes the expected
  // count 1 rather than 0.
  freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  // No real count is negative, so a handler that never runs leaves -1 and fails the check.
  std::int64_t seenMetas = -1;
  tc.tryCatch(
      [&] {
        freshMeta<TB>(tc, noProvenance, natType(), Ctx());
        addUnificationConstraints<TB>(tc, {unifyOf(generateFreshConstraintID(tc).unConstraintID)});
        tc.getFreshName();
        compilerDeveloperError(platform::text("fails"));
      },
      [&](const CompileError&) { seenMetas = static_cast<std::int64_t>(getNumberOfMetasCreated(tc)); });
  // The handler already sees the rolled-back state: the body's meta would have made the count 2.
  EXPECT_EQ(seenMetas, 1);
  EXPECT_TRUE(getActiveConstraints(tc).empty());
  // Identifier 0 was drawn inside the failed body and is handed out again, as is the name _x0
  // below.
  EXPECT_EQ(generateFreshConstraintID(tc), ConstraintID{0});
  EXPECT_EQ(tc.getFreshName(), "_x0");
}

TEST(CheckerRunner, DeclarationEntryIsScopedWhileStateChangesPersist) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  Identifier id = s::userIdentifier("d");
  // Both entries share one identifier and differ only in their type, so the type found by a lookup
  // tells which entry is in scope.
  auto entry = [&](E type) {
    s::GenericDecl<E> decl = s::DefAbstract<E>{noProvenance, id, s::PostulateDef{}, type};
    return DeclCtxEntry<TB>{decl, s::GenericDecl<V>{s::DefAbstract<V>{noProvenance, id, s::PostulateDef{}, V::VUniverse(UniverseLevel(0))}}};
  };
  tc.addDeclEntryToContext(entry(natType()), [&] {
    tc.addDeclEntryToContext(entry(type0()), [&] {
      EXPECT_EQ(s::declType(tc.getFreeCtx().find(id)->decl), type0());
      // Addresses are compared, so the checker must expose the run's own database and not a copy
      // of it.
      EXPECT_EQ(&tc.getInstanceCandidates(), &run.db);
      freshMeta<TB>(tc, noProvenance, natType(), Ctx());
    });
    // Leaving the inner scope uncovers the outer entry again instead of removing the identifier
    // altogether.
    EXPECT_EQ(s::declType(tc.getFreeCtx().find(id)->decl), natType());
  });
  EXPECT_EQ(tc.getFreeCtx().find(id), nullptr);
  // The meta was created two scopes deep and is still counted after both have closed: scoping
  // covers the context, not the state.
  EXPECT_EQ(getNumberOfMetasCreated(tc), 1u);
}

TEST(CheckerRunner, AComputationWithoutStepsReturnsTheStartingState) {
  testing_support::RecordingLogger logger;
  InstanceDatabase<TB> db;
  State start;
  // Starting values other than the defaults show that the run takes over the given state instead
  // of beginning with a fresh one.
  start.freshNameState = 7;
  start.nextConstraintID = ConstraintID{3};
  auto [result, final] = runTypeCheckerT<TB>(logger, {}, db, start, [](Checker&) { return 42; });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(final.freshNameState, 7);
  EXPECT_EQ(final.nextConstraintID, ConstraintID{3});
  EXPECT_EQ(final.metaVariableCtx.size(), 0u);
}

TEST(CheckerInterface, FreshNamesIgnoreTheBoundContext) {
  CheckerRun run(LoggingLevel::NoDetail);
  Ctx three = ctxOf({"x", "y", "z"});
  EXPECT_EQ(getFreshName(three), "_x3");  // the bound context's own names count its binders
  EXPECT_EQ(run.checker.getFreshName(), "_x0");
}

TEST(MetaStore, MetasAreNumberedFromZeroAndAppliedToTheirContext) {
  CheckerRun run;
  Checker& tc = run.checker;
  // In an empty context there is nothing to apply the meta to, so the expression is the bare meta.
  auto [m0, e0] = freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  EXPECT_EQ(m0, MetaID(0));
  EXPECT_EQ(e0, metaE(0));
  auto [m1, e1] = freshMeta<TB>(tc, noProvenance, natType(), ctxOf({"x", "y", "z"}));
  // One node, equal to the application it stands for.
  ASSERT_TRUE(isMetaOverContext(e1));
  // The arguments are the context's binders by index, running from the context size less one down
  // to 0. Three binders give 2, 1, 0.
  EXPECT_EQ(e1, E::UnsafeApp(metaE(1), {s::explicitArg(bound(2)), s::explicitArg(bound(1)), s::explicitArg(bound(0))}));
  // The meta over its context is kept as a single node, so it has to be expanded before its
  // arguments can be inspected.
  for (const auto& a : expandMeta(e1).asApp()->args) {
    EXPECT_TRUE(s::isExplicit(a.visibility));
    EXPECT_EQ(a.relevance, s::Relevant);
  }
  freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  EXPECT_EQ(getNumberOfMetasCreated(tc), 3u);
  EXPECT_EQ(run.logger.trimmed().front(), "fresh-meta ?0 : NatType");
  EXPECT_EQ(run.logger.trimmed()[1], "fresh-meta ?1 x y z : NatType");
}

TEST(MetaStore, AbstractionOverTheContextGivesExplicitLambdasOutermostFirst) {
  // Binders are added outermost first, so x must become the outermost lambda. The irrelevant y and
  // the unnamed binder check that relevance is carried over and that a missing name becomes an
  // underscore.
  Ctx c = Ctx().cons(namedBinder("x")).cons(namedBinder("y", s::Irrelevant)).cons(unnamedBinder());
  E body = freeVar("e");
  E out = abstractOverCtx<TB>(c, body);
  std::vector<std::string> names;
  std::vector<s::Relevance> relevances;
  const E* e = &out;
  // Peels one lambda per round and stops at the body, which is a free variable and so not a lambda
  // itself.
  while (const auto* l = e->asLam()) {
    names.push_back(*s::nameOf(l->binder));
    relevances.push_back(l->binder.relevance);
    EXPECT_TRUE(s::isExplicit(l->binder.visibility));
    EXPECT_EQ(l->binder.type, type0());
    e = &l->body;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "_"}));
  EXPECT_EQ(relevances, (std::vector<s::Relevance>{s::Relevant, s::Irrelevant, s::Relevant}));
  EXPECT_EQ(*e, body);
  // With no binders to abstract over, the body comes back unchanged.
  EXPECT_EQ(abstractOverCtx<TB>(Ctx(), body), body);
}

TEST(MetaStore, LookupsAbortOnUnknownMetasAndUpdatesIgnoreThem) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  for (int i = 0; i < 7; ++i) freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  // Seven metas are numbered ?0 to ?6, so ?7 is the first unknown one.
  EXPECT_EQ(abortText([&] { getMetaInfo(tc, MetaID(7)); }), "Requesting info for unknown meta\n?7\nnot in context");
  // Unlike the lookup, an update of an unknown meta neither aborts nor creates an entry, so the
  // count stays at 7.
  updateMetaType<TB>(tc, MetaID(9), type0());
  EXPECT_EQ(getNumberOfMetasCreated(tc), 7u);
  solveMeta<TB>(tc, MetaID(2), natLit(1), Ctx());
  EXPECT_EQ(getSolvedMetas(tc), metaSet({2}));
  EXPECT_EQ(getUnsolvedMetas(tc), metaSet({0, 1, 3, 4, 5, 6}));
  // Printing follows meta numbers, not the order 2, 0 given here, and the solved ?2 is still shown
  // with its type.
  EXPECT_EQ(docText(prettyMetas(tc, metaSet({2, 0}))), "{ ?0 : NatType\n; ?2 : NatType\n}");
  EXPECT_EQ(docText(prettyMetas(tc, MetaSet())), docText(prettySetLike({})));
}

TEST(MetaStore, MetasLinkedThroughConstraints) {
  auto constraint = [](std::vector<std::int64_t> ms) {
    std::vector<ExprArg<TB>> args;
    for (auto m : ms) args.push_back(s::explicitArg(metaE(m)));
    ArgInsertionProblem<TB> p{freeVar("f"), {}, natType(), args, natType(), {}, s::Relevant};
    // The metas 90 and 91 belong to the constraint itself and not to its arguments. The expected
    // sets below leave them out.
    return WithContext(Constraint<TB>(InferArgs<TB>{MetaID(90), MetaID(91), p}),
                       ConstraintContext<TB>{ConstraintID{0}, noProvenance, {}, Ctx()});
  };
  // Without constraints the result is just the metas of the expression itself.
  EXPECT_EQ(getMetasLinkedToMetasIn<TB>({}, metaE(0)), metaSet({0}));
  // The order matters here: the first constraint shares nothing with ?0 until the second has
  // brought in ?1. One pass from front to back would miss ?2.
  EXPECT_EQ(getMetasLinkedToMetasIn<TB>({constraint({1, 2}), constraint({0, 1})}, metaE(0)), metaSet({0, 1, 2}));
  // The constraint on ?5 and ?6 shares no meta with the growing set, so it stays out.
  EXPECT_EQ(getMetasLinkedToMetasIn<TB>({constraint({1, 2}), constraint({0, 1}), constraint({5, 6})}, metaE(0)),
            metaSet({0, 1, 2}));
}

// A stored constraint as the instance list reads it: an identifier and a blocking set.
struct ListedConstraint {
  struct Blocking {
    // An absent value means not blocked. A present but empty set means blocked, with no meta that
    // could release it.
    std::optional<MetaSet> metas;
  };
  struct Context {
    ConstraintID constraintID;
    Blocking blockedBy;
  };
  Context contextOf;
};

// Requeuing the front of a released segment (the constraints before the first changed one) gives
// the same list whichever part is filed anew under another segment (the smaller one): the rest
// stays first and released, the front goes to the end blocked, each constraint is found in the
// segment that holds it, and a waiter filed before the move releases nothing.
TEST(ConstraintStore, RequeuingTheFrontOfASegmentKeepsTheListWhicheverPartIsRefiled) {
  const std::int64_t n = 6;
  // Running from 1 to n - 1 keeps both the front and the rest non-empty.
  for (std::int64_t before = 1; before < n; ++before) {
    InstanceConstraintList<ListedConstraint> list;
    std::int64_t segment = -1;
    // All six constraints go into one segment. Items count from 0 and identifiers from 10, so the
    // two cannot be mixed up, and only the item at the cut is marked as changed.
    for (std::int64_t i = 0; i < n; ++i)
      segment = list.append(ListedConstraint{{ConstraintID{10 + i}, {MetaSet()}}}, false, true, 3, i == before).first;
    // Kept to play the part of a waiter filed before the move, whose release must be refused
    // afterwards.
    const std::int64_t filedGeneration = list.generationOf(segment);
    ASSERT_TRUE(list.markReady(segment, filedGeneration));
    // The work counter keeps growing across rounds, so only the difference over the move is
    // compared.
    const std::int64_t refiledBefore = checkerWork().constraintsRefiled;
    auto [moved, generation] = list.moveToEnd(segment, before, MetaSet(), 4);
    // Whichever part is smaller is refiled. With 6 items, a cut at 2 refiles the 2 in front, while
    // a cut at 5 refiles the 1 left behind.
    EXPECT_EQ(checkerWork().constraintsRefiled - refiledBefore, std::min(before, n - before)) << before;

    std::vector<std::int64_t> order, expectedOrder, rest, front;
    for (const auto& c : list.toVector()) order.push_back(c.contextOf.constraintID.unConstraintID);
    for (std::int64_t i = 0; i < n; ++i) (i < before ? front : rest).push_back(i);
    for (std::int64_t i : rest) expectedOrder.push_back(10 + i);
    for (std::int64_t i : front) expectedOrder.push_back(10 + i);
    EXPECT_EQ(order, expectedOrder) << before;
    // The rest may sit under the old segment number or a new one, depending on which part was
    // refiled. The checks therefore use the segment the list reports as ready.
    const std::optional<std::int64_t> ready = list.firstReadySegment();
    ASSERT_TRUE(ready) << before;
    EXPECT_EQ(list.segment(*ready)->items.keys(), rest) << before;
    const ItemNumbers& changed = list.segment(*ready)->changed;
    ASSERT_TRUE(changed.first().first) << before;
    EXPECT_EQ(*changed.first().first, before) << before;
    // Splitting must keep the changed mark on the item at the cut and must not spread it to the
    // others in the rest.
    for (std::int64_t item : rest) EXPECT_EQ(changed.contains(item), item == before) << before << " " << item;
    EXPECT_EQ(list.segment(moved)->items.keys(), front) << before;
    EXPECT_FALSE(list.isReady(moved)) << before;
    for (std::int64_t i = 0; i < n; ++i)
      EXPECT_EQ(list.latestWithId(ConstraintID{10 + i}), i < before ? moved : *ready) << before << " " << i;

    // The old generation is refused for the original segment number and for the moved one, so a
    // stale waiter cannot release either part.
    EXPECT_FALSE(list.markReady(segment, filedGeneration)) << before;
    EXPECT_FALSE(list.markReady(moved, filedGeneration)) << before;
    EXPECT_TRUE(list.markChanged(10)) << before;
    // The generation returned by the move is the one that releases the front. The rest is still
    // the first ready segment afterwards, as it stands earlier in the list.
    EXPECT_TRUE(list.markReady(moved, generation)) << before;
    EXPECT_EQ(list.firstReadySegment(), ready) << before;
  }
}

// A segment's items hold one constraint alone and move to a map when a second joins; either way
// they keep item order, a copy never sees the other's changes, and a value is changed in place
// only while one copy holds it.
TEST(ConstraintStore, SegmentItemsFromOneToManyAndBack) {
  using Items = SegmentItems<std::vector<int>>;
  auto listed = [](const Items& items) {
    std::vector<std::pair<std::int64_t, int>> out;
    items.forEach([&](std::int64_t item, const std::vector<int>& v) { out.emplace_back(item, v.front()); });
    return out;
  };
  Items items;
  EXPECT_TRUE(items.empty());
  EXPECT_FALSE(items.first().first);
  items.insertInPlace(7, {70});
  EXPECT_EQ(items.size(), 1u);
  EXPECT_EQ(*items.first().first, 7);
  EXPECT_EQ(*items.last().first, 7);
  EXPECT_EQ(items.find(6), nullptr);
  // The bound is exclusive: item 7 does not count below 7 but does count below 8.
  EXPECT_EQ(items.countBelow(7), 0u);
  EXPECT_EQ(items.countBelow(8), 1u);

  Items copy = items;
  // After the copy both objects share the value, so in-place access is refused with null.
  EXPECT_EQ(items.exclusiveValue(7), nullptr);
  // Inserting under an existing item replaces its value, here only in the copy. That ends the
  // sharing, so the original may then be changed in place.
  copy.insertInPlace(7, {71});
  EXPECT_EQ(listed(items), (std::vector<std::pair<std::int64_t, int>>{{7, 70}}));
  ASSERT_NE(items.exclusiveValue(7), nullptr);
  items.exclusiveValue(7)->front() = 72;
  EXPECT_EQ(listed(copy), (std::vector<std::pair<std::int64_t, int>>{{7, 71}}));

  items.insertInPlace(9, {90});
  // Item 3 joins last but is listed first, since items are kept by number and not by arrival.
  items.insertInPlace(3, {30});
  EXPECT_EQ(listed(items), (std::vector<std::pair<std::int64_t, int>>{{3, 30}, {7, 72}, {9, 90}}));
  EXPECT_EQ(items.keys(), (std::vector<std::int64_t>{3, 7, 9}));
  // Item 3 holds 30 and fails the test, so the first match is item 7, holding 72.
  EXPECT_EQ(*items.findFirst([](std::int64_t, const std::vector<int>& v) { return v.front() > 50; }).first, 7);
  EXPECT_EQ(items.countBelow(9), 2u);
  // Erasing goes from three items through one to none, and the insertion that follows checks that
  // the emptied container can be used again.
  items.eraseInPlace(3);
  items.eraseInPlace(9);
  items.eraseInPlace(7);
  EXPECT_TRUE(items.empty());
  items.insertInPlace(11, {110});
  EXPECT_EQ(listed(items), (std::vector<std::pair<std::int64_t, int>>{{11, 110}}));
  EXPECT_EQ(listed(copy), (std::vector<std::pair<std::int64_t, int>>{{7, 71}}));
}

// A segment's changed marks keep their smallest item whichever one is erased, within one word and
// across words, and a copy keeps its own marks.
TEST(ConstraintStore, ChangedMarksKeepTheirFirstItem) {
  ItemNumbers marks;
  EXPECT_TRUE(marks.empty());
  EXPECT_FALSE(marks.first().first);
  // Inserted out of order, with 5 and 6 close together and 70 and 200 far away, so the next
  // smallest mark has to be found both nearby and at a distance.
  for (std::int64_t item : {70, 5, 200, 6}) marks.insertInPlace(item);
  const ItemNumbers copy = marks;
  EXPECT_EQ(*marks.first().first, 5);
  marks.eraseInPlace(5);
  EXPECT_EQ(*marks.first().first, 6);
  // Erasing a mark that is not the smallest, or the 999 that was never set, must leave the first
  // item at 6.
  marks.eraseInPlace(70);
  marks.eraseInPlace(999);
  EXPECT_EQ(*marks.first().first, 6);
  // With 70 already gone, the first item must skip over its place and land on 200.
  marks.eraseInPlace(6);
  EXPECT_EQ(*marks.first().first, 200);
  EXPECT_FALSE(marks.contains(70));
  marks.eraseInPlace(200);
  EXPECT_TRUE(marks.empty());
  EXPECT_FALSE(marks.first().first);
  // The copy was taken before the erasures and so still starts at 5.
  EXPECT_EQ(*copy.first().first, 5);
  EXPECT_FALSE(copy.contains(7));
  for (std::int64_t item : {5, 6, 70, 200}) EXPECT_TRUE(copy.contains(item)) << item;
}

TEST(ConstraintStore, IdentifiersContextsAndCopies) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  EXPECT_EQ(generateFreshConstraintID(tc), ConstraintID{0});
  EXPECT_EQ(generateFreshConstraintID(tc), ConstraintID{1});
  EXPECT_EQ(generateFreshConstraintID(tc), ConstraintID{2});
  // Contexts draw from the same counter as the direct calls above, so the next identifier is 3.
  ConstraintContext<TB> c = createFreshConstraintCtx<TB>(tc, noProvenance, ctxOf({"x"}));
  EXPECT_EQ(c.constraintID, ConstraintID{3});
  EXPECT_FALSE(c.blockedBy.metas.has_value());
  // A copy takes a new identifier and drops the block on ?1, but keeps the bound context. Passing
  // a context as a third argument replaces that as well.
  ConstraintContext<TB> copy = copyContext<TB>(tc, blockCtxOn(metaSet({1}), c));
  EXPECT_EQ(copy.constraintID, ConstraintID{4});
  EXPECT_FALSE(copy.blockedBy.metas.has_value());
  EXPECT_EQ(copy.boundContext.size(), 1u);
  EXPECT_EQ(copyContext<TB>(tc, c, Ctx()).boundContext.size(), 0u);
}

TEST(ConstraintStore, ListsAppendInOrderAndCombineByKind) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  EXPECT_TRUE(getActiveConstraintIDs(tc).empty());
  addUnificationConstraints<TB>(tc, {unifyOf(0), unifyOf(1)});
  addUnificationConstraints<TB>(tc, {unifyOf(2)});
  std::vector<std::int64_t> ids;
  for (const auto& c : getActiveUnificationConstraints(tc)) ids.push_back(c.contextOf.constraintID.unConstraintID);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{0, 1, 2}));

  auto resolve = [](std::int64_t id) {
    return WithContext(Resolve<TB>{ArgOrigin<TB>{natType(), {}, natType(), natType()}, MetaID(0), s::Relevant,
                                   InstanceGoal<TB>{{}, tb(TOp::THasAdd), {}}},
                       ConstraintContext<TB>{ConstraintID{id}, noProvenance, {}, Ctx()});
  };
  ArgInsertionProblem<TB> p{freeVar("f"), {}, natType(), {}, natType(), {}, s::Relevant};
  // The kinds are added in a different order from the one they are listed in, so the combined list
  // cannot simply follow the order of the calls.
  addAuxiliaryInstanceConstraints<TB>(tc, {resolve(6)});
  addApplicationConstraint<TB>(tc, WithContext(InferArgs<TB>{MetaID(0), MetaID(1), p},
                                               ConstraintContext<TB>{ConstraintID{5}, noProvenance, {}, Ctx()}));
  addInstanceConstraints<TB>(tc, {resolve(3), resolve(4), resolve(7)});
  std::vector<std::size_t> kinds;
  for (const auto& c : getActiveConstraints(tc)) kinds.push_back(c.objectIn.index());
  // The list runs unification (0, 1, 2), instance (3, 4, 7), application (5), then auxiliary (6).
  // The last entry has index 1 again because auxiliary constraints have the same type as instance
  // ones.
  EXPECT_EQ(kinds, (std::vector<std::size_t>{0, 0, 0, 1, 1, 1, 2, 1}));
  EXPECT_EQ(getActiveConstraintIDs(tc), (std::set<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));

  // Removal: the instance list first, then the auxiliary list; an absent identifier aborts.
  EXPECT_EQ(removeInstanceConstraint(tc, ConstraintID{4}).contextOf.constraintID, ConstraintID{4});
  std::vector<std::int64_t> left;
  for (const auto& c : getActiveInstanceConstraints(tc)) left.push_back(c.contextOf.constraintID.unConstraintID);
  EXPECT_EQ(left, (std::vector<std::int64_t>{3, 7}));
  // Identifier 6 is only in the auxiliary list, so this removal has to fall through to it and
  // leaves it empty.
  removeInstanceConstraint(tc, ConstraintID{6});
  EXPECT_TRUE(getActiveAuxiliaryInstanceConstraints(tc).empty());
  std::size_t before = getActiveConstraints(tc).size();
  // Identifier 4 was removed above, so a second removal aborts and must leave the number of
  // constraints unchanged.
  EXPECT_EQ(abortText([&] { removeInstanceConstraint(tc, ConstraintID{4}); }),
            "Could not find instance constraint with ID #4 to delete");
  EXPECT_EQ(getActiveConstraints(tc).size(), before);
}

TEST(ConstraintStore, AddingLogsTheConstraints) {
  CheckerRun run;
  Checker& tc = run.checker;
  // An empty list of unification constraints logs nothing, whereas an empty auxiliary list still
  // logs the heading.
  addUnificationConstraints<TB>(tc, {});
  EXPECT_TRUE(run.logger.messages.empty());
  addAuxiliaryInstanceConstraints<TB>(tc, {});
  EXPECT_EQ(run.log(), "add-constraints:\n");
  EXPECT_TRUE(getActiveConstraints(tc).empty());
  addUnificationConstraints<TB>(tc, {unifyOf(0, BlockingStatus{metaSet({3})})});
  EXPECT_NE(run.logger.messages.back().find("add-constraints:\n  "), std::string::npos) << run.logger.messages.back();
  EXPECT_NE(run.logger.messages.back().find("1 ~ 2"), std::string::npos) << run.logger.messages.back();
}

TEST(ConstraintStore, UnblockingTestReadsTheSolutionsWhenObtained) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  for (int i = 0; i < 3; ++i) freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  // Three cases: not blocked, blocked on ?1 or ?2, and blocked on the empty set.
  auto free = unifyOf(0), waiting = unifyOf(1, BlockingStatus{metaSet({1, 2})}), never = unifyOf(2, BlockingStatus{MetaSet()});
  auto before = getIsUnblockedFn(tc);
  EXPECT_TRUE(before(free));
  EXPECT_FALSE(before(waiting));
  EXPECT_FALSE(before(never));
  solveMeta<TB>(tc, MetaID(2), natLit(0), Ctx());
  // The test function works with the solutions known when it was obtained, so solving ?2 does not
  // change its answer. Callers need a new one after solving metas.
  EXPECT_FALSE(before(waiting));
  auto after = getIsUnblockedFn(tc);
  // One solved meta of the blocking set is enough: ?2 is solved while ?1 is still open.
  EXPECT_TRUE(after(waiting));
  // An empty blocking set has no member that could be solved, so the constraint stays blocked.
  EXPECT_FALSE(after(never));
}

}  // namespace
}  // namespace quorlan::test
