/*
 * Runs over a program's declarations in order, evaluates each one in the context of those before
 * it, and turns the properties into loss declarations. One loop does this work and hands each
 * result to a callback. The other two entry points differ only in their callback: one collects the
 * declarations, the other converts each to JSON and passes it to a text writer.
 */
#include "Backend/LossFunction/Driver.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "Backend/LossFunction/JSON/Encoding.hpp"
#include "Compile/Context/Free.hpp"
#include "Data/Builtin/Loss/Instances.hpp"
#include "Data/Builtin/Standard/Normalisable.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

namespace s = syntax;

platform::Doc currentPass() { return platform::text("loss function compilation"); }

void forEachLossProperty(Logger& logger, const CompiledLogic& logic, const s::GenericProg<Expr<Builtin>>& prog,
                         const std::function<void(LossDecl)>& emit) {
  logCompilerPass(logger, LoggingLevel::MinDetail, currentPass(), [&] {
    FreeCtx<Builtin> ctx;
    // A loop over the declarations, with the context replaced after each: no recursion per
    // declaration, however long the program.
    for (const auto& decl : prog) {
      const s::Identifier& id = s::identifierOf(decl);
      std::optional<LossDecl> property;
      DeclCtxEntry<Builtin> entry = logCompilerPass(
          logger, LoggingLevel::MinDetail, platform::text("declaration '") + s::prettyIdentifier(id) + platform::text("'"),
          [&] {
            // Taken before the current declaration is added, so the declaration sees only its
            // predecessors.
            FreeEnv<Builtin> freeEnv = getFreeEnv(ctx);
            DeclCtxEntry<Builtin> e = mkDeclCtxEntry(logger, freeEnv, decl);
            const auto* f = std::get_if<s::DefFunction<Expr<Builtin>>>(&decl);
            if (f != nullptr && s::isProperty(decl)) {
              // Uses the evaluated type and body from the context entry rather than the
              // expressions in decl.
              const auto& values = std::get<s::DefFunction<Value<Builtin>>>(e.evaluated);
              LossContext lossCtx{logger, freeEnv, BoundContext<std::monostate>(),
                                  LossEnv{DeclarationSite{f->identifier, f->provenance}, logic}};
              // Translates the value to the loss vocabulary, then quotes it back to an expression.
              // Level 0 is right because type and body stand under no binder.
              auto convert = [&](const Value<Builtin>& v) {
                return quote<LossBuiltin, LossBuiltin>(s::noProvenance, Lv(0), convertValue(lossCtx, v));
              };
              Expr<LossBuiltin> type = convert(values.type);
              Expr<LossBuiltin> body = convert(values.body);
              property = s::DefFunction<Expr<LossBuiltin>>{f->provenance, f->identifier, f->annotations,
                                                           std::move(type), std::move(body)};
            }
            return e;
          });
      // Every declaration is added, property or not, since later ones may refer to it.
      ctx = addDeclEntry(ctx, std::move(entry));
      // Called after the declaration's own log section has closed, but still inside the whole
      // pass.
      if (property) emit(std::move(*property));
    }
    // A dummy result; the output has already gone through emit.
    return 0;
  });
}

LossProg convertToLossTensors(Logger& logger, const CompiledLogic& logic, const s::GenericProg<Expr<Builtin>>& prog) {
  LossProg out;
  forEachLossProperty(logger, logic, prog, [&out](LossDecl d) { out.push_back(std::move(d)); });
  return out;
}

void writeLossProgramJson(Logger& logger, const CompiledLogic& logic, const s::GenericProg<Expr<Builtin>>& prog,
                          const std::function<void(std::string_view)>& sink) {
  LossProgramTextWriter text(sink);
  forEachLossProperty(logger, logic, prog,
                      [&](LossDecl d) { text.add(convertToJSONDecl(logger, std::move(d))); });
  // Has to come after the last property, when no more declarations can be added.
  text.finish();
}

}  // namespace quorlan
