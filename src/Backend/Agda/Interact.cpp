/*
 * Compiles a whole program to the text of one Agda module and hands finished documents to the file
 * writer. Type names are capitalised first, the names and the cache path are checked next, and
 * then each declaration is rendered while the modules it needs are gathered in one mask. The
 * header is assembled last, because its import block depends on that mask. One expression compiler
 * serves all declarations of a run.
 */
#include "Backend/Agda/Interact.hpp"

#include "Backend/Agda/Compile.hpp"
#include "Backend/Agda/Names.hpp"
#include "Backend/Prelude/ProverNames.hpp"
#include "Backend/Prelude/ProverText.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Data/Builtin/Decidability/Access.hpp"
#include "Data/Builtin/Decidability/Printable.hpp"

namespace quorlan::agda {

using platform::Doc;
using platform::hardline;
using platform::text;

// The format is built on the first call and lives until the program ends, so the returned
// reference can be kept.
const ExternalOutputFormat& agdaOutputFormat() {
  static const ExternalOutputFormat format{text("Agda"), Version{{2, 6, 2}, {}}, LineComment{text("--")}, true};
  return format;
}

// An explicit module name wins, then the output file's name without its directory and last
// extension, then `Spec`. For example, `out/Net.agda` gives `Net` and `a.b.agda` gives `a.b`.
std::string agdaModuleName(const AgdaOptions& options) {
  if (options.moduleName) return *options.moduleName;
  if (options.output) {
    std::string file = options.output->filename().string();
    std::size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
  }
  return "Spec";
}

namespace {

using DExpr = Expr<DecidabilityBuiltin>;

// The cache path as the text of an Agda string literal: `\` and `"` escaped, a control character
// written as its decimal code followed by `\&`.
std::string agdaStringContents(const std::string& s) {
  std::string out;
  for (char c : s) {
    // Where `char` is signed, the bytes of a UTF-8 sequence are negative and would pass the `<
    // 0x20` test. As unsigned values they are 0x80 or more and are copied unchanged.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      // The `\&` ends the decimal code, so a digit that follows is not read as part of it: a tab
      // and then `1` become `\9\&1`, not `\91`.
      out += '\\' + std::to_string(u) + "\\&";
    } else {
      out += c;
    }
  }
  return out;
}

Doc lines(std::initializer_list<Doc> docs) {
  Doc out;
  bool first = true;
  for (const Doc& d : docs) {
    if (!first) out += hardline();
    out += d;
    first = false;
  }
  return out;
}

// Chooses the Agda form of a declaration from its kind. It keeps a reference to the options, which
// must outlive it.
class DeclCompiler {
 public:
  DeclCompiler(Logger& logger, const AgdaOptions& options) : compiler_(logger), options_(options) {}

  Doc compile(const syntax::GenericDecl<DExpr>& decl) {
    const std::string& name = syntax::nameOf(decl);
    if (const auto* a = std::get_if<syntax::DefAbstract<DExpr>>(&decl))
      return text("postulate " + name + " : ") + platform::align(compiler_.compileExpr(a->type));
    if (const auto* f = std::get_if<syntax::DefFunction<DExpr>>(&decl)) {
      // Properties are stored as functions too, so this test has to come before the general
      // function case, which would print the body as a definition.
      if (syntax::isProperty(decl)) return property(name, *f);
      return function(name, *f);
    }
    return record(name, std::get<syntax::DefRecord<DExpr>>(decl));
  }

 private:
  // Without a verification cache the property is postulated. With one it becomes an `abstract`
  // definition whose body calls `checkSpecification` on the escaped path. The surrounding text is
  // plain and carries no annotation, so only the formula contributes dependencies.
  Doc property(const std::string& name, const syntax::DefFunction<DExpr>& f) {
    Doc formula = platform::align(compiler_.compileExpr(f.body));
    if (!options_.verificationCache) return text("postulate " + name + " : ") + formula;
    std::string path = agdaStringContents(options_.verificationCache->string());
    return lines({text("abstract"), text("  " + name + " : ") + formula,
                  text("  " + name + " = checkSpecification record"), text("    { cache = \"" + path + "\""),
                  text("    }")});
  }

  Doc function(const std::string& name, const syntax::DefFunction<DExpr>& f) {
    // The leading binders are split off the body so that they can be printed as parameters left of
    // the `=`.
    auto [binders, inner] = syntax::foldBinders<DExpr>(prover::decidabilityBinders(), syntax::FunFold{}, f.body);
    // The body may mention the parameters, so it is compiled with them in scope. Only the result
    // is kept, since the type signature already covers the binders' types. The scope has been left
    // again before the type is compiled.
    Doc body = compiler_.underBinders(binders, [&] { return compiler_.compileExpr(inner); }).second;
    Doc type = platform::align(compiler_.compileExpr(f.type));
    std::string params;
    for (const auto& b : binders)
      if (syntax::isExplicit(b.visibility)) params += getBinderName(b) + " ";
    return lines({text(name + " : ") + type, text(name + " " + params + "= ") + body});
  }

  Doc record(const std::string& name, const syntax::DefRecord<DExpr>& r) {
    Doc type = compiler_.compileExpr(r.type);
    Doc fields;
    bool first = true;
    for (const auto& [field, fieldType] : r.fields) {
      Doc t = compiler_.compileExpr(fieldType);
      if (!first) fields += hardline();
      fields += text(field.name + " : ") + t;
      first = false;
    }
    // Aligning the fields makes every later one start in the column of the first, as Agda's layout
    // rule requires of a `field` block.
    return text("record " + name + " : ") + type + text(" where") + hardline() + text("  field    ") +
           platform::align(fields);
  }

  AgdaCompiler compiler_;
  const AgdaOptions& options_;
};

}  // namespace

Doc compileProgToAgda(Logger& logger, const DProg& prog, const AgdaOptions& options) {
  return logCompilerPass(logger, LoggingLevel::MinDetail, text("compilation to Agda"), [&] {
    logDebugM(logger, LoggingLevel::MaxDetail, [&] { return prover::displayProgram(prog); });
    // Everything below works on the capitalised program, so the names checked are the names
    // printed.
    DProg capitalised = capitaliseTypeNames(logger, prog);
    checkProverModuleName(ITP::Agda, agdaNameProblem, agdaModuleName(options));
    if (options.verificationCache) checkProverCachePath(options.verificationCache->string());
    checkProverNames(ITP::Agda, agdaNameProblem, capitalised);
    DeclCompiler compiler(logger, options);
    DependencySet deps = 0;
    // `deps` is filled in while the declarations are rendered, so this must run before
    // `importBlock` reads it.
    Doc body = prover::renderedDeclarations<AgdaAnnotation>(
        capitalised, [&](const auto& decl) { return compiler.compile(decl); }, deps);
    return text("{-# OPTIONS --allow-exec #-}") + hardline() + hardline() + importBlock(deps) + hardline() +
           hardline() + text("module " + agdaModuleName(options) + " where") + hardline() + hardline() + body;
  });
}

void writeAgdaFile(StdIO& io, Logger& logger, const std::optional<std::filesystem::path>& output, const Doc& doc) {
  prover::writeModuleFile(io, logger, agdaOutputFormat(), output, doc);
}

}  // namespace quorlan::agda
