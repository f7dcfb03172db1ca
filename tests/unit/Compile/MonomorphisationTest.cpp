// Monomorphisation of small typed programs built in core syntax, and the hoisting of inferable
// parameters.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Error.hpp"
#include "Compile/Monomorphisation.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Data/Code/ExprFixture.hpp"

namespace quorlan {
namespace {

using namespace quorlan::test;
namespace s = quorlan::syntax;
using testing::HasSubstr;
using testing_support::RecordingLogger;
using Decl = s::GenericDecl<E>;
using Prog = s::GenericProg<E>;

E natT() { return builtin(s::BuiltinType{s::NatType{}}); }
E ratT() { return builtin(s::BuiltinType{s::RatType{}}); }
E natLit(std::int64_t n) { return builtin(s::BuiltinConstructor{s::NatLiteral{n}}); }
// The result sits under the new binder: there bv(0) is this parameter and outer indices are one
// higher.
E piV(Visibility v, const std::string& name, E type, E result) {
  return E::Pi(noProvenance, binder(name, std::move(type), v), std::move(result));
}
E lamV(Visibility v, const std::string& name, E type, E body) {
  return E::Lam(noProvenance, binder(name, std::move(type), v), std::move(body));
}
E arrow(E a, E b) { return E::Pi(noProvenance, binder(std::nullopt, std::move(a)), std::move(b)); }
Decl fn(const std::string& name, E type, E body) {
  return s::DefFunction<E>{noProvenance, ident(name), {}, std::move(type), std::move(body)};
}
Decl postulate(const std::string& name, E type) {
  return s::DefAbstract<E>{noProvenance, ident(name), s::PostulateDef{}, std::move(type)};
}
E useOf(const std::string& f, std::vector<EArg> args) { return normApp(fv(f), std::move(args)); }

// id : {A : Type} -> A -> A; id = \{A} x -> x
Decl idDecl(const std::string& name = "id") {
  // In the type, A is bv(0) where x is declared but bv(1) in the result, which lies under x as
  // well. In the body, bv(0) is x itself.
  return fn(name, piV(s::Implicit(false), "A", type0(), piV(s::Explicit, "x", bv(0), bv(1))),
            lamV(s::Implicit(false), "A", type0(), lamV(s::Explicit, "x", bv(0), bv(0))));
}
// The copy of `id` for the type T.
Decl idCopy(const std::string& name, E t) { return fn(name, piV(s::Explicit, "x", t, t), lamV(s::Explicit, "x", t, bv(0))); }

MonomorphisationSettings<Builtin> settings(bool keepAll) {
  // The first function picks the binders whose arguments may be absorbed into a copy: here the
  // implicit and instance ones, never the explicit. The second decides whether a declaration
  // without uses is kept, with the same answer for each name.
  return MonoSettings<Builtin>([](const EBinder& b) { return !s::isExplicit(b.visibility); },
                               [keepAll](const Identifier&) { return keepAll; });
}

// Programs are compared as printed text, so a mismatch shows readable code, and a difference the
// printer does not show goes unnoticed.
std::string shown(const Prog& p) { return platform::layoutAsText(prettyVerbose(p)); }

// keepAll defaults to true because the callers a and b in the table have no uses themselves and
// would otherwise be discarded.
Prog mono(const Prog& p, bool keepAll = true, LoggingLevel level = LoggingLevel::NoDetail) {
  RecordingLogger logger(level);
  return monomorphise(logger, p, settings(keepAll));
}

// One row of the table: input is run through the pass with everything kept, and the result must
// print like expected, declaration order included.
struct MonoCase {
  std::string name;
  Prog input;
  Prog expected;
};

TEST(Monomorphisation, CopiesEachDeclarationPerAbsorbedPrefix) {
  // The implicit type is the prefix a copy absorbs; the explicit literal stays behind as an
  // argument. So id {Nat} 1 turns into id--Nat 1, or id 1 when there is a single copy.
  E idNat1 = useOf("id", {im(natT()), ex(natLit(1))});
  E idRat5 = useOf("id", {im(ratT()), ex(natLit(5))});
  // app : {A : Type} -> Type; app = \{A} -> A, used at a function type and at a lambda.
  Decl app = fn("app", piV(s::Implicit(false), "A", type0(), type0()), lamV(s::Implicit(false), "A", type0(), bv(0)));
  // Picked for the names they produce: app at Nat -> Nat is copied as app--Nat--Nat, and app at
  // the identity lambda as app--lamx--x. The body of each copy is the absorbed argument itself.
  E natToNat = arrow(natT(), natT());
  E identity = lamV(s::Explicit, "x", natT(), bv(0));
  // T : {A : Type} -> Type; f : {X : Type} -> X -> X; h : Nat -> Nat.
  Decl tDecl = fn("T", piV(s::Implicit(false), "A", type0(), type0()), lamV(s::Implicit(false), "A", type0(), bv(0)));
  Decl hDecl = fn("h", arrow(natT(), natT()), lamV(s::Explicit, "x", natT(), bv(0)));
  // Serves both as the type of a and as the argument f absorbs. T therefore gets a single copy at
  // Nat, and the copy of f must mention the redirected T, not T applied to Nat.
  E tNat = useOf("T", {im(natT())});
  // two : {A : Type} -> {{I : A}} -> A, used with one type and two instances that print alike.
  Decl two = fn("two", piV(s::Implicit(false), "A", type0(), piV(s::Instance(false), "I", bv(0), bv(1))),
                lamV(s::Implicit(false), "A", type0(), lamV(s::Instance(false), "I", bv(0), bv(0))));
  // pair : {A : Type} -> {B : Type} -> A -> A, used with A only.
  Decl pairDecl = fn("pair", piV(s::Implicit(false), "A", type0(), piV(s::Implicit(false), "B", type0(), piV(s::Explicit, "x", bv(1), bv(2)))),
                     lamV(s::Implicit(false), "A", type0(), lamV(s::Implicit(false), "B", type0(), lamV(s::Explicit, "x", bv(1), bv(0)))));
  // Copies take the place of the original declaration, ahead of their users. A suffix appears only
  // with several copies: id at Nat and Rat gives id--Nat and id--Rat, but id at Nat alone stays
  // id. Instance arguments add nothing to the name, so the copies of two for i and j would both be
  // two--Nat; the one for i gets --2. In the partial case pair absorbs A = Nat and keeps B as an
  // implicit parameter, with indices that referred to A replaced by Nat.
  std::vector<MonoCase> cases{
      {"two uses, two named copies, each use redirected",
       {idDecl(), fn("a", natT(), idNat1), fn("b", ratT(), idRat5)},
       {idCopy("id--Nat", natT()), idCopy("id--Rat", ratT()), fn("a", natT(), useOf("id--Nat", {ex(natLit(1))})),
        fn("b", ratT(), useOf("id--Rat", {ex(natLit(5))}))}},
      {"one use keeps the declaration's own name",
       {idDecl(), fn("a", natT(), idNat1)},
       {idCopy("id", natT()), fn("a", natT(), useOf("id", {ex(natLit(1))}))}},
      {"equal prefixes, provenance aside, give one copy",
       {idDecl(), fn("a", natT(), idNat1), fn("b", natT(), useOf("id", {im(builtin(s::BuiltinType{s::NatType{}}, prov(3))), ex(natLit(2))}))},
       {idCopy("id", natT()), fn("a", natT(), useOf("id", {ex(natLit(1))})), fn("b", natT(), useOf("id", {ex(natLit(2))}))}},
      {"function types lose their arrows, lambdas their backslash",
       {app, fn("a", type0(), useOf("app", {im(natToNat)})), fn("b", type0(), useOf("app", {im(identity)}))},
       {fn("app--Nat--Nat", type0(), natToNat), fn("app--lamx--x", type0(), identity), fn("a", type0(), fv("app--Nat--Nat")),
        fn("b", type0(), fv("app--lamx--x"))}},
      {"a use inside an argument is recorded and redirected",
       {idDecl(), hDecl, fn("a", natT(), useOf("h", {ex(idNat1)}))},
       {idCopy("id", natT()), hDecl, fn("a", natT(), useOf("h", {ex(useOf("id", {ex(natLit(1))}))}))}},
      {"a polymorphic type function inside an absorbed argument",
       {tDecl, idDecl("f"), fn("a", tNat, useOf("f", {im(tNat), ex(natLit(1))}))},
       {fn("T", type0(), natT()), idCopy("f", fv("T")), fn("a", fv("T"), useOf("f", {ex(natLit(1))}))}},
      {"copies whose names coincide are told apart",
       {postulate("i", natT()), postulate("j", natT()), two, fn("a", natT(), useOf("two", {im(natT()), inst(fv("i"))})),
        fn("b", natT(), useOf("two", {im(natT()), inst(fv("j"))}))},
       {postulate("i", natT()), postulate("j", natT()), fn("two--Nat--2", natT(), fv("i")), fn("two--Nat", natT(), fv("j")),
        fn("a", natT(), fv("two--Nat--2")), fn("b", natT(), fv("two--Nat"))}},
      {"a partial use absorbs what it has",
       {pairDecl, fn("a", type0(), useOf("pair", {im(natT())}))},
       {fn("pair", piV(s::Implicit(false), "B", type0(), piV(s::Explicit, "x", natT(), natT())),
           lamV(s::Implicit(false), "B", type0(), lamV(s::Explicit, "x", natT(), bv(0)))),
        fn("a", type0(), fv("pair"))}},
      {"no monomorphisable binder: copied under its own name", {hDecl, fn("a", natT(), useOf("h", {ex(natLit(1))}))},
       {hDecl, fn("a", natT(), useOf("h", {ex(natLit(1))}))}},
      {"abstract declarations are never copied or removed", {postulate("n", natT())}, {postulate("n", natT())}},
      {"empty program", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(mono(c.input)), shown(c.expected)) << c.name;
}

TEST(Monomorphisation, UnusedDeclarations) {
  // Kept although it is polymorphic: the user error naming it.
  try {
    // With no use there is no type to copy id for, and keeping it as it stands would leave a
    // polymorphic declaration in the output, so the pass reports it to the user.
    mono({idDecl()}, true);
    ADD_FAILURE() << "no error";
  } catch (const CompileError& e) {
    const auto* unused = e.as<errors::UnusedMonomorphisableDeclaration>();
    // A fatal check, since the next line dereferences the pointer.
    ASSERT_NE(unused, nullptr);
    EXPECT_EQ(unused->identifier, ident("id"));
  }
  // Not kept: discarded, monomorphic or not.
  RecordingLogger logger(LoggingLevel::MaxDetail);
  // h has nothing to specialise but goes as well: with keepAll false, having no uses is enough.
  // The two discard messages are one for id and one for h.
  Prog out = monomorphise(logger, Prog{idDecl(), fn("h", natT(), natLit(1))}, settings(false));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(logger.count("Discarding declaration"), 2u);
  // Kept and monomorphic: stays.
  EXPECT_EQ(shown(mono({fn("h", natT(), natLit(1))}, true)), shown(Prog{fn("h", natT(), natLit(1))}));
}

TEST(Monomorphisation, DeveloperErrors) {
  // More absorbed arguments than the body has lambdas.
  Decl bad = fn("id", piV(s::Implicit(false), "A", type0(), type0()), natT());
  // The use supplies one type to absorb, but the body of id is plain Nat with no lambda to take
  // it, so type and body disagree.
  EXPECT_THAT(developerErrorText([&] { mono({bad, fn("a", type0(), useOf("id", {im(natT())}))}); }),
              HasSubstr("Unexpected type/body of function undergoing monomorphisation"));
  // A use whose prefix got no copy: one made after the declaration was processed.
  Decl selfUse = fn("id", piV(s::Implicit(false), "A", type0(), piV(s::Explicit, "x", bv(0), bv(1))),
                    lamV(s::Implicit(false), "A", type0(), lamV(s::Explicit, "x", bv(0), useOf("id", {im(ratT()), ex(bv(0))}))));
  // a asks for id at Nat, and the body of id in turn asks for id at Rat. That second request is
  // found only while id itself is being copied, too late for a copy of its own, so redirecting it
  // fails.
  EXPECT_THAT(developerErrorText([&] { mono({selfUse, fn("a", natT(), useOf("id", {im(natT()), ex(natLit(1))}))}); }),
              HasSubstr("Missing application of User.id"));
}

TEST(Monomorphisation, LogsItsPassesAndSteps) {
  // Each declaration takes a different route: n is abstract, id is copied for a use, and a has no
  // uses and is kept. Together they produce the step messages listed below.
  Prog p{postulate("n", natT()), idDecl(), fn("a", natT(), useOf("id", {im(natT()), ex(fv("n"))}))};
  RecordingLogger min(LoggingLevel::MinDetail);
  (void)monomorphise(min, p, settings(true));
  // Exact equality here also proves that no step message gets through at the lowest detail level.
  EXPECT_EQ(min.trimmed(), (std::vector<std::string>{"Starting monomorphisation", "Finished monomorphisation"}));

  RecordingLogger max(LoggingLevel::MaxDetail);
  (void)monomorphise(max, p, settings(true));
  std::string all;
  // Joined into one text so that a fragment can be looked for anywhere; neither the order nor the
  // number of messages is checked.
  for (const auto& m : max.trimmed()) all += m + "\n";
  for (const char* line : {"Starting collecting monomorphisation sites", "Starting 'a'", "monomorphising based on previous applications",
                           "collecting internal applications for 'id'", "Found application:", "function: User.id",
                           "Found applications:", "Unique monomorphisable applications:", "Result:",
                           "Not monomorphising as an abstract declaration", "No applications of 'a' found", "Keeping declaration",
                           "Starting applying monomorphisation sites", "replacing monomorphised application",
                           "arguments-to-mono: ", "remaining-mono: ", "Finished monomorphisation"})
    EXPECT_THAT(all, HasSubstr(line));
}

TEST(Hoisting, InferableParametersMoveToTheFrontInReverse) {
  // Parameters differ in name and sort alone. Their common type Nat refers to no other
  // declaration, so moving them cannot break a reference.
  auto parameter = [](const std::string& name, s::ParameterSort sort) -> Decl {
    return s::DefAbstract<E>{noProvenance, ident(name), s::ParameterDef{sort}, natT()};
  };
  Decl p = parameter("p", s::ParameterSort::Inferable), q = parameter("q", s::ParameterSort::Inferable);
  Decl n = parameter("n", s::ParameterSort::NonInferable), f = fn("f", natT(), natLit(1));
  // Each inferable parameter goes in front of those moved before it: p, n, q, f gives q, p, n, f,
  // with n and f keeping their relative order. The reversal happens even if the parameters already
  // lead, as p, q gives q, p, so a second run would not leave the program alone.
  std::vector<std::pair<Prog, Prog>> cases{
      {{p, n, q, f}, {q, p, n, f}},
      {{n, f}, {n, f}},
      {{p, q}, {q, p}},
      {{}, {}},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(shown(hoistInferableParameters(input)), shown(expected));
}

}  // namespace
}  // namespace quorlan
