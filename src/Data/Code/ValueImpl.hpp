#pragma once
// Definitions of Value.hpp, for the .cpp that instantiates them for a vocabulary.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Data/Code/ExprImpl.hpp"
#include "Data/Code/Value.hpp"

namespace quorlan {

namespace detail {

// Releases values and environment cells without recursion: the last holder of a node moves its
// children onto these lists before the node goes, so each release is shallow.
template <Vocabulary B>
struct ValueRelease {
  std::vector<std::shared_ptr<const ValueNode<B>>> values;
  std::vector<std::shared_ptr<const EnvCell<B>>> cells;

  // A child that another holder keeps is let go at once: it is not freed here, so it needs no
  // place on the work list. Only a child this node holds alone is queued, to be emptied before it
  // is freed; most released nodes (a spine of shared types and instances) then queue nothing and
  // the work lists allocate nothing.
  void take(Value<B>& v) {
    if (!v.node_) return;
    if (v.node_.use_count() > 1) {
      v.node_.reset();
      return;
    }
    values.push_back(std::move(v.node_));
  }
  void take(BoundEnv<B>& env) {
    if (!env.head_) return;
    if (env.head_.use_count() > 1) {
      env.head_.reset();
      return;
    }
    cells.push_back(std::move(env.head_));
  }
  void take(Spine<B>& spine) {
    for (auto& a : spine) {
      if (!a.expr.node_) continue;
      if (a.expr.node_.use_count() > 1) {
        a.expr.node_.reset();
        continue;
      }
      // Room for the rest of the spine at once, rather than growing one child at a time; still
      // geometric, since the list may hold the spines of many nodes.
      if (values.capacity() - values.size() < spine.size())
        values.reserve(std::max(values.size() + spine.size(), 2 * values.capacity()));
      values.push_back(std::move(a.expr.node_));
    }
  }

  void takeChildren(vnode::VMeta<B>& n) { take(n.spine); }
  void takeChildren(vnode::VFreeVar<B>& n) { take(n.spine); }
  void takeChildren(vnode::VBoundVar<B>& n) { take(n.spine); }
  void takeChildren(vnode::VBuiltin<B>& n) { take(n.spine); }
  void takeChildren(vnode::VLam<B>& n) {
    take(n.binder.type);
    take(n.closure.env);
  }
  void takeChildren(vnode::VPi<B>& n) {
    take(n.binder.type);
    take(n.closure.env);
  }
  void takeChildren(vnode::VRecord<B>& n) {
    // The node is being released, and was never const: emptying its fields is sound.
    auto& entries = const_cast<std::vector<std::pair<FieldName, Value<B>>>&>(n.fields.entries());
    for (auto& e : entries) take(e.second);
  }
  void takeChildren(vnode::VRecordAcc<B>& n) { take(n.record); }
  void takeChildren(vnode::VUniverse<B>&) {}

  // Empties a node whose last holder is about to let it go; it was created non-const.
  void takeChildrenOf(const ValueNode<B>& n) {
    auto take = [&](auto* tag) {
      using Alt = std::remove_pointer_t<decltype(tag)>;
      takeChildren(const_cast<ValueNodeOf<B, Alt>&>(static_cast<const ValueNodeOf<B, Alt>&>(n)).alt);
    };
    switch (n.kind) {
      case ValueKind::VUniverse:
        return;
      case ValueKind::VMeta:
        return take(static_cast<vnode::VMeta<B>*>(nullptr));
      case ValueKind::VFreeVar:
        return take(static_cast<vnode::VFreeVar<B>*>(nullptr));
      case ValueKind::VBoundVar:
        return take(static_cast<vnode::VBoundVar<B>*>(nullptr));
      case ValueKind::VBuiltin:
        return take(static_cast<vnode::VBuiltin<B>*>(nullptr));
      case ValueKind::VLam:
        return take(static_cast<vnode::VLam<B>*>(nullptr));
      case ValueKind::VPi:
        return take(static_cast<vnode::VPi<B>*>(nullptr));
      case ValueKind::VRecord:
        return take(static_cast<vnode::VRecord<B>*>(nullptr));
      case ValueKind::VRecordAcc:
        return take(static_cast<vnode::VRecordAcc<B>*>(nullptr));
    }
  }

  void takeChildren(EnvCell<B>& c) {
    take(c.entry.value);
    if (c.next) cells.push_back(std::move(c.next));
  }

  void run() {
    while (!values.empty() || !cells.empty()) {
      if (!values.empty()) {
        std::shared_ptr<const ValueNode<B>> n = std::move(values.back());
        values.pop_back();
        if (n.use_count() == 1) takeChildrenOf(*n);
      } else {
        std::shared_ptr<const EnvCell<B>> c = std::move(cells.back());
        cells.pop_back();
        if (c.use_count() == 1) takeChildren(const_cast<EnvCell<B>&>(*c));
      }
    }
  }
};

template <Vocabulary B>
EnvCell<B>::~EnvCell() {
  ValueRelease<B> r;
  r.takeChildren(*this);
  r.run();
}

}  // namespace detail

template <Vocabulary B, class Alt>
ValueNodeOf<B, Alt>::~ValueNodeOf() {
  detail::ValueRelease<B> r;
  r.takeChildren(alt);
  r.run();
}

namespace detail {
template <Vocabulary B, class Alt>
Value<B> mkValue(Alt alt) {
  return Value<B>(std::make_shared<const ValueNodeOf<B, Alt>>(std::move(alt)));
}
}  // namespace detail

template <Vocabulary B>
Value<B> Value<B>::VUniverse(UniverseLevel level) {
  return detail::mkValue<B>(vnode::VUniverse<B>{level});
}
template <Vocabulary B>
Value<B> Value<B>::VMeta(MetaID meta, Spine<B> spine) {
  return detail::mkValue<B>(vnode::VMeta<B>{meta, std::move(spine)});
}
template <Vocabulary B>
Value<B> Value<B>::VFreeVar(Identifier identifier, Spine<B> spine) {
  return detail::mkValue<B>(vnode::VFreeVar<B>{std::move(identifier), std::move(spine)});
}
template <Vocabulary B>
Value<B> Value<B>::VBoundVar(Lv level, Spine<B> spine) {
  return detail::mkValue<B>(vnode::VBoundVar<B>{level, std::move(spine)});
}
template <Vocabulary B>
Value<B> Value<B>::VBuiltin(B builtin, Spine<B> spine) {
  return detail::mkValue<B>(vnode::VBuiltin<B>{std::move(builtin), std::move(spine)});
}
template <Vocabulary B>
Value<B> Value<B>::VLam(ValueBinder<B> binder, Closure<B> closure) {
  return detail::mkValue<B>(vnode::VLam<B>{std::move(binder), std::move(closure)});
}
template <Vocabulary B>
Value<B> Value<B>::VPi(ValueBinder<B> binder, Closure<B> closure) {
  return detail::mkValue<B>(vnode::VPi<B>{std::move(binder), std::move(closure)});
}
template <Vocabulary B>
Value<B> Value<B>::VRecord(Identifier identifier, syntax::FieldMap<Value> fields) {
  return detail::mkValue<B>(vnode::VRecord<B>{std::move(identifier), std::move(fields)});
}
template <Vocabulary B>
Value<B> Value<B>::VRecordAcc(Value record, Identifier identifier, FieldName field) {
  return detail::mkValue<B>(vnode::VRecordAcc<B>{std::move(record), std::move(identifier), std::move(field)});
}

// ---- Debug display ----------------------------------------------------------------------------

namespace detail {

template <Vocabulary B>
void showsValue(std::string& out, const Value<B>& v, int prec);

template <Vocabulary B>
void showsSpine(std::string& out, const Spine<B>& spine) {
  out += '[';
  for (std::size_t i = 0; i < spine.size(); ++i) {
    if (i > 0) out += ',';
    const auto& a = spine[i];
    showsArgHead(out, a);
    showsValue(out, a.expr, 11);
  }
  out += ']';
}

template <Vocabulary B>
void showsValueBinder(std::string& out, const ValueBinder<B>& b) {
  out += '(';
  showsBinderHead(out, b);
  out += ' ';
  showsValue(out, b.type, 11);
  out += ')';
}

template <Vocabulary B>
void showsEnv(std::string& out, const BoundEnv<B>& env) {
  out += '[';
  bool first = true;
  for (const auto& entry : env) {
    if (!first) out += ',';
    first = false;
    out += '(';
    showsBinderHead(out, entry.binder);
    out += " (),";
    showsValue(out, entry.value, 0);
    out += ')';
  }
  out += ']';
}

template <Vocabulary B>
void showsClosure(std::string& out, const Closure<B>& c, int prec) {
  if (prec >= 11) out += '(';
  out += "Closure ";
  showsEnv(out, c.env);
  out += ' ';
  showsExpr(out, c.body, 11);
  if (prec >= 11) out += ')';
}

template <Vocabulary B>
void showsValue(std::string& out, const Value<B>& v, int prec) {
  if (prec >= 11) out += '(';
  switch (v.kind()) {
    case ValueKind::VUniverse:
      out += "VUniverse ";
      out += showUniverseLevel(v.asVUniverse()->level, 11);
      break;
    case ValueKind::VMeta:
      out += "VMeta ";
      out += showMetaID(v.asVMeta()->meta, 11);
      out += ' ';
      showsSpine(out, v.asVMeta()->spine);
      break;
    case ValueKind::VFreeVar:
      out += "VFreeVar ";
      out += syntax::showIdentifier(v.asVFreeVar()->identifier, 11);
      out += ' ';
      showsSpine(out, v.asVFreeVar()->spine);
      break;
    case ValueKind::VBoundVar:
      out += "VBoundVar ";
      out += showLv(v.asVBoundVar()->level, 11);
      out += ' ';
      showsSpine(out, v.asVBoundVar()->spine);
      break;
    case ValueKind::VBuiltin:
      out += "VBuiltin ";
      out += BuiltinTraits<B>::show(v.asVBuiltin()->builtin, 11);
      out += ' ';
      showsSpine(out, v.asVBuiltin()->spine);
      break;
    case ValueKind::VLam:
      out += "VLam ";
      showsValueBinder(out, v.asVLam()->binder);
      out += ' ';
      showsClosure(out, v.asVLam()->closure, 11);
      break;
    case ValueKind::VPi:
      out += "VPi ";
      showsValueBinder(out, v.asVPi()->binder);
      out += ' ';
      showsClosure(out, v.asVPi()->closure, 11);
      break;
    case ValueKind::VRecord: {
      const auto& r = *v.asVRecord();
      out += "VRecord ";
      out += syntax::showIdentifier(r.identifier, 11);
      out += " (fromList [";
      bool first = true;
      for (const auto& [name, x] : r.fields.entries()) {
        if (!first) out += ',';
        first = false;
        showsRecordField(out, name, x, showsValue<B>);
      }
      out += "])";
      break;
    }
    case ValueKind::VRecordAcc: {
      const auto& r = *v.asVRecordAcc();
      out += "VRecordAcc ";
      showsValue(out, r.record, 11);
      showsRecordAccTail(out, r.identifier, r.field);
      break;
    }
  }
  if (prec >= 11) out += ')';
}

}  // namespace detail

template <Vocabulary B>
std::string showValue(const Value<B>& v, int prec) {
  std::string out;
  detail::showsValue(out, v, prec);
  return out;
}

template <Vocabulary B>
std::string showSpine(const Spine<B>& spine) {
  std::string out;
  detail::showsSpine<B>(out, spine);
  return out;
}

template <Vocabulary B>
std::string showClosure(const Closure<B>& c, int prec) {
  std::string out;
  detail::showsClosure(out, c, prec);
  return out;
}

template <Vocabulary B>
std::string showEnv(const BoundEnv<B>& env) {
  std::string out;
  detail::showsEnv(out, env);
  return out;
}

template <Vocabulary B>
std::string showGlued(const GluedExpr<B>& g, int prec) {
  std::string out;
  if (prec >= 11) out += '(';
  out += "Glued {unnormalised = ";
  showsExpr(out, g.unnormalised, 0);
  out += ", normalised = ";
  detail::showsValue(out, g.normalised, 0);
  out += '}';
  if (prec >= 11) out += ')';
  return out;
}

#define QUORLAN_INSTANTIATE_VALUE(B)                                  \
  template class Value<B>;                                            \
  template struct ValueNodeOf<B, vnode::VUniverse<B>>; \
  template struct ValueNodeOf<B, vnode::VMeta<B>>; \
  template struct ValueNodeOf<B, vnode::VFreeVar<B>>; \
  template struct ValueNodeOf<B, vnode::VBoundVar<B>>; \
  template struct ValueNodeOf<B, vnode::VBuiltin<B>>; \
  template struct ValueNodeOf<B, vnode::VLam<B>>; \
  template struct ValueNodeOf<B, vnode::VPi<B>>; \
  template struct ValueNodeOf<B, vnode::VRecord<B>>; \
  template struct ValueNodeOf<B, vnode::VRecordAcc<B>>; \
  template class BoundEnv<B>;                                         \
  template struct detail::EnvCell<B>;                                 \
  template std::string showValue<B>(const Value<B>&, int);            \
  template std::string showSpine<B>(const Spine<B>&);                 \
  template std::string showClosure<B>(const Closure<B>&, int);        \
  template std::string showEnv<B>(const BoundEnv<B>&);                \
  template std::string showGlued<B>(const GluedExpr<B>&, int);

}  // namespace quorlan
