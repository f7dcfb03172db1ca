/*
 * Takes a standard-typed program through a second typing in the decidability system and
 * specialises the result. Both entry points end in monomorphisation followed by resolution of
 * instance arguments and casts, and share the rule for unused declarations; they differ in
 * vocabulary and in which binders are specialised. The output of prepareForDecidabilityCheck is
 * the input that decidabilityTypeCheck expects.
 */
#include "Compile/Type/Decidability/TypeCheck.hpp"

#include <algorithm>
#include <variant>

#include "Backend/Prelude/Target.hpp"
#include "Compile/Error.hpp"
#include "Compile/Print/Error.hpp"
#include "Compile/Type/Decidability/InstanceTable.hpp"
#include "Compile/Type/Decidability/Instances.hpp"
#include "Compile/Type/Recheck.hpp"

namespace quorlan {

namespace {

namespace s = syntax;
using D = DecidabilityBuiltin;

// Every non-explicit binder, and an explicit one whose type applies a decidability class.
bool isMonomorphisableBinder(const ExprBinder<D>& binder) {
  if (!s::isExplicit(binder.visibility)) return true;
  const auto* app = binder.type.asApp();
  // A class counts only when applied: an explicit binder typed by the bare class builtin, or by an
  // application whose head is not a builtin, is not specialised.
  if (!app) return false;
  const auto* head = app->fun.asBuiltin();
  return head && std::holds_alternative<decidability::DecidabilityBuiltinTypeClass>(head->builtin);
}

// The user's declarations stay even when nothing uses them; unused library declarations go.
bool keepUnusedDeclaration(const Identifier& identifier) {
  // One user module anywhere in the path is enough; an empty path gives false, so such a
  // declaration goes when unused.
  return std::any_of(identifier.modulePath.begin(), identifier.modulePath.end(),
                     [](const s::Module& m) { return std::holds_alternative<s::User>(m); });
}

}  // namespace

s::GenericProg<Expr<Builtin>> prepareForDecidabilityCheck(Logger& logger, const s::GenericProg<Expr<Builtin>>& program) {
  auto settings = MonoSettings<Builtin>(
      [](const ExprBinder<Builtin>& binder) { return !s::isExplicit(binder.visibility); }, keepUnusedDeclaration);
  return resolveInstanceArgumentsAndCasts(logger, monomorphise(logger, program, settings));
}

s::GenericProg<Expr<D>> decidabilityTypeCheck(Logger& logger, const s::GenericProg<Expr<Builtin>>& program) {
  auto checked = typecheck::typeCheckWithSubsystem<D>(logger, SecondaryTypeSystem::DecidabilityTypes,
                                                      decidability::decidabilityBuiltinInstances(), program);
  // The std::get further down relies on control not coming back from this branch: past it, the
  // variant holds the program.
  if (const auto* error = std::get_if<CompileError>(&checked))
    compilerDeveloperError(
        errorInSubsystemMessage(platform::text("determine the decidability of the program for export to ITP"), *error));
  s::GenericProg<Expr<D>> monomorphised = monomorphise<D>(
      logger, std::get<s::GenericProg<Expr<D>>>(checked), MonoSettings<D>(isMonomorphisableBinder, keepUnusedDeclaration));
  return resolveInstanceArgumentsAndCasts<D>(logger, monomorphised);
}

}  // namespace quorlan
