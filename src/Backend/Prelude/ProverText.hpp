#pragma once
// The pieces that the theorem-prover backends share: joining documents, the binder access of the
// decidability vocabulary, the display of expressions and programs in the log, reading the
// annotations of a backend's documents, and the write of a finished module.

#include <any>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Compile/Context/Name.hpp"
#include "Data/Builtin/Decidability/Core.hpp"
#include "Platform/Doc.hpp"
#include "Platform/DocUnannotate.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Decl.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan::prover {

using DExpr = Expr<DecidabilityBuiltin>;
using DArg = ExprArg<DecidabilityBuiltin>;
using DBinder = ExprBinder<DecidabilityBuiltin>;
using DProg = syntax::GenericProg<DExpr>;

// Raises a `DeveloperError` "expression nested too deeply to compile to <target>" when less than
// 1 MiB of the stack is left: the backends translate an expression recursively, and a checked
// program may nest deeper than their frames allow.
void checkCompileDepth(std::string_view target);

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

// A tensor literal, or a part of one, as its text (always one line), what it needs and how tightly
// it binds: the literal is built as text and becomes one annotated piece of a document, instead
// of a few document nodes per element.
template <class DependencySet>
struct LiteralText {
  std::string text;
  DependencySet dependencies = 0;
  int precedence = 0;
};

// The literal as a document: its text, annotated with `Ann{dependencies, precedence}` unless it
// needs nothing and binds as tightly as `atomPrecedence`.
template <class Ann, class DependencySet>
platform::Doc literalDoc(const LiteralText<DependencySet>& t, int atomPrecedence) {
  if (t.dependencies == 0 && t.precedence == atomPrecedence) return platform::text(t.text);
  return platform::annotate(Ann{t.dependencies, t.precedence}, platform::text(t.text));
}

// A tensor literal as a document: `leaf` gives each element's text, `join` the text of one
// dimension from its parts'.
template <class Ann, class DependencySet, class E, class Leaf, class Join>
platform::Doc tensorLiteralDoc(const syntax::Tensor<E>& t, Leaf&& leaf, Join&& join, int atomPrecedence) {
  return literalDoc<Ann>(
      syntax::foldMapTensor(
          leaf, [&](const auto&, const std::vector<LiteralText<DependencySet>>& parts) { return join(parts); }, t),
      atomPrecedence);
}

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

// The document with its annotations taken out (in place where only `d` holds them, see
// `platform::unannotate`), and `f` called with every annotation of type `Ann` on the way: one walk
// instead of a layout to collect them and a rebuild to remove them. `d` is left empty.
template <class Ann, class F>
platform::Doc takeAnnotations(platform::Doc&& d, F&& f) {
  return platform::unannotate(std::move(d), [&f](const std::any& a) {
    if (const auto* ann = std::any_cast<Ann>(&a)) f(*ann);
  });
}

// A declaration's document as a document of its own text, laid out as it would be at the start of
// a line at no indentation (where every declaration of a module starts), `f` called with every
// annotation of type `Ann` it held. The module is then a few nodes per declaration rather than
// several per piece of text, and each declaration's nodes are laid out and freed while they are
// still in the cache.
template <class Ann, class F>
platform::Doc renderedDeclaration(platform::Doc&& d, F&& f) {
  return platform::text(platform::layoutAsText(takeAnnotations<Ann>(std::move(d), std::forward<F>(f))));
}

// A module's body: each declaration of `prog` compiled with `compile` and rendered on its own, the
// declarations separated by blank lines; `deps` gains the dependencies named by their annotations.
template <class Ann, class Deps, class Compile>
platform::Doc renderedDeclarations(const DProg& prog, Compile&& compile, Deps& deps) {
  std::vector<platform::Doc> decls;
  decls.reserve(prog.size());
  for (const auto& decl : prog)
    decls.push_back(renderedDeclaration<Ann>(compile(decl), [&deps](const Ann& ann) { deps |= ann.dependencies; }));
  return blankLineSeparated(decls);
}

// Writes a module with the format's generated-file header: to standard output without a path; to
// a regular or absent file through a temporary file renamed over it, so a failed write leaves no
// part of a module under the name; to any other existing target (a device, a FIFO) in place.
void writeModuleFile(StdIO& io, Logger& logger, const ExternalOutputFormat& format,
                     const std::optional<std::filesystem::path>& output, const platform::Doc& doc);

}  // namespace quorlan::prover
