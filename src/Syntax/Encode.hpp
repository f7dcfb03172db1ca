#pragma once
// Binary forms of the library's types: self-delimiting, built from the
// platform's primitives (1-byte constructor tags, variable-length integers,
// length-prefixed UTF-8 texts, count-prefixed lists). Generic types take the
// payload's encoder and decoder.
//
// The forms are compact, because a stored program holds a provenance, a
// visibility and the like on nearly every node:
//   provenance      one header byte, then only what differs from the last
//                   non-empty provenance before it in the same stream: its
//                   origin by its number in the stream's table of origins (the
//                   module path and file path written out the first time
//                   only), its positions as differences from the last ones
//                   (see `encode(ByteWriter&, const Provenance&)` in the .cpp);
//                   the empty provenance is the header alone;
//   identifier      its number in the stream's table of identifiers, the
//                   module path and name written out the first time only;
//   argument head   the provenance, then visibility and relevance in one byte;
//   binder head     the provenance, the display form in one byte (and its
//                   name), then visibility and relevance in one byte;
//   counts, texts   variable-length counts.
// Because of the tables, a value is read back by a reader that has read what
// was written before it in the same stream, in the same order; the tables
// live in the writer and the reader (`ByteWriter::state`).
//
// Decoders treat their input as untrusted: they throw platform::DecodeError
// (use platform::decodeWhole for a value) on empty input ("too few bytes"),
// an unknown tag ("Failed reading: Unknown encoding for constructor"), input
// ending inside a field, a count or length beyond the bytes left, a reference
// to a table entry not yet written, invalid UTF-8, a zero denominator, a
// tensor whose element count does not match its shape, or a shape whose
// element count overflows. Nothing partial is returned.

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
inline constexpr std::int64_t syntaxFormatVersion = 2;

void encode(ByteWriter& w, const Provenance& p);
void encode(ByteWriter& w, const Module& m);
void encode(ByteWriter& w, const Identifier& id);
void encode(ByteWriter& w, const FieldName& f);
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

// Visibility and relevance in one byte: the visibility's kind (0 to 2), its
// inserted flag (4, never set for an explicit one) and irrelevance (8).
void encodeFlags(ByteWriter& w, Visibility v, Relevance r);
std::pair<Visibility, Relevance> decodeFlags(ByteReader& r);

// What an argument holds besides its expression: its provenance, then its
// visibility and relevance in one byte.
struct ArgHead {
  Provenance provenance;
  Visibility visibility;
  Relevance relevance = Relevant;
};
void encodeArgHead(ByteWriter& w, const Provenance& p, Visibility v, Relevance r);
ArgHead decodeArgHead(ByteReader& r);

// What a binder holds besides its type: its provenance, its display form, then
// its visibility and relevance in one byte.
struct BinderHead {
  Provenance provenance;
  BinderDisplayForm displayForm;
  Visibility visibility;
  Relevance relevance = Relevant;
};
void encodeBinderHead(ByteWriter& w, const Provenance& p, const BinderDisplayForm& f, Visibility v, Relevance r);
BinderHead decodeBinderHead(ByteReader& r);

// The argument's head, then the expression by `encodeExpr`.
template <class E, class F>
void encodeArg(ByteWriter& w, const Arg<E>& a, F&& encodeExpr) {
  encodeArgHead(w, a.provenance, a.visibility, a.relevance);
  encodeExpr(w, a.expr);
}
template <class E, class F>
Arg<E> decodeArg(ByteReader& r, F&& decodeExpr) {
  ArgHead h = decodeArgHead(r);
  E e = decodeExpr(r);
  return Arg<E>{std::move(h.provenance), h.visibility, h.relevance, std::move(e)};
}

// The binder's head, then the type.
template <class T, class F>
void encodeBinder(ByteWriter& w, const Binder<T>& b, F&& encodeType) {
  encodeBinderHead(w, b.provenance, b.displayForm, b.visibility, b.relevance);
  encodeType(w, b.type);
}
template <class T, class F>
Binder<T> decodeBinder(ByteReader& r, F&& decodeType) {
  BinderHead h = decodeBinderHead(r);
  T t = decodeType(r);
  return Binder<T>{std::move(h.provenance), std::move(h.displayForm), h.visibility, h.relevance, std::move(t)};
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
    w.varCount(x->annotations.size());
    for (Annotation a : x->annotations) encode(w, a);
    encodeExpr(w, x->type);
    encodeExpr(w, x->body);
  } else {
    const auto& rec = std::get<DefRecord<E>>(d);
    encode(w, rec.provenance);
    encode(w, rec.identifier);
    encodeExpr(w, rec.type);
    w.varCount(rec.fields.size());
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
      std::vector<Annotation> anns(r.varCount());
      for (Annotation& a : anns) a = decodeAnnotation(r);
      E t = decodeExpr(r);
      E b = decodeExpr(r);
      return DefFunction<E>{std::move(p), std::move(id), std::move(anns), std::move(t), std::move(b)};
    }
    default: {
      Provenance p = decodeProvenance(r);
      Identifier id = decodeIdentifier(r);
      E t = decodeExpr(r);
      // A field takes at least its provenance, name length and type's tag.
      std::size_t n = r.varCount(3);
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

// The magic and the format number, which start every encoded program.
void writeProgHeader(ByteWriter& w);
void expectProgHeader(ByteReader& r);  // fails on another magic or format number

// The fewest bytes a declaration takes.
inline constexpr std::size_t minDeclBytes = 4;

// The header, the declaration count, then the declarations.
template <class E, class F>
void encodeProg(ByteWriter& w, const GenericProg<E>& prog, F&& encodeExpr) {
  writeProgHeader(w);
  w.varCount(prog.size());
  for (const auto& d : prog) encodeDecl(w, d, encodeExpr);
}

template <class E, class F>
GenericProg<E> decodeProg(ByteReader& r, F&& decodeExpr) {
  expectProgHeader(r);
  std::size_t n = r.varCount(minDeclBytes);
  GenericProg<E> prog;
  prog.reserve(n);
  for (std::size_t i = 0; i < n; ++i) prog.push_back(decodeDecl<E>(r, decodeExpr));
  return prog;
}

// The named tree's program.
inline void encodeNamedProg(ByteWriter& w, const GenericProg<Expr>& prog) {
  encodeProg(w, prog, [](ByteWriter& ww, const Expr& e) { encode(ww, e); });
}
inline GenericProg<Expr> decodeNamedProg(ByteReader& r) {
  return decodeProg<Expr>(r, [](ByteReader& rr) { return decodeExpr(rr); });
}

}  // namespace quorlan::syntax
