#pragma once
// The elimination context of one property: every variable introduced while its assertions are
// turned into queries (the user's quantified tensor variables, the inputs and outputs of network
// applications, and the element variables of both), numbered by De Bruijn level.
//
// A `GlobalCtx` is an immutable value: adding variables returns a new one. Levels are dense and never
// reused, so every lookup by level is O(1); the newest-first bound context that printers expect is
// built on demand.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <optional>
#include <tuple>

#include "Compile/Context/Bound.hpp"
#include "Compile/Error.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Compile/Resource/NetworkType.hpp"
#include "Data/Code/LinearExpr.hpp"
#include "Data/QuantifiedVariable.hpp"
#include "Data/QuantifiedVariableInfo.hpp"
#include "Verify/Core.hpp"
#include "Verify/QueryFormat/Interface.hpp"

namespace quorlan {

class SharedNames;

// One application of a network: the variables of its input and output, and the value it is
// applied to (bound variables are levels of the context).
struct NetworkApplicationInfo {
    TensorVariable inputVariable;
    TensorVariable outputVariable;
    StdValue inputValue;
};

// The entries of a context, one per level, oldest first. The entries of one variable (its own and
// its elements') form an immutable block that is shared, not copied: between copies of a context,
// and between the contexts of query sets that add the same variable at the same level (the images
// of a `foreach` each apply the same networks, thousands of element entries per application).
class VariableEntries {
public:
    // Entries listed one by one.
    using Block = std::vector<TensorVariableInfo>;

    // The entries of one tensor variable: its own, then one per element in row-major order. The
    // element entries are written when one of them is first looked up; the names of all of them are
    // given without writing them (`forEachNameNewestFirst`). Of a network application's thousands of
    // element entries, most are only ever named.
    class TensorBlock {
    public:
        // The entries of variable `v` named `name` with shape `shape`, as `reduceTensorVariable`
        // gives them. A count that overflows is a developer error.
        TensorBlock(TensorVariable v, std::string name, syntax::TensorShape shape);
        std::size_t size() const { return size_; }
        // The entry `offset` levels after the variable's own.
        const TensorVariableInfo& operator[](std::size_t offset) const;
        // Calls `visit(context, name)` for the entries' names, the last element's first and the
        // variable's own last, without writing the element entries.
        void forEachNameNewestFirst(void* context, void (*visit)(void*, std::string_view)) const;
        // About how many bytes the entries' names hold together, never fewer.
        std::size_t nameBytesHint() const;

    private:
        TensorVariable variable_;
        syntax::TensorShape shape_;
        std::size_t size_;
        TensorVariableInfo own_;
        // The element entries once written; written at most once, so references stay valid.
        mutable std::vector<TensorVariableInfo> elements_;
    };

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The entry of a level below `size()`: found by the block holding it, O(log blocks).
    const TensorVariableInfo& operator[](std::size_t level) const;

    // The block's entries at the next levels, in its order; an empty block adds nothing.
    void append(std::shared_ptr<const Block> block);
    void append(std::shared_ptr<const TensorBlock> block);

    // The names of all entries, the newest first.
    std::vector<std::string> namesNewestFirst() const;
    // Calls `visit(context, name)` for the names of all entries, the newest first; a name's view is
    // valid during its call only.
    void forEachNameNewestFirst(void* context, void (*visit)(void*, std::string_view)) const;
    // About how many bytes the names hold together, never fewer.
    std::size_t nameBytesHint() const;
    // Whether both are made of the very same blocks (and so hold the same entries).
    bool sameBlocksAs(const VariableEntries& other) const;

private:
    // One block: listed entries or a tensor variable's, with the level of its first entry.
    struct Part {
        std::shared_ptr<const Block> listed;
        std::shared_ptr<const TensorBlock> tensor;
        std::size_t start;
        bool operator==(const Part&) const = default;
    };
    std::vector<Part> parts_;
    std::size_t size_ = 0;
};

struct GlobalCtx {
    // One entry per variable, at the position of its level (oldest first).
    VariableEntries globalBoundVarCtx;
    // The user's quantified variables; their element variables are not members.
    std::set<TensorVariable> userTensorVariables;
    // Each network application's input variable mapped to its output variable.
    std::map<TensorVariable, TensorVariable> networkTensorVariables;
    // The applications of each network, newest first; never an empty list.
    std::map<std::string, std::vector<NetworkApplicationInfo>> networkApplications;
};

inline GlobalCtx emptyGlobalCtx() { return GlobalCtx{}; }

// What every stage of one property's compilation reads: the target format, the declared networks,
// the property's declaration, which property (or element of one) is compiled, and where query files
// go (absent: standard output).
struct PropertyMetaData {
    QueryFormat queryFormat;
    std::map<std::string, NetworkContextInfo> networkCtx;
    DeclarationSite propertyProvenance;
    PropertyAddress propertyAddress;
    std::optional<std::string> outputLocation;
};

// The level the next variable gets.
inline TensorVariable nextFreeVariable(const GlobalCtx& ctx) {
    return TensorVariable(Lv(static_cast<std::int64_t>(ctx.globalBoundVarCtx.size())));
}

// ---- The bound-context view --------------------------------------------------------------------

// One binder per variable, newest first: shown by its name only (flag set), explicit, relevant,
// without provenance or type.
BoundCtx<std::monostate> getBoundCtx(const GlobalCtx& ctx);
// The variables' names, newest first.
NamedBoundCtx getNamedBoundCtx(const GlobalCtx& ctx);
std::vector<std::string> completeNamedCtx(const GlobalCtx& ctx);
// The same names held through a shared handle. Contexts made of the same blocks (the query sets of
// a `foreach`, one per image) get the same handle, so the names are given once for all of them. The
// names are rendered from the variables' names and shapes as they are read: a plan writes them
// without ever holding thousands of strings.
SharedNames sharedNamedCtx(const GlobalCtx& ctx);

// Variables enter the context only through the adders below: always the developer error "Cannot
// add binder to context in GlobalCtx", and the action never runs.
namespace detail {
[[noreturn]] void cannotAddBinderToGlobalCtx();
}

template <class T, class Action>
[[noreturn]] void addBinderToContext(const GlobalCtx&, const syntax::Binder<T>&, Action&&) {
    detail::cannotAddBinderToGlobalCtx();
}

// The new entries reversed, in front of the context: entries given in creation order get
// consecutive levels in that order.
template <class T>
PersistentList<T> addVectorVarToBoundVarCtx(const std::vector<T>& entries, const PersistentList<T>& ctx) {
    PersistentList<T> out = ctx;
    for (const T& e : entries) out = out.cons(e);
    return out;
}

// A bound context for expressions over the given printed names, the first at index 0: the binder
// at index i is named by the i-th document laid out as text and has the bound variable of index i
// as its placeholder type. An empty list is the developer error "malformed ix -1".
BoundCtx<Expr<Builtin>> variableCtxToBoundCtx(const std::vector<platform::Doc>& names);

// The value printed in surface syntax (resp. simplified for display) with the context's variable
// names: the value is named from the context, then printed externally.
template <Printable T>
platform::Doc prettyExternalInCtx(const GlobalCtx& ctx, const T& value) {
    return prettyWith(PrintMode::Named, value, getNamedBoundCtx(ctx));
}
template <Printable T>
platform::Doc prettyFriendlyInCtx(const GlobalCtx& ctx, const T& value) {
    return prettyWith(PrintMode::Friendly, value, getNamedBoundCtx(ctx));
}

// The entry of level `lv` in a context held by level, with the errors of a newest-first bound
// context: a level at or beyond the length is "malformed ix" with the negative index it gives; a
// negative level is the out-of-bounds error (its index saturated, never overflowing).
template <class X>
const X& lookupByLevel(const std::vector<X>& byLevel, Lv lv,
                       std::source_location location = std::source_location::current());

namespace detail {
[[noreturn]] void levelOutsideContext(std::size_t length, Lv lv, std::source_location location);
}

template <class X>
const X& lookupByLevel(const std::vector<X>& byLevel, Lv lv, std::source_location location) {
    if (lv.unLv >= 0 && static_cast<std::uint64_t>(lv.unLv) < byLevel.size()) {
        return byLevel[static_cast<std::size_t>(lv.unLv)];
    }
    detail::levelOutsideContext(byLevel.size(), lv, location);
}

// The entry of level `lv`, with the errors of `lookupByLevel`.
const TensorVariableInfo& lookupByLevel(const VariableEntries& byLevel, Lv lv,
                                        std::source_location location = std::source_location::current());

// ---- Tensor variables --------------------------------------------------------------------------

// The elements of a tensor of variables in row-major order.
std::vector<TensorVariable> tensorVariableElements(const syntax::Tensor<TensorVariable>& t);
// The tensor of variables of that shape, built as stacking builds it: constant when it has exactly
// one element.
syntax::Tensor<TensorVariable> tensorOfVariables(const syntax::TensorShape& shape, std::vector<TensorVariable> elements);

// The rational-tensor value standing for a tensor of variables: each element its bound variable,
// each dimension the stacking of its sub-tensors.
StdValue tensorVariablesToExpr(const syntax::Tensor<TensorVariable>& elements);

// The entries of variable `v` named `name` with shape `shape`, in creation order: v's own entry,
// then one per element in row-major order, the k-th numbered v + 1 + k and named `name` followed
// by its indices. A count that overflows is a developer error.
std::vector<TensorVariableInfo> reduceTensorVariable(TensorVariable v, const std::string& name,
                                                     const syntax::TensorShape& shape);

// A new user variable at the next free level, with its element variables.
std::pair<TensorVariable, GlobalCtx> addUserVarToGlobalContext(const std::string& name, const syntax::TensorShape& shape,
                                                               const GlobalCtx& ctx);

// A new application of the network `name`: its input variable (named like f₀[input], the index
// counting the network's earlier applications) at the next free level with its elements, then its
// output variable with its elements. Returns the two variables as values and the new context.
// The context is taken by value: a caller that moves its own in extends it without copying every
// variable, which for a query set of many applications over large inputs would be quadratic.
std::tuple<StdValue, StdValue, GlobalCtx> addNetworkApplicationToGlobalCtx(const std::string& name,
                                                                           const NetworkContextInfo& info,
                                                                           GlobalCtx ctx, const StdValue& arg);

// ---- Lookups -----------------------------------------------------------------------------------

const TensorVariableInfo& lookupTensorVariableInfo(const GlobalCtx& ctx, TensorVariable v,
                                                   std::source_location location = std::source_location::current());
// The shape of the element tensor; empty for a scalar or an element variable.
syntax::TensorShape lookupTensorVariableShape(const GlobalCtx& ctx, TensorVariable v);
std::optional<syntax::Tensor<TensorVariable>> lookupChildVariables(const GlobalCtx& ctx, TensorVariable v);
std::optional<StdValue> lookupChildVariablesExpr(const GlobalCtx& ctx, TensorVariable v);
// As `lookupChildVariablesExpr`, read in place: the value recorded in the context (built on first
// read), or null for a variable without element variables. It lives as long as the context.
const StdValue* childVariablesExprIn(const GlobalCtx& ctx, TensorVariable v,
                                     std::source_location location = std::source_location::current());
// The element tensor, or for a variable without elements the scalar tensor holding itself.
syntax::Tensor<TensorVariable> lookupZeroDimVariables(const GlobalCtx& ctx, TensorVariable v);
inline syntax::Tensor<TensorVariable> lookupNetworkElementVariables(const GlobalCtx& ctx, TensorVariable v) {
    return lookupZeroDimVariables(ctx, v);
}
// The output variable of the application whose input is `v`; the developer error "Network input
// var '<name>' has no corresponding output variable" for any other variable.
TensorVariable lookupCorrespondingOutputVar(const GlobalCtx& ctx, TensorVariable v);
// Networks in ascending name order, each with its applications newest first.
std::vector<std::pair<std::string, NetworkApplicationInfo>> toListOfApplications(
    const std::map<std::string, std::vector<NetworkApplicationInfo>>& applications);

// ---- Element-wise reduction --------------------------------------------------------------------

// One element-level expression per element of e's constant, in row-major order: the i-th holds,
// for every term (v, a), the i-th element variable of v with coefficient a, and the i-th constant.
// A term over a variable without elements is the developer error "Expecting a non-zero tensor
// variable"; fewer elements than the constant is a developer error as well.
std::vector<TensorLinearExpr> reduceTensorExpr(const GlobalCtx& ctx, const TensorLinearExpr& e);

}  // namespace quorlan
