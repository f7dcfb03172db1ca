// Checking an n-element list of natural literals against `List Nat` and solving its constraints:
// 2n instance constraints, each resolved by trials. The time should grow linearly with n.
//
// `CheckLetChain`: checking `let a0 : _ = _ in ... let a(n-1) : _ = _ in _` against `Nat`, whose
// holes are metas over every variable in scope. Substituting each bound expression into the type
// of the body once doubled that type at every let (12 lets took seconds, 16 ran out of memory); the
// growth left is the metas' contexts, quadratic in n.

// GCC 12 takes the move of a constraint origin's variant (an instance origin held in a few
// pointers) for a read of uninitialised memory once it has inlined it, and the release of a type
// restriction's shared origin, in a variant's reset, for a use after its free: false positives of
// its analysis.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
#include <benchmark/benchmark.h>

#include <string>

#include "Compile/Print/TypingErrorImpl.hpp"
#include "Compile/Type/Support/SolveHelper.hpp"

namespace quorlan {
// Rejected instance candidates are explained through the typing errors' texts.
template UserError typecheck::typingErrorDetails<test::TB>(const typecheck::TypingError<test::TB>&);
template UserError typecheck::typingErrorDetails<test::FlatTB>(const typecheck::TypingError<test::FlatTB>&);
}  // namespace quorlan

namespace quorlan::test {
namespace {

void run(benchmark::State& state, bool solve) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::string text;
  text.reserve(n * 5 + 3);
  for (std::size_t i = 0; i < n; ++i) text += "1 :: ";
  text += "nil";
  InstanceDatabase<TB> db = testInstanceDatabase<true>();
  E listNat = app(E::Builtin(noProvenance, tb(TOp::TList)), {natType()});
  for (auto _ : state) {
    platform::runWithLargeStack([&] {
      testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
      runTypeCheckerT<TB>(logger, {}, db, {}, [&](Checker& tc) {
        E e = checkExpr<TB>(tc, Ctx(), syntax::Relevant, listNat, surface(tc, text));
        if (solve) solveUntilStable(tc);
        if (solve && !getActiveConstraints(tc).empty()) state.SkipWithError("constraints left");
        benchmark::DoNotOptimize(e);
      });
    });
  }
  state.SetComplexityN(static_cast<benchmark::IterationCount>(n));
}

void CheckListChain(benchmark::State& state) { run(state, true); }
void CheckListChainOnly(benchmark::State& state) { run(state, false); }

E holeLets(std::size_t n) {
  E e = E::Hole(noProvenance, "_");
  for (std::size_t i = 0; i < n; ++i) {
    // Every binder is named `a`: the names play no part in checking.
    ExprBinder<TB> binder{noProvenance, syntax::mkDefaultBinderDisplayForm("a"),
                          syntax::Explicit, syntax::Relevant, E::Hole(noProvenance, "_")};
    e = E::Let(noProvenance, E::Hole(noProvenance, "_"), binder, e);
  }
  return e;
}

void CheckLetChain(benchmark::State& state) {
  const E chain = holeLets(static_cast<std::size_t>(state.range(0)));
  InstanceDatabase<TB> db = testInstanceDatabase<true>();
  for (auto _ : state) {
    platform::runWithLargeStack([&] {
      testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
      runTypeCheckerT<TB>(logger, {}, db, {}, [&](Checker& tc) {
        E e = checkExpr<TB>(tc, Ctx(), syntax::Relevant, natType(), chain);
        benchmark::DoNotOptimize(e);
      });
    });
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(CheckLetChain)->Arg(12)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CheckListChainOnly)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CheckListChain)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorlan::test
