/*
 * Hides a polarity constraint's context behind the vocabulary-free `ConstraintContextHolder` and
 * recovers it by a checked downcast. The box class is local to this file, so `polarityContextOf`
 * is the one way back to the typed context.
 */
#include "Compile/Type/Polarity/ContextBox.hpp"

#include <string>

#include "Compile/Type/Polarity/Instances.hpp"

namespace quorlan::typecheck {

namespace {

class PolarityContextBox final : public ConstraintContextHolder {
 public:
  explicit PolarityContextBox(ConstraintContext<PolarityBuiltin> context) : context_(std::move(context)) {}
  Provenance creationProvenance() const override { return context_.creationProvenance; }
  std::string show(int prec) const override { return typecheck::show<PolarityBuiltin>(context_, prec); }
  const ConstraintContext<PolarityBuiltin>& context() const { return context_; }

 private:
  ConstraintContext<PolarityBuiltin> context_;
};

}  // namespace

std::shared_ptr<const ConstraintContextHolder> boxContext(const ConstraintContext<PolarityBuiltin>& context) {
  return std::make_shared<const PolarityContextBox>(context);
}

// The pointer refers into `box` and lives no longer than it; a box of another class gives null.
const ConstraintContext<PolarityBuiltin>* polarityContextOf(const ConstraintContextHolder& box) {
  if (const auto* b = dynamic_cast<const PolarityContextBox*>(&box)) return &b->context();
  return nullptr;
}

}  // namespace quorlan::typecheck
