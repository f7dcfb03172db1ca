#include "Backend/Queries/UserVariableElimination/Core.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <memory>
#include <tuple>

#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/TypedView.hpp"
#include "Platform/Exceptions.hpp"
#include "Verify/Specification.hpp"

namespace quorlan {

namespace s = syntax;

// ---- The bound-context view --------------------------------------------------------------------

void VariableEntries::append(std::shared_ptr<const Block> block) {
    if (block->empty()) return;
    const std::size_t count = block->size();
    parts_.push_back(Part{std::move(block), nullptr, size_});
    size_ += count;
}

void VariableEntries::append(std::shared_ptr<const TensorBlock> block) {
    const std::size_t count = block->size();
    parts_.push_back(Part{nullptr, std::move(block), size_});
    size_ += count;
}

const TensorVariableInfo& VariableEntries::operator[](std::size_t level) const {
    // The last block starting at or below the level.
    const auto after = std::upper_bound(parts_.begin(), parts_.end(), level,
                                        [](std::size_t l, const Part& part) { return l < part.start; });
    const Part& part = *(after - 1);
    const std::size_t offset = level - part.start;
    return part.tensor ? (*part.tensor)[offset] : (*part.listed)[offset];
}

void VariableEntries::forEachNameNewestFirst(void* context, void (*visit)(void*, std::string_view)) const {
    for (auto part = parts_.rbegin(); part != parts_.rend(); ++part) {
        if (part->tensor) {
            part->tensor->forEachNameNewestFirst(context, visit);
        } else {
            for (auto entry = part->listed->rbegin(); entry != part->listed->rend(); ++entry) visit(context, entry->variableName);
        }
    }
}

std::vector<std::string> VariableEntries::namesNewestFirst() const {
    std::vector<std::string> out;
    out.reserve(size_);
    forEachNameNewestFirst(&out, [](void* context, std::string_view name) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(name);
    });
    return out;
}

std::size_t VariableEntries::nameBytesHint() const {
    std::size_t bytes = 0;
    for (const Part& part : parts_) {
        if (part.tensor) {
            bytes += part.tensor->nameBytesHint();
        } else {
            for (const TensorVariableInfo& entry : *part.listed) bytes += entry.variableName.size();
        }
    }
    return bytes;
}

bool VariableEntries::sameBlocksAs(const VariableEntries& other) const { return parts_ == other.parts_; }

BoundCtx<std::monostate> getBoundCtx(const GlobalCtx& ctx) {
    const std::vector<std::string> names = ctx.globalBoundVarCtx.namesNewestFirst();
    BoundCtx<std::monostate> out;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        out = out.cons(s::Binder<std::monostate>{noProvenance, s::BinderDisplayForm{s::OnlyName{*name}, true}, s::Explicit,
                                                 s::Relevant, std::monostate{}});
    }
    return out;
}

NamedBoundCtx getNamedBoundCtx(const GlobalCtx& ctx) {
    std::vector<std::string> names = ctx.globalBoundVarCtx.namesNewestFirst();
    NamedBoundCtx out;
    for (auto name = names.rbegin(); name != names.rend(); ++name) out = out.cons(std::move(*name));
    return out;
}

std::vector<std::string> completeNamedCtx(const GlobalCtx& ctx) { return ctx.globalBoundVarCtx.namesNewestFirst(); }

SharedNames sharedNamedCtx(const GlobalCtx& ctx) {
    // The names of the last context asked about, with its blocks: the blocks are held here, so
    // the same blocks mean the same entries.
    struct Last {
        VariableEntries entries;
        SharedNames names;
    };
    // Never freed, like the cache of blocks: nothing is gained by tearing it down at exit.
    thread_local std::optional<Last>* const lastPtr = new std::optional<Last>;
    std::optional<Last>& last = *lastPtr;
    if (last && last->entries.sameBlocksAs(ctx.globalBoundVarCtx)) return last->names;
    // The names rendered from the context's blocks, which it holds.
    class ContextNames final : public NameSource {
    public:
        explicit ContextNames(VariableEntries entries) : entries_(std::move(entries)) {}
        std::size_t size() const override { return entries_.size(); }
        std::size_t bytesHint() const override { return entries_.nameBytesHint(); }
        void forEach(void* context, Visit visit) const override { entries_.forEachNameNewestFirst(context, visit); }

    private:
        VariableEntries entries_;
    };
    SharedNames names(std::make_unique<const ContextNames>(ctx.globalBoundVarCtx));
    last = Last{ctx.globalBoundVarCtx, names};
    return names;
}

namespace detail {

void cannotAddBinderToGlobalCtx() {
    platform::developerError(platform::text("Cannot add binder to context in GlobalCtx"));
}

void levelOutsideContext(std::size_t length, Lv lv, std::source_location location) {
    // The index the level has in a newest-first context; a level at or beyond the length gives a
    // negative one, a negative level one beyond the end, saturated rather than overflowing.
    const __int128 ix = static_cast<__int128>(length) - lv.unLv - 1;
    if (ix < 0) quorlan::detail::malformedIx(static_cast<std::int64_t>(ix));
    const std::int64_t shown =
        ix > std::numeric_limits<std::int64_t>::max() ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(ix);
    platform::CallTrail trail = addCallToTrail({}, "lookupLvInBoundCtx", location);
    outOfBoundsError(platform::text(platform::formatTrail(trail)), length, Ix(shown), trail, location);
}

}  // namespace detail

BoundCtx<Expr<Builtin>> variableCtxToBoundCtx(const std::vector<platform::Doc>& names) {
    // The highest index first, which is checked: an empty list has none.
    const Ix highest(static_cast<std::int64_t>(names.size()) - 1);
    BoundCtx<Expr<Builtin>> out;
    for (std::int64_t i = highest.unIx; i >= 0; --i) {
        const platform::Doc& name = names[static_cast<std::size_t>(i)];
        out = out.cons(s::Binder<Expr<Builtin>>{noProvenance, s::BinderDisplayForm{s::OnlyName{platform::layoutAsText(name)}, true},
                                                s::Explicit, s::Relevant, Expr<Builtin>::BoundVar(noProvenance, Ix(i))});
    }
    return out;
}

// ---- Tensor variables --------------------------------------------------------------------------

std::vector<TensorVariable> tensorVariableElements(const s::Tensor<TensorVariable>& t) {
    if (t.isConstant()) {
        const std::int64_t n = s::detail::checkedShapeProduct(t.shape(), "tensorVariableElements");
        return std::vector<TensorVariable>(static_cast<std::size_t>(n), t.constantValue());
    }
    if (!t.storagePositions()) {
        // Plain dense storage: the elements lie side by side from the tensor's offset.
        const auto first = t.storage()->begin() + t.storageOffset();
        return std::vector<TensorVariable>(first, first + t.storedCount());
    }
    std::vector<TensorVariable> out;
    out.reserve(static_cast<std::size_t>(t.storedCount()));
    for (std::int64_t i = 0; i < t.storedCount(); ++i) out.push_back(t.stored(i));
    return out;
}

s::Tensor<TensorVariable> tensorOfVariables(const s::TensorShape& shape, std::vector<TensorVariable> elements) {
    const std::int64_t n = s::detail::checkedShapeProduct(shape, "tensorOfVariables");
    if (n != static_cast<std::int64_t>(elements.size())) {
        s::detail::tensorError("tensorOfVariables: shape " + s::detail::shapeText(shape) + " needs " + std::to_string(n) +
                               " elements, got " + std::to_string(elements.size()));
    }
    if (elements.size() == 1) return s::ConstantTensor(shape, elements.front());
    return s::Tensor<TensorVariable>::denseUnchecked(shape, std::move(elements));
}

StdValue tensorVariablesToExpr(const s::Tensor<TensorVariable>& elements) {
    auto leaf = [](TensorVariable v) { return StdValue::VBoundVar(toLv(v), {}); };
    auto node = [](const s::TensorShape& subShape, std::vector<StdValue> parts) {
        const StdValue dims = mkDims<StdValue>(subShape);
        StackTensorArgs<StdValue> args{s::implicit1(fromTypeValue(VRatTensorType{dims})),
                                       INatLiteral<StdValue>(static_cast<std::int64_t>(parts.size())), s::implicit1(dims),
                                       {}};
        // The stack's elements end its spine as explicit arguments: build the stack without them
        // and move them in, instead of copying every element twice through the builder.
        const StdValue empty = fromRatTensorValue(VRatStackTensor{std::move(args)});
        const auto* app = empty.asVBuiltin();
        StdSpine spine;
        spine.reserve(app->spine.size() + parts.size());
        spine.insert(spine.end(), app->spine.begin(), app->spine.end());
        for (StdValue& part : parts) spine.push_back(s::explicitArg(std::move(part)));
        return StdValue::VBuiltin(app->builtin, std::move(spine));
    };
    const std::vector<TensorVariable> vars = tensorVariableElements(elements);
    // The empty tensor of empty shape: one dimension level with nothing stacked.
    if (elements.shape().empty() && vars.empty()) return node({}, {});
    return s::foldMapTensorLike(leaf, node, elements.shape(), vars);
}

namespace {

// The name of an element: the tensor's name followed by "!i" for each index, as
// `showTensorIndices` writes them, written over the end of `text`, which starts with the name.
void writeElementName(std::string& text, std::size_t nameLength, const s::TensorIndices& indices) {
    text.resize(nameLength);
    for (std::int64_t i : indices) {
        char digits[24];
        digits[0] = '!';
        const auto written = std::to_chars(digits + 1, digits + sizeof digits, i);
        text.append(digits, written.ptr);
    }
}

// The number of entries of a variable of that shape: its own and one per element. A count that
// overflows is a developer error.
std::size_t tensorVariableEntryCount(const s::TensorShape& shape) {
    if (shape.empty()) return 1;
    return static_cast<std::size_t>(s::detail::checkedShapeProduct(shape, "reduceTensorVariable")) + 1;
}

// Calls `visit(k, indices)` for the k-th element of the shape, in row-major order: an odometer over
// the indices, the last one moving fastest.
template <class Visit>
void forEachElementIndices(const s::TensorShape& shape, std::size_t count, Visit&& visit) {
    s::TensorIndices indices(shape.size(), 0);
    for (std::size_t k = 0; k < count; ++k) {
        visit(k, indices);
        for (std::size_t d = shape.size(); d-- > 0;) {
            if (++indices[d] < shape[d]) break;
            indices[d] = 0;
        }
    }
}

// The entries of v as one shared block. A block depends only on the variable's level, name and
// shape, and the query sets of a `foreach` add the same variables at the same levels (one set per
// image), so blocks are kept per thread and handed out again. The cache holds a bounded number of
// entries and starts afresh when a new block would pass the bound.
std::shared_ptr<const VariableEntries::TensorBlock> tensorVariableBlock(TensorVariable v, const std::string& name,
                                                                        const s::TensorShape& shape) {
    struct Key {
        std::int64_t level;
        std::string name;
        s::TensorShape shape;
        bool operator<(const Key& other) const {
            return std::tie(level, name, shape) < std::tie(other.level, other.name, other.shape);
        }
    };
    struct Cache {
        std::map<Key, std::shared_ptr<const VariableEntries::TensorBlock>> blocks;
        std::size_t entries = 0;
    };
    constexpr std::size_t cacheLimit = std::size_t{1} << 17;
    // Made on first use and never freed: tearing down thousands of entries at exit would only
    // delay the end of the process. The pointer keeps the cache reachable to leak checkers.
    thread_local Cache* const cachePtr = new Cache;
    Cache& cache = *cachePtr;

    Key key{v.level.unLv, name, shape};
    if (auto found = cache.blocks.find(key); found != cache.blocks.end()) return found->second;
    auto block = std::make_shared<const VariableEntries::TensorBlock>(v, name, shape);
    if (block->size() <= cacheLimit) {
        if (cache.entries + block->size() > cacheLimit) {
            cache.blocks.clear();
            cache.entries = 0;
        }
        cache.entries += block->size();
        cache.blocks.emplace(std::move(key), block);
    }
    return block;
}

}  // namespace

VariableEntries::TensorBlock::TensorBlock(TensorVariable v, std::string name, s::TensorShape shape)
    : variable_(v), shape_(std::move(shape)), size_(tensorVariableEntryCount(shape_)), own_{std::move(name), std::nullopt, std::nullopt} {
    if (shape_.empty()) return;
    const std::size_t count = size_ - 1;
    std::int64_t last = 0;
    if (__builtin_add_overflow(v.level.unLv, static_cast<std::int64_t>(count), &last)) {
        platform::developerError(platform::text("reduceTensorVariable: the element variables of " + own_.variableName +
                                                " run past the largest variable number"));
    }
    std::vector<TensorVariable> elements;
    elements.reserve(count);
    for (std::size_t k = 0; k < count; ++k) elements.emplace_back(Lv(v.level.unLv + 1 + static_cast<std::int64_t>(k)));
    own_.childrenVariables = std::make_pair(tensorOfVariables(shape_, std::move(elements)), ElementsValue{});
}

const TensorVariableInfo& VariableEntries::TensorBlock::operator[](std::size_t offset) const {
    if (offset == 0) return own_;
    if (elements_.empty()) {
        // All element entries at once, each named once through one buffer.
        const std::string& name = own_.variableName;
        std::vector<TensorVariableInfo> written;
        written.reserve(size_ - 1);
        std::string text;
        text.reserve(name.size() + shape_.size() * 8);
        text = name;
        forEachElementIndices(shape_, size_ - 1, [&](std::size_t, const s::TensorIndices& indices) {
            writeElementName(text, name.size(), indices);
            written.emplace_back(text, std::make_pair(variable_, indices), std::nullopt);
        });
        elements_ = std::move(written);
    }
    return elements_[offset - 1];
}

void VariableEntries::TensorBlock::forEachNameNewestFirst(void* context, void (*visit)(void*, std::string_view)) const {
    const std::size_t count = size_ - 1;
    if (!elements_.empty()) {
        for (std::size_t k = count; k-- > 0;) visit(context, elements_[k].variableName);
    } else if (count > 0) {
        // An odometer run backwards from the last element's indices, the last index moving fastest;
        // every extent is at least 1 since there are elements.
        const std::string& name = own_.variableName;
        std::string text;
        text.reserve(name.size() + shape_.size() * 8);
        text = name;
        // Mostly only the last index moves, by one: its last digit is counted down in place, and
        // the name written afresh only when that digit is 0 or another index moves.
        s::TensorIndices indices(shape_.size());
        for (std::size_t d = 0; d < shape_.size(); ++d) indices[d] = shape_[d] - 1;
        const std::size_t last = shape_.size() - 1;
        writeElementName(text, name.size(), indices);
        for (std::size_t k = 0; k < count; ++k) {
            visit(context, text);
            if (indices[last] > 0) {
                --indices[last];
                if (text.back() != '0') {
                    --text.back();
                    continue;
                }
            } else {
                for (std::size_t d = last + 1; d-- > 0;) {
                    if (indices[d] > 0) {
                        --indices[d];
                        break;
                    }
                    indices[d] = shape_[d] - 1;
                }
            }
            writeElementName(text, name.size(), indices);
        }
    }
    visit(context, own_.variableName);
}

std::size_t VariableEntries::TensorBlock::nameBytesHint() const {
    // Each element's name: the variable's, then `!` and at most as many digits as the largest
    // index of each dimension.
    std::size_t element = own_.variableName.size();
    for (std::int64_t extent : shape_) {
        char digits[24];
        element += 1 + static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, extent).ptr - digits);
    }
    return own_.variableName.size() + (size_ - 1) * element;
}

std::vector<TensorVariableInfo> reduceTensorVariable(TensorVariable v, const std::string& name, const s::TensorShape& shape) {
    const VariableEntries::TensorBlock block(v, name, shape);
    std::vector<TensorVariableInfo> entries;
    entries.reserve(block.size());
    for (std::size_t offset = 0; offset < block.size(); ++offset) entries.push_back(block[offset]);
    return entries;
}

std::pair<TensorVariable, GlobalCtx> addUserVarToGlobalContext(const std::string& name, const s::TensorShape& shape,
                                                               const GlobalCtx& ctx) {
    const TensorVariable v = nextFreeVariable(ctx);
    GlobalCtx out = ctx;
    out.globalBoundVarCtx.append(tensorVariableBlock(v, name, shape));
    out.userTensorVariables.insert(v);
    return {v, std::move(out)};
}

std::tuple<StdValue, StdValue, GlobalCtx> addNetworkApplicationToGlobalCtx(const std::string& name,
                                                                           const NetworkContextInfo& info,
                                                                           GlobalCtx ctx, const StdValue& arg) {
    auto existing = ctx.networkApplications.find(name);
    const std::int64_t application =
        existing == ctx.networkApplications.end() ? 0 : static_cast<std::int64_t>(existing->second.size());
    const TensorVariable input = nextFreeVariable(ctx);
    const s::TensorShape& inputShape = info.networkType.inputTensor.dimensions;
    const s::TensorShape& outputShape = info.networkType.outputTensor.dimensions;
    const std::size_t inputCount = tensorVariableEntryCount(inputShape);

    // Checked before any entry is built, as the input's level range.
    (void)tensorVariableEntryCount(outputShape);

    GlobalCtx out = std::move(ctx);
    out.globalBoundVarCtx.append(tensorVariableBlock(
        input, platform::layoutAsText(createNetworkVarName(name, application, InputOrOutput::Input)), inputShape));
    std::int64_t outputLevel = 0;
    if (__builtin_add_overflow(input.level.unLv, static_cast<std::int64_t>(inputCount), &outputLevel)) {
        platform::developerError(platform::text("addNetworkApplicationToGlobalCtx: variable numbers run out"));
    }
    const TensorVariable output(Lv{outputLevel});
    out.globalBoundVarCtx.append(tensorVariableBlock(
        output, platform::layoutAsText(createNetworkVarName(name, application, InputOrOutput::Output)), outputShape));
    out.networkTensorVariables.insert_or_assign(input, output);
    std::vector<NetworkApplicationInfo>& applications = out.networkApplications[name];
    applications.insert(applications.begin(), NetworkApplicationInfo{input, output, arg});
    return {StdValue::VBoundVar(toLv(input), {}), StdValue::VBoundVar(toLv(output), {}), std::move(out)};
}

// ---- Lookups -----------------------------------------------------------------------------------

const TensorVariableInfo& lookupByLevel(const VariableEntries& byLevel, Lv lv, std::source_location location) {
    if (lv.unLv >= 0 && static_cast<std::uint64_t>(lv.unLv) < byLevel.size()) {
        return byLevel[static_cast<std::size_t>(lv.unLv)];
    }
    detail::levelOutsideContext(byLevel.size(), lv, location);
}

const TensorVariableInfo& lookupTensorVariableInfo(const GlobalCtx& ctx, TensorVariable v, std::source_location location) {
    return lookupByLevel(ctx.globalBoundVarCtx, toLv(v), location);
}

s::TensorShape lookupTensorVariableShape(const GlobalCtx& ctx, TensorVariable v) {
    const TensorVariableInfo& info = lookupTensorVariableInfo(ctx, v);
    if (!info.childrenVariables) return {};
    return info.childrenVariables->first.shape();
}

std::optional<s::Tensor<TensorVariable>> lookupChildVariables(const GlobalCtx& ctx, TensorVariable v) {
    const TensorVariableInfo& info = lookupTensorVariableInfo(ctx, v);
    if (!info.childrenVariables) return std::nullopt;
    return info.childrenVariables->first;
}

std::optional<StdValue> lookupChildVariablesExpr(const GlobalCtx& ctx, TensorVariable v) {
    const TensorVariableInfo& info = lookupTensorVariableInfo(ctx, v);
    if (!info.childrenVariables) return std::nullopt;
    std::optional<StdValue>& value = info.childrenVariables->second.built;
    if (!value) value = tensorVariablesToExpr(info.childrenVariables->first);
    return value;
}

const StdValue* childVariablesExprIn(const GlobalCtx& ctx, TensorVariable v, std::source_location location) {
    const TensorVariableInfo& info = lookupTensorVariableInfo(ctx, v, location);
    if (!info.childrenVariables) return nullptr;
    std::optional<StdValue>& value = info.childrenVariables->second.built;
    if (!value) value = tensorVariablesToExpr(info.childrenVariables->first);
    return &*value;
}

s::Tensor<TensorVariable> lookupZeroDimVariables(const GlobalCtx& ctx, TensorVariable v) {
    const TensorVariableInfo& info = lookupTensorVariableInfo(ctx, v);
    if (!info.childrenVariables) return s::ZeroDimTensor(v);
    return info.childrenVariables->first;
}

TensorVariable lookupCorrespondingOutputVar(const GlobalCtx& ctx, TensorVariable v) {
    auto it = ctx.networkTensorVariables.find(v);
    if (it != ctx.networkTensorVariables.end()) return it->second;
    const std::string& name = lookupTensorVariableInfo(ctx, v).variableName;
    platform::developerError(platform::text("Network input var '" + name + "' has no corresponding output variable"));
}

std::vector<std::pair<std::string, NetworkApplicationInfo>> toListOfApplications(
    const std::map<std::string, std::vector<NetworkApplicationInfo>>& applications) {
    std::vector<std::pair<std::string, NetworkApplicationInfo>> out;
    for (const auto& [network, infos] : applications) {
        for (const NetworkApplicationInfo& info : infos) out.emplace_back(network, info);
    }
    return out;
}

// ---- Element-wise reduction --------------------------------------------------------------------

std::vector<TensorLinearExpr> reduceTensorExpr(const GlobalCtx& ctx, const TensorLinearExpr& e) {
    const RationalTensor& constant = e.constantValue;
    const std::int64_t n = s::elementCount(constant);
    if (n == 0) return {};
    // A constant zero (the usual constant of a solution) gives every element the shared scalar
    // zero, without an element's copy each.
    const bool zero = isConstantZero(constant);
    std::vector<mpq_class> constants = zero ? std::vector<mpq_class>() : s::toVector(constant);
    // Each term's element variables, in the order of the terms.
    std::vector<std::vector<TensorVariable>> elements;
    elements.reserve(e.coefficients.size());
    for (const auto& [v, a] : e.coefficients) {
        std::optional<s::Tensor<TensorVariable>> children = lookupChildVariables(ctx, v);
        if (!children) platform::developerError(platform::text("Expecting a non-zero tensor variable"));
        elements.push_back(tensorVariableElements(*children));
        if (static_cast<std::int64_t>(elements.back().size()) < n) {
            platform::developerError(platform::text("reduceTensorExpr: variable " + std::to_string(v.level.unLv) + " has " +
                                                    std::to_string(elements.back().size()) + " element variables, the constant " +
                                                    std::to_string(n) + " elements"));
        }
    }
    std::vector<TensorLinearExpr> out;
    out.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        std::vector<std::pair<TensorVariable, mpq_class>> terms;
        terms.reserve(e.coefficients.size());
        for (std::size_t t = 0; t < e.coefficients.size(); ++t) {
            terms.emplace_back(elements[t][static_cast<std::size_t>(i)], e.coefficients[t].second);
        }
        out.push_back(Sparse(std::move(terms), zero ? scalarZeroTensor()
                                                    : RationalTensor(s::ZeroDimTensor(std::move(constants[static_cast<std::size_t>(i)])))));
    }
    return out;
}

}  // namespace quorlan
