// The normaliser on workloads shaped like a robustness property over 784 inputs: a function applied
// once per input index, whose body indexes a 784-element vector held in its environment, the
// results stacked and read back. Once over a toy vocabulary (the evaluator and read-back alone),
// once over the standard vocabulary (its rules for `foreach` and vector indexing included), and
// the core form of
//
//   closeTo x y = forall i . - epsilon <= x ! i - y ! i <= epsilon
//
// over 784 indices, with x a quantified (neutral) tensor and y a tensor literal, as a robustness
// property meets it.
//
// An iteration that takes longer than the limit stops its benchmark with an error, which fails the
// smoke run of the test suite.

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "Compile/Normalise/NBE.hpp"
#include "Compile/Normalise/NbeToy.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"
#include "Prelude/Logging/Instance.hpp"

namespace quorlan {
namespace {

constexpr std::int64_t inputs = 784;

// ---- The toy vocabulary --------------------------------------------------------------------------

using test::NbeToy;
using TE = Expr<NbeToy>;
using TV = Value<NbeToy>;

std::size_t toyWorkload() {
  SilentLoggerT logger;
  FreeEnv<NbeToy> freeEnv;
  Spine<NbeToy> elements;
  for (std::int64_t i = 0; i < inputs; ++i) elements.push_back(syntax::explicitArg(TV::VBuiltin(test::toyLit(i))));
  TV vec = TV::VBuiltin(test::toyOp(NbeToy::Kind::Vec), std::move(elements));
  // \i -> At v i, closed over v.
  TE body = normApp(TE::Builtin(noProvenance, test::toyOp(NbeToy::Kind::At)),
                    {syntax::explicitArg(TE::BoundVar(noProvenance, Ix(1))), syntax::explicitArg(TE::BoundVar(noProvenance, Ix(0)))});
  ValueBinder<NbeToy> binder{noProvenance, syntax::mkDefaultBinderDisplayForm("i"), syntax::Explicit, Relevance::Relevant,
                             TV::VUniverse(UniverseLevel(0))};
  BoundEnv<NbeToy> env = BoundEnv<NbeToy>().extended(EnvEntry<NbeToy>{EnvBinder{}, vec});
  TV f = TV::VLam(binder, Closure<NbeToy>{env, body});
  Spine<NbeToy> results;
  results.reserve(inputs);
  for (std::int64_t i = 0; i < inputs; ++i)
    results.push_back(syntax::explicitArg(evalApp<NbeToy>(logger, freeEnv, f, {syntax::explicitArg(TV::VBuiltin(test::toyLit(i)))})));
  TE stacked = quote<NbeToy>(noProvenance, Lv(0), TV::VBuiltin(test::toyOp(NbeToy::Kind::Vec), std::move(results)));
  // The function itself read back: its environment's vector is read once.
  TE lam = quote<NbeToy>(noProvenance, Lv(0), f);
  return static_cast<std::size_t>(stacked.hash() ^ lam.hash());
}

// ---- The standard vocabulary ---------------------------------------------------------------------

using E = Expr<Builtin>;
using V = Value<Builtin>;

E stdBuiltin(Builtin b) { return E::Builtin(noProvenance, std::move(b)); }
ExprArg<Builtin> implicitArg(E e) { return ExprArg<Builtin>{noProvenance, syntax::Implicit(true), Relevance::Relevant, std::move(e)}; }

// foreach i . v ! i over a vector of 784 rationals, v held in the environment; evaluated and read
// back.
std::size_t standardWorkload() {
  SilentLoggerT logger;
  FreeEnv<Builtin> freeEnv;
  E rat = stdBuiltin(syntax::BuiltinType{syntax::RatType{}});
  E dim = stdBuiltin(syntax::BuiltinConstructor{syntax::NatLiteral{inputs}});
  std::vector<V> elements;
  elements.reserve(inputs);
  for (std::int64_t i = 0; i < inputs; ++i) elements.push_back(IRatLiteral<V>(mpq_class(i, 7)));
  V ratV = V::VBuiltin(syntax::BuiltinType{syntax::RatType{}});
  V vec = IVecLiteral<V>(VecLitArgs<V>{syntax::implicit1(ratV), INatLiteral<V>(inputs), std::move(elements)});
  // AtVector {Rat} {784} v i, under the binder of i (v is index 1).
  E at = normApp(stdBuiltin(syntax::BuiltinFunction{syntax::AtVector{}}),
                 {implicitArg(rat), ExprArg<Builtin>{noProvenance, syntax::Implicit(true), Relevance::Irrelevant, dim},
                  syntax::explicitArg(E::BoundVar(noProvenance, Ix(1))), syntax::explicitArg(E::BoundVar(noProvenance, Ix(0)))});
  E indexType = normApp(stdBuiltin(syntax::BuiltinType{syntax::IndexType{}}),
                        {ExprArg<Builtin>{noProvenance, syntax::Explicit, Relevance::Irrelevant, dim}});
  E fn = E::Lam(noProvenance,
                ExprBinder<Builtin>{noProvenance, syntax::mkDefaultBinderDisplayForm("i"), syntax::Explicit, Relevance::Relevant, indexType},
                at);
  E foreach = normApp(stdBuiltin(syntax::BuiltinFunction{syntax::ForeachVector{}}),
                      {implicitArg(rat), implicitArg(dim), syntax::explicitArg(fn)});
  BoundEnv<Builtin> env = BoundEnv<Builtin>().extended(EnvEntry<Builtin>{EnvBinder{}, vec});
  V result = eval<Builtin>(logger, freeEnv, env, foreach);
  E back = quote<Builtin>(noProvenance, Lv(1), result);
  return static_cast<std::size_t>(back.hash());
}

// reduceAnd True (foreach i . (- epsilon <= x ! i - y ! i) and (x ! i - y ! i <= epsilon)), every
// operation on rank-0 rational tensors, x and y in the environment.
std::size_t closeToWorkload() {
  SilentLoggerT logger;
  FreeEnv<Builtin> freeEnv;
  auto irrelevantDims = [](std::vector<std::int64_t> ds) {
    return ExprArg<Builtin>{noProvenance, syntax::implicitArgVisibility, Relevance::Irrelevant, mkDims<E>(ds)};
  };
  E rat = stdBuiltin(syntax::BuiltinType{syntax::RatType{}});
  E size = stdBuiltin(syntax::BuiltinConstructor{syntax::NatLiteral{inputs}});
  E epsilon = IRatLiteral<E>(mpq_class(1, 100));
  // Under the binder of i: i is index 0, y index 1, x index 2.
  auto at = [&](std::int64_t tensor) {
    return accessAtTensor<E>().mkExpr(AtTensorArgs<E>{syntax::implicit1(rat), syntax::implicit1(size), irrelevantDims({}),
                                                      E::BoundVar(noProvenance, Ix(tensor)), E::BoundVar(noProvenance, Ix(0))});
  };
  E difference = accessSubRatTensor<E>().mkExpr(TensorOp2Args<E>{irrelevantDims({}), at(2), at(1)});
  E lower = accessCompareRatTensorPointwise<E>().mkExpr(
      {syntax::ComparisonOp::Le,
       TensorOp2Args<E>{irrelevantDims({}), accessNegRatTensor<E>().mkExpr(TensorOp1Args<E>{irrelevantDims({}), epsilon}), difference}});
  E upper = accessCompareRatTensorPointwise<E>().mkExpr({syntax::ComparisonOp::Le, TensorOp2Args<E>{irrelevantDims({}), difference, epsilon}});
  E body = accessAndTensor<E>().mkExpr(TensorOp2Args<E>{irrelevantDims({}), lower, upper});
  E indexType = normApp(stdBuiltin(syntax::BuiltinType{syntax::IndexType{}}),
                        {ExprArg<Builtin>{noProvenance, syntax::Explicit, Relevance::Irrelevant, size}});
  E fn = E::Lam(noProvenance,
                ExprBinder<Builtin>{noProvenance, syntax::mkDefaultBinderDisplayForm("i"), syntax::Explicit, Relevance::Relevant, indexType},
                body);
  E foreach = accessForeachTensor<E>().mkExpr(
      ForeachTensorArgs<E>{syntax::implicit1(stdBuiltin(syntax::BuiltinType{syntax::BoolType{}})), size, irrelevantDims({}), fn});
  E closeTo = accessReduceAnd<E>().mkExpr(TensorOp2Args<E>{irrelevantDims({inputs}), IBoolLiteral<E>(true), foreach});

  std::vector<mpq_class> image;
  image.reserve(inputs);
  for (std::int64_t i = 0; i < inputs; ++i) image.emplace_back(i % 256, 255);
  V y = IRatTensor<V>(syntax::fromVector(syntax::TensorShape{inputs}, std::move(image)));
  BoundEnv<Builtin> env = BoundEnv<Builtin>()
                              .extended(EnvEntry<Builtin>{EnvBinder{}, V::VBoundVar(Lv(0))})
                              .extended(EnvEntry<Builtin>{EnvBinder{}, y});
  V result = eval<Builtin>(logger, freeEnv, env, closeTo);
  E back = quote<Builtin>(noProvenance, Lv(1), result);
  return static_cast<std::size_t>(back.hash());
}

// Runs the workload once per iteration; an iteration above the limit is reported as an error.
template <class Workload>
void runWithin(benchmark::State& state, Workload&& workload) {
  constexpr double limitMs = 200;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(workload());
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms > limitMs) {
      state.SkipWithError("an iteration took longer than 200 ms");
      break;
    }
  }
}

void BM_NormaliseToyIndexing(benchmark::State& state) { runWithin(state, toyWorkload); }
BENCHMARK(BM_NormaliseToyIndexing)->Unit(benchmark::kMillisecond);

void BM_NormaliseStandardForeachIndexing(benchmark::State& state) { runWithin(state, standardWorkload); }
BENCHMARK(BM_NormaliseStandardForeachIndexing)->Unit(benchmark::kMillisecond);

void BM_NormaliseCloseTo(benchmark::State& state) { runWithin(state, closeToWorkload); }
BENCHMARK(BM_NormaliseCloseTo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlan
