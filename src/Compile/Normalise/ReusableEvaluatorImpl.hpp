#pragma once
// Definitions of ReusableEvaluator.hpp, for the .cpp that instantiates them for a vocabulary.

#include <memory>
#include <span>

#include "Compile/Normalise/NBEImpl.hpp"
#include "Compile/Normalise/ReusableEvaluator.hpp"

namespace quorlan {

template <Vocabulary B>
ReusableEvaluator<B>::ReusableEvaluator(Logger& logger, const FreeEnv<B>& freeEnv)
    : evaluator_(std::make_unique<nbe_detail::Evaluator<B>>(logger, freeEnv)) {}

template <Vocabulary B>
ReusableEvaluator<B>::~ReusableEvaluator() = default;

template <Vocabulary B>
Value<B> ReusableEvaluator<B>::app(const Value<B>& f, const Spine<B>& args) const {
  static_assert(NormalisableBuiltin<B>);
  if (args.empty()) return f;
  return evaluator_->app(f, std::span<const ValueArg<B>>(args));
}

}  // namespace quorlan
