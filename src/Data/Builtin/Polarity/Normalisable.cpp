/*
 * Finds the standard function inside a polarity builtin and passes it, with the spine, to the
 * shared blocking templates; a builtin that holds none gets the fixed answer that it does not
 * reduce. Evaluation looks at the builtin alone and yields a scheme just for `Iterate`, whose rule
 * is instantiated at the end together with the argument records.
 */
#include "Data/Builtin/Polarity/Normalisable.hpp"

#include <variant>

#include "Data/Builtin/Interface/ArgsImpl.hpp"
#include "Data/Builtin/Interface/EvalImpl.hpp"
#include "Data/Code/InterfaceImpl.hpp"

namespace quorlan {

namespace {
using B = PolarityBuiltin;
using V = Value<B>;
}  // namespace

builtin::BlockingStatus BuiltinBlockingTraits<B>::blockingStatus(const B& b, const Spine<B>& spine) {
  if (const auto* f = std::get_if<PolarityFunction>(&b)) return functionBlockingStatus<B>(f->function, spine);
  return builtin::DoesNotReduce{};
}

builtin::BlockingSummary BuiltinBlockingSummaryTraits<B>::blockingSummary(const B& b, const Spine<B>& spine) {
  if (const auto* f = std::get_if<PolarityFunction>(&b)) return functionBlockingSummary<B>(f->function, spine);
  return builtin::BlockingSummary{builtin::BlockingSummary::Kind::DoesNotReduce};
}

builtin::EvalScheme<B> NormalisableBuiltinTraits<B>::evalScheme(const B& b) {
  const auto* f = std::get_if<PolarityFunction>(&b);
  // The null test must come first, because the second test reads through `f`. An `Add` passes the
  // first and fails the second, so it too gets `None`.
  if (!f || !std::holds_alternative<syntax::Iterate>(f->function)) return builtin::None{};
  return nonSimpleScheme<IterateArgs<V>>(
      [](Logger& logger, const EvalApp<B>& evalApp, const IterateArgs<V>& args) {
        return evalIterate<B>(logger, evalApp, args);
      });
}

static_assert(HasBlockingSummary<B>);

// The argument records and the one evaluation rule this vocabulary runs.
QUORLAN_INSTANTIATE_ARGS(Expr<PolarityBuiltin>)
QUORLAN_INSTANTIATE_ARGS(Value<PolarityBuiltin>)
template Value<B> evalIterate<B>(Logger&, const EvalApp<B>&, const IterateArgs<Value<B>>&);

}  // namespace quorlan
