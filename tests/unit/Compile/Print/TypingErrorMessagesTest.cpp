// The texts of typing errors, reached through the compile error that boxes them: every kind over
// the standard vocabulary, each origin of the constraints, the valid types of each declaration
// sort.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Compile/Context/Free.hpp"
#include "Compile/Print/Error.hpp"
#include "Compile/Print/TypingError.hpp"
#include "Compile/Type/TypingError.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

namespace {

using namespace quorlan::test;
using namespace quorlan::typecheck;
namespace s = quorlan::syntax;
using SV = Value<Builtin>;
using B = Builtin;
using Restriction = typecheck::InstanceTypeRestrictionOrigin<B>;
using RestrictionOrigin = typecheck::TypeRestrictionOrigin<B>;

// Pins the exact wording of typing errors over the standard vocabulary. Small builders assemble
// errors by hand, without running the type checker; render boxes each into a compile error, takes
// its details and lays them out as text. Tables of rows then compare that text with a complete
// expected string, so a change in punctuation or line breaks fails a row. Constraints share the
// two-variable context from xy, where index 0 prints as x and index 1 as y. Positions are made
// from plain numbers, and P gives the text under which such a position appears in a message.
std::string P(std::int64_t n) { return s::provenanceText(prov(n)); }

// Takes the error by value because toCompileError consumes it: a caller may move its error in, or
// pass an lvalue and keep the original.
std::string render(TypingError<B> e) { return platform::layoutAsText(pretty(details(toCompileError<B>(std::move(e))))); }

// The same two builtins are needed in two forms: expressions for declared and checked types,
// values for the sides of a unification and for glued types.
E natE() { return builtin(Builtin{s::BuiltinType{s::NatType{}}}); }
E ratE() { return builtin(Builtin{s::BuiltinType{s::RatType{}}}); }
SV natV() { return SV::VBuiltin(Builtin{s::BuiltinType{s::NatType{}}}); }
SV ratV() { return SV::VBuiltin(Builtin{s::BuiltinType{s::RatType{}}}); }

// x is the newest variable, y the one before.
BoundCtx<E> xy() { return BoundCtx<E>().cons(binder("y")).cons(binder("x")); }

ConstraintContext<B> context(std::int64_t line = 2) {
  return ConstraintContext<B>{ConstraintID{0}, prov(line), BlockingStatus{}, xy()};
}

// Attaches the shared context to either a whole constraint or one of its alternatives, so the
// indices inside it are printed with the names x and y.
template <class C>
WithCtx<B, C> inContext(C c, std::int64_t line = 2) {
  return WithContext(std::move(c), context(line));
}

// f applied to x.
ArgOrigin<B> fOfX() { return ArgOrigin<B>{fv("f"), {ex(bv(0))}, type0(), type0()}; }

// Nat comes first and Rat second, which the messages render as "expected ... of type 'Nat' but was
// found to be of type 'Rat'"; swapping them would swap the two types in the text. The name is
// optional so that a variable without one can be tested.
CheckingExpr<B> checkingVariable(std::optional<std::string> name) {
  return CheckingExpr<B>{std::optional<s::Name>(std::move(name)), natE(), ratE()};
}

// An environment in which T is defined as Nat. The entry for T is made against the environment of
// the still empty context and only then added, since its body refers to no other declaration.
FreeEnv<B> synonymEnv() {
  SilentLoggerT logger;
  FreeCtx<B> empty;
  auto synonym = s::DefFunction<E>{noProvenance, ident("T"), {}, type0(), natE()};
  return getFreeEnv(addDeclEntry(empty, mkDeclCtxEntry(logger, getFreeEnv(empty), GenericDecl<E>(synonym))));
}

Restriction restriction(RestrictedDeclSort sort, E declared, FreeEnv<B> env = {}) {
  return Restriction{RestrictionOrigin{std::move(env), {ident("f"), prov(7)}, std::move(sort), std::move(declared)}};
}

// The given environment goes into the restriction's origin, while the error's own environment
// stays empty. The synonym row therefore passes only if T is unfolded with the environment carried
// by the origin.
FailedInstanceConstraint<B> failedRestriction(RestrictedDeclSort sort, E declared, FreeEnv<B> env = {}) {
  Resolve<B> resolve{restriction(std::move(sort), std::move(declared), std::move(env)), MetaID(0), s::Relevant,
                     InstanceGoal<B>{{}, Builtin{s::BuiltinType{s::NatType{}}}, {}}};
  return FailedInstanceConstraint<B>{{FreeEnv<B>{}, inContext(resolve), {}}};
}

// One constraint serves both the failed and the unsolved rows. Its goal on Nat does not show up in
// the expected texts, which mention only the application 'f x' from the origin.
Resolve<B> resolveArg() {
  return Resolve<B>{fOfX(), MetaID(0), s::Relevant, InstanceGoal<B>{{}, Builtin{s::BuiltinType{s::NatType{}}}, {}}};
}

// Each candidate carries its own context, so an open one can be listed by name: bv(1) appears as
// y.
ExploredCandidate<B> candidate(E expr, const std::string& reason) {
  return {WithContext(InstanceCandidate<B>{std::move(expr), type0(), false}, xy()),
          RejectionReason::document(platform::text(reason))};
}

// The name is printed when a comparison fails. The loops move the error out of its row, so a row
// can be rendered only once.
struct Row {
  std::string name;
  TypingError<B> error;
  std::string expected;
};

TEST(TypingErrorMessages, EveryKindOverTheStandardVocabulary) {
  std::string at2 = "Error in " + P(2) + ": ";
  // The tail shared by the unification rows. It starts with a space because it follows the
  // sentence chosen by the constraint's origin.
  std::string mismatch = " In particular 'Nat' is not equal to 'Rat'.\nFix: check your types";
  // Both sides stay fixed at Nat and Rat, so only the origin varies between these rows and decides
  // the first sentence.
  auto unify = [](UnificationConstraintOrigin<B> origin) { return inContext(Unify<B>{std::move(origin), natV(), ratV()}); };
  // Printed as "(f x : T) @ [ y ]": f with its argument bv(0), the type T, and then the argument
  // bv(1) in the brackets.
  ArgInsertionProblem<B> problem{fv("f"), {}, type0(), {ex(bv(0))}, fv("T"), {ex(bv(1))}, s::Relevant};
  std::vector<Row> rows = {
      {"MissingExplicitArg",
       MissingExplicitArg<B>{{NamedBoundCtx::fromVector({"x"}), binder("a", natE()),
                              EArg{prov(3), s::Implicit(false), s::Relevant, bv(0)}}},
       "Error in " + P(3) +
           ": expected an explicit argument of type Nat but instead found implicit argument 'x'\nFix: try inserting "
           "an argument of type Nat"},
      {"FunctionTypeMismatch",
       FunctionTypeMismatch<B>{{NamedBoundCtx(), fv("f", prov(3)), natE(), {ex(natE()), ex(natE())}}},
       "Error in " + P(3) + ": expected 'f' to have something of type 'arg0 -> arg1 -> res' but inferred type 'Nat'"},
      {"RelevantUseOfIrrelevantVariable", RelevantUseOfIrrelevantVariable{{prov(3), "x"}},
       "Error in " + P(3) + ": cannot use irrelevant variable 'x' in an relevant context"},
      {"FailedUnificationConstraints checking a variable",
       FailedUnificationConstraints<B>{{FreeEnv<B>{}, {unify(checkingVariable("x")), unify(checkingVariable("z"))}}},
       at2 + "expected variable 'x' to be of type 'Nat' but was found to be of type 'Rat'." + mismatch},
      {"FailedUnificationConstraints checking a variable without a name",
       FailedUnificationConstraints<B>{{FreeEnv<B>{}, {unify(checkingVariable(std::nullopt))}}},
       at2 + "expected variable '' to be of type 'Nat' but was found to be of type 'Rat'." + mismatch},
      {"FailedUnificationConstraints checking an expression",
       FailedUnificationConstraints<B>{{FreeEnv<B>{}, {unify(CheckingExpr<B>{bv(1), natE(), ratE()})}}},
       at2 + "expected 'y' to be of type 'Nat' but was found to be of type 'Rat'." + mismatch},
      {"FailedUnificationConstraints of an instance argument",
       FailedUnificationConstraints<B>{{FreeEnv<B>{}, {unify(InstanceConstraintOrigin<B>(fOfX()))}}},
       at2 + "unable to find a consistent type for the overloaded expression 'f x'." + mismatch},
      {"FailedUnificationConstraints of a type restriction",
       FailedUnificationConstraints<B>{
           {FreeEnv<B>{}, {unify(InstanceConstraintOrigin<B>(restriction(RestrictedDecl(RestrictedNetwork{}), natE())))}}},
       at2 + "." + mismatch},
      {"FailedInstanceConstraint lists the candidates",
       FailedInstanceConstraint<B>{{FreeEnv<B>{}, inContext(resolveArg()), {candidate(fv("g"), "no"), candidate(bv(1), "wrong type")}}},
       at2 + "unable to work out a valid type for the overloaded expression 'f x'.\nThe possible options explored "
             "were:\n  1. g\n    - rejected: no\n  2. y\n    - rejected: wrong type"},
      {"FailedInstanceConstraint without candidates", FailedInstanceConstraint<B>{{FreeEnv<B>{}, inContext(resolveArg()), {}}},
       at2 + "unable to work out a valid type for the overloaded expression 'f x'.\nThe possible options explored "
             "were:\n"},
      {"FailedIndexConstraintTooBig", FailedIndexConstraintTooBig<B>{context(), 5, 3},
       at2 + "the value '5' is too big to be used as an index of size '3'."},
      {"FailedIndexConstraintUnknown", FailedIndexConstraintUnknown<B>{context(), SV::VBoundVar(Lv(0)), SV::VBoundVar(Lv(1))},
       at2 + "unable to determine if 'y' is a valid index of size 'x'."},
      {"UnsolvedConstraints of a checked variable", UnsolvedConstraints<B>{{inContext(Constraint<B>(unify(checkingVariable("x")).objectIn)), inContext(Constraint<B>(resolveArg()), 9)}},
       at2 + "expected variable 'x' to be of type 'Nat' but was unable to prove it.\nFix: try adding more type "
             "annotations"},
      {"UnsolvedConstraints of an instance argument", UnsolvedConstraints<B>{{inContext(Constraint<B>(resolveArg()))}},
       at2 + "insufficient information to find a valid type for the overloaded expression 'f x'\nFix: try adding more "
             "type annotations"},
      {"UnsolvedConstraints of a unification for an instance argument",
       UnsolvedConstraints<B>{{inContext(Constraint<B>(Unify<B>{InstanceConstraintOrigin<B>(fOfX()), natV(), ratV()}))}},
       at2 + "insufficient information to find a valid type for the overloaded expression 'f x'\nFix: try adding more "
             "type annotations"},
      {"UnsolvedConstraints of an application",
       UnsolvedConstraints<B>{{inContext(Constraint<B>(InferArgs<B>{MetaID(1), MetaID(2), problem}))}},
       at2 + "unsolved application constraint:  (f x : T) @ [ y ]\nFix: try adding more type annotations"},
      {"UnsolvedMetas", UnsolvedMetas{{{MetaID(1), prov(5)}, {MetaID(2), prov(6)}}},
       "Error in " + P(5) + ": Unable to infer type of bound variable\nFix: add more type annotations"},
  };
  for (Row& row : rows) EXPECT_EQ(render(std::move(row.error)), row.expected) << row.name;
}

TEST(TypingErrorMessages, TypeRestrictionsListTheValidTypes) {
  std::string fix = "\nFix: change the type of 'f' to a supported type";
  // Builds the whole message around the parts that differ. The sort is quoted twice, and the shown
  // type and valid types must bring their own two-space indentation.
  auto text = [&](const std::string& sort, const std::string& shown, const std::string& valid) {
    return "Error in " + P(7) + ": The type of " + sort + " 'f':\n" + shown + "\nis not supported. The possible valid "
           "types for '" + sort + "' annotated declarations are:\n" + valid + fix;
  };
  std::string datasetWhere = "(where A is either `Index n`, `Nat`, `Rat`, `List A`, `Vector A n`)";
  // The failures are constructed directly, so the declared type need not be one the checker would
  // refuse: the last row declares Rat and also lists Rat among the valid types. The synonym row
  // shows both the type as written and its reduced form.
  std::vector<Row> rows = {
      {"network", failedRestriction(RestrictedDecl(RestrictedNetwork{}), natE()),
       text("@network", "  Nat",
            "  Tensor Rat [a_1, ..., a_n] -> Tensor Rat [b_1, ..., b_n]  (where 'a_i' and 'b_i' are all constants at "
            "compile time)")},
      {"network through a synonym", failedRestriction(RestrictedDecl(RestrictedNetwork{}), fv("T"), synonymEnv()),
       text("@network", "  T\nwhich reduces to:\n  Nat",
            "  Tensor Rat [a_1, ..., a_n] -> Tensor Rat [b_1, ..., b_n]  (where 'a_i' and 'b_i' are all constants at "
            "compile time)")},
      {"dataset", failedRestriction(RestrictedDecl(RestrictedDataset{}), natE()),
       text("@dataset", "  Nat", "  List A     " + datasetWhere + "\n  Vector A n " + datasetWhere)},
      {"property", failedRestriction(RestrictedDecl(RestrictedProperty{}), natE()),
       text("@property", "  Nat", "  Bool\n  Vector Bool n\n  Tensor Bool ns")},
      {"inferable parameter", failedRestriction(RestrictedDecl(RestrictedParameter{s::ParameterSort::Inferable}), ratE()),
       text("@parameter", "  Rat", "  Nat")},
      {"parameter", failedRestriction(RestrictedDecl(RestrictedParameter{s::ParameterSort::NonInferable}), ratE()),
       text("@parameter", "  Rat", "  Bool\n  Index\n  Nat\n  Rat")},
  };
  for (Row& row : rows) EXPECT_EQ(render(std::move(row.error)), row.expected) << row.name;
}

TEST(TypingErrorMessages, DeveloperErrors) {
  // Here the message is only a fragment to search for, not the whole text as in Row.
  struct Case {
    std::string name;
    TypingError<B> error;
    std::string message;
  };
  // Two kinds of input abort instead of producing a message: restriction errors that are not
  // expected to reach the printer, and errors whose list is empty, which leaves no first element
  // to report.
  std::vector<Case> cases = {
      {"unsolved type restriction",
       UnsolvedConstraints<B>{{inContext(Constraint<B>(Resolve<B>{restriction(RestrictedDecl(RestrictedNetwork{}), natE()), MetaID(0),
                                                                  s::Relevant, resolveArg().instanceGoal}))}},
       "Unexpected type-restriction error"},
      {"sort of a function input or output constraint",
       failedRestriction(RestrictedDeclSort::functionIOPlaceholder(), natE()), "function IO constraints should never fail"},
      {"no failed unification", FailedUnificationConstraints<B>{{FreeEnv<B>{}, {}}}, "FailedUnificationConstraints"},
      {"no unsolved constraint", UnsolvedConstraints<B>{{}}, "UnsolvedConstraints"},
      {"no unsolved meta", UnsolvedMetas{{}}, "UnsolvedMetas"},
  };
  for (Case& c : cases) {
    // The lambda passes this local as an lvalue, so render works on a copy of it.
    TypingError<B> error = std::move(c.error);
    EXPECT_NE(developerErrorText([&] { render(error); }).find(c.message), std::string::npos) << c.name;
  }
}

TEST(TypingErrorMessages, AnnotationTypeDescription) {
  // The written type and its value both print as Nat, so the type is shown once, without a "which
  // reduces to" part.
  EXPECT_EQ(platform::layoutAsText(unsupportedAnnotationTypeDescription<B>(
                platform::text("@dataset"), ident("d"), Glued(natE(), natV()))),
            "The type of @dataset 'd':\n  Nat\nis not supported");
  // No environment is passed, so the reduced form Rat can come only from the value half of the
  // glued pair, not from looking up T.
  EXPECT_EQ(platform::layoutAsText(unsupportedAnnotationTypeDescription<B>(
                platform::text("@dataset"), ident("d"), Glued(fv("T"), ratV()))),
            "The type of @dataset 'd':\n  T\nwhich reduces to:\n  Rat\nis not supported");
}

}  // namespace
}  // namespace quorlan
