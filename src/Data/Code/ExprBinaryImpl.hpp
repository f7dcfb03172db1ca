#pragma once
// Definitions of ExprBinary.hpp, for the .cpp that instantiates them for a vocabulary.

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

template <Vocabulary B>
void encodeExprAt(platform::ByteWriter& w, const Expr<B>& e, const BuiltinCodec<B>& codec) {
  auto sub = [&codec](platform::ByteWriter& ww, const Expr<B>& x) { encodeExprAt(ww, x, codec); };
  w.tag(static_cast<std::uint8_t>(e.kind()));
  switch (e.kind()) {
    case ExprKind::Universe: {
      const auto& n = *e.asUniverse();
      syntax::encode(w, n.provenance);
      w.int64(n.level.level);
      break;
    }
    case ExprKind::UnsafeApp: {
      const auto& n = *e.asApp();
      encodeExprAt(w, n.fun, codec);
      w.count(n.args.size());
      for (const auto& a : n.args) syntax::encodeArg(w, a, sub);
      break;
    }
    case ExprKind::Pi: {
      const auto& n = *e.asPi();
      syntax::encode(w, n.provenance);
      syntax::encodeBinder(w, n.binder, sub);
      encodeExprAt(w, n.result, codec);
      break;
    }
    case ExprKind::Builtin: {
      const auto& n = *e.asBuiltin();
      syntax::encode(w, n.provenance);
      codec.encode(w, n.builtin);
      break;
    }
    case ExprKind::BoundVar: {
      const auto& n = *e.asBoundVar();
      syntax::encode(w, n.provenance);
      w.int64(n.ix.unIx);
      break;
    }
    case ExprKind::FreeVar: {
      const auto& n = *e.asFreeVar();
      syntax::encode(w, n.provenance);
      syntax::encode(w, n.identifier);
      break;
    }
    case ExprKind::Hole: {
      const auto& n = *e.asHole();
      syntax::encode(w, n.provenance);
      w.text(n.name);
      break;
    }
    case ExprKind::Meta: {
      const auto& n = *e.asMeta();
      syntax::encode(w, n.provenance);
      w.int64(n.meta.id);
      break;
    }
    case ExprKind::Let: {
      const auto& n = *e.asLet();
      syntax::encode(w, n.provenance);
      encodeExprAt(w, n.bound, codec);
      syntax::encodeBinder(w, n.binder, sub);
      encodeExprAt(w, n.body, codec);
      break;
    }
    case ExprKind::Lam: {
      const auto& n = *e.asLam();
      syntax::encode(w, n.provenance);
      syntax::encodeBinder(w, n.binder, sub);
      encodeExprAt(w, n.body, codec);
      break;
    }
    case ExprKind::Record: {
      const auto& n = *e.asRecord();
      syntax::encode(w, n.provenance);
      syntax::encode(w, n.identifier);
      w.count(n.fields.size());
      for (const auto& [name, x] : n.fields) {
        syntax::encode(w, name);
        encodeExprAt(w, x, codec);
      }
      break;
    }
    case ExprKind::RecordAcc: {
      const auto& n = *e.asRecordAcc();
      syntax::encode(w, n.provenance);
      encodeExprAt(w, n.record, codec);
      syntax::encode(w, n.identifier);
      syntax::encode(w, n.field);
      break;
    }
  }
}

template <Vocabulary B>
Expr<B> decodeExprAt(platform::ByteReader& r, const BuiltinCodec<B>& codec);

// One function per constructor, kept out of line so that the frame of each level of a deep
// expression holds only what that constructor needs.
template <Vocabulary B>
[[gnu::noinline]] void decodeOneArg(platform::ByteReader& r, const BuiltinCodec<B>& codec, std::vector<ExprArg<B>>& args) {
  Provenance p = syntax::decodeProvenance(r);
  Visibility v = syntax::decodeVisibility(r);
  Relevance rel = syntax::decodeRelevance(r);
  Expr<B> e = decodeExprAt(r, codec);
  args.push_back(ExprArg<B>{std::move(p), v, rel, std::move(e)});
}

template <Vocabulary B>
[[gnu::noinline]] std::vector<ExprArg<B>> decodeArgs(platform::ByteReader& r, const BuiltinCodec<B>& codec) {
  // An argument takes at least a provenance and a tag.
  std::size_t n = r.count(minProvenanceBytes() + 1);
  if (n == 0) platform::ByteReader::fail("Failed reading: an application without arguments");
  std::vector<ExprArg<B>> args;
  args.reserve(n);
  for (std::size_t i = 0; i < n; ++i) decodeOneArg(r, codec, args);
  return args;
}

template <Vocabulary B>
[[gnu::noinline]] Expr<B> decodeApp(platform::ByteReader& r, const BuiltinCodec<B>& codec) {
  Expr<B> fun = decodeExprAt(r, codec);
  return Expr<B>::UnsafeApp(std::move(fun), decodeArgs(r, codec));
}

// Pi (tag 2), Let (8) and Lam (9).
template <Vocabulary B>
[[gnu::noinline]] Expr<B> decodeBinding(platform::ByteReader& r, const BuiltinCodec<B>& codec, ExprKind kind) {
  Provenance p = syntax::decodeProvenance(r);
  std::optional<Expr<B>> bound;
  if (kind == ExprKind::Let) bound = decodeExprAt(r, codec);
  ExprBinder<B> binder =
      syntax::decodeBinder<Expr<B>>(r, [&codec](platform::ByteReader& rr) { return decodeExprAt(rr, codec); });
  Expr<B> body = decodeExprAt(r, codec);
  if (kind == ExprKind::Pi) return Expr<B>::Pi(std::move(p), std::move(binder), std::move(body));
  if (kind == ExprKind::Lam) return Expr<B>::Lam(std::move(p), std::move(binder), std::move(body));
  return Expr<B>::Let(std::move(p), std::move(*bound), std::move(binder), std::move(body));
}

template <Vocabulary B>
[[gnu::noinline]] Expr<B> decodeRecord(platform::ByteReader& r, const BuiltinCodec<B>& codec) {
  Provenance p = syntax::decodeProvenance(r);
  Identifier id = syntax::decodeIdentifier(r);
  // A field takes at least a provenance and a name's length.
  std::size_t n = r.count(minProvenanceBytes() + 8);
  ExprFields<B> fields;
  fields.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    FieldName name = syntax::decodeFieldName(r);
    Expr<B> x = decodeExprAt(r, codec);
    fields.emplace_back(std::move(name), std::move(x));
  }
  return Expr<B>::Record(std::move(p), std::move(id), std::move(fields));
}

template <Vocabulary B>
[[gnu::noinline]] Expr<B> decodeRecordAcc(platform::ByteReader& r, const BuiltinCodec<B>& codec) {
  Provenance p = syntax::decodeProvenance(r);
  Expr<B> record = decodeExprAt(r, codec);
  Identifier id = syntax::decodeIdentifier(r);
  FieldName field = syntax::decodeFieldName(r);
  return Expr<B>::RecordAcc(std::move(p), std::move(record), std::move(id), std::move(field));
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
