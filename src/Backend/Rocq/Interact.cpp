/*
 * Turns a checked program into the document of one Rocq module and hands such a document to the
 * shared module writer. compileProgToRocq checks the names, lets a single DeclCompiler turn the
 * declarations into commands one by one, and gathers the dependencies of the result in a mask. The
 * header is built last, since that mask decides its imports and its preamble.
 */
#include "Backend/Rocq/Interact.hpp"

#include "Backend/Prelude/ProverNames.hpp"
#include "Backend/Prelude/ProverText.hpp"
#include "Backend/Rocq/Compile.hpp"
#include "Backend/Rocq/Names.hpp"
#include "Compile/Prelude/Utils.hpp"

namespace quorlan::rocq {

using platform::Doc;
using platform::text;

const ExternalOutputFormat& rocqOutputFormat() {
  static const ExternalOutputFormat format{text("Rocq"), Version{{9, 0, 0}, {}},
                                           BlockComment{text("(*"), text("*)")}, true};
  return format;
}

namespace {

class DeclCompiler {
 public:
  explicit DeclCompiler(Logger& logger) : compiler_(logger) {}

  Doc compile(const syntax::GenericDecl<DExpr>& decl) {
    // One compiler serves the whole program, so binders left in the context by the previous
    // declaration are dropped first.
    compiler_.resetContext();
    const std::string& name = syntax::nameOf(decl);
    if (const auto* a = std::get_if<syntax::DefAbstract<DExpr>>(&decl))
      return text("Parameter " + name + " : ") + platform::align(compiler_.compileExpr(a->type)) + text(".");
    if (const auto* f = std::get_if<syntax::DefFunction<DExpr>>(&decl)) {
      // A property's statement is its body, so the body is printed after the colon and not the
      // declared type.
      if (syntax::isProperty(decl)) return text("Axiom " + name + " : ") + compiler_.compileExpr(f->body) + text(".");
      return definition(name, *f);
    }
    recordsNotSupplied();
  }

 private:
  Doc definition(const std::string& name, const syntax::DefFunction<DExpr>& f) {
    auto [binders, inner] = syntax::foldBinders<DExpr>(prover::decidabilityBinders(), syntax::FunFold{}, f.body);
    Doc params;
    std::size_t printed = 0;
    for (const DBinder& b : binders) {
      if (syntax::isExplicit(b.visibility)) {
        syntax::Name binderName = getBinderName(b);
        params += text("(" + binderName + " : ") + compiler_.compileExpr(b.type) + text(") ");
        ++printed;
      }
      // Binders that are not printed are entered too, so that later binder types are compiled in
      // the full context.
      compiler_.enter(b);
    }
    // The loop filled the context; the body starts again from an empty one because underBinders is
    // given the same binders.
    compiler_.resetContext();
    Doc body = compiler_.underBinders(binders, [&] { return compiler_.compileExpr(inner); }).second;
    // Only as many Pis are stripped from the type as parameters were printed.
    DExpr type = f.type;
    for (std::size_t i = 0; i < printed; ++i) {
      const auto* pi = type.asPi();
      if (!pi) break;
      compiler_.enter(pi->binder);
      // `pi` points into `type`, so the result is copied out before the assignment replaces what
      // it points into.
      DExpr result = pi->result;
      type = result;
    }
    Doc typeDoc = platform::align(compiler_.compileExpr(type));
    return text("Definition " + name + " ") + params + text(": ") + typeDoc + text(" := ") + body + text(".");
  }

  RocqCompiler compiler_;
};

}  // namespace

Doc compileProgToRocq(Logger& logger, const DProg& prog, const RocqOptions&) {
  return logCompilerPass(logger, LoggingLevel::MinDetail, text("compilation to Rocq"), [&] {
    logDebugM(logger, LoggingLevel::MaxDetail, [&] { return prover::displayProgram(prog); });
    // A bad name is reported before the compilation work starts; `R` still passes at this point.
    checkProverNames(ITP::Rocq, rocqNameProblem, prog);
    DeclCompiler compiler(logger);
    DependencySet deps = 0;
    Doc body =
        prover::renderedDeclarations<RocqAnnotation>(prog, [&](const auto& decl) { return compiler.compile(decl); }, deps);
    // Whether the preamble declares `R` is known once the body is compiled.
    if (deps & dependencyBit(Library::MathcompRealsReals)) checkProverNames(ITP::Rocq, rocqNameProblemWithReals, prog);
    return rocqHeader(deps) + body;
  });
}

void writeRocqFile(StdIO& io, Logger& logger, const std::optional<std::filesystem::path>& output, const Doc& doc) {
  prover::writeModuleFile(io, logger, rocqOutputFormat(), output, doc);
}

}  // namespace quorlan::rocq
