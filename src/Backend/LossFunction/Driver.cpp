#include "Backend/LossFunction/Driver.hpp"

#include <utility>
#include <vector>

#include "Compile/Context/Free.hpp"
#include "Data/Builtin/Loss/Instances.hpp"
#include "Data/Builtin/Standard/Normalisable.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

namespace s = syntax;

platform::Doc currentPass() { return platform::text("loss function compilation"); }

LossProg convertToLossTensors(Logger& logger, const CompiledLogic& logic, const s::GenericProg<Expr<Builtin>>& prog) {
  return logCompilerPass(logger, LoggingLevel::MinDetail, currentPass(), [&] {
    LossProg out;
    FreeCtx<Builtin> ctx;
    // A loop over the declarations, with the context replaced after each: no recursion per
    // declaration, however long the program.
    for (const auto& decl : prog) {
      const s::Identifier& id = s::identifierOf(decl);
      DeclCtxEntry<Builtin> entry = logCompilerPass(
          logger, LoggingLevel::MinDetail, platform::text("declaration '") + s::prettyIdentifier(id) + platform::text("'"),
          [&] {
            FreeEnv<Builtin> freeEnv = getFreeEnv(ctx);
            DeclCtxEntry<Builtin> e = mkDeclCtxEntry(logger, freeEnv, decl);
            const auto* f = std::get_if<s::DefFunction<Expr<Builtin>>>(&decl);
            if (f != nullptr && s::isProperty(decl)) {
              const auto& values = std::get<s::DefFunction<Value<Builtin>>>(e.evaluated);
              LossContext lossCtx{logger, freeEnv, BoundContext<std::monostate>(),
                                  LossEnv{DeclarationSite{f->identifier, f->provenance}, logic}};
              auto convert = [&](const Value<Builtin>& v) {
                return quote<LossBuiltin, LossBuiltin>(s::noProvenance, Lv(0), convertValue(lossCtx, v));
              };
              Expr<LossBuiltin> type = convert(values.type);
              Expr<LossBuiltin> body = convert(values.body);
              out.push_back(s::DefFunction<Expr<LossBuiltin>>{f->provenance, f->identifier, f->annotations,
                                                               std::move(type), std::move(body)});
            }
            return e;
          });
      ctx = addDeclEntry(ctx, std::move(entry));
    }
    return out;
  });
}

}  // namespace quorlan
