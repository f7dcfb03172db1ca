#pragma once
// The identity of a value's node, for passes that walk values as the graphs they are. Values share
// their sub-values (a `let`, or a function such as `double v = v + v` applied to its own result),
// so a walk that treats them as trees can take time exponential in their size; such a walk keeps
// its results per node instead.
//
// An address is an identity only while the node lives: a table keyed by it must hold the value too.


#include "Data/Code/Value.hpp"

namespace quorlan {

template <Vocabulary B>
const void* valueNodeAddress(const Value<B>& v) {
  switch (v.kind()) {
    case ValueKind::VUniverse: return v.asVUniverse();
    case ValueKind::VMeta: return v.asVMeta();
    case ValueKind::VFreeVar: return v.asVFreeVar();
    case ValueKind::VBoundVar: return v.asVBoundVar();
    case ValueKind::VBuiltin: return v.asVBuiltin();
    case ValueKind::VLam: return v.asVLam();
    case ValueKind::VPi: return v.asVPi();
    case ValueKind::VRecord: return v.asVRecord();
    case ValueKind::VRecordAcc: return v.asVRecordAcc();
  }
  return nullptr;
}

}  // namespace quorlan
