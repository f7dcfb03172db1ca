// Display simplification over the named tree: the cleaning and shortening steps, `mapApp`, the
// shapes the elaborator and the read-back produce, and long list literals.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Normalise/NBE.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Compile/Simplify.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Data/Code/TypedView.hpp"
#include "Syntax/Parse/SyntaxTestSupport.hpp"
#include "Syntax/Print/Print.hpp"

namespace quorlan {
namespace {

using namespace quorlan::test;
namespace s = quorlan::syntax;
using s::NamedArg;
using SE = s::Expr;

// Checks the passes that tidy a named expression for display: `clean`, `shortenVec` and the
// traversal `mapApp`. Small builders make the input and expected trees by hand, and the table
// tests compare both as printed text. Later tests feed the passes with parsed text, with lists
// thousands of cells deep, and with a term that has first been evaluated and quoted back. The last
// test looks at the text that the printing functions and a typed view's error give the user.
SE var(const std::string& n) { return s::mkVar(noProvenance, n); }
SE sb(s::Builtin b, Provenance p = noProvenance) { return s::mkBuiltin(std::move(p), std::move(b)); }
SE nat(std::int64_t n) { return sb(s::BuiltinConstructor{s::NatLiteral{n}}); }
SE consB() { return sb(s::BuiltinConstructor{s::Cons{}}); }
SE nilB() { return sb(s::BuiltinConstructor{s::Nil{}}); }
SE stack(Provenance p = noProvenance) { return sb(s::BuiltinFunction{s::StackTensor{}}, std::move(p)); }
SE tensorTypeB() { return sb(s::BuiltinType{s::TensorType{}}); }
SE ratB() { return sb(s::BuiltinType{s::RatType{}}); }
SE vecLit() { return sb(s::TypeClassOp{s::VecLiteralTC{}}); }
NamedArg nex(SE e) { return s::explicitArg(std::move(e)); }
// With `inserted` true the argument counts as added by the checker and `clean` drops it; with
// false it counts as written by the user and has to survive.
NamedArg nim(SE e, bool inserted) { return NamedArg{noProvenance, s::Implicit(inserted), s::Relevant, std::move(e)}; }
NamedArg ninst(SE e, bool inserted) { return NamedArg{noProvenance, s::Instance(inserted), s::Relevant, std::move(e)}; }
SE napp(SE f, std::vector<NamedArg> args) { return s::mkUnsafeApp(std::move(f), std::move(args)); }
// The binder is fixed as `x` of type `A`, so a body refers to it with `var("x")`.
SE nlam(SE body) {
  return s::mkLam(noProvenance, s::NamedBinder{noProvenance, s::mkDefaultBinderDisplayForm("x"), s::Explicit, s::Relevant, var("A")},
                  std::move(body));
}
// Cons {A} x xs.
SE cons(SE x, SE xs) { return napp(consB(), {nim(var("A"), true), nex(std::move(x)), nex(std::move(xs))}); }
SE nil() { return napp(nilB(), {nim(var("A"), true)}); }
// StackTensor applied to the length literal and the elements.
SE stackOf(std::int64_t length, int elements) {
  // The length literal comes first, so the application has `elements + 1` arguments. `length` and
  // `elements` are independent, which lets a case claim a length that does not match its elements.
  std::vector<NamedArg> args{nex(nat(length))};
  for (int i = 0; i < elements; ++i) {
    std::string name = "e";
    name += std::to_string(i);
    args.push_back(nex(var(name)));
  }
  return napp(stack(), std::move(args));
}
std::string shown(const SE& e) { return s::showExpr(e); }
// The text that stands for the hidden elements: `marker(4)` gives `<4 more>`.
std::string marker(std::int64_t k) {
  std::string text = "<";
  text += std::to_string(k);
  text += " more>";
  return text;
}

struct Case {
  std::string name;
  SE input;
  SE expected;
};

TEST(Simplify, CleanRemovesWhatTheCheckerAdded) {
  // Cases often need several rules at once. For the tensor of no dimensions, `nil()` still carries
  // its inserted type argument, so the empty list must be recognised with that argument present or
  // already dropped.
  std::vector<Case> cases{
      {"inserted implicit and instance arguments go, written ones stay",
       napp(var("f"), {nim(var("a"), true), nim(var("b"), false), ninst(var("c"), true), ninst(var("d"), false), nex(var("e"))}),
       napp(var("f"), {nim(var("b"), false), ninst(var("d"), false), nex(var("e"))})},
      {"only inserted arguments: the function alone", napp(var("f"), {nim(var("a"), true)}), var("f")},
      {"natural literal cast shows as the literal",
       napp(sb(s::BuiltinCast{s::FromNat{}}), {nim(var("n"), true), nex(nat(3))}), nat(3)},
      {"literal operation with its inserted arguments shows as the literal",
       napp(sb(s::TypeClassOp{s::FromNatTC{}}), {nim(var("A"), true), ninst(var("inst"), true), nex(nat(2))}), nat(2)},
      {"rational literal operation", napp(sb(s::TypeClassOp{s::FromRatTC{}}), {nim(var("A"), true), nex(var("q"))}), var("q")},
      {"list literal shows as a vector literal", cons(nat(1), cons(nat(2), nil())),
       napp(vecLit(), {nex(nat(1)), nex(nat(2))})},
      {"list ending in a variable stays a list", cons(nat(1), cons(nat(2), var("xs"))),
       napp(consB(), {nex(nat(1)), nex(napp(consB(), {nex(nat(2)), nex(var("xs"))}))})},
      {"single-argument cons is no list cell", napp(consB(), {nex(nil())}), napp(consB(), {nex(nilB())})},
      {"stack literal shows as a vector literal", stackOf(2, 2),
       napp(vecLit(), {nex(nat(2)), nex(var("e0")), nex(var("e1"))})},
      {"tensor type of no dimensions shows its element type", napp(tensorTypeB(), {nex(ratB()), nex(nil())}), ratB()},
      {"tensor type with dimensions stays", napp(tensorTypeB(), {nex(ratB()), nex(var("ds"))}),
       napp(tensorTypeB(), {nex(ratB()), nex(var("ds"))})},
      {"tensor type operation shows as the tensor type", napp(sb(s::TypeClassOp{s::TensorTypeTC{}}), {nex(ratB()), nex(var("ds"))}),
       napp(tensorTypeB(), {nex(ratB()), nex(var("ds"))})},
      {"nested application merges", napp(napp(var("f"), {nex(var("a"))}), {nex(var("b"))}),
       napp(var("f"), {nex(var("a")), nex(var("b"))})},
      {"inside binders", nlam(napp(var("f"), {nim(var("a"), true), nex(var("x"))})), nlam(napp(var("f"), {nex(var("x"))}))},
  };
  // Both sides go through the same printer, so a difference that `showExpr` does not print would
  // pass here.
  for (const auto& c : cases) EXPECT_EQ(shown(clean(c.input)), shown(c.expected)) << c.name;
}

TEST(Simplify, CleanMarksLoneBindersAndArgumentsRelevantOnly) {
  // Irrelevant on purpose, with an inserted argument inside: one call must both reset the
  // relevance and clean the expression `f {a}` down to `f`.
  NamedArg a{noProvenance, s::Explicit, s::Irrelevant, napp(var("f"), {nim(var("a"), true)})};
  NamedArg cleaned = clean(a);
  EXPECT_EQ(cleaned.relevance, s::Relevant);
  EXPECT_EQ(shown(cleaned.expr), shown(var("f")));
  s::NamedBinder b{noProvenance, s::mkDefaultBinderDisplayForm("x"), s::Explicit, s::Irrelevant, var("A")};
  EXPECT_EQ(clean(b).relevance, s::Relevant);
  // Inside a binding form the binder keeps its relevance.
  SE lam = s::mkLam(noProvenance, b, var("x"));
  // `b` itself is still irrelevant, because `clean(b)` above returned a new binder. Only a binder
  // cleaned on its own is reset, not one reached through its lambda.
  EXPECT_EQ(clean(lam).as<s::named::Lam>()->binder.relevance, s::Irrelevant);
}

TEST(Simplify, ShortenVecAbbreviatesLongVectorLiterals) {
  Provenance p = prov(2);
  // Builds the expected short form: the stacking builtin applied to exactly three arguments,
  // namely the first element, the marker for `k` hidden ones, and the last element. The length
  // literal is gone.
  auto shortened = [&](SE first, std::int64_t k, SE last) {
    return napp(stack(p), {nex(std::move(first)), NamedArg{p, s::Explicit, s::Relevant, s::mkVar(p, marker(k))},
                           nex(std::move(last))});
  };
  // `stackOf` puts no provenance on its builtin, so the arguments are moved under a new head that
  // carries `p`. The provenance check at the end of the test depends on this.
  auto stackAt = [&](std::int64_t length, int elements) {
    SE e = stackOf(length, elements);
    return napp(stack(p), e.as<s::named::UnsafeApp>()->args);
  };
  // The length literal says how many trailing arguments are elements. With length 6 and seven
  // arguments, the last six are `e0` to `e5`, so two are shown and four hidden. With length 9 and
  // only six arguments, all six count, so the literal 9 itself becomes the first element and again
  // four are hidden. A negative length leaves no elements, hence nothing to shorten.
  std::vector<Case> cases{
      {"five elements shown whole", stackAt(5, 5), stackAt(5, 5)},
      {"six elements shortened", stackAt(6, 6), shortened(var("e0"), 4, var("e5"))},
      {"length at least the argument count counts the length literal", stackAt(9, 5), shortened(nat(9), 4, var("e4"))},
      {"negative length acts as none", stackAt(-1, 7), stackAt(-1, 7)},
      {"under a lambda", nlam(stackAt(8, 8)), nlam(shortened(var("e0"), 6, var("e7")))},
      {"as an argument it is left alone", napp(var("f"), {nex(stackAt(8, 8))}), napp(var("f"), {nex(stackAt(8, 8))})},
      {"nested application merges", napp(napp(var("f"), {nex(var("a"))}), {nex(var("b"))}),
       napp(var("f"), {nex(var("a")), nex(var("b"))})},
  };
  for (const auto& c : cases) {
    SE out = shortenVec(c.input);
    EXPECT_EQ(shown(out), shown(c.expected)) << c.name;
  }
  // The marker carries the stacking builtin's provenance.
  SE out = shortenVec(stackAt(6, 6));
  // Index 1 is the marker, between the first and the last element.
  EXPECT_EQ(out.as<s::named::UnsafeApp>()->args[1].provenance, p);
}

TEST(Simplify, MapAppHandsEveryOutermostApplicationToTheStep) {
  int calls = 0;
  // The step returns the bare function and drops the arguments, so whatever was nested in them
  // disappears from the result unless the step handles it itself.
  auto step = [&](const SE& f, const std::vector<NamedArg>&) {
    ++calls;
    return f;
  };
  // `f (g x)` sits in a record field under a lambda, so the traversal has to pass through both
  // forms to find it.
  SE e = nlam(s::mkRecord(noProvenance, {{FieldName{noProvenance, "a"}, napp(var("f"), {nex(napp(var("g"), {nex(var("x"))}))})}}));
  SE out = mapApp(step, e);
  // Two applications exist, but `g x` lies inside the arguments of `f`. Those are handed to the
  // step untouched, so it runs once.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(shown(out), shown(nlam(s::mkRecord(noProvenance, {{FieldName{noProvenance, "a"}, var("f")}}))));
}

TEST(Simplify, ShapesTheElaboratorProduces) {
  std::vector<std::pair<std::string, std::string>> cases{
      {"Bool", "Bool"}, {"Rat", "Rat"}, {"[1, 2]", "[1, 2]"}, {"1", "1"}, {"Tensor Rat [2, 3]", "Tensor Rat [2, 3]"}};
  // Each text is turned into an expression, cleaned and printed again, and has to come back as it
  // was written.
  for (const auto& [text, expected] : cases) EXPECT_EQ(s::testing::externalText(clean(s::testing::exprOf(text))), expected) << text;
}

TEST(Simplify, LongListsAreCleanedAndShortened) {
  // Each element adds one level of nesting, so walking the list can recurse as deep as the list is
  // long. The body therefore runs on the deep stack.
  onDeepStack([] {
    SE open = var("xs");
    // Each round puts a new cell in front, so the outermost one holds 99999 and the innermost tail
    // is the variable `xs`. Without a closing `Nil` the chain cannot become a vector literal.
    for (int i = 0; i < 100000; ++i) open = cons(nat(i), open);
    // 100,000 elements: quadratic work here would run far past the test's time-out.
    SE cleaned = clean(open);
    // This starts from `open`, not from `cleaned`, so the inserted type argument is still there.
    SE shortened = shortenVec(open);
    // The open chain keeps its shape, its inserted type arguments gone.
    const auto* top = cleaned.as<s::named::UnsafeApp>();
    ASSERT_NE(top, nullptr);
    // Head and tail only.
    EXPECT_EQ(top->args.size(), 2u);
    ASSERT_NE(shortened.as<s::named::UnsafeApp>(), nullptr);
    // Type argument, head and tail: shortening removes no inserted arguments.
    EXPECT_EQ(shortened.as<s::named::UnsafeApp>()->args.size(), 3u);

    SE closed = nil();
    for (int i = 0; i < 10000; ++i) closed = cons(nat(i), closed);
    SE vec = clean(closed);
    ASSERT_NE(vec.as<s::named::UnsafeApp>(), nullptr);
    // Ending in `Nil`, the nested cells collapse into one flat application with one argument per
    // element.
    EXPECT_EQ(vec.as<s::named::UnsafeApp>()->args.size(), 10000u);
  });
}

TEST(Simplify, DeepStandardListEvaluatesReadsBackAndPrints) {
  onDeepStack([] {
    testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
    E natType = builtin(s::BuiltinType{s::NatType{}});
    E chain = normApp(builtin(s::BuiltinConstructor{s::Nil{}}), {im(natType, true)});
    // The same list shape as above, but built as a core expression, so that it can pass through
    // `eval` and `quote` before it is named.
    for (int i = 0; i < 10000; ++i)
      chain = normApp(builtin(s::BuiltinConstructor{s::Cons{}}), {im(natType, true), ex(builtin(s::BuiltinConstructor{s::NatLiteral{i}})), ex(chain)});
    Value<Builtin> v = eval<Builtin>(logger, FreeEnv<Builtin>(), {}, chain);
    // The chain has no bound variables, so reading back starts at level 0.
    E back = quote<Builtin>(noProvenance, Lv(0), v);
    // The round trip must give back the same term, including the inserted type arguments.
    EXPECT_EQ(back, chain);
    SE named = descopeExprNaively(back);
    SE cleaned = clean(named);
    ASSERT_NE(cleaned.as<s::named::UnsafeApp>(), nullptr);
    EXPECT_EQ(cleaned.as<s::named::UnsafeApp>()->args.size(), 10000u);
    // Only checks that shortening finishes on the deep chain and still yields an application.
    EXPECT_NE(shortenVec(named).as<s::named::UnsafeApp>(), nullptr);
  });
}

// The printer and the typed views now clean what they show.
TEST(Simplify, UserFacingPrintsAreCleaned) {
  using V = Value<Builtin>;
  using VA = ValueArg<Builtin>;
  V rat = V::VBuiltin(s::BuiltinType{s::RatType{}});
  V natType = V::VBuiltin(s::BuiltinType{s::NatType{}});
  // The empty dimension list carries an inserted type argument, as a checked term would. `Tensor
  // Rat []` has to print as plain `Rat` in spite of it.
  V noDims = V::VBuiltin(s::BuiltinConstructor{s::Nil{}}, {VA{noProvenance, s::Implicit(true), s::Relevant, natType}});
  V ratScalar = V::VBuiltin(s::BuiltinType{s::TensorType{}}, {s::explicitArg(rat), s::explicitArg(noDims)});
  EXPECT_EQ(platform::layoutAsText(prettyFriendly(WithContext(ratScalar, NamedBoundCtx()))), "Rat");

  E inserted = normApp(fv("f"), {im(fv("A"), true), ex(fv("a"))});
  EXPECT_EQ(platform::layoutAsText(prettyFriendlyEmptyCtx(inserted)), "f a");

  // The first entry is the length 6, followed by the literals 0 to 5. Showing the first and last
  // leaves 6 - 2 = 4 hidden.
  std::vector<EArg> elements{ex(builtin(s::BuiltinConstructor{s::NatLiteral{6}}))};
  for (int i = 0; i < 6; ++i) elements.push_back(ex(builtin(s::BuiltinConstructor{s::NatLiteral{i}})));
  // The lambda keeps the stack in a place where shortening applies; as an argument of another
  // application it would be left whole.
  E stacked = lam(normApp(builtin(s::BuiltinFunction{s::StackTensor{}}), elements));
  EXPECT_THAT(platform::layoutAsText(prettyWith(PrintMode::NamedShortVectors, WithContext(stacked, NamedBoundCtx()))),
              testing::HasSubstr("<4 more>"));

  // A typed view's failure shows the value in the internal syntax, inserted arguments removed.
  V bad = V::VFreeVar(ident("f"), {VA{noProvenance, s::Implicit(true), s::Relevant, natType}, s::explicitArg(rat)});
  // `f` applied to arguments is not a form `toBoolValue` accepts, so it raises the developer error
  // whose text is examined. The inserted `Nat` must be missing from it, leaving `f Rat`.
  std::string text = developerErrorText([&] { toBoolValue(bad); });
  EXPECT_THAT(text, testing::HasSubstr("ill-typed Bool expression:"));
  EXPECT_THAT(text, testing::HasSubstr(platform::layoutAsText(s::printInternal(napp(var("f"), {nex(ratB())})))));
}

}  // namespace
}  // namespace quorlan
