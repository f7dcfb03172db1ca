// Bound contexts, name contexts and the declaration context.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Compile/Context/Bound.hpp"
#include "Compile/Context/Free.hpp"
#include "Compile/Context/Name.hpp"
#include "Compile/Context/Unnormalise.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {
namespace {

using namespace quorlan::test;
using syntax::Name;

// Names, newest first.
NamedBoundCtx names(std::vector<std::optional<Name>> ns) { return NamedBoundCtx::fromVector(ns); }

// A context of expression binders built by pushing the names in order (the last is index 0).
BoundCtx<E> pushed(const std::vector<std::optional<Name>>& ns) {
  // cons returns a new context with the binder at the front. The last name pushed therefore has
  // index 0 and the first has level 0.
  BoundCtx<E> ctx;
  for (const auto& n : ns) ctx = ctx.cons(binder(n));
  return ctx;
}

// The marker keeps a missing binder, a null pointer, apart from a binder that is present but has
// no name, which gives an empty optional.
std::optional<Name> nameAt(const EBinder* b) { return b ? syntax::nameOf(*b) : std::optional<Name>("<none>"); }

// Everything after the "during " of the out-of-bounds message, with the trail rendering cut out.
std::string afterTrail(const std::string& message) {
  // The two characters skipped are the colon and its blank. If the phrase is absent, the whole
  // message is returned, so the failed comparison shows what was really thrown.
  auto colon = message.find(": the bound context");
  return colon == std::string::npos ? message : message.substr(colon + 2);
}

TEST(BoundContext, IndexAndLevelLookups) {
  BoundCtx<E> ctx = pushed({"a", "b", "c"});  // c is index 0, a is level 0
  // Indices count from the newest binder and levels from the oldest. In a context of length 3,
  // level l is index 3 - l - 1, so level 0 and index 2 both reach a.
  EXPECT_EQ(nameAt(lookupIx(ctx, Ix(0))), "c");
  EXPECT_EQ(nameAt(lookupIx(ctx, Ix(2))), "a");
  // An index past the end is an ordinary miss for this lookup and gives null; the getBoundVar
  // functions abort instead.
  EXPECT_EQ(lookupIx(ctx, Ix(3)), nullptr);
  EXPECT_EQ(nameAt(lookupLv(ctx, Lv(0))), "a");
  EXPECT_EQ(nameAt(lookupLv(ctx, Lv(2))), "c");
  // Level -1 converts to index 3 - (-1) - 1 = 3, which is merely past the end, so the result is
  // null.
  EXPECT_EQ(lookupLv(ctx, Lv(-1)), nullptr);
  // Level 3 converts to 3 - 3 - 1 = -1. A negative index cannot be formed, so this raises an error
  // instead of returning null.
  EXPECT_EQ(developerErrorText([&] { lookupLv(ctx, Lv(3)); }), "malformed ix -1");
  // On the empty context any level gives nothing, without converting.
  for (std::int64_t l : {0, 3, -2}) EXPECT_EQ(lookupLv(BoundCtx<E>(), Lv(l)), nullptr);

  // Binders pushed a then b over a context whose newest is c: b, a, c.
  BoundCtx<E> more = addBindersToContext(pushed({"c"}), {binder("a"), binder("b")});
  // The vector is pushed from front to back, so its last element ends up newest.
  EXPECT_EQ(nameAt(lookupIx(more, Ix(0))), "b");
  EXPECT_EQ(nameAt(lookupIx(more, Ix(1))), "a");
  EXPECT_EQ(nameAt(lookupIx(more, Ix(2))), "c");
}

TEST(BoundContext, OutOfBoundsAbortsWithTrailLengthAndIndex) {
  BoundCtx<E> ctx = pushed({"x", "y"});
  std::string message = developerErrorText([&] { getBoundVarByIx(ctx, Ix(3), {}); });
  // rfind with position 0 tests for a prefix. The text after the parenthesis is the trail, which
  // afterTrail cuts away.
  EXPECT_EQ(message.rfind("Internal scoping error during lookupIxInBoundCtx (", 0), 0u) << message;
  EXPECT_EQ(afterTrail(message), "the bound context of length '2' is smaller than the found DB index 𝓲3");

  // A negative level converts to an index past the end.
  message = developerErrorText([&] { getBoundVarByLv(ctx, Lv(-1), {}); });
  EXPECT_EQ(message.rfind("Internal scoping error during lookupLvInBoundCtx (", 0), 0u) << message;
  // The message reports the converted index, 2 - (-1) - 1 = 2, and not the level that was asked
  // for.
  EXPECT_EQ(afterTrail(message), "the bound context of length '2' is smaller than the found DB index 𝓲2");
  // A level at or beyond the length is the malformed-index error instead.
  EXPECT_EQ(developerErrorText([&] { getBoundVarByLv(ctx, Lv(2), {}); }), "malformed ix -1");
  // On an empty context level 0 becomes 0 - 0 - 1 = -1 and aborts, whereas lookupLv gives null for
  // the same question.
  EXPECT_EQ(developerErrorText([&] { lookupLvInBoundCtx(Lv(0), BoundCtx<E>(), {}); }), "malformed ix -1");

  try {
    // The trail handed in by the caller must survive, with the lookup and the raising function
    // placed in front of it, innermost first.
    getBoundVarByIx(ctx, Ix(5), {{"caller", std::source_location::current()}});
    FAIL();
  } catch (const platform::DeveloperError& e) {
    // Fatal on purpose, because the next lines index into the trail.
    ASSERT_EQ(e.trail().size(), 3u);
    EXPECT_EQ(e.trail()[0].operation, "developerError");
    EXPECT_EQ(e.trail()[1].operation, "lookupIxInBoundCtx");
    EXPECT_EQ(e.trail()[2].operation, "caller");
  }
}

TEST(BoundContext, FreshNamesAndLamBinders) {
  // The fresh name is "_x" followed by the length of the context. Binders without a name count
  // too, so the two binders on the next line give "_x2".
  EXPECT_EQ(getFreshName(BoundCtx<E>()), "_x0");
  EXPECT_EQ(getFreshName(pushed({"a", std::nullopt})), "_x2");
  // A binder that has a name keeps it, and the context matters just when there is none.
  EXPECT_EQ(getBinderNameOrFreshName(Name("n"), pushed({"a"})), "n");
  EXPECT_EQ(getBinderNameOrFreshName(std::nullopt, pushed({"a"})), "_x1");

  BoundCtx<E> depth3 = pushed({"a", "b", "c"});
  // Shown by its type alone, so it has no name to carry over. Visibility, relevance and provenance
  // are set to distinctive values so that losing any of them would show.
  EBinder typeOnly{prov(4), syntax::BinderDisplayForm{syntax::OnlyType{}, false}, syntax::Implicit(false),
                   Relevance::Irrelevant, type0()};
  // The context has three binders, hence "_x3". The display form changes to a name without a type,
  // and the other properties checked below are copied.
  EBinder lamBinder = piBinderToLamBinder(depth3, typeOnly);
  EXPECT_EQ(lamBinder.displayForm, (syntax::BinderDisplayForm{syntax::OnlyName{"_x3"}, true}));
  EXPECT_EQ(lamBinder.visibility, syntax::Implicit(false));
  EXPECT_EQ(lamBinder.relevance, Relevance::Irrelevant);
  EXPECT_EQ(lamBinder.provenance, prov(4));

  // With a name already present, the conversion keeps v and just drops the type from the display
  // form.
  EBinder named{noProvenance, syntax::BinderDisplayForm{syntax::NameAndType{"v"}, false}, syntax::Explicit,
                Relevance::Relevant, type0()};
  EXPECT_EQ(piBinderToLamBinder(depth3, named).displayForm, (syntax::BinderDisplayForm{syntax::OnlyName{"v"}, true}));
}

TEST(BoundContext, NamedContextsAndTheirPrintedForm) {
  // x pushed inside a binder without a name.
  NamedBoundCtx ns = getNamedBoundCtx(pushed({std::nullopt, "x"}));
  // Newest first: x was pushed last, so it leads, and the nameless binder keeps its place as an
  // empty optional.
  EXPECT_EQ(ns.toVector(), (std::vector<std::optional<Name>>{"x", std::nullopt}));
  EXPECT_EQ(platform::layoutAsText(prettyNamedBoundCtx(ns)), "[ x, _ ]");
  // With no names to print, the two inner blanks of the brackets remain.
  EXPECT_EQ(platform::layoutAsText(prettyNamedBoundCtx(NamedBoundCtx())), "[  ]");
}

TEST(BoundContext, HolderRestoresTheContextOnEveryExit) {
  // Starts with one binder, so the current level is 1 before and after every scope below.
  BoundContext<E> holder(pushed({"a"}));
  // The binder is in scope just while the callback runs, so the level and the fresh name, both
  // taken from the length, move to 2 inside it.
  holder.addBinderToContext(binder("b"), [&] {
    EXPECT_EQ(holder.getCurrentLv(), Lv(2));
    EXPECT_EQ(holder.getFreshName(), "_x2");
    return 0;
  });
  EXPECT_EQ(holder.getCurrentLv(), Lv(1));
  // Both binders must also come off when the callback throws. The return type is spelled out
  // because the body never returns a value.
  EXPECT_THROW(holder.addBindersToContext({binder("b"), binder("c")},
                                          [&]() -> int { throw std::runtime_error("stop"); }),
               std::runtime_error);
  EXPECT_EQ(holder.getCurrentLv(), Lv(1));
  EXPECT_EQ(holder.getNamedBoundCtx().toVector(), (std::vector<std::optional<Name>>{"a"}));

  // Reading a value back under a context: levels become indices at its depth.
  Value<Builtin> v = Value<Builtin>::VBoundVar(Lv(0), {ValueArg<Builtin>{noProvenance, syntax::Explicit, Relevance::Relevant,
                                                                        Value<Builtin>::VBoundVar(Lv(2))}});
  // At depth 3, level 0 becomes index 2 and level 2 becomes index 0, in the head and in the
  // argument alike.
  EXPECT_EQ(unnormalise(pushed({"a", "b", "c"}), v), app(bv(2), {bv(0)}));
}

TEST(NameContext, LookupsByIndexAndLevel) {
  // With x newest, index 0 and level 1 name x, while index 1 and level 0 name y; the table below
  // spells out all four.
  NameCtx ctx = nameContextOf(names({"x", "y"}));  // x newest
  struct Case {
    bool byLevel;
    std::int64_t n;
    Name expected;
  };
  for (const Case& c : std::vector<Case>{{false, 0, "x"}, {false, 1, "y"}, {true, 0, "y"}, {true, 1, "x"}}) {
    Name got = c.byLevel ? lvToProperName({}, noProvenance, Lv(c.n), ctx) : ixToProperName({}, noProvenance, Ix(c.n), ctx);
    EXPECT_EQ(got, c.expected) << c.byLevel << " " << c.n;
  }
  // A nameless binder is still a valid target and is given the placeholder "_" rather than an
  // error.
  EXPECT_EQ(ixToProperName({}, noProvenance, Ix(0), nameContextOf(names({std::nullopt, "x"}))), "_");
  EXPECT_EQ(getBinderDepth(NameCtx()), Lv(0));

  // A binder with a payload keeps its name, visibility and relevance when pushed.
  EBinder typed{noProvenance, syntax::mkDefaultBinderDisplayForm(Name("t")), syntax::Implicit(true),
                Relevance::Irrelevant, type0()};
  NameCtx pushedCtx = addNameToContext(ctx, typed);
  // The new binder goes to the front, where index 0 looks.
  EXPECT_EQ(getNameContext(pushedCtx).front(), std::optional<Name>("t"));
  EXPECT_EQ(pushedCtx.front().visibility, syntax::Implicit(true));
  EXPECT_EQ(pushedCtx.front().relevance, Relevance::Irrelevant);
}

// The developer error's document laid out on an unbounded page, so the name list stays flat.
template <class F>
std::string flatDeveloperErrorText(F&& f) {
  // Returns text instead of letting the exception pass, so one comparison covers both outcomes.
  try {
    f();
  } catch (const platform::DeveloperError& e) {
    return platform::renderPlain(platform::layout(e.doc(), platform::LayoutOptions{0, 1.0}));
  }
  // Reached when f returns normally; this text equals no expected message, so a missing error
  // fails the comparison.
  return "<no developer error>";
}

TEST(NameContext, VariablesOutsideTheContextAbort) {
  // Built with the same renderer as the message, and it must use the same provenance as the calls
  // in the loop below.
  std::string p = "(" + syntax::provenanceText(prov(7)) + ")";
  struct Case {
    NamedBoundCtx ns;
    bool byLevel;
    std::int64_t n;
    std::string expected;
  };
  // Valid positions run from 0 to size - 1, so index 2 is already outside a context of size 2. In
  // the last row the size counts all three binders, but the printed list leaves out the nameless
  // ones and shows [x].
  std::vector<Case> cases = {
      {names({"x", "y"}), false, 2,
       "During descoping found DeBruijn index 𝓲2 greater than the size '2' of the current context [x, y] " + p},
      {names({"x", "y"}), true, 3,
       "During descoping found DeBruijn level 𝓵3 greater than the size '2' of the current context [x, y] " + p},
      {names({}), true, 0, "During descoping found DeBruijn level 𝓵0 greater than the size '0' of the current context [] " + p},
      {names({}), false, 0, "During descoping found DeBruijn index 𝓲0 greater than the size '0' of the current context [] " + p},
      {names({std::nullopt, "x", std::nullopt}), false, 3,
       "During descoping found DeBruijn index 𝓲3 greater than the size '3' of the current context [x] " + p},
  };
  for (const Case& c : cases) {
    NameCtx ctx = nameContextOf(c.ns);
    std::string message = flatDeveloperErrorText([&] {
      if (c.byLevel)
        lvToProperName({}, prov(7), Lv(c.n), ctx);
      else
        ixToProperName({}, prov(7), Ix(c.n), ctx);
    });
    EXPECT_EQ(message, c.expected);
  }
  try {
    // The caller supplies the entry for ixToProperName itself. The lookup adds just the two inner
    // entries, which makes three.
    ixToProperName({{"ixToProperName", std::source_location::current()}}, noProvenance, Ix(1), NameCtx());
    FAIL();
  } catch (const platform::DeveloperError& e) {
    ASSERT_EQ(e.trail().size(), 3u);
    EXPECT_EQ(e.trail()[0].operation, "developerError");
    EXPECT_EQ(e.trail()[1].operation, "varOutOfBounds");
    EXPECT_EQ(e.trail()[2].operation, "ixToProperName");
  }
}

// ---- Declaration context --------------------------------------------------------------------------

using Decl = GenericDecl<E>;

// The caller chooses both type and body, so a test can give f a real function type that evaluates
// to a lambda.
Decl function(const std::string& name, E type, E body) {
  return syntax::DefFunction<E>{noProvenance, ident(name), {}, std::move(type), std::move(body)};
}
Decl abstract(const std::string& name, E type) {
  return syntax::DefAbstract<E>{noProvenance, ident(name), syntax::PostulateDef{}, std::move(type)};
}
// The record's own type is type0, which the declaration test reads back through getDeclType.
Decl record(const std::string& name, std::vector<std::pair<FieldName, E>> fields) {
  return syntax::DefRecord<E>{noProvenance, ident(name), type0(), std::move(fields)};
}

TEST(DeclarationContext, EntriesAreEvaluatedAgainstTheDeclarationsBefore) {
  SilentLoggerT logger;
  FreeContext<Builtin> ctx;
  E natType = builtin(syntax::BuiltinType{syntax::NatType{}});
  Decl f = function("f", pi(natType, natType), lam(bv(0)));
  Decl n = abstract("n", natType);
  Decl r = record("R", {{field("a"), natType}});

  // A declaration is visible just inside the callback of its own call, so the calls are nested to
  // have all three in scope at once.
  ctx.addDeclToContext(logger, f, [&] {
    ctx.addDeclToContext(logger, n, [&] {
      ctx.addDeclToContext(logger, r, [&] {
        FreeEnv<Builtin> env = ctx.getFreeEnv();
        EXPECT_EQ(env.size(), 3u);
        // f's reference is its stored evaluated body: the very same value node.
        const auto& fEvaluated = std::get<syntax::DefFunction<Value<Builtin>>>(*env.find(ident("f")));
        // Tests identity rather than equality: the lookup must hand out the stored value and not
        // evaluate the body again.
        EXPECT_TRUE(lookupIdentValueInEnv(env, ident("f"), {}).sameNode(fEvaluated.body));
        EXPECT_EQ(lookupIdentValueInEnv(env, ident("f"), {}).kind(), ValueKind::VLam);
        // An abstract declaration and a record have no body to unfold. Looking them up gives a
        // free variable that carries their own identifier and no arguments.
        for (const char* name : {"n", "R"}) {
          Value<Builtin> v = lookupIdentValueInEnv(env, ident(name), {});
          ASSERT_NE(v.asVFreeVar(), nullptr) << name;
          EXPECT_EQ(v.asVFreeVar()->identifier, ident(name));
          EXPECT_TRUE(v.asVFreeVar()->spine.empty());
        }
        // A declaration's type is evaluated when its entry is made.
        DeclCtxEntry<Builtin> entry = mkDeclCtxEntry(logger, env, abstract("h", natType));
        EXPECT_EQ(syntax::declType(entry.evaluated).kind(), ValueKind::VBuiltin);
        // Read from the declaration context rather than from the environment of values, so the
        // type compares as a plain expression.
        EXPECT_EQ(getDeclType(ctx.getFreeCtx(), ident("R"), {}), type0());
        EXPECT_EQ(getDeclaredRecordFields(ctx.getFreeCtx(), ident("R"), {}).size(), 1u);
      });
    });
  });
  // Leaving the outermost callback removes everything that was added.
  EXPECT_TRUE(ctx.getFreeEnv().empty());
}

TEST(DeclarationContext, ASecondEntryWithTheSameIdentifierReplacesTheFirst) {
  SilentLoggerT logger;
  FreeContext<Builtin> ctx;
  E natType = builtin(syntax::BuiltinType{syntax::NatType{}});
  E boolType = builtin(syntax::BuiltinType{syntax::BoolType{}});
  ctx.addDeclToContext(logger, abstract("p", natType), [&] {
    ctx.addDeclToContext(logger, abstract("p", boolType), [&] {
      // The size stays 1, so the inner declaration takes the place of the outer one instead of
      // standing beside it.
      EXPECT_EQ(ctx.getFreeEnv().size(), 1u);
      EXPECT_EQ(getDeclType(ctx.getFreeCtx(), ident("p"), {}), boolType);
      return 0;
    });
    // Leaving the inner scope must bring the earlier entry back. Erasing the identifier on exit
    // would leave p undeclared here.
    EXPECT_EQ(getDeclType(ctx.getFreeCtx(), ident("p"), {}), natType);
    return 0;
  });
}

TEST(DeclarationContext, LookupFailures) {
  SilentLoggerT logger;
  FreeCtx<Builtin> empty;
  // The message shows the identifier with its module, so f appears as User.f.
  std::string missing = developerErrorText([&] { getDeclEntry(empty, ident("f"), {}); });
  EXPECT_EQ(missing, "Internal scoping error: User.f is not in scope");
  EXPECT_EQ(developerErrorText([&] { lookupIdentValueInEnv(getFreeEnv(empty), ident("g"), {}); }),
            "Internal scoping error: User.g is not in scope");
  try {
    lookupIdentValueInEnv(getFreeEnv(empty), ident("g"), {});
    FAIL();
  } catch (const platform::DeveloperError& e) {
    // Just the two innermost entries are pinned; the trail may hold more.
    ASSERT_GE(e.trail().size(), 2u);
    EXPECT_EQ(e.trail()[0].operation, "internalScopingError");
    EXPECT_EQ(e.trail()[1].operation, "lookupInFreeCtx");
  }

  // f is in scope but is a function, so asking for its fields fails with a different error than an
  // unknown name would.
  FreeCtx<Builtin> withF = addDeclEntry(empty, mkDeclCtxEntry(logger, getFreeEnv(empty), function("f", type0(), type0())));
  EXPECT_EQ(developerErrorText([&] { getDeclaredRecordFields(withF, ident("f"), {}); }),
            "'User.f' is unexpectedly not a record");
  EXPECT_TRUE(getFreeEnv(empty).empty());
  // The original map is untouched by the extension.
  EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace quorlan
