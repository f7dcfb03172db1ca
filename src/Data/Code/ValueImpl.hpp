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

// Frees value nodes and environment cells without recursion. While a release runs, a node or cell
// whose last holder goes is queued on it rather than freed on the spot, so freeing a deep value or
// a long environment is a loop: each node freed lets go of its children, which queue themselves
// if this was their last holder, and the loop frees them in turn.
template <Vocabulary B>
struct ValueRelease {
  // Most releases free a handful of nodes: those are queued here, and only a large release
  // allocates.
  static constexpr std::size_t inlineSlots = 32;
  const ValueNode<B>* inlineValues[inlineSlots];
  std::size_t inlineCount = 0;
  std::vector<const ValueNode<B>*> moreValues;
  std::vector<LocalRc<const EnvCell<B>>> cells;

  // The release running on this thread, if any.
  static ValueRelease*& active() {
    thread_local ValueRelease* current = nullptr;
    return current;
  }

  // When the queue cannot grow (memory has run out, and this may run while a failed allocation
  // unwinds), the node is freed on the spot instead: freeing then recurses, but never throws.
  void queue(const ValueNode<B>* n) noexcept {
    if (inlineCount < inlineSlots) {
      inlineValues[inlineCount++] = n;
      return;
    }
    try {
      moreValues.push_back(n);
    } catch (...) {
      destroy(n);
    }
  }
  const ValueNode<B>* nextValue() {
    if (!moreValues.empty()) {
      const ValueNode<B>* n = moreValues.back();
      moreValues.pop_back();
      return n;
    }
    return inlineCount > 0 ? inlineValues[--inlineCount] : nullptr;
  }

  // Whether letting go of `v` leaves its node to other holders.
  static bool heldElsewhere(const Value<B>& v) { return v.node_ == nullptr || v.node_->holders > 1; }

  // Lets go of `v`'s node, queueing it when this was its last holder.
  void take(Value<B>& v) noexcept {
    const ValueNode<B>* n = std::exchange(v.node_, nullptr);
    if (n != nullptr && --n->holders == 0) queue(n);
  }
  // Lets go of an environment cell; one held only here is queued, so that a long chain of cells
  // is freed one by one.
  void take(LocalRc<const EnvCell<B>>& cell) noexcept {
    if (!cell) return;
    if (cell.use_count() > 1) {
      cell.reset();
      return;
    }
    try {
      cells.push_back(std::move(cell));
    } catch (...) {
      cell.reset();  // freed on the spot, as in `queue`
    }
  }

  // Frees a node no value holds any more. Its fields go with it: a child value whose last holder
  // this was queues itself on the running release.
  static void destroy(const ValueNode<B>* n) {
    switch (n->kind) {
      case ValueKind::VUniverse:
        return destroyAs<vnode::VUniverse<B>>(n);
      case ValueKind::VMeta:
        switch (n->metaShape) {
          case vnode::MetaShape::Bare: return destroyAs<vnode::VMeta<B>>(n);
          case vnode::MetaShape::Applied: return destroyAs<vnode::VMetaApplied<B>>(n);
          case vnode::MetaShape::WithPrefix: return destroyAs<vnode::VMetaWithPrefix<B>>(n);
        }
        return;
      case ValueKind::VFreeVar:
        return destroyAs<vnode::VFreeVar<B>>(n);
      case ValueKind::VBoundVar:
        return destroyAs<vnode::VBoundVar<B>>(n);
      case ValueKind::VBuiltin:
        return destroyAs<vnode::VBuiltin<B>>(n);
      case ValueKind::VLam:
        return destroyAs<vnode::VLam<B>>(n);
      case ValueKind::VPi:
        return destroyAs<vnode::VPi<B>>(n);
      case ValueKind::VRecord:
        return destroyAs<vnode::VRecord<B>>(n);
      case ValueKind::VRecordAcc:
        return destroyAs<vnode::VRecordAcc<B>>(n);
    }
  }
  template <class Alt>
  static void destroyAs(const ValueNode<B>* n) {
    delete static_cast<const ValueNodeOf<B, Alt>*>(n);
  }

  void run() {
    for (;;) {
      if (const ValueNode<B>* n = nextValue()) {
        destroy(n);
      } else if (!cells.empty()) {
        // Dropped at the end of this block; the cell, if this was its last holder, queues its
        // parts here from its destructor.
        LocalRc<const EnvCell<B>> c = std::move(cells.back());
        cells.pop_back();
      } else {
        return;
      }
    }
  }

  // Runs `start` (which queues the first work) as a release of its own, or, inside a running
  // release, on that one.
  template <class F>
  static void within(F&& start) {
    ValueRelease*& current = active();
    if (current != nullptr) {
      start(*current);
      return;
    }
    ValueRelease r;
    current = &r;
    start(r);
    r.run();
    current = nullptr;
  }
};

template <Vocabulary B>
void releaseValueNode(const ValueNode<B>* node) noexcept {
  ValueRelease<B>::within([&](ValueRelease<B>& r) { r.queue(node); });
}

template <Vocabulary B>
EnvCell<B>::~EnvCell() {
  // Usually neither the entry's value nor the rest of the environment goes with the cell (both
  // are held elsewhere too: a closure's environment, the arguments of the application that made
  // the cell); their own destructors then only count down, and no release needs to run.
  if (ValueRelease<B>::heldElsewhere(entry.value) && (!next || next.use_count() > 1)) return;
  ValueRelease<B>::within([&](ValueRelease<B>& r) {
    r.take(entry.value);
    r.take(next);
  });
}

template <Vocabulary B, class Alt, class... Fields>
Value<B> mkValue(Fields&&... fields) {
  return Value<B>(new ValueNodeOf<B, Alt>(std::in_place, std::forward<Fields>(fields)...));
}

}  // namespace detail

// A node's fields are freed by its members' own destructors; a child value whose last holder this
// node was queues itself on the running release (see `detail::ValueRelease`).
template <Vocabulary B, class Alt>
ValueNodeOf<B, Alt>::~ValueNodeOf() = default;

template <Vocabulary B>
Value<B> Value<B>::VUniverse(UniverseLevel level) {
  return detail::mkValue<B, vnode::VUniverse<B>>(level);
}
template <Vocabulary B>
Value<B> Value<B>::VMeta(MetaID meta, Spine<B> spine) {
  if (spine.empty()) return detail::mkValue<B, vnode::VMeta<B>>(meta);
  return detail::mkValue<B, vnode::VMetaApplied<B>>(vnode::VMeta<B>{meta, 0, vnode::MetaShape::Applied},
                                                    std::move(spine));
}
template <Vocabulary B>
Value<B> Value<B>::VMetaOverContext(MetaID meta, std::uint32_t prefix, Provenance p, Spine<B> rest,
                                    BoundEnv<B> prefixEnv) {
  // Without a prefix, nothing reads the provenance or the environment: the narrow node.
  if (prefix == 0 && prefixEnv.empty()) return VMeta(meta, std::move(rest));
  return detail::mkValue<B, vnode::VMetaWithPrefix<B>>(
      vnode::VMetaApplied<B>{{meta, prefix, vnode::MetaShape::WithPrefix}, std::move(rest)}, std::move(p),
      std::move(prefixEnv));
}
template <Vocabulary B>
Value<B> Value<B>::VFreeVar(Identifier identifier, Spine<B> spine) {
  return detail::mkValue<B, vnode::VFreeVar<B>>(std::move(identifier), std::move(spine));
}
template <Vocabulary B>
Value<B> Value<B>::VBoundVar(Lv level, Spine<B> spine) {
  return detail::mkValue<B, vnode::VBoundVar<B>>(level, std::move(spine));
}
template <Vocabulary B>
Value<B> Value<B>::VBuiltin(B builtin, Spine<B> spine) {
  return detail::mkValue<B, vnode::VBuiltin<B>>(std::move(builtin), std::move(spine));
}
template <Vocabulary B>
Value<B> Value<B>::VLam(ValueBinder<B> binder, Closure<B> closure) {
  return detail::mkValue<B, vnode::VLam<B>>(std::move(binder), std::move(closure));
}
template <Vocabulary B>
Value<B> Value<B>::VPi(ValueBinder<B> binder, Closure<B> closure) {
  return detail::mkValue<B, vnode::VPi<B>>(std::move(binder), std::move(closure));
}
template <Vocabulary B>
Value<B> Value<B>::VRecord(Identifier identifier, syntax::FieldMap<Value> fields) {
  return detail::mkValue<B, vnode::VRecord<B>>(std::move(identifier), std::move(fields));
}
template <Vocabulary B>
Value<B> Value<B>::VRecordAcc(Value record, Identifier identifier, FieldName field) {
  return detail::mkValue<B, vnode::VRecordAcc<B>>(std::move(record), std::move(identifier), std::move(field));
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
      showsSpine(out, *MetaSpineView<B>(*v.asVMeta()));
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
  template struct ValueNodeOf<B, vnode::VMetaApplied<B>>; \
  template struct ValueNodeOf<B, vnode::VMetaWithPrefix<B>>; \
  template struct ValueNodeOf<B, vnode::VFreeVar<B>>; \
  template struct ValueNodeOf<B, vnode::VBoundVar<B>>; \
  template struct ValueNodeOf<B, vnode::VBuiltin<B>>; \
  template struct ValueNodeOf<B, vnode::VLam<B>>; \
  template struct ValueNodeOf<B, vnode::VPi<B>>; \
  template struct ValueNodeOf<B, vnode::VRecord<B>>; \
  template struct ValueNodeOf<B, vnode::VRecordAcc<B>>; \
  template class BoundEnv<B>;                                         \
  template void detail::releaseValueNode<B>(const ValueNode<B>*) noexcept; \
  template struct detail::EnvCell<B>;                                 \
  template std::string showValue<B>(const Value<B>&, int);            \
  template std::string showSpine<B>(const Spine<B>&);                 \
  template std::string showClosure<B>(const Closure<B>&, int);        \
  template std::string showEnv<B>(const BoundEnv<B>&);                \
  template std::string showGlued<B>(const GluedExpr<B>&, int);

}  // namespace quorlan
