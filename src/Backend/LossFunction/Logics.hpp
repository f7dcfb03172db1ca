#pragma once
// The differentiable logics: for each, a translation of every scalar field into a closed standard
// expression computing that field on rationals (a lower loss stands for "more true"; `Truthity` is
// the least constant).
//
// A translation is a constant built on first use. Each entry is built on first use too; an entry
// may be a deferred failure, a developer error raised each time the entry is looked up. The STL
// translation fails on every lookup.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Backend/LossFunction/Core.hpp"
#include "Backend/Prelude/Target.hpp"
#include "Data/Code/Expr.hpp"
#include "Platform/Doc.hpp"

namespace quorlan {

class LogicTranslation {
 public:
  // An entry that builds its expression once, on first use.
  using Build = std::function<Expr<Builtin>()>;

  // A translation holding exactly these entries, built already.
  explicit LogicTranslation(const std::map<BooleanDifferentiableLogicField, Expr<Builtin>>& entries);
  // A translation whose entries are built on first use.
  static LogicTranslation lazy(const std::map<BooleanDifferentiableLogicField, Build>& entries);
  // An entry that raises the developer error with `failure` when it is used.
  static Build deferredFailure(const platform::Doc& failure);
  // A translation every lookup of which raises the developer error with `failure`.
  static LogicTranslation failing(const platform::Doc& failure);

  // The field's expression, nothing when the translation has no such entry. A deferred failure
  // raises here.
  std::optional<Expr<Builtin>> lookup(BooleanDifferentiableLogicField field) const;
  // The fields with an entry, in field order.
  std::vector<BooleanDifferentiableLogicField> keys() const;

 private:
  struct Entry;
  LogicTranslation() = default;
  std::map<BooleanDifferentiableLogicField, std::shared_ptr<Entry>> entries_;
  std::optional<platform::Doc> failure_;
};

const LogicTranslation& quorlanTranslation();
const LogicTranslation& dl2Translation();
const LogicTranslation& godelTranslation();
const LogicTranslation& lukasiewiczTranslation();
const LogicTranslation& productTranslation();
const LogicTranslation& yagerTranslation();
const LogicTranslation& stlTranslation();

// The translation of the logic; never fails (using the STL translation does).
const LogicTranslation& dslFor(DifferentiableLogicID logic);

}  // namespace quorlan
