// The declaration dependency graph and the pruning of unused declarations.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Compile/CompileTestSupport.hpp"
#include "Compile/Dependency.hpp"
#include "Data/Code/ExprFixture.hpp"

namespace quorlan {
namespace {

using namespace quorlan::test;
namespace s = quorlan::syntax;
using s::Name;

using Decl = s::GenericDecl<E>;

// The type is fixed to type0, so the dependencies that these tests expect come from the body
// alone.
Decl function(const std::string& name, E body) {
  return s::DefFunction<E>{noProvenance, ident(name), {}, type0(), std::move(body)};
}

// Keeps the program's order and drops the module part, so comparisons also check the order of what
// pruning keeps.
std::vector<Name> namesOf(const CoreProg& prog) {
  std::vector<Name> out;
  for (const auto& d : prog) out.push_back(s::identifierOf(d).name);
  return out;
}

// A set, because the unused declarations are compared without regard to order; ident supplies the
// module part.
std::set<Identifier> users(std::vector<Name> ns) {
  std::set<Identifier> out;
  for (auto& n : ns) out.insert(ident(n));
  return out;
}

// The whole program: the standard library, then p and q.
CoreProg merged() {
  // A copy, since the checked library is shared by all tests and must not grow when the user's
  // declarations are appended.
  CoreProg prog = checkedStandardLibrary();
  // q refers to implies and p does not, which decides what the pruning tests keep. If checking
  // failed, the std::get below would throw.
  auto user = checkUser("p : Bool\np = True\nq : Bool\nq = implies True False\n");
  const CoreProg& own = std::get<CoreProg>(user);
  prog.insert(prog.end(), own.begin(), own.end());
  return prog;
}

CompileError pruneError(const CoreProg& prog, const std::vector<Name>& requested) {
  CapturingLogger logger;
  try {
    // The returned program is ignored because just the exception matters here.
    pruneUnusedDeclarations(logger, prog, [&] { return createDependencyGraph(prog); }, requested);
  } catch (const CompileError& e) {
    return e;
  }
  ADD_FAILURE() << "no error";
  // Reached when pruning succeeds. The value merely satisfies the return type, and because it is
  // not a DevError the caller's assertion fails as well.
  return errors::NoPropertiesFound{};
}

TEST(Dependencies, PruningAMergedProgram) {
  CoreProg prog = merged();
  CapturingLogger logger;
  // Asking for q keeps q and whatever it reaches, which is implies alone.
  CoreProg kept = pruneUnusedDeclarations(logger, prog, [&] { return createDependencyGraph(prog); }, {"q"});
  EXPECT_EQ(namesOf(kept), (std::vector<Name>{"implies", "q"}));
  // The start and finish lines frame the whole run, so they must be the first and last messages.
  std::vector<std::string> lines = logger.trimmed();
  EXPECT_EQ(lines.front(), "Starting Pruning unused declarations");
  EXPECT_EQ(lines.back(), "Finished Pruning unused declarations\n");

  // The pruned set: twelve identifiers in ascending order, each line aligned under the "{".
  std::set<Identifier> pruned;
  for (const auto& d : prog)
    if (s::identifierOf(d).name != "implies" && s::identifierOf(d).name != "q") pruned.insert(s::identifierOf(d));
  // Fixes the number of declarations in the library and the user text together, so adding one to
  // either changes this count and the line count below.
  ASSERT_EQ(pruned.size(), 12u);
  std::string message;
  for (const auto& m : logger.messages)
    if (m.find("Pruning:") != std::string::npos) message = m;
  std::vector<std::string> lines2;
  // Splits by hand so that empty pieces, including one after a final line break, are kept and
  // counted.
  for (std::size_t start = 0, end; start <= message.size(); start = end + 1) {
    end = message.find('\n', start);
    if (end == std::string::npos) end = message.size();
    lines2.push_back(message.substr(start, end - start));
  }
  // Thirteen lines: the first identifier shares its line with the opening brace, eleven more
  // follow, and the closing brace has its own.
  ASSERT_EQ(lines2.size(), 13u);
  // Every later line is indented to this column, so it is measured from the message instead of
  // being written down.
  std::size_t column = lines2[0].find('{');
  EXPECT_EQ(lines2[0].substr(lines2[0].find("Pruning:")), "Pruning:   { " + s::identifierText(*pruned.begin()));
  std::size_t i = 0;
  for (const auto& id : pruned) {
    if (i > 0) {
      EXPECT_EQ(lines2[i], std::string(column, ' ') + "; " + s::identifierText(id));
    }
    ++i;
  }
  EXPECT_EQ(lines2.back(), std::string(column, ' ') + "}");
  // Identifiers are ordered with the User module ahead of the library's, so p leads.
  EXPECT_EQ(s::identifierText(*pruned.begin()), "User.p");
}

TEST(Dependencies, NothingRequestedNothingDone) {
  CoreProg prog = merged();
  CapturingLogger logger;
  CoreProg kept = pruneUnusedDeclarations(
      logger, prog,
      []() -> DependencyGraph {
        // The graph is passed as a function so that it can be skipped; with nothing requested it
        // must never be built.
        ADD_FAILURE() << "the graph was built";
        return {};
      },
      {});
  EXPECT_EQ(namesOf(kept), namesOf(prog));
  EXPECT_TRUE(logger.messages.empty());
}

TEST(Dependencies, MissingRequestedDeclarations) {
  CoreProg prog = merged();
  // In each list the missing name comes last, which is why the check uses back(). The third list
  // shows that one known name does not excuse an unknown one, and typeAnn is reported just like
  // zzz.
  for (std::vector<Name> requested : {std::vector<Name>{"zzz"}, {"typeAnn"}, {"q", "zzz"}}) {
    CompileError e = pruneError(prog, requested);
    ASSERT_NE(e.as<errors::DevError>(), nullptr);
    EXPECT_EQ(platform::layoutAsText(e.as<errors::DevError>()->doc),
              "Missing requested declaration '" + requested.back() + "'");
  }
}

TEST(Dependencies, GraphOfAChain) {
  // c uses b, b uses a.
  CoreProg prog = {function("c", fv("b")), function("a", type0()), function("b", app(fv("a"), {fv("a")}))};
  DependencyGraph g = createDependencyGraph(prog);
  // Unused means that no declaration refers to it, so just the head of the chain qualifies.
  EXPECT_EQ(completelyUnusedDeclarations(g), users({"c"}));
  ASSERT_TRUE(g.vertexFromIdent(ident("b")).has_value());
  // b mentions a twice, and the list keeps one entry per mention.
  EXPECT_EQ(g.dependenciesFromVertex(*g.vertexFromIdent(ident("b"))), (std::vector<Identifier>{ident("a"), ident("a")}));
  // Vertex 0 is a although c comes first in the program, so vertex numbers do not follow program
  // order.
  EXPECT_EQ(g.identFromVertex(0), ident("a"));

  CapturingLogger logger;
  auto make = [&] { return createDependencyGraph(prog); };
  EXPECT_EQ(namesOf(pruneUnusedDeclarations(logger, prog, make, {"b"})), (std::vector<Name>{"a", "b"}));
  // The result keeps the program's order, not the order of dependency, so c stays ahead of the
  // declarations it needs.
  EXPECT_EQ(namesOf(pruneUnusedDeclarations(logger, prog, make, {"c"})), (std::vector<Name>{"c", "a", "b"}));

  DependencyGraph empty = createDependencyGraph(CoreProg{});
  EXPECT_EQ(empty.graph().size(), 0u);
  EXPECT_TRUE(completelyUnusedDeclarations(empty).empty());
}

TEST(Dependencies, WhatCountsAsAReference) {
  // r's literal and access carry the record's identifier R, which is no reference; the field
  // value's free variable is. An undeclared identifier makes no edge but is still listed.
  E literal = E::Record(noProvenance, ident("R"), {{field("a"), fv("v")}});
  E access = E::RecordAcc(noProvenance, literal, ident("R"), field("a"));
  CoreProg prog = {s::DefRecord<E>{noProvenance, ident("R"), type0(), {{field("a"), type0()}}},
                   function("v", type0()), function("r", app(fv("ghost"), {access}))};
  DependencyGraph g = createDependencyGraph(prog);
  // R counts as unused even though r builds and reads such a record, and v is used through the
  // field value.
  EXPECT_EQ(completelyUnusedDeclarations(g), users({"R", "r"}));
  Vertex r = *g.vertexFromIdent(ident("r"));
  EXPECT_EQ(g.dependenciesFromVertex(r), (std::vector<Identifier>{ident("ghost"), ident("v")}));
  // Two identifiers are listed but there is just one edge, to v, because ghost has no vertex to
  // point to.
  EXPECT_EQ(g.graph().successors[r].size(), 1u);
}

TEST(Dependencies, LongChainsArePruned) {
  CoreProg prog;
  prog.push_back(function("d0", type0()));
  // Each declaration refers to the one before it, so the last one reaches all 10000.
  for (int i = 1; i < 10000; ++i) prog.push_back(function(std::string("d") + std::to_string(i), fv(std::string("d") + std::to_string(i - 1))));
  CapturingLogger logger(LoggingLevel::NoDetail);
  CoreProg kept = pruneUnusedDeclarations(logger, prog, [&] { return createDependencyGraph(prog); }, {"d9999"});
  EXPECT_EQ(kept.size(), prog.size());
  // d9 needs d0 to d9, which makes ten.
  EXPECT_EQ(pruneUnusedDeclarations(logger, prog, [&] { return createDependencyGraph(prog); }, {"d9"}).size(), 10u);

  // A deeply nested body is walked without recursion.
  E deep = fv("d0");
  for (int i = 0; i < 10000; ++i) deep = (i % 2 == 0) ? E::Lam(noProvenance, binder("x"), deep) : app(fv("d1"), {deep});
  std::vector<Identifier> found;
  collectFreeVarIdentifiers(deep, found);
  // Every odd step adds one d1, 5000 in all, and the innermost d0 makes 5001.
  EXPECT_EQ(found.size(), 5001u);
  // The walk visits a function before its arguments, so the innermost variable is found last.
  EXPECT_EQ(found.back(), ident("d0"));
}

}  // namespace
}  // namespace quorlan
