/*
 * Decides which builtins reduce during evaluation and how the two casts turn a literal into a
 * proposition. evalScheme picks a rule for iteration and list folding, whose shared evaluators are
 * instantiated here with the accessors their patterns need. isCast works apart from it: it returns
 * a closure that picks an evaluator by argument count and cast, and that evaluator reads the
 * literal through an accessor and builds the resulting expression. The DSL builders take no part
 * in either path.
 */
#include "Data/Builtin/Decidability/Normalisable.hpp"

#include <utility>
#include <vector>

#include "Data/Builtin/Interface/Eval.hpp"
#include "Data/Builtin/Interface/EvalImpl.hpp"
#include "Data/Code/InterfaceImpl.hpp"
#include "Syntax/Error.hpp"

namespace quorlan {

// The patterns the two unfolding rules read, over the vocabulary's values. The vocabulary lacks
// the interfaces of most other patterns, so only these are compiled.
template const Accessor<Value<DecidabilityBuiltin>, std::int64_t>& accessNatLiteral<Value<DecidabilityBuiltin>>();
template const Accessor<Value<DecidabilityBuiltin>, Arg<Value<DecidabilityBuiltin>>>&
accessNil<Value<DecidabilityBuiltin>>();
template const Accessor<Value<DecidabilityBuiltin>, ConsView<Value<DecidabilityBuiltin>>>&
accessCons<Value<DecidabilityBuiltin>>();
template const Accessor<Value<DecidabilityBuiltin>, FoldListArgs<Value<DecidabilityBuiltin>>>&
accessFoldList<Value<DecidabilityBuiltin>>();
template const Accessor<Value<DecidabilityBuiltin>, IterateArgs<Value<DecidabilityBuiltin>>>&
accessIterate<Value<DecidabilityBuiltin>>();

template Value<DecidabilityBuiltin> evalFoldList<DecidabilityBuiltin>(Logger&, const EvalApp<DecidabilityBuiltin>&,
                                                                      const FoldListArgs<Value<DecidabilityBuiltin>>&);
template Value<DecidabilityBuiltin> evalIterate<DecidabilityBuiltin>(Logger&, const EvalApp<DecidabilityBuiltin>&,
                                                                     const IterateArgs<Value<DecidabilityBuiltin>>&);

namespace decidability {

namespace s = syntax;
using D = DecidabilityBuiltin;
using V = Value<D>;

namespace {

// Must not return: both evaluators read through the optional or pointer they have just tested,
// with no else branch, so coming back from here would dereference an empty value.
[[noreturn]] void nonLiteralArgs(const char* cast) {
  s::developerError(platform::text("Should not be possible to have non-literal") + platform::text(" ") +
                    platform::text(cast) + platform::text(" ") + platform::text("args"));
}

// A constant tensor is answered from its one value before stored elements are looked at. A dense
// tensor with no stored elements yields true, like an empty conjunction, and {true, false, true}
// stops at index 1 with false.
bool allTrue(const s::Tensor<bool>& t) {
  if (t.isConstant()) return t.constantValue();
  for (std::int64_t i = 0; i < t.storedCount(); ++i)
    if (!t.stored(i)) return false;
  return true;
}

E bare(const DecidabilityBuiltinFunction& f) { return E::Builtin(noProvenance, function(f)); }

}  // namespace

E evalBoolTensorToProp(Logger&, const BuiltinView& view, const TensorOp1Args<E>& args) {
  std::optional<BuiltinApp<D, E>> app = view.getExpr(args.tensorOp1Arg);
  // The empty optional is tested first, since the spine can be read only when the view matched. A
  // literal applied to arguments is rejected too.
  if (!app || !app->spine.empty()) nonLiteralArgs("boolTensorToProp");
  // Alternative 2 of the vocabulary's variant holds the standard constructors. Both lookups yield
  // null on a mismatch, so the one check below covers a builtin of another kind as well as a
  // different constructor.
  const auto* constructor = std::get_if<2>(&app->builtin);
  const auto* literal = constructor ? std::get_if<s::BoolTensorLiteral>(constructor) : nullptr;
  if (!literal) nonLiteralArgs("boolTensorToProp");
  DecidabilityBuiltinFunction result = allTrue(literal->value()) ? DecidabilityBuiltinFunction{PropTrue{}}
                                                                 : DecidabilityBuiltinFunction{PropFalse{}};
  return view.mkExpr(BuiltinApp<D, E>{function(result), {}});
}

E evalBoolVectorToProp(Logger&, const VectorOp1Args<E>& args) {
  // Composed once, on the first call, and reused by later calls.
  static const Accessor<E, VecLitArgs<E>> vectorLiteral = accessArgs<VecLitArgs<E>>(accessVecLitBuiltin<D>());
  std::optional<VecLitArgs<E>> literal = vectorLiteral.getExpr(args.vectorOp1Arg);
  if (!literal) nonLiteralArgs("boolVectorToProp");
  const std::vector<E>& elements = literal->vecLitElements;
  if (elements.empty()) return bare(PropTrue{});
  // Built from the right: the first element closes the chain.
  E chain = elements.front();
  // The test compares before it decrements, so i runs from size - 1 down to 1 and index 0, already
  // the seed, is not used twice. For [a, b, c] the chain goes from a to PropAnd c a, then to
  // PropAnd b (PropAnd c a). With one element the body does not run.
  for (std::size_t i = elements.size(); i-- > 1;)
    chain = E::UnsafeApp(bare(PropAnd{}), {s::explicitArg(elements[i]), s::explicitArg(chain)});
  return chain;
}

dsl::DSLExpr<D> tProp() { return decFunction(PropType{}); }

dsl::DSLExpr<D> propTensor() {
  // Both binders ignore their variable, so applying this to Bool and some dimensions reduces to
  // Prop. The second binder is irrelevant to agree with the kind of a tensor representation.
  return dsl::lam<D>("t", s::Explicit, s::Relevant, dsl::type0<D>(), [](const dsl::DSLExpr<D>&) {
    return dsl::lam<D>("ds", s::Explicit, s::Irrelevant, dsl::tDims<D>(), [](const dsl::DSLExpr<D>&) { return tProp(); });
  });
}

dsl::DSLExpr<D> propVector() {
  return dsl::lam<D>("t", s::Explicit, s::Relevant, dsl::type0<D>(), [](const dsl::DSLExpr<D>&) {
    return dsl::lam<D>("d", s::Explicit, s::Irrelevant, dsl::tNat<D>(), [](const dsl::DSLExpr<D>&) { return tProp(); });
  });
}

dsl::DSLExpr<D> isTensorType() { return builtinDecidableTypeClass(IsTensorType{}); }
dsl::DSLExpr<D> isVectorType() { return builtinDecidableTypeClass(IsVectorType{}); }

}  // namespace decidability

builtin::EvalScheme<DecidabilityBuiltin> NormalisableBuiltinTraits<DecidabilityBuiltin>::evalScheme(
    const DecidabilityBuiltin& b) {
  using D = DecidabilityBuiltin;
  using V = Value<D>;
  if (accessIterateBuiltin<D>().getExpr(b))
    return nonSimpleScheme<IterateArgs<V>>(
        [](Logger& logger, const EvalApp<D>& evalApp, const IterateArgs<V>& r) { return evalIterate<D>(logger, evalApp, r); });
  if (accessFoldListBuiltin<D>().getExpr(b))
    return nonSimpleScheme<FoldListArgs<V>>([](Logger& logger, const EvalApp<D>& evalApp, const FoldListArgs<V>& r) {
      return evalFoldList<D>(logger, evalApp, r);
    });
  return builtin::None{};
}

std::optional<CastFn<DecidabilityBuiltin>> NormalisableBuiltinTraits<DecidabilityBuiltin>::isCast(
    const Provenance& p, const DecidabilityBuiltin& b) {
  using namespace decidability;
  const auto* f = std::get_if<6>(&b);
  if (!f) return std::nullopt;
  const bool tensor = std::holds_alternative<BoolTensorToProp>(*f);
  if (!tensor && !std::holds_alternative<BoolVectorToProp>(*f)) return std::nullopt;
  // p and b are captured by copy because the closure outlives this call, whose parameters are
  // references.
  return CastFn<DecidabilityBuiltin>([p, b, tensor](Logger& logger, const std::vector<ExprArg<DecidabilityBuiltin>>& args) {
    if (args.size() == 2) {
      if (tensor)
        return evalBoolTensorToProp(logger, accessBuiltinC<E>(), TensorOp1Args<E>{args[0], args[1].expr});
      return evalBoolVectorToProp(logger, VectorOp1Args<E>{args[0], args[1].expr});
    }
    E cast = E::Builtin(p, b);
    if (args.empty()) return cast;
    return E::UnsafeApp(std::move(cast), args);
  });
}

}  // namespace quorlan
