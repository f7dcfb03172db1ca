#pragma once
// The pieces that the theorem-prover backends share: joining documents, the binder access of the
// decidability vocabulary, the display of expressions and programs in the log, reading the
// annotations of a backend's documents, and the write of a finished module.

#include <any>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Compile/Context/Name.hpp"
#include "Data/Builtin/Decidability/Core.hpp"
#include "Platform/Doc.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan::prover {

using DExpr = Expr<DecidabilityBuiltin>;
using DArg = ExprArg<DecidabilityBuiltin>;
using DBinder = ExprBinder<DecidabilityBuiltin>;
using DProg = syntax::GenericProg<DExpr>;

// The documents separated by single spaces.
platform::Doc hsep(const std::vector<platform::Doc>& docs);
// "(" document ")".
platform::Doc parens(const platform::Doc& d);
// The documents separated by one empty line.
platform::Doc blankLineSeparated(const std::vector<platform::Doc>& docs);

// "{" d "}" for an implicit visibility, "{{" d "}}" for an instance one; nothing for an explicit one.
std::optional<platform::Doc> braced(const Visibility& v, const platform::Doc& d);

// Whether the builtin is the vector literal, whose element type and length come first, inserted
// or not, and which the backends hand all its arguments.
bool isVectorLiteral(const DecidabilityBuiltin& b);

const syntax::HasBinders<DExpr>& decidabilityBinders();

// Compiles (with `compileBinder`) and enters the binders one by one into `ctx`, runs `inner` with
// all of them in scope and gives the binders' documents with its result. The context is restored
// afterwards.
template <class CompileBinder, class Inner>
auto underBinders(NameCtx& ctx, const std::vector<DBinder>& binders, CompileBinder&& compileBinder, Inner&& inner) {
  NameCtx saved = ctx;
  std::vector<platform::Doc> docs;
  docs.reserve(binders.size());
  for (const DBinder& b : binders) {
    docs.push_back(compileBinder(b));
    ctx = addNameToContext(ctx, b);
  }
  auto result = inner();
  ctx = std::move(saved);
  return std::make_pair(std::move(docs), std::move(result));
}

// The binder `first` of the given kind followed by the binders of the same group that the body
// opens with; `inner` receives the expression under all of them.
std::vector<DBinder> foldedBinders(syntax::BinderType kind, const DBinder& first, const DExpr& body, DExpr& inner);

// The expression as the log shows it: the standard vocabulary, named by the context, external syntax.
platform::Doc displayExpr(const DExpr& e, const NameCtx& ctx);
// Every declaration of the program displayed, one empty line between neighbours.
platform::Doc displayProgram(const DProg& prog);

// The outermost annotation of the document when it is one of type `Ann`.
template <class Ann>
const Ann* outerAnnotation(const platform::Doc& d) {
  if (const std::any* a = platform::docAnn(d)) return std::any_cast<Ann>(a);
  return nullptr;
}

// Calls `f` with every annotation of type `Ann` of the laid-out document.
template <class Ann, class F>
void forEachAnnotation(const platform::Doc& d, F&& f) {
  for (const platform::LayoutEvent& ev : platform::layout(d))
    if (ev.kind == platform::LayoutEvent::Kind::PushAnnotation)
      if (const auto* ann = std::any_cast<Ann>(&ev.annotation)) f(*ann);
}

// Writes a module with the format's generated-file header: to standard output without a path; to
// a regular or absent file through a temporary file renamed over it, so a failed write leaves no
// part of a module under the name; to any other existing target (a device, a FIFO) in place.
void writeModuleFile(StdIO& io, Logger& logger, const ExternalOutputFormat& format,
                     const std::optional<std::filesystem::path>& output, const platform::Doc& doc);

}  // namespace quorlan::prover
