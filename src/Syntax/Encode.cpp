#include "Syntax/Encode.hpp"

#include <bit>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/BinaryGmp.hpp"
#include "Platform/Utf8.hpp"
#include "Syntax/Error.hpp"

namespace quorlan::syntax {

using platform::DecodeError;

namespace {

template <class Enum>
void enumTag(ByteWriter& w, Enum e) {
  w.tag(static_cast<std::uint8_t>(e));
}

template <class Enum>
Enum readEnum(ByteReader& r, unsigned count) {
  return static_cast<Enum>(r.tag(count));
}

template <class V>
void variantTag(ByteWriter& w, const V& v) {
  w.tag(static_cast<std::uint8_t>(v.index()));
}

// Builds alternative `I` of a variant default-constructed, for tags read
// from the input (each alternative has a default).
template <class V, std::size_t... Is>
V defaultAlternative(std::size_t i, std::index_sequence<Is...>) {
  using Maker = V (*)();
  static const Maker makers[] = {+[]() -> V { return V(std::in_place_index<Is>); }...};
  return makers[i]();
}
template <class V>
V readAlternative(ByteReader& r) {
  std::size_t i = r.tag(static_cast<unsigned>(std::variant_size_v<V>));
  return defaultAlternative<V>(i, std::make_index_sequence<std::variant_size_v<V>>{});
}

// ---- tensors --------------------------------------------------------------------

void writeElem(ByteWriter& w, bool b) { w.boolean(b); }
void writeElem(ByteWriter& w, std::int64_t v) { w.int64(v); }
void writeElem(ByteWriter& w, const mpq_class& q) { platform::writeRational(w, q); }

bool readElem(ByteReader& r, bool*) { return r.boolean(); }
std::int64_t readElem(ByteReader& r, std::int64_t*) { return r.int64(); }
mpq_class readElem(ByteReader& r, mpq_class*) { return platform::readRational(r); }

// The fewest bytes one element takes: a boolean 1, an integer 8, a rational
// two big integers of a sign byte and a length each.
constexpr std::size_t minElemBytes(bool*) { return 1; }
constexpr std::size_t minElemBytes(std::int64_t*) { return 8; }
constexpr std::size_t minElemBytes(mpq_class*) { return 18; }

template <class E>
void writeTensor(ByteWriter& w, const Tensor<E>& t) {
  w.tag(t.isConstant() ? 1 : 0);
  w.count(t.shape().size());
  for (std::int64_t d : t.shape()) w.int64(d);
  if (t.isConstant()) {
    writeElem(w, static_cast<E>(t.constantValue()));
    return;
  }
  w.count(static_cast<std::size_t>(t.storedCount()));
  for (std::int64_t i = 0; i < t.storedCount(); ++i) writeElem(w, static_cast<E>(t.stored(i)));
}

template <class E>
Tensor<E> readTensor(ByteReader& r) {
  bool constant = r.tag(2) == 1;
  TensorShape shape = r.list<std::int64_t>([](ByteReader& rr) { return rr.int64(); }, 8);
  std::int64_t product = 1;
  for (std::int64_t d : shape) {
    if (d < 0) ByteReader::fail("Failed reading: negative tensor dimension");
    if (__builtin_mul_overflow(product, d, &product))
      ByteReader::fail("Failed reading: tensor shape too large");
  }
  if (constant) {
    E v = readElem(r, static_cast<E*>(nullptr));
    return Tensor<E>::constant(std::move(shape), std::move(v));
  }
  std::vector<E> elems = r.list<E>([](ByteReader& rr) { return readElem(rr, static_cast<E*>(nullptr)); },
                                   minElemBytes(static_cast<E*>(nullptr)));
  auto n = static_cast<std::int64_t>(elems.size());
  bool emptyTensor = shape.empty() && n == 0;
  if (n != product && !emptyTensor)
    ByteReader::fail("Failed reading: tensor of shape " + detail::shapeText(shape) + " holds " +
                     std::to_string(n) + " elements");
  return fromVector(std::move(shape), std::move(elems));
}

}  // namespace

// ---- names and positions ----------------------------------------------------------

void encode(ByteWriter& w, const Provenance& p) {
  w.int64(p.range.start.posLine);
  w.int64(p.range.start.posColumn);
  w.int64(p.range.end.posLine);
  w.int64(p.range.end.posColumn);
  if (p.origin) {
    w.list(p.origin->modulePath, [](ByteWriter& ww, const Module& m) { encode(ww, m); });
    w.text(p.origin->filePath);
  } else {
    w.count(0);
    w.text("");
  }
}

namespace {
// The origin that the last provenance decoded on this thread carried. Nearly every provenance of
// a stored program belongs to the same file, so each one that repeats the last origin shares it
// instead of building a copy of its module path and file path: that saves several allocations
// per node of a decoded program. Origins are immutable, so sharing one is invisible.
thread_local std::shared_ptr<const Origin> lastDecodedOrigin;
// The bytes that follow the four positions in a provenance carrying `lastDecodedOrigin`: its
// module list and its file path, as `encode` writes them.
thread_local std::vector<std::uint8_t> lastDecodedOriginBytes;

void rememberDecodedOrigin(std::shared_ptr<const Origin> origin) {
  ByteWriter w;
  w.list(origin->modulePath, [](ByteWriter& ww, const Module& m) { encode(ww, m); });
  w.text(origin->filePath);
  lastDecodedOriginBytes = w.bytes();
  lastDecodedOrigin = std::move(origin);
}

// What the empty origin's bytes are: no modules and an empty file path.
constexpr std::uint8_t emptyOriginBytes[16] = {};
}  // namespace

namespace {
// One load and a byte swap: the byte-by-byte form compiles to a load, shift and or per byte.
std::int64_t bigEndianInt64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return static_cast<std::int64_t>(v);
}
}  // namespace

namespace {
// The module of a tag already read: a record module's text follows its tag.
Module decodeModuleAfterTag(ByteReader& r, std::uint8_t tag) {
  switch (tag) {
    case 0: return User{};
    case 1: return StdLib{};
    default: return RecordModule{r.text()};
  }
}
}  // namespace

namespace {
[[gnu::noinline]] Provenance decodeOriginAfterPositions(ByteReader& r, Range range);
}  // namespace

Provenance decodeProvenance(ByteReader& r) {
  // The four positions in one read: a stored program holds a provenance on nearly every node.
  const std::uint8_t* at = r.raw(32).data();
  Position s{bigEndianInt64(at), bigEndianInt64(at + 8)};
  Position e{bigEndianInt64(at + 16), bigEndianInt64(at + 24)};
  // Nearly every provenance repeats the last origin byte for byte, or is empty: such bytes are
  // recognised whole and skipped. They are valid, so reading them piece by piece below would end
  // in the same provenance. The bytes after the positions lie right behind them in the input.
  const std::uint8_t* rest = at + 32;
  const std::vector<std::uint8_t>& lastBytes = lastDecodedOriginBytes;
  if (lastDecodedOrigin && r.remaining() >= lastBytes.size() &&
      std::memcmp(rest, lastBytes.data(), lastBytes.size()) == 0) {
    r.raw(lastBytes.size());
    return Provenance{Range{s, e}, lastDecodedOrigin};
  }
  if (r.remaining() >= sizeof emptyOriginBytes && std::memcmp(rest, emptyOriginBytes, sizeof emptyOriginBytes) == 0) {
    r.raw(sizeof emptyOriginBytes);
    return Provenance{Range{s, e}, nullptr};
  }
  return decodeOriginAfterPositions(r, Range{s, e});
}

namespace {
// The same reads, checks and messages as decoding a list of modules and a text, but nothing is
// built while the bytes repeat the last origin: each module is compared by its tag (and a record
// module's text where it lies), and the file path where it lies.
Provenance decodeOriginAfterPositions(ByteReader& r, Range range) {
  std::size_t count = r.count();
  const Origin* last = lastDecodedOrigin.get();
  bool repeated = last != nullptr && last->modulePath.size() == count;
  ModulePath path;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t tag = r.tag(3);
    if (repeated) {
      const Module& previous = last->modulePath[i];
      if (tag == previous.index()) {
        if (tag != 2) continue;
        std::span<const std::uint8_t> bytes = r.byteBlock();
        std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (text == std::get<RecordModule>(previous).text) continue;
        if (!platform::isValidUtf8(text)) ByteReader::fail("Failed reading: invalid UTF-8");
        path.reserve(count);
        path.assign(last->modulePath.begin(), last->modulePath.begin() + static_cast<std::ptrdiff_t>(i));
        path.push_back(RecordModule{std::string(text)});
        repeated = false;
        continue;
      }
      repeated = false;
      path.reserve(count);
      path.assign(last->modulePath.begin(), last->modulePath.begin() + static_cast<std::ptrdiff_t>(i));
    }
    path.push_back(decodeModuleAfterTag(r, tag));
  }
  std::span<const std::uint8_t> bytes = r.byteBlock();
  std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (repeated) {
    if (file == last->filePath) return Provenance{range, lastDecodedOrigin};
    path = last->modulePath;
  }
  // No modules and no file: the empty origin, which is never kept as the last one.
  if (path.empty() && file.empty()) return Provenance{range, nullptr};
  if (!platform::isValidUtf8(file)) ByteReader::fail("Failed reading: invalid UTF-8");
  std::shared_ptr<const Origin> origin = mkOrigin(std::move(path), std::string(file));
  rememberDecodedOrigin(origin);
  return Provenance{range, std::move(origin)};
}
}  // namespace

void encode(ByteWriter& w, const Module& m) {
  variantTag(w, m);
  if (const auto* rm = std::get_if<RecordModule>(&m)) w.text(rm->text);
}

Module decodeModule(ByteReader& r) {
  switch (r.tag(3)) {
    case 0: return User{};
    case 1: return StdLib{};
    default: return RecordModule{r.text()};
  }
}

void encode(ByteWriter& w, const Identifier& id) {
  w.list(id.modulePath, [](ByteWriter& ww, const Module& m) { encode(ww, m); });
  w.text(id.name);
}

Identifier decodeIdentifier(ByteReader& r) {
  ModulePath path = r.list<Module>([](ByteReader& rr) { return decodeModule(rr); });
  std::string name = r.text();
  return Identifier{std::move(path), std::move(name)};
}

void encode(ByteWriter& w, const FieldName& f) {
  encode(w, f.provenance);
  w.text(f.name);
}

FieldName decodeFieldName(ByteReader& r) {
  Provenance p = decodeProvenance(r);
  std::string name = r.text();
  return FieldName{std::move(p), std::move(name)};
}

void encode(ByteWriter& w, Visibility v) {
  enumTag(w, v.kind);
  if (v.kind != VisibilityKind::Explicit) w.boolean(v.inserted);
}

Visibility decodeVisibility(ByteReader& r) {
  auto kind = readEnum<VisibilityKind>(r, 3);
  if (kind == VisibilityKind::Explicit) return Explicit;
  return Visibility{kind, r.boolean()};
}

void encode(ByteWriter& w, Relevance rel) { enumTag(w, rel); }
Relevance decodeRelevance(ByteReader& r) { return readEnum<Relevance>(r, 2); }

void encode(ByteWriter& w, const BinderDisplayForm& f) {
  variantTag(w, f.namingForm);
  if (auto n = nameOf(f.namingForm)) w.text(*n);
  w.boolean(f.foldable);
}

BinderDisplayForm decodeBinderDisplayForm(ByteReader& r) {
  BinderNamingForm form;
  switch (r.tag(3)) {
    case 0: form = OnlyName{r.text()}; break;
    case 1: form = NameAndType{r.text()}; break;
    default: form = OnlyType{}; break;
  }
  bool foldable = r.boolean();
  return BinderDisplayForm{std::move(form), foldable};
}

void encode(ByteWriter& w, ComparisonOp op) { enumTag(w, op); }
ComparisonOp decodeComparisonOp(ByteReader& r) { return readEnum<ComparisonOp>(r, 6); }
void encode(ByteWriter& w, Quantifier q) { enumTag(w, q); }
Quantifier decodeQuantifier(ByteReader& r) { return readEnum<Quantifier>(r, 2); }

void encode(ByteWriter& w, const FunctionPosition& p) {
  variantTag(w, p);
  if (const auto* in = std::get_if<FunctionInput>(&p)) {
    w.text(in->name);
    w.int64(in->index);
  } else {
    w.text(std::get<FunctionOutput>(p).name);
  }
}

FunctionPosition decodeFunctionPosition(ByteReader& r) {
  if (r.tag(2) == 0) {
    std::string name = r.text();
    std::int64_t index = r.int64();
    return FunctionInput{std::move(name), index};
  }
  return FunctionOutput{r.text()};
}

// ---- numbers and tensors ------------------------------------------------------------

void encode(ByteWriter& w, const mpq_class& q) { platform::writeRational(w, q); }
mpq_class decodeRational(ByteReader& r) { return platform::readRational(r); }

void encode(ByteWriter& w, const Tensor<bool>& t) { writeTensor(w, t); }
void encode(ByteWriter& w, const Tensor<std::int64_t>& t) { writeTensor(w, t); }
void encode(ByteWriter& w, const Tensor<mpq_class>& t) { writeTensor(w, t); }
Tensor<bool> decodeBoolTensor(ByteReader& r) { return readTensor<bool>(r); }
Tensor<std::int64_t> decodeNatTensor(ByteReader& r) { return readTensor<std::int64_t>(r); }
Tensor<mpq_class> decodeRatTensor(ByteReader& r) { return readTensor<mpq_class>(r); }

// ---- builtins -------------------------------------------------------------------

namespace {

// The payload of a member, after its tag.
template <class X>
void writePayload(ByteWriter& w, const X& x) {
  if constexpr (requires { x.op; }) enumTag(w, x.op);
  if constexpr (requires { x.quantifier; }) enumTag(w, x.quantifier);
  if constexpr (requires { x.domain; }) enumTag(w, x.domain);
  if constexpr (requires { x.sort; }) enumTag(w, x.sort);
  if constexpr (std::is_same_v<X, IndexLiteral> || std::is_same_v<X, NatLiteral>) w.int64(x.value);
  if constexpr (requires { x.tensor; }) writeTensor(w, x.value());
}

template <class Enum>
constexpr unsigned enumCount();
template <> constexpr unsigned enumCount<ComparisonOp>() { return 6; }
template <> constexpr unsigned enumCount<Quantifier>() { return 2; }
template <> constexpr unsigned enumCount<AddDomain>() { return 2; }
template <> constexpr unsigned enumCount<MulDomain>() { return 2; }
template <> constexpr unsigned enumCount<NegDomain>() { return 1; }
template <> constexpr unsigned enumCount<SubDomain>() { return 1; }
template <> constexpr unsigned enumCount<DivDomain>() { return 1; }
template <> constexpr unsigned enumCount<MinDomain>() { return 1; }
template <> constexpr unsigned enumCount<MaxDomain>() { return 1; }
template <> constexpr unsigned enumCount<FromNatDomain>() { return 3; }
template <> constexpr unsigned enumCount<FromRatDomain>() { return 1; }
template <> constexpr unsigned enumCount<ParameterSort>() { return 2; }

template <class X>
void readPayload(ByteReader& r, X& x) {
  if constexpr (requires { x.op; }) x.op = readEnum<decltype(x.op)>(r, enumCount<decltype(x.op)>());
  if constexpr (requires { x.quantifier; })
    x.quantifier = readEnum<decltype(x.quantifier)>(r, enumCount<decltype(x.quantifier)>());
  if constexpr (requires { x.domain; })
    x.domain = readEnum<decltype(x.domain)>(r, enumCount<decltype(x.domain)>());
  if constexpr (requires { x.sort; }) x.sort = readEnum<decltype(x.sort)>(r, enumCount<decltype(x.sort)>());
  if constexpr (std::is_same_v<X, IndexLiteral> || std::is_same_v<X, NatLiteral>) x.value = r.int64();
  if constexpr (std::is_same_v<X, BoolTensorLiteral>) x = BoolTensorLiteral(readTensor<bool>(r));
  if constexpr (std::is_same_v<X, NatTensorLiteral>) x = NatTensorLiteral(readTensor<std::int64_t>(r));
  if constexpr (std::is_same_v<X, RatTensorLiteral>) x = RatTensorLiteral(readTensor<mpq_class>(r));
}

template <class V>
void writeMember(ByteWriter& w, const V& v) {
  variantTag(w, v);
  std::visit([&](const auto& x) { writePayload(w, x); }, v);
}

template <class V>
V readMember(ByteReader& r) {
  V v = readAlternative<V>(r);
  std::visit([&](auto& x) { readPayload(r, x); }, v);
  return v;
}

}  // namespace

void encode(ByteWriter& w, const Builtin& b) {
  variantTag(w, b);
  std::visit(
      [&](const auto& group) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(group)>, NatInDomainConstraint>)
          writeMember(w, group);
      },
      b);
}

Builtin decodeBuiltin(ByteReader& r) {
  switch (r.tag(8)) {
    case 0: return readMember<BuiltinConstructor>(r);
    case 1: return readMember<BuiltinFunction>(r);
    case 2: return readMember<BuiltinType>(r);
    case 3: return readMember<BuiltinCast>(r);
    case 4: return readMember<DerivedFunction>(r);
    case 5: return readMember<TypeClass>(r);
    case 6: return readMember<TypeClassOp>(r);
    default: return NatInDomainConstraint{};
  }
}

// ---- declarations ---------------------------------------------------------------------

void encode(ByteWriter& w, Annotation a) { enumTag(w, a); }
Annotation decodeAnnotation(ByteReader& r) { return readEnum<Annotation>(r, 1); }

void encode(ByteWriter& w, const DefAbstractSort& s) {
  variantTag(w, s);
  if (const auto* p = std::get_if<ParameterDef>(&s)) enumTag(w, p->sort);
}

DefAbstractSort decodeDefAbstractSort(ByteReader& r) {
  switch (r.tag(4)) {
    case 0: return NetworkDef{};
    case 1: return DatasetDef{};
    case 2: return ParameterDef{readEnum<ParameterSort>(r, 2)};
    default: return PostulateDef{};
  }
}

void expectProgHeader(ByteReader& r) {
  auto magic = r.raw(progMagic.size());
  if (!std::equal(magic.begin(), magic.end(), progMagic.begin(), progMagic.end(),
                  [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
    ByteReader::fail("Failed reading: not an encoded program");
  std::int64_t version = r.int64();
  if (version != syntaxFormatVersion)
    ByteReader::fail("Failed reading: program format " + std::to_string(version) + ", expected " +
                     std::to_string(syntaxFormatVersion));
}

// ---- the named tree --------------------------------------------------------------------
//
// Both directions recurse with the tree. Each node kind has its own small
// function so that one level of nesting costs little stack; the writer
// refuses trees deeper than the reader accepts, so it neither exhausts the
// stack nor writes what cannot be read back.

namespace {

void encodeExprAt(ByteWriter& w, const Expr& e, std::size_t depth);

[[gnu::noinline]] void encodeNamedArg(ByteWriter& w, const Arg<Expr>& a, std::size_t depth) {
  encode(w, a.provenance);
  encode(w, a.visibility);
  encode(w, a.relevance);
  encodeExprAt(w, a.expr, depth);
}

[[gnu::noinline]] void encodeNamedBinder(ByteWriter& w, const Binder<Expr>& b, std::size_t depth) {
  encode(w, b.provenance);
  encode(w, b.displayForm);
  encode(w, b.visibility);
  encode(w, b.relevance);
  encodeExprAt(w, b.type, depth);
}

[[noreturn, gnu::noinline]] void tooDeepToEncode() {
  developerError(platform::text("named expression nested deeper than " +
                                std::to_string(ByteReader::defaultDepthLimit) + " levels cannot be encoded"));
}

void encodeExprAt(ByteWriter& w, const Expr& e, std::size_t depth) {
  if (++depth > ByteReader::defaultDepthLimit) tooDeepToEncode();
  w.tag(static_cast<std::uint8_t>(e.index()));
  if (const auto* n = e.as<named::Universe>()) {
    encode(w, n->provenance);
  } else if (const auto* n = e.as<named::UnsafeApp>()) {
    encodeExprAt(w, n->fun, depth);
    w.count(n->args.size());
    for (const auto& a : n->args) encodeNamedArg(w, a, depth);
  } else if (const auto* n = e.as<named::Pi>()) {
    encode(w, n->provenance);
    encodeNamedBinder(w, n->binder, depth);
    encodeExprAt(w, n->body, depth);
  } else if (const auto* n = e.as<named::Builtin>()) {
    encode(w, n->provenance);
    encode(w, n->builtin);
  } else if (const auto* n = e.as<named::Var>()) {
    encode(w, n->provenance);
    w.text(n->name);
  } else if (const auto* n = e.as<named::Hole>()) {
    encode(w, n->provenance);
    w.text(n->name);
  } else if (const auto* n = e.as<named::Let>()) {
    encode(w, n->provenance);
    encodeExprAt(w, n->bound, depth);
    encodeNamedBinder(w, n->binder, depth);
    encodeExprAt(w, n->body, depth);
  } else if (const auto* n = e.as<named::Lam>()) {
    encode(w, n->provenance);
    encodeNamedBinder(w, n->binder, depth);
    encodeExprAt(w, n->body, depth);
  } else if (const auto* n = e.as<named::Record>()) {
    encode(w, n->provenance);
    w.count(n->fields.size());
    for (const auto& [name, value] : n->fields) {
      encode(w, name);
      encodeExprAt(w, value, depth);
    }
  } else {
    const auto* acc = e.as<named::RecordAcc>();
    encode(w, acc->provenance);
    encodeExprAt(w, acc->record, depth);
    encode(w, acc->field);
  }
}

[[gnu::noinline]] Arg<Expr> decodeNamedArg(ByteReader& r) {
  Provenance p = decodeProvenance(r);
  Visibility v = decodeVisibility(r);
  Relevance rel = decodeRelevance(r);
  return Arg<Expr>{std::move(p), v, rel, decodeExpr(r)};
}

[[gnu::noinline]] Binder<Expr> decodeNamedBinder(ByteReader& r) {
  Provenance p = decodeProvenance(r);
  BinderDisplayForm f = decodeBinderDisplayForm(r);
  Visibility v = decodeVisibility(r);
  Relevance rel = decodeRelevance(r);
  return Binder<Expr>{std::move(p), std::move(f), v, rel, decodeExpr(r)};
}

[[gnu::noinline]] Expr decodeApp(ByteReader& r) {
  Expr fun = decodeExpr(r);
  // An argument takes at least its provenance and tags (50 bytes).
  std::size_t n = r.count(50);
  if (n == 0) ByteReader::fail("Failed reading: application without arguments");
  std::vector<Arg<Expr>> args;
  args.reserve(n);
  for (std::size_t i = 0; i < n; ++i) args.push_back(decodeNamedArg(r));
  return mkUnsafeApp(std::move(fun), std::move(args));
}

// Pi (tag 2) and Lam (tag 7).
[[gnu::noinline]] Expr decodeBinding(ByteReader& r, bool pi) {
  Provenance p = decodeProvenance(r);
  Binder<Expr> b = decodeNamedBinder(r);
  Expr body = decodeExpr(r);
  return pi ? mkPi(std::move(p), std::move(b), std::move(body)) : mkLam(std::move(p), std::move(b), std::move(body));
}

[[gnu::noinline]] Expr decodeLeaf(ByteReader& r, std::uint8_t tag) {
  Provenance p = decodeProvenance(r);
  switch (tag) {
    case 0: return mkUniverse(std::move(p));
    case 3: return mkBuiltin(std::move(p), decodeBuiltin(r));
    case 4: return mkVar(std::move(p), r.text());
    default: return mkHoleExpr(std::move(p), r.text());
  }
}

[[gnu::noinline]] Expr decodeLet(ByteReader& r) {
  Provenance p = decodeProvenance(r);
  Expr bound = decodeExpr(r);
  Binder<Expr> b = decodeNamedBinder(r);
  Expr body = decodeExpr(r);
  return mkLet(std::move(p), std::move(bound), std::move(b), std::move(body));
}

[[gnu::noinline]] Expr decodeRecordNode(ByteReader& r) {
  Provenance p = decodeProvenance(r);
  std::size_t n = r.count(40);
  std::vector<std::pair<FieldName, Expr>> fields;
  fields.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    FieldName f = decodeFieldName(r);
    Expr v = decodeExpr(r);
    fields.emplace_back(std::move(f), std::move(v));
  }
  return mkRecord(std::move(p), std::move(fields));
}

[[gnu::noinline]] Expr decodeRecordAccNode(ByteReader& r) {
  Provenance p = decodeProvenance(r);
  Expr rec = decodeExpr(r);
  FieldName f = decodeFieldName(r);
  return mkRecordAcc(std::move(p), std::move(rec), std::move(f));
}

}  // namespace

void encode(ByteWriter& w, const Expr& e) { encodeExprAt(w, e, 0); }

Expr decodeExpr(ByteReader& r) {
  auto nesting = r.nest();
  std::uint8_t tag = r.tag(10);
  switch (tag) {
    case 1: return decodeApp(r);
    case 2: return decodeBinding(r, true);
    case 6: return decodeLet(r);
    case 7: return decodeBinding(r, false);
    case 8: return decodeRecordNode(r);
    case 9: return decodeRecordAccNode(r);
    default: return decodeLeaf(r, tag);
  }
}

}  // namespace quorlan::syntax
