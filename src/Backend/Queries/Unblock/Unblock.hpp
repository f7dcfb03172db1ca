#pragma once
// Unblocking of the operands of an assertion. After normalisation an operation whose arguments are
// not literals stays a neutral application: a quantified tensor variable, a network application or
// a conditional inside it keeps it from reducing. Unblocking replaces variables and network
// applications by what the caller supplies, lifts every conditional out of the operation's
// arguments, and evaluates the operation again on the rewritten arguments.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Data/BoundCtx.hpp"
#include "Data/Code/TypedView.hpp"
#include "Data/FreeEnv.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan::unblock {

// Whether a bound rational-tensor variable met at the current position may stay a variable
// (`VarLevel`: the two sides of an assertion) or must be replaced through the caller's action
// (`NonVarLevel`: the tensor of a reduction, the elements of a stack, the tensor being indexed).
enum class Depth { VarLevel, NonVarLevel };

// The results of one purification's sub-walks, per node and depth. Values share sub-values (a
// `let`, or `double v = v + v` applied to its own result), and a walk that met every occurrence
// anew would take time exponential in the nesting. A sub-walk that applied a network is never
// kept, since every occurrence of an application stands for an application of its own. Bound
// variables stand for what the caller's context gives them, which only grows, so their results may
// be kept. Only the walks of operations are kept: a leaf (a literal, a variable) is met again as
// cheaply as it is looked up. A result taken from here is not logged again.
//
// Most assertions keep only a few walks (an element comparison keeps one or two), and a cache is
// made for each assertion: the first entries are kept in a short list searched in order, and only
// a cache that outgrows it builds a hash table.
class UnblockCache {
 public:
  struct Key {
    const void* node;
    int depth;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.node) ^ static_cast<std::size_t>(k.depth);
    }
  };
  struct Entry {
    StdValue input;  // held, so that the node's address stays its identity
    StdValue result;
  };

  // The kept result of the key's walk, if any.
  const StdValue* find(const Key& key) const {
    if (table_.empty()) {
      for (const auto& [k, entry] : list_) {
        if (k == key) return &entry.result;
      }
      return nullptr;
    }
    auto it = table_.find(key);
    return it == table_.end() ? nullptr : &it->second.result;
  }
  // Keeps a walk's result; a key already kept keeps its first result.
  void insert(const Key& key, Entry entry) {
    if (table_.empty() && list_.size() < listLimit) {
      if (list_.empty()) list_.reserve(listLimit);
      if (!find(key)) list_.emplace_back(key, std::move(entry));
      return;
    }
    if (table_.empty()) {
      for (auto& [k, e] : list_) table_.emplace(k, std::move(e));
      list_.clear();
    }
    table_.emplace(key, std::move(entry));
  }

  std::uint64_t networkApplications = 0;  // applications made so far

 private:
  static constexpr std::size_t listLimit = 8;
  std::vector<std::pair<Key, Entry>> list_;
  std::unordered_map<Key, Entry, KeyHash> table_;
};

// The caller's hooks. `unblockRatTensorBoundVar` gives the value standing for the variable of a
// level, used as it is. `unblockNetworkApp` gives the value standing for the application of the
// named network to the (not yet unblocked) input; it is unblocked again at the same depth.
struct UnblockingActions {
  std::function<StdValue(Lv)> unblockRatTensorBoundVar;
  std::function<StdValue(const std::string&, const StdValue&)> unblockNetworkApp;
  // Where results of sub-walks are kept, if anywhere.
  UnblockCache* cache = nullptr;
};

// What unblocking reads: the logger, the declarations (to apply the function of a foreach) and the
// names of the bound variables, used only for printing. The names are read when a line is printed,
// since the caller's actions may bind new variables on the way.
struct UnblockEnv {
  Logger& logger;
  const FreeEnv<Builtin>& freeEnv;
  std::function<NamedBoundCtx()> boundCtx;
};

// A blocked boolean atom (an index or natural comparison, a boolean reduction, an element of a
// boolean tensor) unblocked and evaluated again. A form this cannot rewrite, or a rewrite that
// changes nothing, is the developer error "Failed to unblock expression:".
StdValue unblockBoolExpr(const UnblockEnv& env, const StdValue& value);

// One side of an assertion unblocked at the given depth.
StdValue unblockRatTensorValue(const UnblockEnv& env, const UnblockingActions& actions, Depth depth,
                               const StdValue& value);

}  // namespace quorlan::unblock
