/*
 * Feeds values of the syntax types into a `StructuralHasher`, one overload per type. For a variant
 * the position of the held alternative goes in first, then the payload that the overload picks
 * out, so the hashes depend on the order in which alternatives and enumerators are declared.
 * Composite values call the overloads of their parts until only text, integers and constructor
 * numbers are left, with private helpers for tensors and big integers. The hasher passed by
 * reference is the only state, so the order of the calls is part of what is hashed.
 */
#include "Syntax/Hash.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace quorlan::syntax {

namespace {

// Takes the position of the alternative, not its payload; callers add the payload themselves after
// this call.
template <class V>
void tag(StructuralHasher& h, const V& v) {
  h.constructor(static_cast<std::uint32_t>(v.index()));
}

template <class Enum>
void enumTag(StructuralHasher& h, Enum e) {
  h.constructor(static_cast<std::uint32_t>(e));
}

void hashShape(StructuralHasher& h, const TensorShape& s) {
  // The number of dimensions goes in first and marks where the list ends: shape [2, 3] enters as
  // 2, 2, 3, so a following element cannot pass for another dimension.
  h.unsignedInteger(s.size());
  for (std::int64_t d : s) h.integer(d);
}

void hashElem(StructuralHasher& h, bool b) { h.constructor(b ? 1 : 0); }
void hashElem(StructuralHasher& h, std::int64_t v) { h.integer(v); }
void hashElem(StructuralHasher& h, const mpq_class& q) { hashInto(h, q); }

template <class E>
void hashTensor(StructuralHasher& h, const Tensor<E>& t) {
  // The flag separates the two storage forms before their data: a constant tensor adds its shape
  // and one value, any other its shape, the stored count and each stored element in storage order.
  h.constructor(t.isConstant() ? 1 : 0);
  hashShape(h, t.shape());
  if (t.isConstant()) {
    hashElem(h, t.constantValue());
    return;
  }
  h.unsignedInteger(static_cast<std::uint64_t>(t.storedCount()));
  for (std::int64_t i = 0; i < t.storedCount(); ++i) hashElem(h, t.stored(i));
}

}  // namespace

void hashInto(StructuralHasher& h, const Module& m) {
  tag(h, m);
  // The other two alternatives carry no data, so their position alone identifies them.
  if (const auto* r = std::get_if<RecordModule>(&m)) h.text(r->text);
}

void hashInto(StructuralHasher& h, const Identifier& id) {
  // The path length keeps the module entries apart from the name that follows them.
  h.unsignedInteger(id.modulePath.size());
  for (const auto& m : id.modulePath) hashInto(h, m);
  h.text(id.name);
}

void hashInto(StructuralHasher& h, const FieldName& f) { h.text(f.name); }
void hashInto(StructuralHasher& h, Visibility v) { enumTag(h, v.kind); }
void hashInto(StructuralHasher& h, Relevance r) { enumTag(h, r); }
void hashInto(StructuralHasher& h, const BinderNamingForm& f) { tag(h, f); }
void hashInto(StructuralHasher& h, const BinderDisplayForm& f) {
  hashInto(h, f.namingForm);
  h.constructor(f.foldable ? 1 : 0);
}
void hashInto(StructuralHasher& h, ComparisonOp op) { enumTag(h, op); }
void hashInto(StructuralHasher& h, Quantifier q) { enumTag(h, q); }

void hashInto(StructuralHasher& h, const FunctionPosition& p) {
  tag(h, p);
  if (const auto* in = std::get_if<FunctionInput>(&p)) {
    h.text(in->name);
    h.integer(in->index);
  } else {
    h.text(std::get<FunctionOutput>(p).name);
  }
}

namespace {
// The integer's base-16 text, as `get_str(16)` gives it, written into a buffer on the stack when
// it fits: no heap text for each number of a tensor.
void hashHexText(StructuralHasher& h, mpz_srcptr z) {
  // Most numbers fit one limb (dataset pixels, small constants): their text is written here
  // directly, the same text `mpz_get_str` would give, without the library's general conversion.
  const int limbs = z->_mp_size;
  // GMP keeps the sign of a number in the sign of `_mp_size` and the limb count in its magnitude,
  // so -1, 0 and 1 cover zero and all one-limb values.
  if (limbs >= -1 && limbs <= 1) {
    static constexpr char digits[] = "0123456789abcdef";
    // Two hex digits for each byte of a limb, a sign and one spare place. The text is filled from
    // the end and has no terminator, which is why its length is passed on explicitly.
    char buf[2 + 2 * sizeof(mp_limb_t)];
    char* end = buf + sizeof buf;
    char* p = end;
    mp_limb_t v = limbs == 0 ? 0 : z->_mp_d[0];
    // The body runs once even for zero, which gives "0" and not an empty text. For -255 the loop
    // writes "ff" backwards and the sign is then put in front: "-ff".
    do {
      *--p = digits[v & 0xF];
      v >>= 4;
    } while (v != 0);
    if (limbs < 0) *--p = '-';
    h.text(std::string_view(p, static_cast<std::size_t>(end - p)));
    return;
  }
  // For base 16 `mpz_sizeinbase` is exact but leaves out the sign. The local buffer therefore
  // serves numbers of up to 126 hex digits, and longer ones go to the heap.
  const std::size_t size = mpz_sizeinbase(z, 16) + 2;  // a sign and the terminator
  char local[128];
  std::unique_ptr<char[]> heap;
  char* text = local;
  if (size > sizeof local) {
    heap = std::make_unique<char[]>(size);
    text = heap.get();
  }
  mpz_get_str(text, 16, z);
  h.text(std::string_view(text));
}
}  // namespace

void hashInto(StructuralHasher& h, const mpq_class& q) {
  // The canonical fraction's digits: equal rationals give equal texts.
  hashHexText(h, q.get_num_mpz_t());
  // Numerator and denominator enter as two texts, 1/2 as "1" and "2". The fraction must already be
  // in lowest terms, because nothing here reduces it: 2/4 would enter as "2" and "4".
  hashHexText(h, q.get_den_mpz_t());
}

void hashInto(StructuralHasher& h, const Tensor<bool>& t) { hashTensor(h, t); }
void hashInto(StructuralHasher& h, const Tensor<std::int64_t>& t) { hashTensor(h, t); }
void hashInto(StructuralHasher& h, const Tensor<mpq_class>& t) { hashTensor(h, t); }

void hashInto(StructuralHasher& h, const BuiltinConstructor& c) {
  tag(h, c);
  if (const auto* x = std::get_if<IndexLiteral>(&c)) h.integer(x->value);
  if (const auto* x = std::get_if<NatLiteral>(&c)) h.integer(x->value);
  if (const auto* x = std::get_if<BoolTensorLiteral>(&c)) hashInto(h, x->value());
  if (const auto* x = std::get_if<NatTensorLiteral>(&c)) hashInto(h, x->value());
  if (const auto* x = std::get_if<RatTensorLiteral>(&c)) hashInto(h, x->value());
}

void hashInto(StructuralHasher& h, const BuiltinFunction& f) {
  tag(h, f);
  // The payload is found by member name: an alternative with a member `op`, `quantifier` or
  // `domain` adds it, and one without them adds its position only. A payload member under another
  // name needs its own line here to enter the hash.
  std::visit(
      [&](const auto& x) {
        if constexpr (requires { x.op; }) enumTag(h, x.op);
        if constexpr (requires { x.quantifier; }) enumTag(h, x.quantifier);
        if constexpr (requires { x.domain; }) enumTag(h, x.domain);
      },
      f);
}

void hashInto(StructuralHasher& h, const BuiltinType& t) { tag(h, t); }

void hashInto(StructuralHasher& h, const BuiltinCast& c) {
  tag(h, c);
  if (const auto* x = std::get_if<FromNat>(&c)) enumTag(h, x->domain);
  if (const auto* x = std::get_if<FromRat>(&c)) enumTag(h, x->domain);
}

void hashInto(StructuralHasher& h, const DerivedFunction& d) {
  tag(h, d);
  std::visit(
      [&](const auto& x) {
        if constexpr (requires { x.op; }) enumTag(h, x.op);
        if constexpr (requires { x.quantifier; }) enumTag(h, x.quantifier);
      },
      d);
}

void hashInto(StructuralHasher& h, const TypeClass& c) {
  tag(h, c);
  std::visit(
      [&](const auto& x) {
        if constexpr (requires { x.op; }) enumTag(h, x.op);
        if constexpr (requires { x.quantifier; }) enumTag(h, x.quantifier);
        if constexpr (requires { x.sort; }) enumTag(h, x.sort);
      },
      c);
}

void hashInto(StructuralHasher& h, const TypeClassOp& o) {
  tag(h, o);
  std::visit(
      [&](const auto& x) {
        if constexpr (requires { x.op; }) enumTag(h, x.op);
        if constexpr (requires { x.quantifier; }) enumTag(h, x.quantifier);
      },
      o);
}

void hashInto(StructuralHasher& h, const Builtin& b) {
  tag(h, b);
  std::visit(
      [&](const auto& x) {
        // This alternative adds nothing beyond its position; the others go on to the overload for
        // their own type.
        if constexpr (!std::is_same_v<std::decay_t<decltype(x)>, NatInDomainConstraint>) hashInto(h, x);
      },
      b);
}

void hashInto(StructuralHasher& h, Annotation a) { enumTag(h, a); }

void hashInto(StructuralHasher& h, const DefAbstractSort& s) {
  tag(h, s);
  if (const auto* p = std::get_if<ParameterDef>(&s)) enumTag(h, p->sort);
}

}  // namespace quorlan::syntax
