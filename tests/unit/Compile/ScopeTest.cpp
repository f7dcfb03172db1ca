// Scope checking of elaborated programs, record resolution and name suggestions.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Compile/CompileTestSupport.hpp"
#include "Compile/Scope/Record.hpp"
#include "Platform/Stack.hpp"

namespace quorlan {
namespace {

using namespace quorlan::test;
namespace s = quorlan::syntax;
using s::Name;
using E = Expr<Builtin>;

// Finds a declaration by name and returns a reference into the program itself. Callers subtract
// the address of the first element from it to get the declaration's index, so a copy would not do.
// When the name is missing, the failure is recorded and the first declaration is returned, which
// needs a program that is not empty.
const s::GenericDecl<E>& declNamed(const CoreProg& prog, const Name& name) {
  for (const auto& d : prog)
    if (s::identifierOf(d).name == name) return d;
  ADD_FAILURE() << "no declaration " << name;
  return prog.front();
}

// Works for function definitions only. For another kind of declaration std::get throws.
const E& bodyOf(const s::GenericDecl<E>& d) { return std::get<s::DefFunction<E>>(d).body; }

// Every variable of a named expression named `name`, in traversal order.
void varProvenances(const s::Expr& e, const Name& name, std::vector<Provenance>& out) {
  // Compares names without regard to binders, so an occurrence bound further out counts like a
  // free one. Expression forms other than variables, applications, function types and lambdas are
  // passed over.
  if (const auto* v = e.as<s::named::Var>()) {
    if (v->name == name) out.push_back(v->provenance);
  } else if (const auto* app = e.as<s::named::UnsafeApp>()) {
    varProvenances(app->fun, name, out);
    for (const auto& a : app->args) varProvenances(a.expr, name, out);
  } else if (const auto* pi = e.as<s::named::Pi>()) {
    // The binder's type comes before the body, which keeps the positions in the order they are
    // written. The tests rely on this when they take the last occurrence.
    varProvenances(pi->binder.type, name, out);
    varProvenances(pi->body, name, out);
  } else if (const auto* lam = e.as<s::named::Lam>()) {
    varProvenances(lam->binder.type, name, out);
    varProvenances(lam->body, name, out);
  }
}

// The indices of the bound variables of an expression, in traversal order.
void boundIndices(const E& e, std::vector<std::int64_t>& out) {
  // Free variables, holes and the other forms not listed here add nothing, so an expected list
  // holds the bound occurrences alone.
  if (const auto* v = e.asBoundVar()) {
    out.push_back(v->ix.unIx);
  } else if (const auto* app = e.asApp()) {
    boundIndices(app->fun, out);
    for (const auto& a : app->args) boundIndices(a.expr, out);
  } else if (const auto* lam = e.asLam()) {
    boundIndices(lam->binder.type, out);
    boundIndices(lam->body, out);
  } else if (const auto* pi = e.asPi()) {
    boundIndices(pi->binder.type, out);
    boundIndices(pi->result, out);
  } else if (const auto* let = e.asLet()) {
    // For a let the bound expression comes first, then the binder's type, then the body. The
    // expected lists further down depend on this order.
    boundIndices(let->bound, out);
    boundIndices(let->binder.type, out);
    boundIndices(let->body, out);
  }
}
std::vector<std::int64_t> boundIndices(const E& e) {
  std::vector<std::int64_t> out;
  boundIndices(e, out);
  return out;
}

// Looks through applications and lambda bodies only, not into binder types, function types or
// lets. A true result proves the mention, but a false one does not prove that there is none.
bool mentions(const E& e, const Identifier& id) {
  if (const auto* v = e.asFreeVar()) return v->identifier == id;
  if (const auto* app = e.asApp()) {
    if (mentions(app->fun, id)) return true;
    for (const auto& a : app->args)
      if (mentions(a.expr, id)) return true;
    return false;
  }
  if (const auto* lam = e.asLam()) return mentions(lam->body, id);
  return false;
}

// The result of checkUser holds the program at index 0 and the error at index 1. When a program
// comes back, the test is marked as failed and an unrelated error is returned, so the caller's own
// check on the kind of error fails too.
CompileError errorOf(std::string_view text) {
  auto r = checkUser(text);
  if (r.index() == 0) {
    ADD_FAILURE() << "no error for:\n" << text;
    return errors::NoPropertiesFound{};
  }
  return std::get<CompileError>(r);
}

// The counterpart of errorOf: an unexpected error is shown with the source text, and an empty
// program is returned.
CoreProg programOf(std::string_view text) {
  auto r = checkUser(text);
  if (r.index() == 1) {
    ADD_FAILURE() << "unexpected error " << show(std::get<CompileError>(r)) << " for:\n" << text;
    return {};
  }
  return std::get<CoreProg>(r);
}

// Drops the positions but keeps the order and any repeats, so fields can be compared with plain
// lists of names.
std::vector<Name> fieldNames(const std::vector<FieldName>& fs) {
  std::vector<Name> out;
  for (const auto& f : fs) out.push_back(f.name);
  return out;
}

// ---- The standard library ------------------------------------------------------------------------

TEST(ScopeCheck, TheStandardLibrary) {
  CapturingLogger logger;
  NamedProg named = parseOrFail(standardLibraryText(), s::testing::stdOrigin());
  CoreProg prog = scopeCheck(logger, {}, named);
  // Fatal, because the loops below use the indices of prog to reach into named.
  ASSERT_EQ(prog.size(), 12u);
  // Scoping keeps every declaration in its place, which is what lets one index serve both programs
  // below.
  for (std::size_t i = 0; i < prog.size(); ++i) EXPECT_EQ(s::identifierOf(prog[i]), s::identifierOf(named[i]));

  // The declarations whose types use a name bound nowhere, each with that name. The other three of
  // the twelve are checked separately below.
  std::vector<std::pair<Name, Name>> generalised = {
      {"implies", "dims"},           {"forallInList", "A"},         {"existsInList", "A"},
      {"eqRatTensorReduced", "dims"}, {"neRatTensorReduced", "dims"}, {"leRatTensorReduced", "dims"},
      {"ltRatTensorReduced", "dims"}, {"geRatTensorReduced", "dims"}, {"gtRatTensorReduced", "dims"}};
  for (const auto& [declName, var] : generalised) {
    SCOPED_TRACE(declName);
    // The declaration's offset in prog is also its index in named, which gives the type as it was
    // before scoping.
    const s::Expr& namedType = std::get<s::DefFunction<s::Expr>>(named[&declNamed(prog, declName) - &prog[0]]).type;
    const E& type = s::declType(declNamed(prog, declName));
    ASSERT_NE(type.asPi(), nullptr);
    const ExprBinder<Builtin>& b = type.asPi()->binder;
    // The added binder is implicit and relevant and displays only its name, as its type is not
    // known yet.
    EXPECT_EQ(b.displayForm, (s::BinderDisplayForm{s::OnlyName{var}, true}));
    EXPECT_EQ(b.visibility, s::Implicit(true));
    EXPECT_EQ(b.relevance, s::Relevant);
    std::vector<Provenance> occurrences;
    varProvenances(namedType, var, occurrences);
    ASSERT_FALSE(occurrences.empty());
    // When the name occurs several times, the binder and the function type around it both take the
    // position of the last occurrence.
    EXPECT_EQ(b.provenance, occurrences.back());
    EXPECT_EQ(type.asPi()->provenance, occurrences.back());
    ASSERT_NE(b.type.asHole(), nullptr);
    // The type of the generalised variable is left as a hole named after it, for example
    // typeOf[dims].
    EXPECT_EQ(b.type.asHole()->name, s::mkHole(noProvenance, "typeOf[" + var + "]").as<s::named::Hole>()->name);
    // The rest of the type is not generalised again.
    EXPECT_FALSE(type.asPi()->result.asPi()->binder.visibility == s::Implicit(true));
  }
  // These types have no unbound names, so scoping the whole program must give the same type as
  // scoping the type on its own.
  for (const char* unchanged : {"typeAnn", "existsIndex", "forallIndex"}) {
    std::size_t i = &declNamed(prog, unchanged) - &prog[0];
    EXPECT_EQ(s::declType(prog[i]), scopeCheckClosedExpr(std::get<s::DefFunction<s::Expr>>(named[i]).type)) << unchanged;
  }

  // A use of an earlier declaration becomes a free variable that carries its identifier.
  EXPECT_TRUE(mentions(bodyOf(declNamed(prog, "neRatTensorReduced")),
                       s::identifierOf(declNamed(prog, "eqRatTensorReduced"))));
  // forallInList f xs = fold (\x y -> x and y) True (map f xs)
  EXPECT_EQ(boundIndices(bodyOf(declNamed(prog, "forallInList"))), (std::vector<std::int64_t>{1, 0, 1, 0}));

  std::vector<std::string> lines = logger.trimmed();
  EXPECT_EQ(lines.front(), "Starting scope checking");
  EXPECT_EQ(logger.count("Finished scope checking\n"), 1u);
  for (const auto& d : prog)
    EXPECT_EQ(logger.count("Starting scoping '" + s::identifierText(s::identifierOf(d)) + "'"), 1u);
  EXPECT_EQ(logger.count("Result:"), 12u);
  // The seven are implies and the six reduced tensor relations. The two for A are the list
  // quantifiers.
  EXPECT_EQ(logger.count("Generalising over unbound variable 'dims'"), 7u);
  EXPECT_EQ(logger.count("Generalising over unbound variable 'A'"), 2u);
  std::size_t generalising = 0;
  for (const auto& l : lines) generalising += l.rfind("Generalising", 0) == 0;
  // Seven and two make nine, so no other variable was generalised.
  EXPECT_EQ(generalising, 9u);
}

TEST(ScopeCheck, LoggingFollowsTheChosenLevel) {
  CapturingLogger minimal(LoggingLevel::MinDetail);
  scopeCheck(minimal, {}, parseOrFail(standardLibraryText(), s::testing::stdOrigin()));
  // At this level the opening and closing messages remain, and the messages for the single
  // declarations are gone.
  EXPECT_EQ(minimal.trimmed(), (std::vector<std::string>{"Starting scope checking", "Finished scope checking\n"}));
}

// ---- Scope errors ----------------------------------------------------------------------------------

TEST(ScopeCheck, UnboundNames) {
  struct Case {
    std::string program;
    Name name;
    std::vector<Name> suggestions;
  };
  // For fooo, the names food and foo are one edit away and fob two, so the closest come first and
  // bar is too far. A declaration sees neither itself nor later ones, so f and b are unbound. The
  // types of postulates and record fields are not generalised, which leaves n unbound there.
  std::vector<Case> cases = {
      {"p : Bool\np = x\n", "x", {}},
      {"foo : Nat\nfoo = 1\nfob : Nat\nfob = 2\nbar : Nat -> Nat\nbar food = fooo\n", "fooo", {"food", "foo", "fob"}},
      {"f : Nat\nf = f\n", "f", {}},
      {"a : Nat\na = b\nb : Nat\nb = 1\n", "b", {}},
      {"@postulate\nc : Vector Nat n\n", "n", {}},
      {"record R = { v : Vector Nat n }\n", "n", {}},
      {"g : Nat\ng = let y = 1 in yy\n", "yy", {"y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    CompileError e = errorOf(c.program);
    // Fatal, since the lines below dereference the result.
    ASSERT_NE(e.as<errors::UnboundName>(), nullptr) << show(e);
    EXPECT_EQ(e.as<errors::UnboundName>()->name, c.name);
    EXPECT_EQ(e.as<errors::UnboundName>()->suggestions, c.suggestions);
  }
}

TEST(ScopeCheck, GeneralisationOfFunctionTypes) {
  // A name declared only later is still unbound where the type is checked.
  CoreProg g = programOf("g : Vector Nat later -> Nat\ng xs = 0\nlater : Nat\nlater = 3\n");
  const E& gType = s::declType(declNamed(g, "g"));
  ASSERT_NE(gType.asPi(), nullptr);
  // The binder takes the name later, so the declaration further down the program has no influence
  // on the type of g.
  EXPECT_EQ(s::nameOf(gType.asPi()->binder), std::optional<Name>("later"));

  // n, m, n: m is outermost, then n with the provenance of the third argument's n.
  std::string text = "k : Vector Nat n -> Vector Nat m -> Vector Nat n -> Nat\nk xs ys zs = 0\n";
  // Parsed a second time on its own, because the positions of the names are read from the unscoped
  // type.
  NamedProg named = parseOrFail(text);
  CoreProg k = programOf(text);
  const E& kType = s::declType(k.at(0));
  ASSERT_NE(kType.asPi(), nullptr);
  EXPECT_EQ(s::nameOf(kType.asPi()->binder), std::optional<Name>("m"));
  const E& inner = kType.asPi()->result;
  ASSERT_NE(inner.asPi(), nullptr);
  EXPECT_EQ(s::nameOf(inner.asPi()->binder), std::optional<Name>("n"));
  std::vector<Provenance> ns;
  varProvenances(std::get<s::DefFunction<s::Expr>>(named.at(0)).type, "n", ns);
  ASSERT_EQ(ns.size(), 2u);
  // The second n lies after m and the first n before it. Taking the last occurrence explains both
  // the position and the nesting order.
  EXPECT_EQ(inner.asPi()->binder.provenance, ns[1]);
  EXPECT_FALSE(inner.asPi()->binder.provenance == ns[0]);

  // With nothing to generalise, the type is returned as it is and nothing is logged.
  CapturingLogger logger;
  s::Expr closed = s::testing::exprOf("forallT (t : Type) . t -> t");
  s::Expr same = generaliseOverUnboundVariables(logger, emptyDeclCtx(), closed);
  // Compares the node pointers and not the contents: a type rebuilt with an equal structure would
  // fail.
  EXPECT_EQ(same.ptr(), closed.ptr());
  EXPECT_TRUE(logger.messages.empty());

  // A binder without a name still takes a position: t0 is index 1 under it.
  CoreProg t = programOf("@postulate\nt : forallT (t0 : Type) . Nat -> t0\n");
  const E& tType = s::declType(t.at(0));
  ASSERT_NE(tType.asPi(), nullptr);
  ASSERT_NE(tType.asPi()->result.asPi(), nullptr);
  ASSERT_NE(tType.asPi()->result.asPi()->result.asBoundVar(), nullptr);
  // The outer function type binds t0 and the inner one has an unnamed Nat argument. Skipping that
  // argument would give index 0.
  EXPECT_EQ(tType.asPi()->result.asPi()->result.asBoundVar()->ix, Ix(1));
}

TEST(ScopeCheck, Shadowing) {
  {
    std::string text = "foo : Nat\nfoo = 1\nfoo : Nat\nfoo = 2\n";
    NamedProg named = parseOrFail(text);
    CompileError e = errorOf(text);
    const auto* x = e.as<errors::DeclarationDeclarationShadowing>();
    ASSERT_NE(x, nullptr) << show(e);
    // The error points at the second declaration, while the existing identifier names the first.
    EXPECT_EQ(x->provenance, s::provenanceOf(named.at(1)));
    EXPECT_EQ(std::get<Name>(x->clash), "foo");
    EXPECT_EQ(x->existing, s::userIdentifier("foo"));
  }
  {
    CompileError e = errorOf("implies : Bool\nimplies = True\n");
    const auto* x = e.as<errors::DeclarationDeclarationShadowing>();
    ASSERT_NE(x, nullptr) << show(e);
    EXPECT_EQ(std::get<Name>(x->clash), "implies");
    // A user declaration may not reuse a library name either, and the clash is reported with the
    // library's own identifier.
    EXPECT_EQ(x->existing, s::identifierOf(declNamed(checkedStandardLibrary(), "implies")));
  }
  // Field names share one space across records, so x clashes in a second record just as it does
  // when repeated within one. A introduced x first in both programs and is the existing owner.
  for (std::string text : {"record A = { x : Nat }\nrecord B = { x : Nat }\n", "record A = { x : Nat, x : Nat }\n"}) {
    SCOPED_TRACE(text);
    CompileError e = errorOf(text);
    const auto* x = e.as<errors::DeclarationDeclarationShadowing>();
    ASSERT_NE(x, nullptr) << show(e);
    // A field clash is carried as a FieldName, where a clash between declarations carries a plain
    // Name.
    ASSERT_TRUE(std::holds_alternative<FieldName>(x->clash));
    EXPECT_EQ(std::get<FieldName>(x->clash).name, "x");
    EXPECT_EQ(x->existing, s::userIdentifier("A"));
    EXPECT_FALSE(x->provenance.isEmpty());
  }
  {
    std::string text = "foo : Nat\nfoo = 1\nh : Nat -> Nat\nh foo = foo\n";
    NamedProg named = parseOrFail(text);
    CompileError e = errorOf(text);
    const auto* x = e.as<errors::DeclarationBoundShadowing>();
    ASSERT_NE(x, nullptr) << show(e);
    EXPECT_EQ(x->name, "foo");
    // The parameter in h foo = foo becomes a lambda, and the error takes the position of that
    // lambda's binder.
    const auto& lam = *std::get<s::DefFunction<s::Expr>>(named.at(1)).body.as<s::named::Lam>();
    EXPECT_EQ(x->provenance, lam.binder.provenance);
  }
  {
    // Raised while collecting the type's unbound names for generalisation.
    CompileError e = errorOf("foo : Nat\nfoo = 1\nk : forallT (foo : Type) . foo -> Nat\nk x = 0\n");
    ASSERT_NE(e.as<errors::DeclarationBoundShadowing>(), nullptr) << show(e);
    EXPECT_EQ(e.as<errors::DeclarationBoundShadowing>()->name, "foo");
  }
}

// ---- Records ---------------------------------------------------------------------------------------

TEST(ScopeCheck, RecordLiteralsAndAccesses) {
  // How the written fields are divided against the best record: exact matches, pairs of written
  // and declared names, declared fields left over, and written fields left over.
  struct Expected {
    std::vector<Name> shared;
    std::vector<std::pair<Name, Name>> misspellings;
    std::vector<Name> missing;
    std::vector<Name> extra;
  };
  struct Case {
    std::string records;
    std::string literal;
    std::vector<Name> written;
    std::optional<Name> best;
    Expected match;
  };
  // A two-letter name may differ by one edit, so yy is taken as a misspelling of yz. A one-letter
  // name allows none, so y against z ends up as one extra and one missing field. The third case
  // has no records at all, and the last expects no best match although two records exist.
  std::vector<Case> cases = {
      {"record A = { x : Nat, yz : Nat }\n", "{ x = 1, yy = 2 }", {"x", "yy"}, "A", {{"x"}, {{"yy", "yz"}}, {}, {}}},
      {"record A = { x : Nat, z : Nat }\n", "{ x = 1, y = 2 }", {"x", "y"}, "A", {{"x"}, {}, {"z"}, {"y"}}},
      {"", "{ x = 1 }", {"x"}, std::nullopt, {}},
      // Equal scores: the record with the greater identifier wins.
      {"record A = { xa : Nat, p : Nat }\nrecord B = { xb : Nat, q : Nat }\n", "{ xc = 1, w = 2 }", {"xc", "w"}, "B",
       {{}, {{"xc", "xb"}}, {"q"}, {"w"}}},
      {"record A = { abd : Nat }\nrecord B = { xyz : Nat }\n", "{ abc = 1 }", {"abc"}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    std::string text = c.records + "q : Nat\nq = " + c.literal + "\n";
    SCOPED_TRACE(text);
    CompileError e = errorOf(text);
    const auto* x = e.as<errors::UnmatchedRecord>();
    ASSERT_NE(x, nullptr) << show(e);
    EXPECT_EQ(fieldNames(x->fields), c.written);
    // Checked before the optional is opened. When no match is expected, the remaining comparisons
    // have nothing to look at and are skipped.
    ASSERT_EQ(x->bestMatch.has_value(), c.best.has_value());
    if (!c.best) continue;
    EXPECT_EQ(x->bestMatch->first, s::userIdentifier(*c.best));
    const RecordMatch& m = x->bestMatch->second;
    EXPECT_EQ(fieldNames(m.sharedFields), c.match.shared);
    std::vector<std::pair<Name, Name>> misspellings;
    // Keeps the names of each pair, the written one first and the declared one second.
    for (const auto& [w, d] : m.mispellings) misspellings.emplace_back(w.name, d.name);
    EXPECT_EQ(misspellings, c.match.misspellings);
    EXPECT_EQ(fieldNames(m.missingFields), c.match.missing);
    EXPECT_EQ(fieldNames(m.extraFields), c.match.extra);
  }

  CompileError access = errorOf("record A = { x : Nat, yz : Nat }\nq : A -> Nat\nq r = r.yy\n");
  ASSERT_NE(access.as<errors::UnboundRecordAccessor>(), nullptr) << show(access);
  EXPECT_EQ(access.as<errors::UnboundRecordAccessor>()->name, "yy");
  // Only yz is suggested, because x is two edits away from yy and a two-letter name allows one.
  EXPECT_EQ(access.as<errors::UnboundRecordAccessor>()->suggestions, (std::vector<Name>{"yz"}));

  // Fields in any order and with repeats name the record; accesses name it too.
  CoreProg ok = programOf("record A = { x : Nat, yz : Nat }\nq : A\nq = { yz = 2, x = 1, x = 3 }\nr : A -> Nat\nr a = a.x\n");
  const E& literal = bodyOf(declNamed(ok, "q"));
  ASSERT_NE(literal.asRecord(), nullptr);
  // The literal itself does not mention A. The record was found from its fields, despite their
  // order and the repeated x.
  EXPECT_EQ(literal.asRecord()->identifier, s::userIdentifier("A"));
  const E& accessBody = bodyOf(declNamed(ok, "r")).asLam()->body;
  ASSERT_NE(accessBody.asRecordAcc(), nullptr);
  // The access to x also carries the identifier of the record that declares the field.
  EXPECT_EQ(accessBody.asRecordAcc()->identifier, s::userIdentifier("A"));
}

TEST(RecordMatching, SimilarNamesAndClaims) {
  // Thresholds: one character 0, six characters 3; a swap of neighbours is distance 2.
  EXPECT_EQ(similarNames("x", {"y", "x", "xx"}), (std::vector<Name>{"x"}));
  // The distances are 0 for abcdef, 2 for bacdef and 3 for abcxyz, which is also the order
  // returned. With distance 4, abwxyz lies beyond the threshold of 3.
  EXPECT_EQ(similarNames("abcdef", {"abcxyz", "abwxyz", "bacdef", "abcdef"}),
            (std::vector<Name>{"abcdef", "bacdef", "abcxyz"}));
  // Candidates are not made unique, so a name given twice is suggested twice.
  EXPECT_EQ(similarNames("ab", {"ac", "ac"}), (std::vector<Name>{"ac", "ac"}));
  // Distances and thresholds count code points, not bytes.
  EXPECT_EQ(nameThreshold("λλλλ"), 2u);
  // Two letters differ in the first name and three in the second, against a threshold of 2.
  // Counting the eight bytes instead would raise the threshold and let the second one in.
  EXPECT_EQ(similarNames("λλλλ", {"λλμμ", "λμμμ"}), (std::vector<Name>{"λλμμ"}));

  auto fields = [](std::vector<Name> ns) {
    std::set<FieldName> out;
    for (auto& n : ns) out.insert(FieldName{noProvenance, n});
    return out;
  };
  // Two written fields close to one missing field: the larger takes it.
  RecordMatch m = recordMatch(fields({"abcd", "abce"}), fields({"abcf"}));
  ASSERT_EQ(m.mispellings.size(), 1u);
  // Both abcd and abce are one edit from abcf. A missing field can be claimed only once, so abce
  // takes it and abcd is left as an extra field.
  EXPECT_EQ(m.mispellings[0].first.name, "abce");
  EXPECT_EQ(fieldNames(m.extraFields), (std::vector<Name>{"abcd"}));
  // The claimed abcf no longer counts as missing.
  EXPECT_TRUE(m.missingFields.empty());

  // Two records sharing a field cannot both be declared, but the choice among equal scores does
  // not depend on that: the later (greater) identifier wins.
  DeclCtx ctx;
  ctx.fieldsByRecordIdentifier[s::userIdentifier("A")] = fields({"x", "p"});
  ctx.fieldsByRecordIdentifier[s::userIdentifier("B")] = fields({"x", "q"});
  auto best = bestRecordMatch(fields({"x", "w"}), ctx);
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->first, s::userIdentifier("B"));
  EXPECT_EQ(fieldNames(best->second.sharedFields), (std::vector<Name>{"x"}));
  // Without any records there is nothing to score, so the result is empty.
  EXPECT_FALSE(bestRecordMatch(fields({"x"}), DeclCtx{}).has_value());
}

TEST(ScopeCheck, ClosedExpressions) {
  try {
    // This entry point throws its error, unlike checkUser, which returns it in a variant. The test
    // therefore has to catch it.
    scopeCheckClosedExpr(s::testing::exprOf("\\food -> fooo"));
    FAIL();
  } catch (const CompileError& e) {
    ASSERT_NE(e.as<errors::UnboundName>(), nullptr);
    EXPECT_EQ(e.as<errors::UnboundName>()->suggestions, (std::vector<Name>{"food"}));
  }
  // Under x (outer) and y (inner), x is 1 and y is 0; an unnamed binder counts too.
  E e = scopeCheckClosedExpr(s::testing::exprOf("\\x y -> x y"));
  EXPECT_EQ(boundIndices(e), (std::vector<std::int64_t>{1, 0}));
}

TEST(ScopeCheck, IndicesUnderShadowingAndAfterLeavingABinder) {
  struct Case {
    std::string text;
    std::vector<std::int64_t> indices;
  };
  // In the last case the let is entered under a and b, and the lambda inside it adds one more a.
  // From there b is index 2, behind the lambda's a and the let's a. After the lambda the let's a
  // is 0, and after everything is left the outermost a is 0 again.
  std::vector<Case> cases = {
      // The inner x hides the outer one in its body only.
      {"\\x y -> (\\x -> x y) x y", {0, 1, 1, 0}},
      // A let's bound expression and binder type are outside the binder, its body inside.
      {"\\x y -> let x = y in x y", {0, 0, 1}},
      {"\\(t : Type) -> let (u : t) = t in u t", {0, 0, 0, 1}},
      // Siblings under the same binders see the same names.
      {"\\x -> (\\y -> y x) (\\z -> x z) x", {0, 1, 1, 0, 0}},
      // Names bound again and again, then left.
      {"\\a -> (\\a a -> a) (\\b -> let a = b in (\\a -> a b) a) a", {0, 0, 0, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(boundIndices(scopeCheckClosedExpr(s::testing::exprOf(c.text))), c.indices);
  }

  // Under a given context (innermost first), an unnamed binder takes a position.
  NamedBoundCtx names = NamedBoundCtx::fromVector({Name("a"), std::nullopt, Name("b"), Name("a")});
  // With c added in front, the positions are c 0, a 1, the unnamed binder 2, b 3 and the outer a
  // 4. The name a resolves to the nearest one, so the outer a is not reached.
  E under = scopeExpr(emptyDeclCtx(), names, s::testing::exprOf("\\c -> b a c"));
  EXPECT_EQ(boundIndices(under), (std::vector<std::int64_t>{3, 1, 0}));

  // Suggestions list the bound names innermost first, a shadowed name again (b is too far).
  try {
    scopeExpr(emptyDeclCtx(), names, s::testing::exprOf("\\ab -> let ab = 1 in aa"));
    FAIL();
  } catch (const CompileError& err) {
    ASSERT_NE(err.as<errors::UnboundName>(), nullptr);
    // The let's ab comes first, then the lambda's, then the two a entries of the given context.
    // Each is one edit from aa.
    EXPECT_EQ(err.as<errors::UnboundName>()->suggestions, (std::vector<Name>{"ab", "ab", "a", "a"}));
  }
}

TEST(ScopeCheck, DeepNesting) {
  // Under the sanitizers the frames are far larger: the depth runs on the large stack.
  platform::runWithLargeStack([] {
    // Each level adds an expression node, so the checker has to go ten thousand levels down.
    const int depth = 10000;
    s::Expr e = s::mkVar(noProvenance, "x");
    s::NamedBinder x{noProvenance, s::mkDefaultBinderDisplayForm(Name("x")), s::Explicit, s::Relevant,
                     s::mkUniverse(noProvenance)};
    // Alternates lambdas with applications, so both forms are nested deeply. The first round wraps
    // the variable in a lambda, which binds x.
    for (int i = 0; i < depth; ++i)
      e = (i % 2 == 0) ? s::mkLam(noProvenance, x, e)
                       : s::mkUnsafeApp(s::mkVar(noProvenance, "implies"), {s::explicitArg(e)});
    NamedProg prog = {s::DefFunction<s::Expr>{noProvenance, s::userIdentifier("deep"), {}, s::mkUniverse(noProvenance), e}};
    // No messages are wanted here, as only the scoping itself is being tried.
    CapturingLogger logger(LoggingLevel::NoDetail);
    // The standard library is passed as an import because the applications refer to implies, which
    // would otherwise be unbound.
    CoreProg out = scopeCheck(logger, {checkedStandardLibrary()}, prog);
    // Getting this far with the one declaration is the point of the test, so the expression itself
    // is not inspected.
    ASSERT_EQ(out.size(), 1u);
  });
}

}  // namespace
}  // namespace quorlan
