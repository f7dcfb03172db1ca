// Arguments given to a telescope binder by binder, substituted once where a result is read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Compile/Type/TelescopeArgs.hpp"
#include "Data/Code/ExprFixture.hpp"

namespace quorlan::test {
namespace {

using typecheck::TelescopeArgs;

E f = fv("f");

// Walks the function type `type`, giving the binders `args` in turn, two ways: substituting each
// argument into the rest at once (the reference), and with `TelescopeArgs`. Every binder's type and
// the rest at the end must agree.
void expectSameWalk(const char* name, E type, const std::vector<E>& args) {
  E reference = type;
  E rest = type;
  TelescopeArgs<Builtin> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto* refPi = reference.asPi();
    const auto* pi = rest.asPi();
    ASSERT_TRUE(refPi && pi) << name;
    EXPECT_EQ(given.instantiate(pi->binder.type), refPi->binder.type) << name << ", binder " << i;
    reference = substDBInto(args[i], refPi->result);
    given.push(args[i]);
    E next = pi->result;
    rest = next;
  }
  EXPECT_EQ(given.instantiate(rest), reference) << name;
}

TEST(TelescopeArgs, AgreeWithSubstitutingEachArgumentAtOnce) {
  E x = hole("x"), y = hole("y");
  // Binder types that use the binders before them, a body that uses every binder and the variables
  // outside the telescope, arguments with free variables of their own (lifted under the body's
  // binders), and closed parts.
  struct Case {
    const char* name;
    E type;
    std::vector<E> args;
  };
  const std::vector<Case> cases = {
      {"no binder", app(f, {bv(0)}), {}},
      {"one binder", pi(app(f, {bv(0), bv(1)})), {x}},
      {"dependent binder types", pi(pi(pi(app(f, {bv(0), bv(1), bv(2), bv(3)}), app(f, {bv(0), bv(1)})), bv(0))),
       {x, y, app(f, {bv(2)})}},
      {"arguments with free variables under a lambda of the body",
       pi(pi(lam(app(f, {bv(0), bv(1), bv(2), bv(3), bv(4)})))), {app(f, {bv(0)}), app(f, {bv(1), bv(5)})}},
      {"closed body", pi(pi(app(f, {builtin(Builtin(syntax::BuiltinType(syntax::NatType{})))}))), {x, y}},
      {"some binders left", pi(pi(pi(app(f, {bv(0), bv(1), bv(2)})))), {x, bv(4)}},
  };
  for (const Case& c : cases) expectSameWalk(c.name, c.type, c.args);
}

TEST(TelescopeArgs, ClosedPartsAreTheSameNode) {
  E closed = lam(app(f, {bv(0)}));
  TelescopeArgs<Builtin> given;
  given.push(hole("x"));
  given.push(hole("y"));
  EXPECT_TRUE(given.instantiate(closed).sameNode(closed));
  given.clear();
  EXPECT_TRUE(given.empty());
  E open = app(f, {bv(0)});
  EXPECT_TRUE(given.instantiate(open).sameNode(open));
}

}  // namespace
}  // namespace quorlan::test
