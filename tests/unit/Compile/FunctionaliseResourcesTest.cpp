/*
 * Checks that functionaliseResources turns resource declarations (parameters and networks) into
 * leading lambdas and Pis of the declarations that depend on them. Small core programs are built
 * with local constructors, run through the pass and compared with hand-written terms, so the
 * variable indices must be right under each binder. One group of builders makes the binders the
 * pass adds, the other those of the source program; the two differ in the foldable flag. A
 * recording logger exposes the resource list chosen for a function, and a reference to an
 * undeclared name must end in an internal error.
 */
#include "Compile/FunctionaliseResources.hpp"

#include <gtest/gtest.h>

#include "Backend/Prelude/TestServices.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan::test {
namespace {

using E = Expr<Builtin>;
using Decl = syntax::GenericDecl<E>;

E natT() { return INatType<E>(); }
E fv(const std::string& name) { return E::FreeVar(noProvenance, syntax::userIdentifier(name)); }
E bv(std::int64_t i) { return E::BoundVar(noProvenance, Ix(i)); }
E app(const E& f, std::vector<E> args) {
  std::vector<ExprArg<Builtin>> as;
  for (E& a : args) as.push_back(syntax::explicitArg(std::move(a)));
  return normAppList(f, std::move(as));
}
// The default foldable = true is for binders the pass inserts, while lam and arrow pass false.
// Build expected terms with the matching helper, or they carry the wrong flag even where names and
// types agree.
ExprBinder<Builtin> binder(syntax::BinderNamingForm naming, E type, bool foldable = true) {
  return ExprBinder<Builtin>{noProvenance, syntax::BinderDisplayForm{std::move(naming), foldable}, syntax::Explicit,
                             syntax::Relevant, std::move(type)};
}
// The binders the pass adds.
E resourceLam(const std::string& name, E type, E body) {
  return E::Lam(noProvenance, binder(syntax::OnlyName{name}, std::move(type)), std::move(body));
}
E resourcePi(E type, E body) { return E::Pi(noProvenance, binder(syntax::OnlyType{}, std::move(type)), std::move(body)); }
// Binders of the program itself.
E lam(const std::string& name, E body) {
  return E::Lam(noProvenance, binder(syntax::OnlyName{name}, natT(), false), std::move(body));
}
E arrow(E from, E to) { return E::Pi(noProvenance, binder(syntax::OnlyType{}, std::move(from), false), std::move(to)); }

Decl resource(const std::string& name, E type, syntax::DefAbstractSort sort = syntax::ParameterDef{}) {
  return syntax::DefAbstract<E>{noProvenance, syntax::userIdentifier(name), sort, std::move(type)};
}
Decl function(const std::string& name, E type, E body) {
  return syntax::DefFunction<E>{noProvenance, syntax::userIdentifier(name), {}, std::move(type), std::move(body)};
}
const syntax::DefFunction<E>& asFunction(const Decl& d) { return std::get<syntax::DefFunction<E>>(d); }

// rfind from position 0 can match only at the start, so this is a starts-with test. Messages keep
// their logging order, which lets a test compare the lists function by function.
std::vector<std::string> prepending(const testing_support::RecordingLogger& logger) {
  std::vector<std::string> out;
  for (const std::string& m : logger.trimmed())
    if (m.rfind("Prepending resources", 0) == 0) out.push_back(m);
  return out;
}

TEST(FunctionaliseResources, WorkedCase) {
  testing_support::RecordingLogger logger;
  // Closed, so the same term can be placed under any number of binders without shifting indices.
  const E netType = arrow(natT(), natT());
  const CoreProg program{
      resource("n", natT()),
      resource("f", netType, syntax::NetworkDef{}),
      function("g", arrow(natT(), natT()), lam("x", app(fv("f"), {bv(0)}))),
      function("h", natT(), app(fv("g"), {fv("n")})),
  };
  const CoreProg out = functionaliseResources(logger, program);
  ASSERT_EQ(out.size(), 2u);
  const auto& g = asFunction(out[0]);
  // Under the added f and the program's own x, index 0 is x and index 1 is f, so the free f
  // becomes bv(1).
  EXPECT_EQ(g.body, resourceLam("f", netType, lam("x", app(bv(1), {bv(0)}))));
  EXPECT_EQ(g.type, resourcePi(netType, arrow(natT(), natT())));
  const auto& h = asFunction(out[1]);
  // h never mentions f; it needs it because g does. With n outside f, index 0 is f and index 1 is
  // n: g receives its new resource argument first, then the argument it already had.
  EXPECT_EQ(h.body, resourceLam("n", natT(), resourceLam("f", netType, app(fv("g"), {bv(0), bv(1)}))));
  EXPECT_EQ(h.type, resourcePi(natT(), resourcePi(netType, natT())));

  EXPECT_EQ(logger.trimmed().at(0), "Starting resource functionalisation");
  EXPECT_EQ(logger.count("Starting functionalising 'g'"), 1u);
  EXPECT_EQ(prepending(logger), (std::vector<std::string>{"Prepending resources [f]", "Prepending resources [n, f]"}));
}

TEST(FunctionaliseResources, ProgramWithoutResourcesIsUnchanged) {
  testing_support::RecordingLogger logger;
  const CoreProg program{function("a", natT(), INatLiteral<E>(1)), function("b", natT(), app(fv("a"), {}))};
  EXPECT_EQ(functionaliseResources(logger, program), program);
  // The step is logged for a function with nothing to prepend too, hence two empty lists.
  EXPECT_EQ(prepending(logger), (std::vector<std::string>{"Prepending resources []", "Prepending resources []"}));
}

TEST(FunctionaliseResources, TypesPostulatesAndResourcesOfResources) {
  testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
  const CoreProg program{
      resource("p", natT()),
      // A network whose type mentions p: its uses are applied to p first.
      resource("f", fv("p"), syntax::NetworkDef{}),
      // p only in the type: the body gets it too.
      function("t", fv("p"), INatLiteral<E>(0)),
      syntax::DefAbstract<E>{noProvenance, syntax::userIdentifier("axiom"), syntax::PostulateDef{}, fv("p")},
      function("u", natT(), fv("f")),
  };
  const CoreProg out = functionaliseResources(logger, program);
  ASSERT_EQ(out.size(), 3u);
  const auto& t = asFunction(out[0]);
  EXPECT_EQ(t.body, resourceLam("p", natT(), INatLiteral<E>(0)));
  // The former type p now points at the new Pi binder, so it reads as bv(0).
  EXPECT_EQ(t.type, resourcePi(natT(), bv(0)));
  const auto& axiom = std::get<syntax::DefAbstract<E>>(out[1]);
  EXPECT_EQ(axiom.type, resourcePi(natT(), bv(0)));
  const E fType = resourcePi(natT(), bv(0));
  // u mentions only f, but the type of f needs p, so both are bound, p outermost. The binder for f
  // has the functionalised type, and the use of f becomes f applied to p: bv(0) to bv(1).
  EXPECT_EQ(asFunction(out[2]).body, resourceLam("p", natT(), resourceLam("f", fType, app(bv(0), {bv(1)}))));
}

TEST(FunctionaliseResources, RecordsAndUnknownReferences) {
  testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
  const Decl box = syntax::DefRecord<E>{noProvenance, syntax::userIdentifier("Box"), E::Universe(noProvenance, UniverseLevel(0)), {}};
  const CoreProg withRecord{box, function("inBox", arrow(fv("Box"), natT()), lam("b", INatLiteral<E>(0)))};
  // Box is a free name in the type of inBox, yet it is no resource, so neither declaration gains a
  // binder.
  EXPECT_EQ(functionaliseResources(logger, withRecord), withRecord);

  try {
    functionaliseResources(logger, CoreProg{function("a", natT(), fv("nowhere"))});
    ADD_FAILURE() << "no internal error";
  } catch (const platform::DeveloperError& e) {
    EXPECT_NE(platform::layoutAsText(e.doc()).find("nowhere"), std::string::npos);
  }
}

}  // namespace
}  // namespace quorlan::test
