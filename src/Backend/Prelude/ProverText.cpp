/*
 * Joins documents, gathers binder groups, displays expressions and programs for the log, and picks
 * how a finished module reaches its file. The templates in the header build on these:
 * `renderedDeclarations` joins its pieces with `blankLineSeparated`, and `underBinders` takes a
 * binder list such as `foldedBinders` returns. The only state kept between calls is the binder
 * access, built once.
 */
#include "Backend/Prelude/ProverText.hpp"

#include <system_error>

#include "Backend/Prelude/ResultWriter.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Data/Builtin/Decidability/Access.hpp"
#include "Data/Builtin/Decidability/Printable.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/Stack.hpp"

namespace quorlan::prover {

void checkCompileDepth(std::string_view target) {
  // Overflowing the stack would end the process with no message, so the check runs while there is
  // still room to raise an error.
  if (platform::stackBytesLeft() < platform::minimumStackLeft)
    platform::developerError(platform::text("expression nested too deeply to compile to " + std::string(target)));
}

using platform::Doc;
using platform::text;

Doc hsep(const std::vector<Doc>& docs) {
  Doc out;
  // A flag rather than a test for an empty `out`, so an empty first document is still followed by
  // its separator.
  bool first = true;
  for (const Doc& d : docs) {
    if (!first) out += platform::space();
    out += d;
    first = false;
  }
  return out;
}

Doc parens(const Doc& d) { return text("(") + d + text(")"); }

Doc blankLineSeparated(const std::vector<Doc>& docs) {
  Doc out;
  bool first = true;
  for (const Doc& d : docs) {
    // The first break ends the line, the second leaves the empty one.
    if (!first) out += platform::hardline() + platform::hardline();
    out += d;
    first = false;
  }
  return out;
}

std::optional<Doc> braced(const Visibility& v, const Doc& d) {
  if (syntax::isImplicit(v)) return text("{") + d + text("}");
  if (syntax::isInstance(v)) return text("{{") + d + text("}}");
  return std::nullopt;
}

bool isVectorLiteral(const DecidabilityBuiltin& b) {
  // Two variants are nested here: the builtin must hold a constructor before the constructor can
  // be asked for its kind.
  const auto* c = std::get_if<syntax::BuiltinConstructor>(&static_cast<const DecidabilityBuiltin::variant&>(b));
  return c != nullptr && std::holds_alternative<syntax::VectorLiteral>(*c);
}

const syntax::HasBinders<DExpr>& decidabilityBinders() {
  // Built on the first call and kept, so the returned reference stays valid between calls.
  static const syntax::HasBinders<DExpr> access =
      exprBinders<DecidabilityBuiltin>(&BuiltinHasBindersTraits<DecidabilityBuiltin>::getBuiltinBinder);
  return access;
}

std::vector<DBinder> foldedBinders(syntax::BinderType kind, const DBinder& first, const DExpr& body, DExpr& inner) {
  auto [rest, under] =
      syntax::foldBinders<DExpr>(decidabilityBinders(), syntax::FoldableBinder<DExpr>{kind, first}, body);
  // `rest` leaves out `first`, so it is put back in front: for x over a foldable y and z the
  // result is x, y, z, outermost first, the order in which `underBinders` must enter them.
  std::vector<DBinder> binders{first};
  binders.insert(binders.end(), rest.begin(), rest.end());
  inner = under;
  return binders;
}

Doc displayExpr(const DExpr& e, const NameCtx& ctx) {
  return prettyFriendly(WithContext(convertExprBuiltins<DecidabilityBuiltin, Builtin>(e), toNamedBoundCtx(ctx)));
}

Doc displayProgram(const DProg& prog) {
  std::vector<Doc> decls;
  decls.reserve(prog.size());
  for (const auto& decl : prog)
    decls.push_back(prettyFriendly(syntax::traverseDecl(
        [](const DExpr& e) { return convertExprBuiltins<DecidabilityBuiltin, Builtin>(e); }, decl)));
  return blankLineSeparated(decls);
}

void writeModuleFile(StdIO& io, Logger& logger, const ExternalOutputFormat& format,
                     const std::optional<std::filesystem::path>& output, const Doc& doc) {
  if (output) {
    std::error_code ec;
    // This overload does not throw. A missing path counts as absent and takes the replacing
    // branch, and the write itself reports any real trouble. Links are followed, so a link to a
    // regular file counts as regular.
    std::filesystem::file_status status = std::filesystem::status(*output, ec);
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) {
      writeResultToFileReplacing(logger, format, *output, doc);
      return;
    }
  }
  // Renaming a temporary file over a device or FIFO would put a regular file in its place, so such
  // targets are written directly.
  writeResultToFile(io, logger, format, output, doc);
}

}  // namespace quorlan::prover
