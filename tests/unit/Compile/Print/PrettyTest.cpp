// The strategy-driven printer: each entry point against the syntax library's printing of the
// expected named tree.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Compile/CompileTestSupport.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Syntax/Print/Print.hpp"
#include "Platform/Stack.hpp"

namespace quorlan {
namespace {

using namespace quorlan::test;
namespace s = quorlan::syntax;
using s::Name;
using V = Value<Builtin>;

std::string txt(const Doc& d) { return platform::layoutAsText(d); }
s::Expr var(const Name& n) { return s::mkVar(noProvenance, n); }
s::NamedBinder nbinder(const Name& name) {
  return s::NamedBinder{noProvenance, s::mkDefaultBinderDisplayForm(name), s::Explicit, s::Relevant,
                        s::mkUniverse(noProvenance)};
}
s::Expr napp(s::Expr f, std::vector<s::Expr> args) {
  std::vector<s::NamedArg> as;
  for (auto& a : args) as.push_back(s::explicitArg(std::move(a)));
  return s::mkUnsafeApp(std::move(f), std::move(as));
}
NamedBoundCtx names(std::vector<std::optional<Name>> ns) { return NamedBoundCtx::fromVector(ns); }

TEST(Printer, VerboseShowsIndicesAndIgnoresTheContext) {
  E e = E::Lam(noProvenance, binder("x"), app(bv(0), {bv(3)}));
  std::string expected = txt(s::printInternal(s::mkLam(noProvenance, nbinder("x"), napp(var("𝓲0"), {var("𝓲3")}))));
  EXPECT_EQ(txt(prettyVerbose(e)), expected);
  // Paired with names that do not cover the indices, nothing is looked up.
  EXPECT_EQ(txt(prettyVerbose(WithContext(e, names({"a"})))), expected);
  EXPECT_EQ(txt(prettyVerbose(V::VBoundVar(Lv(4)))), txt(s::printInternal(var("𝓵4"))));
  EXPECT_EQ(txt(prettyVerbose(ex(bv(2)))), txt(s::printInternal(s::explicitArg(var("𝓲2")))));
  // Named syntax goes straight to the internal printer.
  EXPECT_EQ(txt(prettyVerbose(var("y"))), txt(s::printInternal(var("y"))));
}

TEST(Printer, FriendlyNamesFromTheContext) {
  E e = app(bv(0), {bv(1)});
  std::string xy = txt(s::printExternal(napp(var("x"), {var("y")})));
  EXPECT_EQ(txt(prettyFriendly(WithContext(e, names({"x", "y"})))), xy);
  EXPECT_EQ(txt(prettyFriendly(std::pair{e, names({"x", "y"})})), xy);
  EXPECT_EQ(txt(prettyFriendly(WithContext(e, std::vector<Name>{"x", "y"}))), xy);
  // Without cleaning: the same here, since cleaning has nothing to do on this expression.
  EXPECT_EQ(txt(prettyWith(PrintMode::Named, WithContext(e, names({"x", "y"})))), xy);
  EXPECT_EQ(txt(prettyWith(PrintMode::NamedShortVectors, WithContext(e, names({"x", "y"})))), xy);

  // A value with n names is read back at depth n: level n-1 is the newest name.
  V v = V::VBoundVar(Lv(1), {ValueArg<Builtin>{noProvenance, s::Explicit, s::Relevant, V::VBoundVar(Lv(0))}});
  EXPECT_EQ(txt(prettyFriendly(WithContext(v, names({"b", "a"})))), txt(s::printExternal(napp(var("b"), {var("a")}))));
  // A closed value is read back at depth 0.
  EXPECT_EQ(txt(prettyFriendlyEmptyCtx(V::VFreeVar(s::stdlibIdentifier("f")))), txt(s::printExternal(var("f"))));
  EXPECT_EQ(txt(prettyFriendlyEmptyCtx(fv("g"))), txt(s::printExternal(var("g"))));

  // Under a bound context.
  BoundCtx<E> ctx = BoundCtx<E>().cons(binder("y")).cons(binder("x"));
  EXPECT_EQ(txt(prettyFriendlyInCtx(ctx, e)), xy);

  // A name the context does not cover aborts in descoping.
  EXPECT_NE(developerErrorText([&] { prettyFriendly(WithContext(bv(2), names({"x"}))); }).find("DeBruijn index"),
            std::string::npos);
  // An open expression alone has no friendly chain.
  EXPECT_NE(developerErrorText([&] { prettyFriendly(bv(0)); }).find("No printing chain"), std::string::npos);
}

TEST(Printer, Programs) {
  EXPECT_EQ(txt(prettyFriendly(CoreProg{})), "");
  EXPECT_EQ(txt(prettyUsing(PrintAs{QuorlanLang::External}, NamedProg{})), "");
  NamedProg two = parseOrFail("a : Nat\na = 1\nb : Nat\nb = a\n");
  std::string a = txt(s::printExternal(two[0]));
  std::string b = txt(s::printExternal(two[1]));
  EXPECT_EQ(txt(prettyUsing(PrintAs{QuorlanLang::External}, two)), a + "\n\n" + b);
  EXPECT_EQ(txt(prettyExternal(NamedProg{two[0]})), a);

  const CoreProg& std = checkedStandardLibrary();
  std::string friendly = txt(prettyFriendly(std));
  EXPECT_EQ(friendly.find("𝓲"), std::string::npos);
  std::size_t blank = 0;
  for (std::size_t at = friendly.find("\n\n"); at != std::string::npos; at = friendly.find("\n\n", at + 2)) ++blank;
  EXPECT_EQ(blank, 11u);
  EXPECT_NE(txt(prettyVerbose(std)).find("𝓲"), std::string::npos);
  // A declaration alone is closed too.
  EXPECT_EQ(txt(prettyFriendly(std[0])), txt(prettyFriendly(CoreProg{std[0]})));
}

TEST(Printer, DeepNestingPrintsVerbosely) {
  // Under the sanitizers the frames are far larger: the depth runs on the large stack.
  platform::runWithLargeStack([] {
    E e = bv(0);
    for (int i = 0; i < 10000; ++i) e = (i % 2 == 0) ? E::Lam(noProvenance, binder("x"), e) : app(fv("f"), {e});
    EXPECT_FALSE(txt(prettyVerbose(e)).empty());
  });
}

}  // namespace
}  // namespace quorlan
