// Boolean structures: triviality, merging, evaluation, normal form, printing and JSON.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Code/BooleanExpr.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Platform/Json.hpp"

namespace quorlan {
namespace {

using B = BooleanExpr<int>;
using MT = MaybeTrivial<B>;

// A conj or disj of one member stays a Conjunct or Disjunct node around it. A member list must not
// be empty, since conjunctAllOf raises a developer error for one.
B q(int a) { return Query(a); }
B conj(std::vector<B> xs) { return Conjunct(conjunctAllOf(std::move(xs))); }
B disj(std::vector<B> xs) { return Disjunct(disjunctAllOf(std::move(xs))); }

// Structural text of a tree (the types have no equality of their own).
std::string s(const B& e) {
    // The printer's second argument is a precedence. It is ignored here, so a negative atom prints
    // without parentheses.
    return showBooleanExpr([](int a, int) { return std::to_string(a); }, e);
}
std::string s(const MT& m) {
    // The precedence has to be handed on to showBooleanExpr: it is what puts the tree in
    // parentheses under NonTrivial, as in "NonTrivial (Query 1)".
    return showMaybeTrivial([](const B& e, int prec) {
        return showBooleanExpr([](int a, int) { return std::to_string(a); }, e, prec);
    }, m);
}
// Writes each conjunction as a parenthesised, comma-separated group and sets the groups side by
// side, so "(1,2)(3)" stands for (1 and 2) or 3. Order and repeated atoms stay visible, which lets
// the tests below pin both.
std::string s(const DNF<int>& d) {
    std::string out;
    for (const ConjunctAll<int>& c : d.unDisjunctAll) {
        out += "(";
        bool first = true;
        for (int a : c.unConjunctAll) {
            if (!first) out += ",";
            out += std::to_string(a);
            first = false;
        }
        out += ")";
    }
    return out;
}

TEST(BooleanExpr, Triviality) {
    // Counts the calls of g, to tell a result settled by a trivial side from one that needed both
    // formulas.
    int calls = 0;
    auto g = [&calls](const B& a, const B& b) {
        ++calls;
        return andBoolExpr(a, b);
    };
    const MT t = Trivial<B>(true), f = Trivial<B>(false), a = NonTrivial(q(1)), b = NonTrivial(q(2));
    struct Case {
        bool isAnd;
        MT x, y;
        std::string result;
    };
    // Each row has at least one decided side. The unit (true for and, false for or) yields the
    // other operand unchanged, and the opposite value decides the result even when the other side
    // is undecided: a and false is "Trivial False". Both operand positions are covered, since
    // either side may be the decided one.
    const Case cases[] = {
        {true, t, a, "NonTrivial (Query 1)"},  {true, a, f, "Trivial False"},
        {true, t, t, "Trivial True"},          {true, f, a, "Trivial False"},
        {true, a, t, "NonTrivial (Query 1)"},  {false, f, t, "Trivial True"},
        {false, a, f, "NonTrivial (Query 1)"}, {false, f, a, "NonTrivial (Query 1)"},
        {false, t, a, "Trivial True"},         {false, f, f, "Trivial False"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s(c.isAnd ? andTrivial(g, c.x, c.y) : orTrivial(g, c.x, c.y)), c.result);
    }
    EXPECT_EQ(calls, 0);  // g only combines two undecided formulas
    // Here both sides are undecided, so g runs and the count goes from 0 to 1.
    EXPECT_EQ(s(andTrivial(g, a, b)), "NonTrivial (Conjunct (ConjunctAll {unConjunctAll = Query 1 :| [Query 2]}))");
    EXPECT_EQ(calls, 1);

    using MI = MaybeTrivial<int>;
    auto members = [](std::vector<MI> xs) { return NonEmpty<MI>::fromVector(std::move(xs)); };
    auto showC = [](const MaybeTrivial<ConjunctAll<int>>& m) {
        return showMaybeTrivial([](const ConjunctAll<int>& c, int p) {
            return showConjunctAll([](int a, int) { return std::to_string(a); }, c, p);
        }, m);
    };
    auto showD = [](const MaybeTrivial<DisjunctAll<int>>& m) {
        return showMaybeTrivial([](const DisjunctAll<int>& d, int p) {
            return showDisjunctAll([](int a, int) { return std::to_string(a); }, d, p);
        }, m);
    };
    const MI T = Trivial<int>(true), F = Trivial<int>(false);
    // Trues drop out of a conjunction and the rest keep their order: T, 1, T, 2 leaves 1, 2.
    EXPECT_EQ(showC(eliminateTrivialConjunctions(ConjunctAll<MI>{members({T, NonTrivial(1), T, NonTrivial(2)})})),
              "NonTrivial (ConjunctAll {unConjunctAll = 1 :| [2]})");
    // One false decides the conjunction, although the undecided 1 comes before it.
    EXPECT_EQ(showC(eliminateTrivialConjunctions(ConjunctAll<MI>{members({NonTrivial(1), F})})), "Trivial False");
    // When every member drops out nothing is left to hold in a non-empty list, so the result is
    // the unit: true for a conjunction, and false for the disjunction of F and F below.
    EXPECT_EQ(showC(eliminateTrivialConjunctions(ConjunctAll<MI>{members({T})})), "Trivial True");
    EXPECT_EQ(showD(eliminateTrivialDisjunctions(DisjunctAll<MI>{members({NonTrivial(1), T})})), "Trivial True");
    EXPECT_EQ(showD(eliminateTrivialDisjunctions(DisjunctAll<MI>{members({F, F})})), "Trivial False");
    // A single survivor is not unwrapped: it comes back as a disjunction with one member.
    EXPECT_EQ(showD(eliminateTrivialDisjunctions(DisjunctAll<MI>{members({F, NonTrivial(3), F})})),
              "NonTrivial (DisjunctAll {unDisjunctAll = 3 :| []})");

    // Surviving nodes stay where they are, also with one member left.
    using BM = BooleanExpr<MI>;
    // Worked from the inside: F drops out of the disjunction and leaves a Disjunct holding only 7,
    // then T drops out of the conjunction and leaves a Conjunct holding only that Disjunct.
    // Neither wrapper collapses.
    BM tree = Conjunct(conjunctAllOf<BM>({Query(T), Disjunct(disjunctAllOf<BM>({Query(F), Query(NonTrivial(7))}))}));
    EXPECT_EQ(s(eliminateTrivialAtoms(tree)),
              "NonTrivial (Conjunct (ConjunctAll {unConjunctAll = Disjunct (DisjunctAll {unDisjunctAll = Query 7 :| "
              "[]}) :| []}))");
    EXPECT_EQ(s(filterTrivialAtoms(Trivial<BM>(false))), "Trivial False");
    EXPECT_EQ(s(flattenTrivial(NonTrivial(Trivial<B>(true)))), "Trivial True");
    // The continuation throws if it is called, so this passes only when a decided value skips it.
    EXPECT_EQ(s(bindMaybeTrivial(Trivial<int>(false), [](int) -> MT { throw 1; })), "Trivial False");
    // The undecided payload sits at index 1 of the variant. std::get by index would throw if the
    // other alternative were held.
    EXPECT_EQ(std::get<1>(maybeTrivialToEither(NonTrivial(5))), 5);
    EXPECT_FALSE(isNonTrivial(T));
}

TEST(BooleanExpr, MergingAndConstruction) {
    struct Case {
        B result;
        std::string text;
    };
    // The two operations place a lone right operand differently: and puts 3 before the members 1,
    // 2, while or puts it after them. Two nodes of the same kind are joined left to right, and a
    // lone left operand goes in front of the right node's members. The printed text fixes this
    // order, and DeepAndWide relies on the first row's placement.
    const Case cases[] = {
        {andBoolExpr(conj({q(1), q(2)}), q(3)), "Conjunct (ConjunctAll {unConjunctAll = Query 3 :| [Query 1,Query 2]})"},
        {orBoolExpr(disj({q(1), q(2)}), q(3)), "Disjunct (DisjunctAll {unDisjunctAll = Query 1 :| [Query 2,Query 3]})"},
        {andBoolExpr(q(1), q(2)), "Conjunct (ConjunctAll {unConjunctAll = Query 1 :| [Query 2]})"},
        {andBoolExpr(conj({q(1)}), conj({q(2), q(3)})), "Conjunct (ConjunctAll {unConjunctAll = Query 1 :| [Query 2,Query 3]})"},
        {andBoolExpr(q(1), conj({q(2), q(3)})), "Conjunct (ConjunctAll {unConjunctAll = Query 1 :| [Query 2,Query 3]})"},
        {orBoolExpr(q(1), disj({q(2)})), "Disjunct (DisjunctAll {unDisjunctAll = Query 1 :| [Query 2]})"},
        {orBoolExpr(disj({q(1)}), disj({q(2)})), "Disjunct (DisjunctAll {unDisjunctAll = Query 1 :| [Query 2]})"},
        // Only the top node of each operand is merged.
        {andBoolExpr(disj({q(1)}), q(2)),
         "Conjunct (ConjunctAll {unConjunctAll = Disjunct (DisjunctAll {unDisjunctAll = Query 1 :| []}) :| [Query 2]})"},
        {conjunct<int>({1, 2}).payload(), "Conjunct (ConjunctAll {unConjunctAll = Query 1 :| [Query 2]})"},
    };
    for (const Case& c : cases) EXPECT_EQ(s(c.result), c.text);
    // No atoms at all gives the trivial truth instead of a Conjunct, which could not be empty.
    // That is why conjunct returns a MaybeTrivial and the last row above has to take its payload.
    EXPECT_EQ(s(conjunct<int>({})), "Trivial True");

    auto list = [](const auto& xs) { return xs.toVector(); };
    // Pairing stops at the shorter side, so 3 has no partner and is dropped.
    EXPECT_EQ(zipDisjuncts(disjunctAllOf<int>({1, 2, 3}), disjunctAllOf<char>({'x', 'y'})).unDisjunctAll.toVector(),
              (std::vector<std::pair<int, char>>{{1, 'x'}, {2, 'y'}}));
    // The list to prepend may be empty, unlike the conjunction it is put before, which keeps the
    // result non-empty.
    EXPECT_EQ(list(prependConjunctions<int>({}, conjunctAllOf<int>({1})).unConjunctAll), (std::vector<int>{1}));
    EXPECT_EQ(list(prependConjunctions<int>({1}, conjunctAllOf<int>({2, 3})).unConjunctAll), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list(concatConjuncts(conjunctAllOf<ConjunctAll<int>>({conjunctAllOf<int>({1, 2}), conjunctAllOf<int>({3})})).unConjunctAll),
              (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list(disjunctDisjuncts(disjunctAllOf<DisjunctAll<int>>({disjunctAllOf<int>({1}), disjunctAllOf<int>({2, 3})})).unDisjunctAll),
              (std::vector<int>{1, 2, 3}));
    // Combines every left member with every right one, the left varying slowest: 1 with 3 and 4
    // gives 13, 14, then 2 gives 23, 24.
    EXPECT_EQ(list(conjunctDisjuncts([](int a, int b) { return 10 * a + b; }, disjunctAllOf<int>({1, 2}),
                                     disjunctAllOf<int>({3, 4}))
                       .unDisjunctAll),
              (std::vector<int>{13, 14, 23, 24}));
    EXPECT_EQ(s(singletonDNF(4)), "(4)");
    // Building from no elements is a developer error, so code that may end up with no members has
    // to return a trivial value instead.
    EXPECT_EQ(test::developerErrorText([] { conjunctAllOf<int>({}); }), "A non-empty list was built from no elements");
}

TEST(BooleanExpr, NormalFormAndEvaluation) {
    struct Case {
        B e;
        std::string dnf;
    };
    // Conjunctions distribute over disjunctions, with the leftmost choice varying slowest. In the
    // long row the last member becomes (3), (4,6) and (4,7); with the choice of 1 or 2 in front
    // and 5 between, that makes 2 × 1 × 3 = 6 conjunctions. Repeated atoms are kept, so 1 and 1
    // gives "(1,1)".
    const Case cases[] = {
        {conj({disj({q(1), q(2)}), disj({q(3), q(4)})}), "(1,3)(1,4)(2,3)(2,4)"},
        {disj({conj({q(1), q(2)}), q(3)}), "(1,2)(3)"},
        {conj({q(1), q(1)}), "(1,1)"},
        {conj({disj({q(1), q(2)}), q(5), disj({q(3), conj({q(4), disj({q(6), q(7)})})})}),
         "(1,5,3)(1,5,4,6)(1,5,4,7)(2,5,3)(2,5,4,6)(2,5,4,7)"},
        {q(9), "(9)"},
    };
    for (const Case& c : cases) EXPECT_EQ(s(exprToDNF(c.e)), c.dnf);
    // x is (1)(2,3) and y is (4)(5). Their and pairs each conjunction of x with each of y, 2 × 2 =
    // 4, while their or lists those of x and then those of y.
    const DNF<int> x = exprToDNF(disj({q(1), conj({q(2), q(3)})})), y = exprToDNF(disj({q(4), q(5)}));
    EXPECT_EQ(s(andDNF(x, y)), "(1,4)(1,5)(2,3,4)(2,3,5)");
    EXPECT_EQ(s(orDNF(x, y)), "(1)(2,3)(4)(5)");

    // The conjunctions share the tree's atoms: none is copied, however many conjunctions hold it.
    struct Counted {
        int id;
        // The counter lives outside the atom and each copy points to the same one, so a copy made
        // anywhere in the tree or the normal form is counted.
        int* copies;
        Counted(int i, int* c) : id(i), copies(c) {}
        Counted(const Counted& o) : id(o.id), copies(o.copies) { ++*copies; }
        // A move does not count. Declaring it also deletes copy assignment, so an atom cannot be
        // duplicated by a route that the counter misses.
        Counted(Counted&& o) noexcept = default;
    };
    int copies = 0;
    using BC = BooleanExpr<Counted>;
    auto atom = [&](int i) { return Query(Counted(i, &copies)); };
    const BC wide = Conjunct(conjunctAllOf<BC>({Disjunct(disjunctAllOf<BC>({atom(1), atom(2)})),
                                                Disjunct(disjunctAllOf<BC>({atom(3), atom(4)})), atom(5)}));
    // Restarted after the tree is built, so that only copies made from here on count, not any made
    // while the member lists were put together.
    copies = 0;
    const DNF<Counted> shared = exprToDNF(wide);
    EXPECT_EQ(copies, 0);
    // The first two conjunctions are (1,3,5) and (1,4,5). Equal addresses show that both refer to
    // one atom 1, which a comparison of ids could not tell from two equal atoms.
    EXPECT_EQ(&shared.unDisjunctAll.front().unConjunctAll.front(), &(++shared.unDisjunctAll.begin())->unConjunctAll.front());
    // The form holds the tree's own atom, and keeps it when the tree is gone.
    const Counted* inTree = nullptr;
    // The tree is a local of this lambda and is destroyed before the result is used. Only the
    // address is kept in inTree; it is compared below and never read through, as it does not keep
    // the atom alive.
    const DNF<Counted> outlives = [&] {
        const BC alone = atom(9);
        inTree = &alone.atom();
        return exprToDNF(alone);
    }();
    EXPECT_EQ(&outlives.unDisjunctAll.front().unConjunctAll.front(), inTree);
    EXPECT_EQ(outlives.unDisjunctAll.front().unConjunctAll.front().id, 9);
    // Still zero since the reset, so building the one-atom tree made no copy either.
    EXPECT_EQ(copies, 0);

    // Evaluation stops at the deciding member.
    std::vector<int> seen;
    // Records each atom it is asked about, in order, and holds for odd ones. What seen contains
    // therefore shows where evaluation stopped, so it is cleared between the cases.
    auto p = [&seen](int a) {
        seen.push_back(a);
        return a % 2 == 1;
    };
    EXPECT_TRUE(evaluate(p, disj({q(1), q(2)})));
    EXPECT_EQ(seen, (std::vector<int>{1}));
    seen.clear();
    // 1 holds, 2 does not and decides the conjunction, so 3 is never asked about.
    EXPECT_FALSE(evaluate(p, conj({q(1), q(2), q(3)})));
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    seen.clear();
    // Inside the disjunction 2 fails and 3 holds. That settles only the inner node, so the
    // conjunction still goes on to 5.
    EXPECT_TRUE(evaluate(p, conj({disj({q(2), q(3)}), q(5)})));
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 5}));

    // Traversals visit atoms depth first, left to right, and keep the shape.
    const B tree = conj({disj({q(1), q(2)}), q(3)});
    // Appending to a string makes the visiting order part of the result: another order would give
    // something other than "123".
    EXPECT_EQ(foldBooleanExpr([](std::string acc, int a) { return acc + std::to_string(a); }, std::string(), tree), "123");
    EXPECT_EQ(s(mapBooleanExpr([](int a) { return a * 10; }, tree)),
              "Conjunct (ConjunctAll {unConjunctAll = Disjunct (DisjunctAll {unDisjunctAll = Query 10 :| [Query 20]}) :| "
              "[Query 30]})");
}

// Maps 0 to "a", 1 to "b" and so on. Only 0 to 25 give letters; DeepAndWide passes larger atoms
// but checks no more than that the layout is not empty.
platform::Doc atomDoc(int a) { return platform::text(std::string(1, static_cast<char>('a' + a))); }

TEST(BooleanExpr, Printing) {
    EXPECT_EQ(platform::layoutAsText(prettyBooleanExpr(atomDoc, conj({q(0), q(1)}))), "And\n  [a, b]");
    EXPECT_EQ(platform::layoutAsText(prettyBooleanExpr(atomDoc, disj({q(0), q(1)}))), "Or\n  [a, b]");
    EXPECT_EQ(platform::layoutAsText(prettyMaybeTrivial([](const B& e) { return prettyBooleanExpr(atomDoc, e); },
                                                        Trivial<B>(true))),
              "TriviallyTrue");
    EXPECT_EQ(platform::layoutAsText(prettyMaybeTrivial(atomDoc, Trivial<int>(false))), "TriviallyFalse");
    // An undecided value prints as its payload alone, with no word for NonTrivial: 3 becomes "d".
    EXPECT_EQ(platform::layoutAsText(prettyMaybeTrivial(atomDoc, NonTrivial(3))), "d");
}

// ---- JSON -------------------------------------------------------------------------------------------

platform::Json writeInt(int a) { return platform::Json::integer(a); }
// Read as 64 bits and narrowed, so the documents used here must keep their atoms within the range
// of int.
int readInt(const platform::JsonCursor& c) { return static_cast<int>(c.asInt64()); }
platform::Json parse(const std::string& s) { return platform::parseJson(s); }

// Decodes in two layers: the outer reader handles the Trivial or NonTrivial tag and passes the
// contents to the tree reader, which uses readInt for each atom. The parsed document is a named
// local, so it outlives the cursor over it.
MT readPlan(const std::string& text) {
    platform::Json j = parse(text);
    return maybeTrivialFromJson<B>([](const platform::JsonCursor& c) { return booleanExprFromJson<int>(readInt, c); },
                                   platform::JsonCursor(j));
}
platform::Json writePlan(const MT& m) {
    return maybeTrivialToJson([](const B& e) { return booleanExprToJson(writeInt, e); }, m);
}

TEST(BooleanExpr, Json) {
    const B example = disj({conj({q(1), q(2)}), conj({q(3)})});
    // Compared as parsed values, so the layout of the literal does not matter. The written form
    // itself, with the tag first and two-space indentation, is pinned by the writeJson check
    // below.
    EXPECT_EQ(booleanExprToJson(writeInt, example), parse(R"({"tag": "Disjunct", "contents": {"unDisjunctAll": [
      {"tag": "Conjunct", "contents": {"unConjunctAll": [{"tag": "Query", "contents": 1}, {"tag": "Query", "contents": 2}]}},
      {"tag": "Conjunct", "contents": {"unConjunctAll": [{"tag": "Query", "contents": 3}]}}]}})"));
    EXPECT_EQ(writePlan(Trivial<B>(false)), parse(R"({"tag": "Trivial", "contents": false})"));
    EXPECT_EQ(platform::writeJson(writePlan(NonTrivial(q(1)))),
              "{\n  \"tag\": \"NonTrivial\",\n  \"contents\": {\n    \"tag\": \"Query\",\n    \"contents\": 1\n  }\n}");

    // The last value nests one-member conjunctions and has a negative atom. The one-member nodes
    // must come back as separate nodes, because the printed text would show a collapsed one.
    for (const MT& m : {Trivial<B>(true), NonTrivial(example), NonTrivial(conj({disj({q(-1)}), conj({conj({q(2)})})}))}) {
        EXPECT_EQ(s(readPlan(platform::writeJson(writePlan(m)))), s(m));
    }
}

TEST(BooleanExpr, JsonDecoding) {
    // Turns the outcome into text, so a document that is wrongly accepted shows up as "<read>"
    // against the expected message. Other exception types are not caught and fail the test.
    auto failure = [](const std::string& text) -> std::string {
        try {
            readPlan(text);
        } catch (const platform::JsonError& e) {
            return e.what();
        }
        return "<read>";
    };
    // Field order is free and unknown fields are ignored, in the outer object as well as inside
    // the tree and its member lists.
    EXPECT_EQ(s(readPlan(R"({"contents": true, "tag": "Trivial"})")), "Trivial True");
    EXPECT_EQ(s(readPlan(R"({"tag": "Trivial", "contents": true, "note": 1})")), "Trivial True");
    EXPECT_EQ(s(readPlan(R"({"tag": "NonTrivial", "contents": {"tag": "Conjunct", "x": 0, "contents": {"unConjunctAll": [{"tag": "Query", "contents": 4}], "y": 1}}})")),
              "NonTrivial (Conjunct (ConjunctAll {unConjunctAll = Query 4 :| []}))");

    struct Case {
        std::string input;
        std::string message;
    };
    // The path after $ names the value at fault: a wrong tag is reported at $.tag, but a missing
    // key at the object that lacks it. Booleans are not converted from strings or numbers. In the
    // last row the index [2] counts from zero, and the message names no type being parsed, because
    // the failure comes from the atom reader and not from the tree's own decoding.
    const Case cases[] = {
        {R"({"tag": "trivial", "contents": true})",
         "Error in $.tag: parsing Quorlan.Data.Code.BooleanExpr.MaybeTrivial failed, expected tag field to be one of "
         "[\"Trivial\", \"NonTrivial\"], but found tag \"trivial\""},
        {R"({"tag": "Trivial"})",
         "Error in $: parsing Quorlan.Data.Code.BooleanExpr.MaybeTrivial(Trivial) failed, key \"contents\" not found"},
        {R"({"tag": "Trivial", "contents": "true"})",
         "Error in $.contents: parsing Quorlan.Data.Code.BooleanExpr.MaybeTrivial(Trivial) failed, expected Bool, but "
         "encountered String"},
        {R"({"tag": "Trivial", "contents": 1})",
         "Error in $.contents: parsing Quorlan.Data.Code.BooleanExpr.MaybeTrivial(Trivial) failed, expected Bool, but "
         "encountered Number"},
        {R"("Trivial")",
         "Error in $: parsing Quorlan.Data.Code.BooleanExpr.MaybeTrivial failed, expected Object, but encountered String"},
        {R"({"contents": 1})", "Error in $: parsing Quorlan.Data.Code.BooleanExpr.MaybeTrivial failed, key \"tag\" not found"},
        {R"({"tag": "NonTrivial", "contents": {"tag": "Conjunct", "contents": {"unConjunctAll": []}}})",
         "Error in $.contents.contents.unConjunctAll: parsing Quorlan.Data.Code.BooleanExpr.ConjunctAll(ConjunctAll) "
         "failed, expected a non-empty list, but encountered an empty array"},
        {R"({"tag": "NonTrivial", "contents": {"tag": "Conjunct", "contents": {"unConjunctAll": 5}}})",
         "Error in $.contents.contents.unConjunctAll: parsing Quorlan.Data.Code.BooleanExpr.ConjunctAll(ConjunctAll) "
         "failed, expected Array, but encountered Number"},
        {R"({"tag": "NonTrivial", "contents": {"tag": "Disjunct", "contents": {}}})",
         "Error in $.contents.contents: parsing Quorlan.Data.Code.BooleanExpr.DisjunctAll(DisjunctAll) failed, key "
         "\"unDisjunctAll\" not found"},
        {R"({"tag": "NonTrivial", "contents": {"tag": "Conjunct", "contents": [{"tag": "Query", "contents": 1}]}})",
         "Error in $.contents.contents: parsing Quorlan.Data.Code.BooleanExpr.ConjunctAll(ConjunctAll) failed, expected "
         "Object, but encountered Array"},
        {R"({"tag": "NonTrivial", "contents": {"Query": 1}})",
         "Error in $.contents: parsing Quorlan.Data.Code.BooleanExpr.BooleanExpr failed, key \"tag\" not found"},
        {R"({"tag": "NonTrivial", "contents": ["Query", 1]})",
         "Error in $.contents: parsing Quorlan.Data.Code.BooleanExpr.BooleanExpr failed, expected Object, but encountered "
         "Array"},
        {R"({"tag": "NonTrivial", "contents": {"tag": "Disjunct", "contents": {"unDisjunctAll": [{"tag": "Query", "contents": 1}, {"tag": "Query", "contents": 2}, {"tag": "Query", "contents": "x"}]}}})",
         "Error in $.contents.contents.unDisjunctAll[2].contents: expected Number, but encountered String"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.input), c.message) << c.input;

    // A payload whose own form is an array stands under "contents" as it is.
    platform::Json pairQuery = parse(R"({"tag": "Query", "contents": [1, 2]})");
    {
        // The payload reader receives a cursor already placed on the value of "contents", so it
        // can take the array apart itself.
        auto e = booleanExprFromJson<std::vector<std::int64_t>>(
            [](const platform::JsonCursor& c) {
                std::vector<std::int64_t> out;
                for (const auto& item : c.elements()) out.push_back(item.asInt64());
                return out;
            },
            platform::JsonCursor(pairQuery));
        EXPECT_EQ(e.atom(), (std::vector<std::int64_t>{1, 2}));
    }
}

// A conjunction chain as deep as a plan file can carry, and a conjunction 100,000 members wide,
// through every walk and their destruction.
TEST(BooleanExpr, DeepAndWide) {
    // The document and the trees are locals of this lambda, so their destruction runs inside
    // onDeepStack too. Moving one out would move its destruction out with it.
    test::onDeepStack([] {
        const int depth = 3300;
        std::string text;
        // Each turn opens a node object, its contents object and a member array, closed again by
        // "]}}" below. With the innermost Query object, 3300 turns nest 3 × 3300 + 1 = 9901 levels
        // of JSON.
        for (int i = 0; i < depth; ++i) text += R"({"tag": "Conjunct", "contents": {"unConjunctAll": [)";
        text += R"({"tag": "Query", "contents": 7})";
        for (int i = 0; i < depth; ++i) text += "]}}";
        platform::Json j = parse(text);
        B deep = booleanExprFromJson<int>(readInt, platform::JsonCursor(j));
        EXPECT_EQ(booleanExprToJson(writeInt, deep), j);
        MaybeTrivial<B> folded = eliminateTrivialAtoms(mapBooleanExpr([](int a) { return NonTrivial(a); }, deep));
        EXPECT_TRUE(isNonTrivial(folded));
        // The nested one-member conjunctions flatten to a single conjunction holding the one atom.
        EXPECT_EQ(s(exprToDNF(deep)), "(7)");
        EXPECT_TRUE(evaluate([](int a) { return a == 7; }, deep));
        EXPECT_FALSE(platform::layoutAsText(prettyBooleanExpr(atomDoc, deep)).empty());
        EXPECT_FALSE(s(deep).empty());
    });

    const int width = 100000;
    B wide = q(0);
    // The growing conjunction must stay the left operand: each step then merges into its top node,
    // giving one flat node with the atoms from 99,999 down to 0.
    for (int i = 1; i < width; ++i) wide = andBoolExpr(wide, q(i));
    EXPECT_EQ(wide.conjuncts().unConjunctAll.size(), static_cast<std::size_t>(width));
    EXPECT_EQ(wide.conjuncts().unConjunctAll.front().atom(), width - 1);  // each new atom goes in front
    platform::Json j = booleanExprToJson(writeInt, wide);
    B back = booleanExprFromJson<int>(readInt, platform::JsonCursor(j));
    EXPECT_EQ(s(back), s(wide));
    DNF<int> dnf = exprToDNF(wide);
    // With no disjunction in the tree there is nothing to distribute, so the normal form is one
    // conjunction of full width.
    EXPECT_EQ(dnf.unDisjunctAll.size(), 1u);
    EXPECT_EQ(dnf.unDisjunctAll.front().unConjunctAll.size(), static_cast<std::size_t>(width));
    // Atom 5 stands near the end, behind 99,999 down to 6, so evaluation passes 99,994 atoms
    // before one decides the result.
    EXPECT_FALSE(evaluate([](int a) { return a != 5; }, wide));
    EXPECT_TRUE(isNonTrivial(eliminateTrivialAtoms(mapBooleanExpr([](int a) { return NonTrivial(a); }, wide))));
    EXPECT_FALSE(platform::layoutAsText(prettyBooleanExpr(atomDoc, wide)).empty());
}

}  // namespace
}  // namespace quorlan
