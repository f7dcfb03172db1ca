#include "Syntax/Encode.hpp"

#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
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

namespace {

// The difference a - b and the sum a + d in 64-bit two's complement, wrapping, so that any two
// positions have a difference that gives one back from the other.
std::int64_t minus(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
std::int64_t plus(std::int64_t a, std::int64_t d) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(d));
}

// A provenance's header byte: how its origin, start and end follow.
//   bits 0-1  origin: none; the last provenance's; the table's entry of the number that follows;
//             a new one that follows (module path, file path) and joins the table
//   bits 2-3  start: the last provenance's; its line with the column moved by the difference that
//             follows; the line moved by the difference that follows, then the column; line 0
//             column 0
//   bits 4-5  end: the start; the start's line with the column moved by the difference that
//             follows; the start's line moved by the difference that follows, then the column; the
//             last provenance's end
//   bits 6-7  zero
// "The last provenance" is the last one written before in the stream that is not empty; before
// the first, the empty provenance. The empty provenance is always the header `emptyProvenance`
// alone, and leaves the last provenance as it was: empty ones come between the arguments of
// nearly every stored application, and would otherwise make the next one spell out its origin and
// line again. Differences and columns are varInts.
enum : std::uint8_t {
  originNone = 0,
  originLast = 1,
  originFromTable = 2,
  originNew = 3,
  startLast = 0 << 2,
  startColumn = 1 << 2,
  startLine = 2 << 2,
  startZero = 3 << 2,
  endAtStart = 0 << 4,
  endColumn = 1 << 4,
  endLine = 2 << 4,
  endLast = 3 << 4,
  emptyProvenance = originNone | startZero | endAtStart,
};

bool isEmptyOrigin(const Origin* o) { return o == nullptr || (o->modulePath.empty() && o->filePath.empty()); }

// What a writer keeps across the provenances and identifiers of its stream.
struct NameWriting {
  Range lastRange;
  // The last provenance's origin by its number in `origins` and its address, or -1 and null for
  // none.
  std::ptrdiff_t lastOrigin = -1;
  const Origin* lastOriginAddress = nullptr;
  // The origins written, in order, and the number of each address met. Origins live as long as
  // the process, so an address stays theirs while the writer lives.
  std::vector<const Origin*> origins;
  std::unordered_map<const Origin*, std::size_t> originByAddress;
  std::map<Identifier, std::size_t> identifiers;

  // The origin's number, and whether it is new to the table. An origin equal to one already
  // written under another address is the same entry.
  std::pair<std::size_t, bool> originNumber(const Origin* origin) {
    if (origin == lastOriginAddress) return {static_cast<std::size_t>(lastOrigin), false};
    if (auto found = originByAddress.find(origin); found != originByAddress.end()) return {found->second, false};
    std::size_t n = 0;
    while (n < origins.size() && !(*origins[n] == *origin)) ++n;
    const bool isNew = n == origins.size();
    if (isNew) origins.push_back(origin);
    originByAddress.emplace(origin, n);
    return {n, isNew};
  }
};

// What a reader keeps across the provenances and identifiers of its stream.
struct NameReading {
  Range lastRange;
  const Origin* lastOrigin = nullptr;
  std::vector<const Origin*> origins;
  std::vector<Identifier> identifiers;
};

void writeModulePath(ByteWriter& w, const ModulePath& path) {
  w.varCount(path.size());
  for (const Module& m : path) encode(w, m);
}

ModulePath readModulePath(ByteReader& r) {
  // A module takes at least its tag.
  std::size_t n = r.varCount();
  ModulePath path;
  path.reserve(n);
  for (std::size_t i = 0; i < n; ++i) path.push_back(decodeModule(r));
  return path;
}

// A start (from the last start) or an end (from its start) written relative to `base`, in the
// header's two bits for it: 1, on the base's line with the column moved by a difference; 2, on a
// line moved by a difference, with its own column. The other two values need nothing written.
constexpr std::uint8_t columnMoved = 1;
constexpr std::uint8_t lineMoved = 2;

void writeRelative(ByteWriter& w, std::uint8_t how, const Position& p, const Position& base) {
  if (how == columnMoved) {
    w.varInt(minus(p.posColumn, base.posColumn));
  } else if (how == lineMoved) {
    w.varInt(minus(p.posLine, base.posLine));
    w.varInt(p.posColumn);
  }
}

// A line or column read back: one that no position holds makes the stream unreadable, as every
// position written fits.
std::int32_t positionNumber(std::int64_t n, const char* what) {
  if (n < std::numeric_limits<std::int32_t>::min() || n > maxPositionNumber)
    ByteReader::fail(std::string("Failed reading: ") + what + " " + std::to_string(n) + " out of range");
  return static_cast<std::int32_t>(n);
}

Position readRelative(ByteReader& r, std::uint8_t how, const Position& base) {
  if (how == columnMoved) return Position{base.posLine, positionNumber(plus(base.posColumn, r.varInt()), "column")};
  const std::int32_t line = positionNumber(plus(base.posLine, r.varInt()), "line");
  return Position{line, positionNumber(r.varInt(), "column")};
}

}  // namespace

void encode(ByteWriter& w, const Provenance& p) {
  if (p.isEmpty()) {
    w.byte(emptyProvenance);
    return;
  }
  NameWriting& s = w.state<NameWriting>();
  const Position& start = p.range.start;
  const Position& end = p.range.end;
  std::uint8_t header = 0;
  std::ptrdiff_t origin = -1;
  bool newOrigin = false;
  if (!isEmptyOrigin(p.origin)) {
    auto [n, isNew] = s.originNumber(p.origin);
    origin = static_cast<std::ptrdiff_t>(n);
    newOrigin = isNew;
    header = isNew ? originNew : origin == s.lastOrigin ? originLast : originFromTable;
  }
  const Position& lastStart = s.lastRange.start;
  if (start == lastStart) header |= startLast;
  else if (start == Position{}) header |= startZero;
  else if (start.posLine == lastStart.posLine) header |= startColumn;
  else header |= startLine;
  if (end == start) header |= endAtStart;
  else if (end == s.lastRange.end) header |= endLast;
  else if (end.posLine == start.posLine) header |= endColumn;
  else header |= endLine;
  w.byte(header);

  if (newOrigin) {
    writeModulePath(w, p.origin->modulePath);
    w.varText(p.origin->filePath);
  } else if ((header & 3) == originFromTable) {
    w.varCount(static_cast<std::size_t>(origin));
  }
  writeRelative(w, (header >> 2) & 3, start, lastStart);
  writeRelative(w, (header >> 4) & 3, end, start);
  s.lastRange = p.range;
  s.lastOrigin = origin;
  s.lastOriginAddress = origin < 0 ? nullptr : p.origin;
}

Provenance decodeProvenance(ByteReader& r) {
  NameReading& s = r.state<NameReading>();
  const std::uint8_t header = r.byte();
  if (header == emptyProvenance) return Provenance{};
  if (header >= 0x40) ByteReader::fail("Failed reading: invalid provenance header");
  const Origin* origin = nullptr;
  switch (header & 3) {
    case originNone: break;
    case originLast: origin = s.lastOrigin; break;
    case originFromTable: {
      const std::uint64_t n = r.varUint();
      if (n >= s.origins.size()) ByteReader::fail("Failed reading: origin " + std::to_string(n) + " not yet written");
      origin = s.origins[n];
      break;
    }
    default: {
      ModulePath path = readModulePath(r);
      std::string_view file = r.varText();
      if (path.empty() && file.empty()) ByteReader::fail("Failed reading: an empty origin written out");
      origin = mkOrigin(std::move(path), std::string(file));
      s.origins.push_back(origin);
      break;
    }
  }
  Position start;
  switch (header & 0x0C) {
    case startLast: start = s.lastRange.start; break;
    case startZero: break;
    default: start = readRelative(r, (header >> 2) & 3, s.lastRange.start);
  }
  Position end;
  switch (header & 0x30) {
    case endAtStart: end = start; break;
    case endLast: end = s.lastRange.end; break;
    default: end = readRelative(r, (header >> 4) & 3, start);
  }
  s.lastRange = Range{start, end};
  s.lastOrigin = origin;
  return Provenance{Range{start, end}, origin};
}

void encode(ByteWriter& w, const Module& m) {
  variantTag(w, m);
  if (const auto* rm = std::get_if<RecordModule>(&m)) w.varText(rm->text);
}

Module decodeModule(ByteReader& r) {
  switch (r.tag(3)) {
    case 0: return User{};
    case 1: return StdLib{};
    default: return RecordModule{std::string(r.varText())};
  }
}

// An identifier is its number in the stream's table plus one, or 0 followed by its module path
// and name the first time.
void encode(ByteWriter& w, const Identifier& id) {
  NameWriting& s = w.state<NameWriting>();
  auto [at, isNew] = s.identifiers.emplace(id, s.identifiers.size());
  if (!isNew) {
    w.varCount(at->second + 1);
    return;
  }
  w.varCount(0);
  writeModulePath(w, id.modulePath);
  w.varText(id.name);
}

Identifier decodeIdentifier(ByteReader& r) {
  NameReading& s = r.state<NameReading>();
  const std::uint64_t n = r.varUint();
  if (n > 0) {
    if (n > s.identifiers.size())
      ByteReader::fail("Failed reading: identifier " + std::to_string(n - 1) + " not yet written");
    return s.identifiers[n - 1];
  }
  ModulePath path = readModulePath(r);
  std::string name(r.varText());
  s.identifiers.push_back(Identifier{path, name});
  return Identifier{std::move(path), std::move(name)};
}

void encode(ByteWriter& w, const FieldName& f) {
  encode(w, f.provenance);
  w.varText(f.name);
}

FieldName decodeFieldName(ByteReader& r) {
  Provenance p = decodeProvenance(r);
  std::string name(r.varText());
  return FieldName{std::move(p), std::move(name)};
}

namespace {
constexpr std::uint8_t insertedFlag = 4;
constexpr std::uint8_t irrelevantFlag = 8;
}  // namespace

void encodeFlags(ByteWriter& w, Visibility v, Relevance rel) {
  std::uint8_t b = static_cast<std::uint8_t>(v.kind);
  if (v.kind != VisibilityKind::Explicit && v.inserted) b |= insertedFlag;
  if (rel == Irrelevant) b |= irrelevantFlag;
  w.byte(b);
}

std::pair<Visibility, Relevance> decodeFlags(ByteReader& r) {
  const std::uint8_t b = r.byte();
  const std::uint8_t kind = b & 3;
  // Every other bit clear, a kind of the three, and no inserted flag on an explicit one.
  if ((b & ~0x0F) != 0 || kind == 3 || (kind == 0 && (b & insertedFlag) != 0))
    ByteReader::fail(std::string(platform::unknownConstructorMessage));
  const Visibility v = kind == 0 ? Explicit : Visibility{static_cast<VisibilityKind>(kind), (b & insertedFlag) != 0};
  return {v, (b & irrelevantFlag) != 0 ? Irrelevant : Relevant};
}

void encodeArgHead(ByteWriter& w, const Provenance& p, Visibility v, Relevance rel) {
  encode(w, p);
  encodeFlags(w, v, rel);
}

ArgHead decodeArgHead(ByteReader& r) {
  ArgHead h;
  h.provenance = decodeProvenance(r);
  std::tie(h.visibility, h.relevance) = decodeFlags(r);
  return h;
}

void encodeBinderHead(ByteWriter& w, const Provenance& p, const BinderDisplayForm& f, Visibility v, Relevance rel) {
  encode(w, p);
  encode(w, f);
  encodeFlags(w, v, rel);
}

BinderHead decodeBinderHead(ByteReader& r) {
  BinderHead h;
  h.provenance = decodeProvenance(r);
  h.displayForm = decodeBinderDisplayForm(r);
  std::tie(h.visibility, h.relevance) = decodeFlags(r);
  return h;
}

// One byte: the naming form's position (0 to 2), plus 4 when foldable; then the name, if any.
void encode(ByteWriter& w, const BinderDisplayForm& f) {
  w.byte(static_cast<std::uint8_t>(f.namingForm.index() | (f.foldable ? 4 : 0)));
  if (auto n = nameOf(f.namingForm)) w.varText(*n);
}

BinderDisplayForm decodeBinderDisplayForm(ByteReader& r) {
  const std::uint8_t b = r.byte();
  if (b >= 8 || (b & 3) == 3) ByteReader::fail(std::string(platform::unknownConstructorMessage));
  BinderNamingForm form;
  switch (b & 3) {
    case 0: form = OnlyName{std::string(r.varText())}; break;
    case 1: form = NameAndType{std::string(r.varText())}; break;
    default: form = OnlyType{}; break;
  }
  return BinderDisplayForm{std::move(form), (b & 4) != 0};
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

void writeProgHeader(ByteWriter& w) {
  w.raw({reinterpret_cast<const std::uint8_t*>(progMagic.data()), progMagic.size()});
  w.int64(syntaxFormatVersion);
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
  encodeArgHead(w, a.provenance, a.visibility, a.relevance);
  encodeExprAt(w, a.expr, depth);
}

[[gnu::noinline]] void encodeNamedBinder(ByteWriter& w, const Binder<Expr>& b, std::size_t depth) {
  encodeBinderHead(w, b.provenance, b.displayForm, b.visibility, b.relevance);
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
    w.varCount(n->args.size());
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
    w.varCount(n->fields.size());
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
  ArgHead h = decodeArgHead(r);
  return Arg<Expr>{std::move(h.provenance), h.visibility, h.relevance, decodeExpr(r)};
}

[[gnu::noinline]] Binder<Expr> decodeNamedBinder(ByteReader& r) {
  BinderHead h = decodeBinderHead(r);
  return Binder<Expr>{std::move(h.provenance), std::move(h.displayForm), h.visibility, h.relevance, decodeExpr(r)};
}

[[gnu::noinline]] Expr decodeApp(ByteReader& r) {
  Expr fun = decodeExpr(r);
  // An argument takes at least its provenance, flags and expression's tag.
  std::size_t n = r.varCount(3);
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
  // A field takes at least its provenance, name length and expression's tag.
  std::size_t n = r.varCount(3);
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
