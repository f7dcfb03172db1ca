#pragma once
// Definitions of ExprBinary.hpp, for the .cpp that instantiates them for a vocabulary.

#include <forward_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Data/Code/ExprBinary.hpp"
#include "Data/Code/ExprImpl.hpp"
#include "Syntax/Encode.hpp"

namespace quorlan {

namespace detail {

// The fewest bytes a provenance takes (the empty one), so a count can be checked against the
// bytes left before anything is allocated.
std::size_t minProvenanceBytes();

// The encoder works from a list of pending steps instead of recursing, so that however deep an
// expression is, writing it cannot exhaust the stack. A step writes an expression (whose fields
// are written at once or pushed as further steps), or one of the pieces that follow a
// sub-expression in the layout.
template <Vocabulary B>
struct EncodeStep {
  enum class Kind { Expr, ArgHead, BinderHead, Count, FieldName, RecordAccTail };
  Kind kind;
  const void* item = nullptr;
  std::size_t count = 0;
};

template <Vocabulary B>
void encodeExprAt(platform::ByteWriter& w, const Expr<B>& root, const BuiltinCodec<B>& codec) {
  using Step = EncodeStep<B>;
  using K = typename Step::Kind;
  std::vector<Step> work{{K::Expr, &root}};
  std::forward_list<Expr<B>> expansions;  // stable addresses for the steps that point into them
  auto push = [&work](K kind, const void* item, std::size_t count = 0) { work.push_back(Step{kind, item, count}); };
  auto binderHead = [&w](const ExprBinder<B>& b) {
    syntax::encodeBinderHead(w, b.provenance, b.displayForm, b.visibility, b.relevance);
  };
  while (!work.empty()) {
    Step step = work.back();
    work.pop_back();
    switch (step.kind) {
      case K::ArgHead: {
        const auto& a = *static_cast<const ExprArg<B>*>(step.item);
        syntax::encodeArgHead(w, a.provenance, a.visibility, a.relevance);
        continue;
      }
      case K::BinderHead:
        binderHead(*static_cast<const ExprBinder<B>*>(step.item));
        continue;
      case K::Count:
        w.varCount(step.count);
        continue;
      case K::FieldName:
        syntax::encode(w, *static_cast<const FieldName*>(step.item));
        continue;
      case K::RecordAccTail: {
        const auto& n = *static_cast<const node::RecordAcc<B>*>(step.item);
        syntax::encode(w, n.identifier);
        syntax::encode(w, n.field);
        continue;
      }
      case K::Expr:
        break;
    }
    const Expr<B>& e = *static_cast<const Expr<B>*>(step.item);
    if (isMetaOverContext(e)) {
      // Written as its expanded form, kept alive while the walk reads it.
      expansions.push_front(expandMeta(e));
      push(K::Expr, &expansions.front());
      continue;
    }
    w.tag(static_cast<std::uint8_t>(e.kind()));
    // Steps are taken from the back: they are pushed last first.
    switch (e.kind()) {
      case ExprKind::Universe:
        syntax::encode(w, e.asUniverse()->provenance);
        w.int64(e.asUniverse()->level.level);
        break;
      case ExprKind::UnsafeApp: {
        const auto& n = *e.asApp();
        for (std::size_t i = n.args.size(); i-- > 0;) {
          push(K::Expr, &n.args[i].expr);
          push(K::ArgHead, &n.args[i]);
        }
        push(K::Count, nullptr, n.args.size());
        push(K::Expr, &n.fun);
        break;
      }
      case ExprKind::Pi: {
        const auto& n = *e.asPi();
        syntax::encode(w, n.provenance);
        binderHead(n.binder);
        push(K::Expr, &n.result);
        push(K::Expr, &n.binder.type);
        break;
      }
      case ExprKind::Builtin:
        syntax::encode(w, e.asBuiltin()->provenance);
        codec.encode(w, e.asBuiltin()->builtin);
        break;
      case ExprKind::BoundVar:
        syntax::encode(w, e.asBoundVar()->provenance);
        w.int64(e.asBoundVar()->ix.unIx);
        break;
      case ExprKind::FreeVar:
        syntax::encode(w, e.asFreeVar()->provenance);
        syntax::encode(w, e.asFreeVar()->identifier);
        break;
      case ExprKind::Hole:
        syntax::encode(w, e.asHole()->provenance);
        // A text is its UTF-8 byte count, then the bytes.
        w.text(e.asHole()->name);
        break;
      case ExprKind::Meta:
        syntax::encode(w, e.asMeta()->provenance);
        w.int64(e.asMeta()->meta.id);
        break;
      case ExprKind::Let: {
        const auto& n = *e.asLet();
        syntax::encode(w, n.provenance);
        push(K::Expr, &n.body);
        push(K::Expr, &n.binder.type);
        push(K::BinderHead, &n.binder);
        push(K::Expr, &n.bound);
        break;
      }
      case ExprKind::Lam: {
        const auto& n = *e.asLam();
        syntax::encode(w, n.provenance);
        binderHead(n.binder);
        push(K::Expr, &n.body);
        push(K::Expr, &n.binder.type);
        break;
      }
      case ExprKind::Record: {
        const auto& n = *e.asRecord();
        syntax::encode(w, n.provenance);
        syntax::encode(w, n.identifier);
        w.count(n.fields.size());
        for (std::size_t i = n.fields.size(); i-- > 0;) {
          push(K::Expr, &n.fields[i].second);
          push(K::FieldName, &n.fields[i].first);
        }
        break;
      }
      case ExprKind::RecordAcc: {
        const auto& n = *e.asRecordAcc();
        syntax::encode(w, n.provenance);
        push(K::RecordAccTail, &n);
        push(K::Expr, &n.record);
        break;
      }
    }
  }
}

template <Vocabulary B>
Expr<B> decodeExprAt(platform::ByteReader& r, const BuiltinCodec<B>& codec);

// One function per constructor, kept out of line so that the frame of each level of a deep
// expression holds only what that constructor needs.
// Each constructor is read by a function of its own, and what must be kept while a
// sub-expression is read (provenances, binders) is kept on the heap or in the node being built,
// so that each level of a deep expression takes a small stack frame.

// Reads an argument's provenance, visibility and relevance and appends the argument with a
// placeholder expression, which the caller replaces.
template <Vocabulary B>
[[gnu::noinline]] void readArgHead(platform::ByteReader& r, std::vector<ExprArg<B>>& args, const Expr<B>& placeholder) {
  syntax::ArgHead h = syntax::decodeArgHead(r);
  args.push_back(ExprArg<B>{std::move(h.provenance), h.visibility, h.relevance, placeholder});
}

[[gnu::noinline]] inline std::size_t readArgCount(platform::ByteReader& r) {
  // An argument takes at least a provenance, its flags and a tag.
  std::size_t n = r.varCount(minProvenanceBytes() + 2);
  if (n == 0) platform::ByteReader::fail("Failed reading: an application without arguments");
  return n;
}

template <Vocabulary B>
[[gnu::noinline]] Expr<B> buildApp(Expr<B>& fun, std::vector<ExprArg<B>>& args) {
  return Expr<B>::UnsafeApp(std::move(fun), std::move(args));
}

template <Vocabulary B>
[[gnu::noinline]] Expr<B> decodeApp(platform::ByteReader& r, const BuiltinCodec<B>& codec) {
  Expr<B> fun = decodeExprAt(r, codec);
  std::size_t n = readArgCount(r);
  std::vector<ExprArg<B>> args;
  args.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    readArgHead(r, args, fun);
    Expr<B> x = decodeExprAt(r, codec);
    args.back().expr = std::move(x);
  }
  return buildApp(fun, args);
}

// What a Pi, Let or Lam holds besides its sub-expressions.
struct BindingHead {
  Provenance provenance;
  syntax::BinderHead binder;
};

[[gnu::noinline]] inline std::unique_ptr<BindingHead> readProvenanceFirst(platform::ByteReader& r) {
  auto head = std::make_unique<BindingHead>();
  head->provenance = syntax::decodeProvenance(r);
  return head;
}

[[gnu::noinline]] inline void readBinderHead(platform::ByteReader& r, BindingHead& head) {
  head.binder = syntax::decodeBinderHead(r);
}

template <Vocabulary B>
[[gnu::noinline]] Expr<B> buildBinding(ExprKind kind, BindingHead& head, std::optional<Expr<B>>& bound, Expr<B>& type,
                                       Expr<B>& body) {
  ExprBinder<B> binder{std::move(head.binder.provenance), std::move(head.binder.displayForm), head.binder.visibility,
                       head.binder.relevance, std::move(type)};
  if (kind == ExprKind::Pi) return Expr<B>::Pi(std::move(head.provenance), std::move(binder), std::move(body));
  if (kind == ExprKind::Lam) return Expr<B>::Lam(std::move(head.provenance), std::move(binder), std::move(body));
  return Expr<B>::Let(std::move(head.provenance), std::move(*bound), std::move(binder), std::move(body));
}

// Pi (tag 2), Let (8) and Lam (9): provenance, [bound expression,] binder, body.
template <Vocabulary B>
[[gnu::noinline]] Expr<B> decodeBinding(platform::ByteReader& r, const BuiltinCodec<B>& codec, ExprKind kind) {
  std::unique_ptr<BindingHead> head = readProvenanceFirst(r);
  std::optional<Expr<B>> bound;
  if (kind == ExprKind::Let) bound = decodeExprAt(r, codec);
  readBinderHead(r, *head);
  Expr<B> type = decodeExprAt(r, codec);
  Expr<B> body = decodeExprAt(r, codec);
  return buildBinding(kind, *head, bound, type, body);
}

struct RecordHead {
  Provenance provenance;
  Identifier identifier;
};

[[gnu::noinline]] inline std::unique_ptr<RecordHead> readRecordHead(platform::ByteReader& r, bool withIdentifier) {
  auto head = std::make_unique<RecordHead>();
  head->provenance = syntax::decodeProvenance(r);
  if (withIdentifier) head->identifier = syntax::decodeIdentifier(r);
  return head;
}

template <Vocabulary B>
[[gnu::noinline]] void readFieldName(platform::ByteReader& r, ExprFields<B>& fields, const Expr<B>& placeholder) {
  FieldName name = syntax::decodeFieldName(r);
  fields.emplace_back(std::move(name), placeholder);
}

template <Vocabulary B>
[[gnu::noinline]] Expr<B> emptyHole() {
  return Expr<B>::Hole(noProvenance, "");
}

template <Vocabulary B>
[[gnu::noinline]] Expr<B> buildRecord(RecordHead& head, ExprFields<B>& fields) {
  return Expr<B>::Record(std::move(head.provenance), std::move(head.identifier), std::move(fields));
}

template <Vocabulary B>
[[gnu::noinline]] Expr<B> decodeRecord(platform::ByteReader& r, const BuiltinCodec<B>& codec) {
  std::unique_ptr<RecordHead> head = readRecordHead(r, true);
  // A field takes at least a provenance, a name's length and a tag.
  std::size_t n = r.count(minProvenanceBytes() + 2);
  ExprFields<B> fields;
  fields.reserve(n);
  Expr<B> placeholder = emptyHole<B>();
  for (std::size_t i = 0; i < n; ++i) {
    readFieldName(r, fields, placeholder);
    Expr<B> x = decodeExprAt(r, codec);
    fields.back().second = std::move(x);
  }
  return buildRecord(*head, fields);
}

template <Vocabulary B>
[[gnu::noinline]] Expr<B> finishRecordAcc(platform::ByteReader& r, RecordHead& head, Expr<B>& record) {
  Identifier id = syntax::decodeIdentifier(r);
  FieldName field = syntax::decodeFieldName(r);
  return Expr<B>::RecordAcc(std::move(head.provenance), std::move(record), std::move(id), std::move(field));
}

template <Vocabulary B>
[[gnu::noinline]] Expr<B> decodeRecordAcc(platform::ByteReader& r, const BuiltinCodec<B>& codec) {
  std::unique_ptr<RecordHead> head = readRecordHead(r, false);
  Expr<B> record = decodeExprAt(r, codec);
  return finishRecordAcc(r, *head, record);
}

// The constructors without sub-expressions.
template <Vocabulary B>
[[gnu::noinline]] Expr<B> decodeLeaf(platform::ByteReader& r, const BuiltinCodec<B>& codec, ExprKind kind) {
  Provenance p = syntax::decodeProvenance(r);
  switch (kind) {
    case ExprKind::Universe:
      return Expr<B>::Universe(std::move(p), UniverseLevel(r.int64()));
    case ExprKind::Builtin:
      return Expr<B>::Builtin(std::move(p), codec.decode(r));
    case ExprKind::BoundVar:
      // Taken as stored, negative or not.
      return Expr<B>::BoundVar(std::move(p), Ix::unchecked(r.int64()));
    case ExprKind::FreeVar:
      return Expr<B>::FreeVar(std::move(p), syntax::decodeIdentifier(r));
    case ExprKind::Hole:
      return Expr<B>::Hole(std::move(p), r.text());
    default:
      return Expr<B>::Meta(std::move(p), MetaID(r.int64()));
  }
}

template <Vocabulary B>
Expr<B> decodeExprAt(platform::ByteReader& r, const BuiltinCodec<B>& codec) {
  auto nesting = r.nest();
  auto kind = static_cast<ExprKind>(r.tag(exprConstructorCount));
  switch (kind) {
    case ExprKind::UnsafeApp:
      return decodeApp(r, codec);
    case ExprKind::Pi:
    case ExprKind::Let:
    case ExprKind::Lam:
      return decodeBinding(r, codec, kind);
    case ExprKind::Record:
      return decodeRecord(r, codec);
    case ExprKind::RecordAcc:
      return decodeRecordAcc(r, codec);
    default:
      return decodeLeaf(r, codec, kind);
  }
}

}  // namespace detail

template <Vocabulary B>
void encodeExpr(platform::ByteWriter& w, const Expr<B>& e, const BuiltinCodec<B>& codec) {
  detail::encodeExprAt(w, e, codec);
}

template <Vocabulary B>
Expr<B> decodeExpr(platform::ByteReader& r, const BuiltinCodec<B>& codec) {
  if (r.depth() == 0) r.setDepthLimit(exprDecodeDepthLimit);
  return detail::decodeExprAt(r, codec);
}

#define QUORLAN_INSTANTIATE_EXPR_BINARY(B)                                                 \
  template void encodeExpr(platform::ByteWriter&, const Expr<B>&, const BuiltinCodec<B>&); \
  template Expr<B> decodeExpr(platform::ByteReader&, const BuiltinCodec<B>&);

}  // namespace quorlan
