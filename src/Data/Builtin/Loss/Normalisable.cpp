#include "Data/Builtin/Loss/Normalisable.hpp"

#include "Data/Builtin/Loss/Instances.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan {

namespace s = syntax;

namespace {

using B = LossBuiltin;
using V = Value<B>;
using Scheme = builtin::EvalScheme<B>;
using platform::Overloaded;

template <template <class> class R>
Scheme simple(V (*rule)(Logger&, const R<V>&)) {
  return simpleScheme<R<V>>([rule](Logger& logger, const R<V>& r) { return rule(logger, r); });
}

template <template <class> class R>
Scheme nonSimple(V (*rule)(Logger&, const EvalApp<B>&, const R<V>&)) {
  return nonSimpleScheme<R<V>>(
      [rule](Logger& logger, const EvalApp<B>& evalApp, const R<V>& r) { return rule(logger, evalApp, r); });
}

V stackWithLossLiterals(Logger& logger, const StackTensorArgs<V>& args) {
  return evalStackTensorWithPrimitives<B>(logger, tensorLiterals<B>(), args);
}

Scheme functionScheme(const LossBuiltinFunction& f) {
  return std::visit(
      Overloaded{
          [](const loss::Add& a) {
            return a.domain == s::AddDomain::AddNat ? simple<Op2Args>(evalAddNat<B>)
                                                    : simple<TensorOp2Args>(evalAddRatTensor<B>);
          },
          [](const loss::Mul& m) {
            return m.domain == s::MulDomain::MulNat ? simple<Op2Args>(evalMulNat<B>)
                                                    : simple<TensorOp2Args>(evalMulRatTensor<B>);
          },
          [](const loss::Neg&) { return simple<TensorOp1Args>(evalNegRatTensor<B>); },
          [](const loss::Sub&) { return simple<TensorOp2Args>(evalSubRatTensor<B>); },
          [](const loss::Div&) { return simple<TensorOp2Args>(evalDivRatTensor<B>); },
          [](const loss::Min&) { return simple<TensorOp2Args>(evalMinRatTensor<B>); },
          [](const loss::Max&) { return simple<TensorOp2Args>(evalMaxRatTensor<B>); },
          [](const loss::PowRat&) { return simple<TensorOp2Args>(evalPowRat<B>); },
          [](const loss::ReduceAddRatTensor&) { return simple<TensorOp2Args>(evalReduceAddRatTensor<B>); },
          [](const loss::ReduceMulRatTensor&) { return simple<TensorOp2Args>(evalReduceMulRatTensor<B>); },
          [](const loss::ReduceMinRatTensor&) { return simple<TensorOp2Args>(evalReduceMinRatTensor<B>); },
          [](const loss::ReduceMaxRatTensor&) { return simple<TensorOp2Args>(evalReduceMaxRatTensor<B>); },
          [](const loss::At&) { return simple<AtTensorArgs>(evalAtTensor<B>); },
          [](const loss::StackTensor&) { return simple<StackTensorArgs>(stackWithLossLiterals); },
          [](const loss::ConstTensor&) { return simple<ConstTensorArgs>(evalConstTensor<B>); },
          [](const loss::SearchRatTensor&) -> Scheme { return builtin::None{}; },
          [](const loss::MapList&) { return nonSimple<MapListArgs>(evalMapList<B>); },
          [](const loss::FoldList&) { return nonSimple<FoldListArgs>(evalFoldList<B>); },
      },
      f);
}

}  // namespace

builtin::BlockingStatus BuiltinBlockingTraits<LossBuiltin>::blockingStatus(const LossBuiltin&,
                                                                            const Spine<LossBuiltin>&) {
  platform::developerError(platform::text("Blocking arguments not yet implemented for LossBuiltin"));
}

builtin::EvalScheme<LossBuiltin> NormalisableBuiltinTraits<LossBuiltin>::evalScheme(const LossBuiltin& b) {
  if (const LossBuiltinFunction* f = b.function()) return functionScheme(*f);
  return builtin::None{};
}

}  // namespace quorlan
