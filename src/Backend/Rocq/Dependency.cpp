/*
 * Works out which Rocq imports a compiled document needs and prints them above it. Dependencies
 * travel as bit sets on the document's annotations: `collectDependencies` joins them,
 * `dependencyList` turns the set into entries and `importBlock` prints one line for each.
 * `rocqHeaderStage` puts header and body together and strips the annotations, so the set has to be
 * collected before that step.
 */
#include "Backend/Rocq/Dependency.hpp"

#include "Backend/Prelude/ProverText.hpp"
#include "Platform/DocUnannotate.hpp"

namespace quorlan::rocq {

using platform::Doc;
using platform::hardline;
using platform::text;

DependencySet collectDependencies(const Doc& d) {
  DependencySet deps = 0;
  prover::forEachAnnotation<RocqAnnotation>(d, [&](const RocqAnnotation& ann) { deps |= ann.dependencies; });
  return deps;
}

namespace {

// Positions run over libraries, then modules, then scopes. Walking them upwards therefore puts
// each `Require Import` before the `Import` and `Open Scope` lines, which use names the libraries
// bring in.
Dependency atPosition(int i) {
  if (i < libraryCount) return RequireImport(static_cast<Library>(i));
  if (i < libraryCount + moduleCount) return Import(static_cast<Module>(i - libraryCount));
  return Open(static_cast<Scope>(i - libraryCount - moduleCount));
}

}  // namespace

std::vector<Dependency> dependencyList(DependencySet s) {
  std::vector<Dependency> out;
  for (int i = 0; i < dependencyCount; ++i)
    if (s & (1u << i)) out.push_back(atPosition(i));
  return out;
}

std::string pretty(Library l) {
  switch (l) {
    case Library::MathcompSsreflectSsrbool: return "mathcomp.ssreflect.ssrbool";
    case Library::MathcompAlgebraSsralg: return "mathcomp.algebra.ssralg";
    case Library::MathcompSsreflectSsrnat: return "mathcomp.ssreflect.ssrnat";
    case Library::MathcompSsreflectEqtype: return "mathcomp.ssreflect.eqtype";
    case Library::MathcompSsreflectOrder: return "mathcomp.ssreflect.order";
    case Library::MathcompSsreflectFintype: return "mathcomp.ssreflect.fintype";
    case Library::MathcompSsreflectSeq: return "mathcomp.ssreflect.seq";
    case Library::MathcompSsreflectTuple: return "mathcomp.ssreflect.tuple";
    case Library::MathcompAlgebraZmodp: return "mathcomp.algebra.zmodp";
    case Library::MathcompRealsReals: return "mathcomp.reals.reals";
    case Library::QuorlanTensor: return "quorlan.tensor";
    case Library::QuorlanUtils: break;
  }
  return "quorlan.utils";
}

std::string pretty(Module) { return "DefaultTupleProdOrder"; }

std::string pretty(Scope s) {
  switch (s) {
    case Scope::RingScope: return "ring_scope";
    case Scope::TensorScope: return "tensor_scope";
    case Scope::OrderScope: break;
  }
  return "order_scope";
}

std::string pretty(Dependency d) {
  switch (d.kind) {
    case Dependency::Kind::RequireImport: return "Require Import " + pretty(static_cast<Library>(d.value)) + ".";
    case Dependency::Kind::Import: return "Import " + pretty(static_cast<Module>(d.value)) + ".";
    case Dependency::Kind::Open: break;
  }
  return "Open Scope " + pretty(static_cast<Scope>(d.value)) + ".";
}

Doc importBlock(DependencySet s) {
  std::string block;
  for (Dependency d : dependencyList(s)) {
    if (!block.empty()) block += '\n';
    block += pretty(d);
  }
  return text(block);
}

// The body must still carry its annotations here; a stripped one would give an empty import block.
Doc rocqHeaderStage(const Doc& body) { return rocqHeaderStage(body, collectDependencies(body)); }

Doc rocqHeader(DependencySet deps) {
  // `R` is declared only if some piece asked for the reals library. Otherwise the preamble is
  // empty, but the line breaks around it remain.
  Doc preamble = (deps & dependencyBit(Library::MathcompRealsReals))
                     ? text("Parameter R : ") + platform::align(text("realType")) + text(".")
                     : platform::empty();
  return importBlock(deps) + hardline() + hardline() + preamble + hardline() + hardline();
}

// Joining first lets one pass strip both parts.
Doc rocqHeaderStage(const Doc& body, DependencySet deps) { return platform::unannotate(rocqHeader(deps) + body); }

}  // namespace quorlan::rocq
