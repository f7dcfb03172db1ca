#pragma once
// Binary forms of the library's types: self-delimiting, built from the
// platform's primitives (1-byte constructor tags, 8-byte big-endian
// integers, length-prefixed UTF-8 texts, count-prefixed lists). Generic
// types take the payload's encoder and decoder.
//
// Decoders treat their input as untrusted: they throw platform::DecodeError
// (use platform::decodeWhole for a value) on empty input ("too few bytes"),
// an unknown tag ("Failed reading: Unknown encoding for constructor"), input
// ending inside a field, a count or length beyond the bytes left, invalid
// UTF-8, a zero denominator, a tensor whose element count does not match its
// shape, or a shape whose element count overflows. Nothing partial is
// returned.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Binary.hpp"
#include "Syntax/Arg.hpp"
#include "Syntax/Binder.hpp"
#include "Syntax/Builtin.hpp"
#include "Syntax/Decl.hpp"
#include "Syntax/Enums.hpp"
#include "Syntax/Expr.hpp"
#include "Syntax/Name.hpp"
#include "Syntax/Provenance.hpp"
#include "Syntax/Rational.hpp"
#include "Syntax/Tensor.hpp"
#include "Syntax/Visibility.hpp"

namespace quorlan::syntax {

using platform::ByteReader;
using platform::ByteWriter;

// The start of every encoded program, and the number of its format. The
// number changes whenever any enumeration or layout here changes, so that a
// file written by another version fails to decode instead of being misread.
inline constexpr std::string_view progMagic = "QLXSYN";
inline constexpr std::int64_t syntaxFormatVersion = 1;

void encode(ByteWriter& w, const Provenance& p);
void encode(ByteWriter& w, const Module& m);
void encode(ByteWriter& w, const Identifier& id);
void encode(ByteWriter& w, const FieldName& f);
void encode(ByteWriter& w, Visibility v);
void encode(ByteWriter& w, Relevance r);
void encode(ByteWriter& w, const BinderDisplayForm& f);
void encode(ByteWriter& w, ComparisonOp op);
void encode(ByteWriter& w, Quantifier q);
void encode(ByteWriter& w, const FunctionPosition& p);
void encode(ByteWriter& w, const mpq_class& q);
void encode(ByteWriter& w, const Tensor<bool>& t);
void encode(ByteWriter& w, const Tensor<std::int64_t>& t);
void encode(ByteWriter& w, const Tensor<mpq_class>& t);
void encode(ByteWriter& w, const Builtin& b);
void encode(ByteWriter& w, Annotation a);
void encode(ByteWriter& w, const DefAbstractSort& s);
void encode(ByteWriter& w, const Expr& e);

Provenance decodeProvenance(ByteReader& r);
Module decodeModule(ByteReader& r);
Identifier decodeIdentifier(ByteReader& r);
FieldName decodeFieldName(ByteReader& r);
Visibility decodeVisibility(ByteReader& r);
Relevance decodeRelevance(ByteReader& r);
BinderDisplayForm decodeBinderDisplayForm(ByteReader& r);
ComparisonOp decodeComparisonOp(ByteReader& r);
Quantifier decodeQuantifier(ByteReader& r);
FunctionPosition decodeFunctionPosition(ByteReader& r);
mpq_class decodeRational(ByteReader& r);
Tensor<bool> decodeBoolTensor(ByteReader& r);
Tensor<std::int64_t> decodeNatTensor(ByteReader& r);
Tensor<mpq_class> decodeRatTensor(ByteReader& r);
Builtin decodeBuiltin(ByteReader& r);
Annotation decodeAnnotation(ByteReader& r);
DefAbstractSort decodeDefAbstractSort(ByteReader& r);
Expr decodeExpr(ByteReader& r);

// Provenance, visibility, relevance, then the expression by `encodeExpr`.
template <class E, class F>
void encodeArg(ByteWriter& w, const Arg<E>& a, F&& encodeExpr) {
  encode(w, a.provenance);
  encode(w, a.visibility);
  encode(w, a.relevance);
  encodeExpr(w, a.expr);
}
template <class E, class F>
Arg<E> decodeArg(ByteReader& r, F&& decodeExpr) {
  Provenance p = decodeProvenance(r);
  Visibility v = decodeVisibility(r);
  Relevance rel = decodeRelevance(r);
  E e = decodeExpr(r);
  return Arg<E>{std::move(p), v, rel, std::move(e)};
}

// Provenance, display form, visibility, relevance, then the type.
template <class T, class F>
void encodeBinder(ByteWriter& w, const Binder<T>& b, F&& encodeType) {
  encode(w, b.provenance);
  encode(w, b.displayForm);
  encode(w, b.visibility);
  encode(w, b.relevance);
  encodeType(w, b.type);
}
template <class T, class F>
Binder<T> decodeBinder(ByteReader& r, F&& decodeType) {
  Provenance p = decodeProvenance(r);
  BinderDisplayForm f = decodeBinderDisplayForm(r);
  Visibility v = decodeVisibility(r);
  Relevance rel = decodeRelevance(r);
  T t = decodeType(r);
  return Binder<T>{std::move(p), std::move(f), v, rel, std::move(t)};
}

// Tag, then the fields in order; expressions by `encodeExpr`.
template <class E, class F>
void encodeDecl(ByteWriter& w, const GenericDecl<E>& d, F&& encodeExpr) {
  w.tag(static_cast<std::uint8_t>(d.index()));
  if (const auto* x = std::get_if<DefAbstract<E>>(&d)) {
    encode(w, x->provenance);
    encode(w, x->identifier);
    encode(w, x->sort);
    encodeExpr(w, x->type);
  } else if (const auto* x = std::get_if<DefFunction<E>>(&d)) {
    encode(w, x->provenance);
    encode(w, x->identifier);
    w.count(x->annotations.size());
    for (Annotation a : x->annotations) encode(w, a);
    encodeExpr(w, x->type);
    encodeExpr(w, x->body);
  } else {
    const auto& rec = std::get<DefRecord<E>>(d);
    encode(w, rec.provenance);
    encode(w, rec.identifier);
    encodeExpr(w, rec.type);
    w.count(rec.fields.size());
    for (const auto& [name, type] : rec.fields) {
      encode(w, name);
      encodeExpr(w, type);
    }
  }
}

template <class E, class F>
GenericDecl<E> decodeDecl(ByteReader& r, F&& decodeExpr) {
  switch (r.tag(3)) {
    case 0: {
      Provenance p = decodeProvenance(r);
      Identifier id = decodeIdentifier(r);
      DefAbstractSort s = decodeDefAbstractSort(r);
      E t = decodeExpr(r);
      return DefAbstract<E>{std::move(p), std::move(id), s, std::move(t)};
    }
    case 1: {
      Provenance p = decodeProvenance(r);
      Identifier id = decodeIdentifier(r);
      std::vector<Annotation> anns = r.list<Annotation>([](ByteReader& rr) { return decodeAnnotation(rr); });
      E t = decodeExpr(r);
      E b = decodeExpr(r);
      return DefFunction<E>{std::move(p), std::move(id), std::move(anns), std::move(t), std::move(b)};
    }
    default: {
      Provenance p = decodeProvenance(r);
      Identifier id = decodeIdentifier(r);
      E t = decodeExpr(r);
      // A field takes at least its provenance and name length (40 bytes).
      std::size_t n = r.count(40);
      std::vector<std::pair<FieldName, E>> fields;
      fields.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        FieldName f = decodeFieldName(r);
        E e = decodeExpr(r);
        fields.emplace_back(std::move(f), std::move(e));
      }
      return DefRecord<E>{std::move(p), std::move(id), std::move(t), std::move(fields)};
    }
  }
}

// The magic, the format number, then the declarations.
template <class E, class F>
void encodeProg(ByteWriter& w, const GenericProg<E>& prog, F&& encodeExpr) {
  w.raw({reinterpret_cast<const std::uint8_t*>(progMagic.data()), progMagic.size()});
  w.int64(syntaxFormatVersion);
  w.count(prog.size());
  for (const auto& d : prog) encodeDecl(w, d, encodeExpr);
}

void expectProgHeader(ByteReader& r);  // fails on another magic or format number

template <class E, class F>
GenericProg<E> decodeProg(ByteReader& r, F&& decodeExpr) {
  expectProgHeader(r);
  return r.list<GenericDecl<E>>([&](ByteReader& rr) { return decodeDecl<E>(rr, decodeExpr); });
}

// The named tree's program.
inline void encodeNamedProg(ByteWriter& w, const GenericProg<Expr>& prog) {
  encodeProg(w, prog, [](ByteWriter& ww, const Expr& e) { encode(ww, e); });
}
inline GenericProg<Expr> decodeNamedProg(ByteReader& r) {
  return decodeProg<Expr>(r, [](ByteReader& rr) { return decodeExpr(rr); });
}

}  // namespace quorlan::syntax
