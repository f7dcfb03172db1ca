/*
 * Turns loss programs and their parts into tagged JSON in two ways that must agree member by
 * member. The `toJSON` overloads recurse over declarations, types and expressions and return a
 * value, taking constructor tags from one shared table. `TextEncoder` walks the same structure but
 * sends each token straight to a stream writer. `LossProgramTextWriter` drives it in a fixed
 * order: construction writes the opening, `add` writes one declaration per call, and `finish`
 * writes the closing. A change to the shape of any constructor has to be made in both walks.
 */
#include "Backend/LossFunction/JSON/Encoding.hpp"

#include <array>
#include <memory>

#include "Platform/JsonGmp.hpp"
#include "Platform/JsonStream.hpp"
#include "Syntax/Rational.hpp"
#include "Syntax/TensorJson.hpp"

namespace quorlan {

using platform::Json;

namespace {

// The tag members and the objects of field-less constructors are built once and shared.
struct Tags {
  // All four arrays are indexed by the numeric value of the constructor's tag, so the constructor
  // tables must list their entries in enumerator order. A new constructor also needs the matching
  // sizes here raised.
  std::array<Json, 7> typeTags;
  std::array<Json, 22> exprTags;
  std::array<Json, 7> typeObjects;  // the complete object, for the field-less constructors
  std::array<Json, 22> exprObjects; // likewise
  Json provenanceTag = Json::string("Provenance");
  Json positionTag = Json::string("Position");
  Json binderTag = Json::string("Binder");
  Json defFunctionTag = Json::string("DefFunction");
  Json mainTag = Json::string("Main");

  Tags() {
    for (std::size_t i = 0; i < typeTags.size(); ++i) {
      typeTags[i] = Json::string(std::string(jTypeConstructors()[i].name));
      typeObjects[i] = Json::object({{"tag", typeTags[i]}});
    }
    for (std::size_t i = 0; i < exprTags.size(); ++i) {
      exprTags[i] = Json::string(std::string(jExprConstructors()[i].name));
      exprObjects[i] = Json::object({{"tag", exprTags[i]}});
    }
  }
};

// The table is built on the first call and lives until the program ends; C++ makes that first
// initialisation thread-safe.
const Tags& tags() {
  static const Tags t;
  return t;
}

Json tagged(const Json& tag, Json contents) { return Json::object({{"tag", tag}, {"contents", std::move(contents)}}); }

Json jsonOfRatio(const mpq_class& q) { return platform::jsonRational(q); }

}  // namespace

Json toJSON(const syntax::Provenance& p) {
  const syntax::Range& r = p.range;
  return tagged(tags().provenanceTag,
                Json::array({Json::integer(r.start.posLine), Json::integer(r.start.posColumn),
                             Json::integer(r.end.posLine), Json::integer(r.end.posColumn)}));
}

// Unlike the other encodings, a position has no "contents": its two numbers sit beside the tag as
// named members.
Json toJSON(const syntax::Position& p) {
  return Json::object({{"tag", tags().positionTag},
                       {"posLine", Json::integer(p.posLine)},
                       {"posColumn", Json::integer(p.posColumn)}});
}

Json toJSON(const JType& t) {
  const Tags& k = tags();
  auto i = static_cast<std::size_t>(t.tag);
  switch (t.tag) {
    // Two fields go into an array, while the single field of `TensorType` below is the contents
    // itself. `TypeVar` nests a list, giving [name, [args]], and the inner array is present even
    // when there are no arguments.
    case JTypeTag::Pi: return tagged(k.typeTags[i], Json::array({toJSON(t.types[0]), toJSON(t.types[1])}));
    case JTypeTag::TensorType: return tagged(k.typeTags[i], toJSON(t.types[0]));
    case JTypeTag::TypeVar: return tagged(k.typeTags[i], Json::array({Json::string(t.name), toJSONList(t.args)}));
    default: return k.typeObjects[i];
  }
}

Json toJSON(const JBinder& b) {
  return tagged(tags().binderTag, Json::array({toJSON(b.provenance), Json::string(b.name), toJSON(b.type)}));
}

Json toJSON(const JExpr& e) {
  const Tags& k = tags();
  auto i = static_cast<std::size_t>(e.tag);
  const JConstructorInfo& info = constructorInfo(e.tag);
  switch (info.fields) {
    case JFields::None: return k.exprObjects[i];
    case JFields::Operands: {
      // The constructor's declared arity decides the shape, not the number of operands held. An
      // arity of 1 gives "contents": x, whereas a `List` constructor holding one element gives
      // "contents": [x].
      if (info.arity == 1) return tagged(k.exprTags[i], toJSON(e.operands[0]));
      return tagged(k.exprTags[i], toJSONList(e.operands));
    }
    case JFields::NameArgs:
      return tagged(k.exprTags[i], Json::array({Json::string(e.name), toJSONList(e.operands)}));
    case JFields::List: return tagged(k.exprTags[i], toJSONList(e.operands));
    case JFields::Integer: return tagged(k.exprTags[i], Json::integer(e.integer));
    case JFields::Tensor: return tagged(k.exprTags[i], syntax::tensorToJson(*e.tensor, jsonOfRatio));
    case JFields::BinderBody:
      return tagged(k.exprTags[i], Json::array({toJSON(*e.binder), toJSON(e.operands.front())}));
  }
  // Each listed kind of field has returned by now; this return covers a value outside the
  // enumerators.
  return k.exprObjects[i];
}

Json toJSON(const JDecl& d) {
  return tagged(tags().defFunctionTag,
                Json::array({toJSON(d.provenance), Json::string(d.name), toJSON(d.type), toJSON(d.body)}));
}

Json toJSON(const JProg& p) { return tagged(tags().mainTag, toJSONList(p.decls)); }

namespace {

// Writes the text of `toJSON` piece by piece, without building the value: the members of every
// object come in descending key order ("tag" before "contents"), as the layout wants them.
class TextEncoder {
 public:
  explicit TextEncoder(platform::JsonStreamWriter& w) : w_(w) {}

  // The program's opening, its declarations one at a time, and its closing.
  void begin() {
    // Leaves the "Main" object and its array open, so that declarations can follow as elements
    // until `end` closes both.
    open("Main");
    w_.beginArray();
  }
  void decl(const JDecl& d) {
    // `named` leaves its array open after provenance, name and type; the body becomes the fourth
    // element before array and object are closed.
    named("DefFunction", d.provenance, d.name, d.type);
    expr(d.body);
    w_.endArray();
    w_.endObject();
  }
  void end() {
    w_.endArray();
    w_.endObject();
  }

 private:
  // Stops right after the "contents" key. The caller must write exactly one value next and then
  // end the object.
  void open(std::string_view tag) {
    w_.beginObject();
    w_.key("tag");
    w_.string(tag);
    w_.key("contents");
  }
  void fieldless(std::string_view tag) {
    w_.beginObject();
    w_.key("tag");
    w_.string(tag);
    w_.endObject();
  }

  void provenance(const syntax::Provenance& p) {
    const syntax::Range& r = p.range;
    open("Provenance");
    w_.beginArray();
    w_.integer(r.start.posLine);
    w_.integer(r.start.posColumn);
    w_.integer(r.end.posLine);
    w_.integer(r.end.posColumn);
    w_.endArray();
    w_.endObject();
  }

  // The first fields of a declaration and of a binder, in an array left open.
  void named(std::string_view tag, const syntax::Provenance& p, const std::string& name, const JType& t) {
    open(tag);
    w_.beginArray();
    provenance(p);
    w_.string(name);
    type(t);
  }

  void binder(const JBinder& b) {
    named("Binder", b.provenance, b.name, b.type);
    w_.endArray();
    w_.endObject();
  }

  // Mirrors `toJSON` for types. Cases that call `open` share the `endObject` after the switch,
  // while a type without fields closes its own object and returns early.
  void type(const JType& t) {
    const std::string_view tag = constructorInfo(t.tag).name;
    switch (t.tag) {
      case JTypeTag::Pi:
        open(tag);
        w_.beginArray();
        type(t.types[0]);
        type(t.types[1]);
        w_.endArray();
        break;
      case JTypeTag::TensorType:
        open(tag);
        type(t.types[0]);
        break;
      case JTypeTag::TypeVar:
        open(tag);
        w_.beginArray();
        w_.string(t.name);
        exprs(t.args);
        w_.endArray();
        break;
      default: fieldless(tag); return;
    }
    w_.endObject();
  }

  void exprs(const std::vector<JExpr>& es) {
    w_.beginArray();
    for (const JExpr& e : es) expr(e);
    w_.endArray();
  }

  void expr(const JExpr& e) {
    const JConstructorInfo& info = constructorInfo(e.tag);
    // Tested before `open`, because `open` would already have written a "contents" key that such a
    // constructor must not have.
    if (info.fields == JFields::None) {
      fieldless(info.name);
      return;
    }
    open(info.name);
    switch (info.fields) {
      case JFields::None: break;
      case JFields::Operands:
        // The same arity test as in `toJSON`: a single operand is written bare, several are
        // written as an array.
        if (info.arity == 1)
          expr(e.operands[0]);
        else
          exprs(e.operands);
        break;
      case JFields::NameArgs:
        w_.beginArray();
        w_.string(e.name);
        exprs(e.operands);
        w_.endArray();
        break;
      case JFields::List: exprs(e.operands); break;
      case JFields::Integer: w_.integer(e.integer); break;
      // Tensors are small beside the program: their value form is built and written.
      case JFields::Tensor: w_.value(syntax::tensorToJson(*e.tensor, jsonOfRatio)); break;
      case JFields::BinderBody:
        w_.beginArray();
        binder(*e.binder);
        expr(e.operands.front());
        w_.endArray();
        break;
    }
    w_.endObject();
  }

  platform::JsonStreamWriter& w_;
};

}  // namespace

struct LossProgramTextWriter::Impl {
  explicit Impl(const std::function<void(std::string_view)>& sink) : writer(platform::prettyJSONConfig, sink), encoder(writer) {}
  // Declared before `encoder`, which keeps a reference to it: members are initialised in
  // declaration order and destroyed in reverse.
  platform::JsonStreamWriter writer;
  TextEncoder encoder;
};

LossProgramTextWriter::LossProgramTextWriter(const std::function<void(std::string_view)>& sink)
    : impl_(std::make_unique<Impl>(sink)) {
  impl_->encoder.begin();
}

// Defined here, where `Impl` is a complete type, because `unique_ptr` needs that to delete it.
LossProgramTextWriter::~LossProgramTextWriter() = default;

void LossProgramTextWriter::add(const JDecl& d) { impl_->encoder.decl(d); }

// Call once, after the last `add`. The destructor does not do this, so a writer dropped earlier
// leaves the text without its closing brackets.
void LossProgramTextWriter::finish() {
  impl_->encoder.end();
  impl_->writer.finish();
}

void writeLossProgramText(const JProg& p, const std::function<void(std::string_view)>& sink) {
  LossProgramTextWriter writer(sink);
  // An empty program skips the loop and still yields a complete "Main" object with an empty array.
  for (const JDecl& d : p.decls) writer.add(d);
  writer.finish();
}

std::string lossProgramText(const JProg& p) {
  std::string text;
  writeLossProgramText(p, [&text](std::string_view chunk) { text += chunk; });
  return text;
}

}  // namespace quorlan
