/*
 * Sorts the standard builtins for the type checker by looking only at which variant alternative
 * they hold, never at their arguments.
 */
#include "Data/Builtin/Standard/Typable.hpp"

#include "Platform/Overloaded.hpp"

namespace quorlan {

namespace s = syntax;

// There is no catch-all case, so a new group of builtins does not compile until it is classified
// here.
bool TypableBuiltinTraits<Builtin>::isConstructor(const Builtin& b) {
  return std::visit(platform::Overloaded{
                        [](const s::BuiltinConstructor&) { return true; },
                        [](const s::BuiltinFunction&) { return false; },
                        [](const s::BuiltinType&) { return true; },
                        [](const s::BuiltinCast&) { return false; },
                        [](const s::DerivedFunction&) { return false; },
                        [](const s::TypeClass&) { return true; },
                        [](const s::TypeClassOp&) { return false; },
                        [](const s::NatInDomainConstraint&) { return true; },
                    },
                    b);
}

bool TypableBuiltinTraits<Builtin>::isCastConstraint(const Builtin& b) {
  const auto* tc = std::get_if<s::TypeClass>(&b);
  // Builtins outside the type classes stop here; other classes, such as `HasAdd`, fail all four
  // tests below and give false too.
  if (!tc) return false;
  return std::holds_alternative<s::IsTensorType>(*tc) || std::holds_alternative<s::HasNatLits>(*tc) ||
         std::holds_alternative<s::HasRatLits>(*tc) || std::holds_alternative<s::HasVecLits>(*tc);
}

static_assert(TypableBuiltin<Builtin>);
static_assert(useDependentMetas<Builtin>());

}  // namespace quorlan
