#include "Compile/ExpandResources/Dataset.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/TypedView.hpp"
#include "Platform/Hash.hpp"
#include "Platform/Idx/HugePages.hpp"
#include "Platform/Idx/Idx.hpp"
#include "Prelude/VersionedFile.hpp"
#include "Syntax/Rational.hpp"

namespace quorlan {

namespace {

using platform::IdxData;
using platform::IdxElementKind;

// Leaves the bytes of a resized buffer uninitialised: they are read into at once.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
    template <class U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using FileBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// The whole file in one buffer sized from the file, or the error number of the failure.
std::variant<FileBytes, int> readFileBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return errno;
    // A folder opens on Linux; reading it is what fails.
    if (S_ISDIR(info.st_mode)) return EISDIR;
    FileBytes bytes(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0);
    platform::adviseHugePages(bytes.data(), bytes.size());
    // Reads into `target` until it is full or the file ends; the number of bytes read, or -errno.
    const auto readInto = [fd](std::uint8_t* target, std::size_t size) -> ssize_t {
        std::size_t filled = 0;
        while (filled < size) {
            const ssize_t n = ::read(fd, target + filled, size - filled);
            if (n < 0) {
                if (errno == EINTR) continue;
                return -errno;
            }
            if (n == 0) break;
            filled += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(filled);
    };
    const ssize_t filled = readInto(bytes.data(), bytes.size());
    if (filled < 0) return static_cast<int>(-filled);
    if (static_cast<std::size_t>(filled) < bytes.size()) {
        bytes.resize(static_cast<std::size_t>(filled));  // the file shrank
        return bytes;
    }
    // The file may have grown since its size was taken, or report no size at all. What follows
    // goes through a small buffer, so a file of the announced size is never copied.
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = readInto(chunk, sizeof chunk);
        if (n < 0) return static_cast<int>(-n);
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (static_cast<std::size_t>(n) < sizeof chunk) return bytes;
    }
}

// Sets `q`, which holds 0, to the exact value of the finite double `d`. A double is ±m·2^e; with
// the trailing zero bits of m moved into e, m is odd, so m/2^-e (or m·2^e) is already in lowest
// terms and no gcd is needed. Building the two integers directly costs one allocation for the
// numerator, where the general conversion makes and canonicalises temporaries.
void setExactRational(mpq_class& q, double d) {
    if (d == 0) return;  // both zeros
    if constexpr (sizeof(unsigned long) < sizeof(std::uint64_t)) {
        q = d;
        return;
    } else {
        const auto bits = std::bit_cast<std::uint64_t>(d);
        const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
        std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
        int e = -1074;  // subnormal
        if (biased != 0) {
            m |= std::uint64_t{1} << 52;
            e = biased - 1075;
        }
        const int zeros = std::countr_zero(m);
        m >>= zeros;
        e += zeros;
        mpz_ptr num = mpq_numref(q.get_mpq_t());
        mpz_ptr den = mpq_denref(q.get_mpq_t());
        mpz_set_ui(num, static_cast<unsigned long>(m));
        if (e > 0) {
            mpz_mul_2exp(num, num, static_cast<mp_bitcnt_t>(e));
        } else if (e < 0 && e > -64) {
            mpz_set_ui(den, 1UL << -e);  // fits the limb the denominator already has
        } else if (e < 0) {
            mpz_set_ui(den, 0);
            mpz_setbit(den, static_cast<mp_bitcnt_t>(-e));
        }
        if (bits >> 63) mpz_neg(num, num);
    }
}

// The rational values of a dataset's leaves, in file order, as one indexed storage: each distinct
// element value is converted to a rational once, and every element costs a 4-byte position. A
// dataset holds few distinct values (images scaled from bytes at most 256, most elements zero), so
// this replaces a GMP rational with its heap limbs per element. Leaves are reached in row-major
// order and each covers the next slice, so they all become views of this one storage.
class RationalTable {
public:
    // Storage for `elements` positions, reserved in full so that views stay valid as it fills.
    explicit RationalTable(std::size_t elements)
        : storage_(std::make_shared<syntax::IndexedStorage<mpq_class>>()), slots_(initialSlots, 0) {
        storage_->positions.reserve(elements);
        platform::adviseHugePages(storage_->positions.data(), elements * sizeof(std::uint32_t));
    }

    // The number of elements appended so far.
    std::size_t size() const { return storage_->positions.size(); }

    // Appends the positions of `count` elements, each float or double widened exactly.
    template <class T>
    void append(const T* elements, std::size_t count) {
        std::vector<std::uint32_t>& positions = storage_->positions;
        // The usual case, a value seen before, only reads these; an insertion may move them.
        const std::uint32_t* slots = slots_.data();
        const std::uint64_t* keys = keys_.data();
        std::size_t mask = slots_.size() - 1;
        int shift = 64 - std::countr_zero(slots_.size());
        for (std::size_t i = 0; i < count; ++i) {
            const auto d = static_cast<double>(elements[i]);
            // Keyed by the bits, with -0.0 taken as 0.0 since both are the rational 0.
            const std::uint64_t key = d == 0 ? 0 : std::bit_cast<std::uint64_t>(d);
            std::size_t slot = slotOf(key, shift);
            while (slots[slot] != 0 && keys[slots[slot] - 1] != key) slot = (slot + 1) & mask;
            if (slots[slot] != 0) {
                positions.push_back(slots[slot] - 1);
                continue;
            }
            positions.push_back(insert(key, d, slot));
            slots = slots_.data();
            keys = keys_.data();
            mask = slots_.size() - 1;
            shift = 64 - std::countr_zero(slots_.size());
        }
    }

    // The tensor of the `count` elements from `offset`.
    syntax::Tensor<mpq_class> view(std::vector<std::int64_t> shape, std::int64_t offset, std::int64_t count) const {
        return syntax::Tensor<mpq_class>::indexedView(std::move(shape), storage_, offset, count);
    }

private:
    static constexpr std::size_t initialSlots = 1024;

    // The home slot of `key` among 2^(64 - shift) slots. Fibonacci hashing: the high bits of the
    // product mix every bit of the key.
    static std::size_t slotOf(std::uint64_t key, int shift) {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift);
    }

    // Adds the value of `d`, whose key is not yet in the table and whose probe ended at the empty
    // `slot`, and gives its index.
    [[gnu::noinline]] std::uint32_t insert(std::uint64_t key, double d, std::size_t slot) {
        const auto index = static_cast<std::uint32_t>(keys_.size());
        keys_.push_back(key);
        setExactRational(storage_->values.emplace_back(), d);
        slots_[slot] = index + 1;
        if (keys_.size() * 2 > slots_.size()) rehash();
        return index;
    }

    // Doubles the slots, keeping at most half of them in use.
    void rehash() {
        std::vector<std::uint32_t> slots(slots_.size() * 2, 0);
        const std::size_t mask = slots.size() - 1;
        const int shift = 64 - std::countr_zero(slots.size());
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            std::size_t slot = slotOf(keys_[i], shift);
            while (slots[slot] != 0) slot = (slot + 1) & mask;
            slots[slot] = static_cast<std::uint32_t>(i + 1);
        }
        slots_ = std::move(slots);
    }

    std::shared_ptr<syntax::IndexedStorage<mpq_class>> storage_;
    // Open addressing over the keys: 0 is an empty slot, k the value of index k - 1.
    std::vector<std::uint32_t> slots_;
    std::vector<std::uint64_t> keys_;
};

// A dataset with this many elements or more has positions that may not fit in 4 bytes; its leaves
// each keep their own array instead.
constexpr std::uint64_t maxIndexedElements = std::numeric_limits<std::uint32_t>::max();

// What stays fixed while one dataset is walked.
struct ReadingContext {
    ResourceExpansionState& state;
    const DeclarationSite& site;
    const std::string& path;
    const GluedExpr<Builtin>& type;
    const IdxData& data;
    // The rational values of the leaves read so far; made on first use.
    std::unique_ptr<RationalTable>& rationals;
};

// A position of the walk: the file dimensions from `firstDim` on remain, and the slice of the flat
// content starts at `offset`.
struct Position {
    std::int64_t dimIndex;
    std::size_t firstDim;
    std::int64_t offset;
};

std::vector<std::int64_t> remainingDims(const ReadingContext& ctx, std::size_t firstDim) {
    return {ctx.data.dimensions.begin() + static_cast<std::ptrdiff_t>(firstDim), ctx.data.dimensions.end()};
}

// The product of the remaining dimensions. It only wraps when a zero dimension lies before them,
// and then no slice of that length is ever read.
std::int64_t sliceLength(const ReadingContext& ctx, std::size_t firstDim) {
    std::uint64_t n = 1;
    for (std::size_t i = firstDim; i < ctx.data.dimensions.size(); ++i) n *= static_cast<std::uint64_t>(ctx.data.dimensions[i]);
    return static_cast<std::int64_t>(n);
}

[[noreturn]] void dimensionsMismatch(const ReadingContext& ctx) {
    throw CompileError(errors::DatasetDimensionsMismatch{ctx.site, ctx.path, sharedGlued(ctx.type), ctx.data.dimensions});
}

[[noreturn]] void typeMismatch(const ReadingContext& ctx, const StdValue& elementType) {
    const char* kind = ctx.data.kind() == IdxElementKind::Floating ? "Rat" : "Int";
    throw CompileError(errors::DatasetTypeMismatch{ctx.site, ctx.path, sharedGlued(ctx.type), sharedValue(elementType),
                                                   platform::text(kind)});
}

// Checks a declared size against the file's size at dimension `dimIndex`; an inferable parameter
// takes the file's size as its solution, or must agree with the solution recorded before.
void checkSize(const ReadingContext& ctx, const StdValue& declared, std::int64_t fileSize, std::int64_t dimIndex) {
    const NatValue view = toNatValue(declared);
    if (const auto* lit = std::get_if<VNatLiteral>(&view)) {
        if (lit->value != fileSize) {
            throw CompileError(
                errors::DatasetDimensionSizeMismatch{ctx.site, ctx.path, lit->value, fileSize, dimIndex});
        }
        return;
    }
    const auto* p = std::get_if<VNatParameter>(&view);
    const InferableParameterContext& inferable = ctx.state.getInferableParameterContext();
    const auto entry = p ? inferable.find(p->parameter) : inferable.end();
    if (entry == inferable.end()) {
        throw CompileError(errors::DatasetVariableSizeTensor{ctx.site, sharedGlued(ctx.type), sharedValue(declared)});
    }
    const InferredParameterValue found{ctx.site, ExternalResource::Dataset, fileSize};
    const std::optional<InferredParameterValue>& recorded = entry->second.solution;
    if (!recorded) {
        ctx.state.addPossibleInferableParameterSolution(p->parameter, entry->second.provenance, entry->second.type, found);
    } else if (recorded->value != fileSize) {
        throw CompileError(errors::InferableParameterContradictory{p->parameter, *recorded, found});
    }
}

// Checks a declared dimension list against the remaining file dimensions, outermost first.
void checkDimensions(const ReadingContext& ctx, const StdValue& declared, std::size_t firstDim, std::int64_t dimIndex) {
    StdValue rest = declared;
    std::size_t next = firstDim;
    for (;;) {
        const DimensionsValue view = toDimensionsValue(rest);
        if (std::holds_alternative<VDimsNil>(view)) {
            if (next != ctx.data.dimensions.size()) dimensionsMismatch(ctx);
            return;
        }
        const auto* cons = std::get_if<VDimsCons>(&view);
        if (!cons || next == ctx.data.dimensions.size()) dimensionsMismatch(ctx);
        checkSize(ctx, cons->head, ctx.data.dimensions[next], dimIndex);
        rest = cons->tail;
        ++next;
        ++dimIndex;
    }
}

StdValue ratLeaf(const ReadingContext& ctx, const Position& pos) {
    const std::int64_t n = sliceLength(ctx, pos.firstDim);
    const auto offset = static_cast<std::size_t>(pos.offset);
    std::vector<std::int64_t> shape = remainingDims(ctx, pos.firstDim);
    if (shape.empty()) {
        mpq_class q;
        setExactRational(q, ctx.data.floatingAt(offset));
        return IRatTensor<StdValue>(syntax::ConstantTensor(syntax::TensorShape{}, std::move(q)));
    }
    auto& table = ctx.rationals;
    const auto total = static_cast<std::uint64_t>(ctx.data.elementCount());
    if (!table && total < maxIndexedElements) table = std::make_unique<RationalTable>(static_cast<std::size_t>(total));
    if (!table || table->size() != offset) {
        // Not the next slice in file order (the walk never asks for one), or too many elements to
        // index: a leaf of its own is correct all the same.
        std::vector<mpq_class> elements(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < elements.size(); ++i) setExactRational(elements[i], ctx.data.floatingAt(offset + i));
        return IRatTensor<StdValue>(syntax::fromVector(std::move(shape), std::move(elements)));
    }
    if (ctx.data.floats) {
        table->append(ctx.data.floats->data() + offset, static_cast<std::size_t>(n));
    } else {
        table->append(ctx.data.doubles->data() + offset, static_cast<std::size_t>(n));
    }
    return IRatTensor<StdValue>(table->view(std::move(shape), pos.offset, n));
}

StdValue natLeaf(const ReadingContext& ctx, const Position& pos) {
    std::vector<std::int64_t> shape = remainingDims(ctx, pos.firstDim);
    if (shape.empty()) {
        return INatTensor<StdValue>(syntax::ConstantTensor(syntax::TensorShape{}, (*ctx.data.integers)[pos.offset]));
    }
    const std::int64_t n = sliceLength(ctx, pos.firstDim);
    return INatTensor<StdValue>(syntax::Tensor<std::int64_t>::view(std::move(shape), ctx.data.integers, pos.offset, n));
}

// The elements of the slice as values of `elemType`. `inTensor` is set when the element type comes
// from a declared tensor type, whose leaf is a tensor literal of the remaining shape.
StdValue readElements(const ReadingContext& ctx, const Position& pos, const StdValue& elemType, bool inTensor) {
    const TypeValue view = toTypeValue(elemType);
    const bool noDimsLeft = pos.firstDim == ctx.data.dimensions.size();
    if (ctx.data.kind() == IdxElementKind::Floating) {
        if (!std::holds_alternative<VRatType>(view)) typeMismatch(ctx, elemType);
        return ratLeaf(ctx, pos);
    }
    if (std::holds_alternative<VNatType>(view)) {
        if (!inTensor && !noDimsLeft) dimensionsMismatch(ctx);
        const std::int64_t n = sliceLength(ctx, pos.firstDim);
        const std::int64_t* slice = ctx.data.integers->data() + pos.offset;
        for (std::int64_t i = 0; i < n; ++i) {
            if (slice[i] < 0) throw CompileError(errors::DatasetInvalidNat{ctx.site, ctx.path, slice[i]});
        }
        return inTensor ? natLeaf(ctx, pos) : INatLiteral<StdValue>((*ctx.data.integers)[pos.offset]);
    }
    if (const auto* index = std::get_if<VIndexType>(&view)) {
        const std::optional<std::int64_t> size = matchINatLiteral(index->size);
        // There is no literal for a tensor of indices.
        if (!size || inTensor) typeMismatch(ctx, elemType);
        if (!noDimsLeft) dimensionsMismatch(ctx);
        const std::int64_t v = (*ctx.data.integers)[pos.offset];
        if (v < 0 || v >= *size) throw CompileError(errors::DatasetInvalidIndex{ctx.site, ctx.path, v, *size});
        return IIndexLiteral<StdValue>(v);
    }
    typeMismatch(ctx, elemType);
}

StdValue walk(const ReadingContext& ctx, const Position& pos, const StdValue& type);

// The elements of a vector or list level: one walk per sub-slice along the next file dimension.
std::vector<StdValue> walkElements(const ReadingContext& ctx, const Position& pos, const StdValue& elemType) {
    const std::int64_t count = ctx.data.dimensions[pos.firstDim];
    const std::int64_t length = sliceLength(ctx, pos.firstDim + 1);
    std::vector<StdValue> elements;
    elements.reserve(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) {
        elements.push_back(walk(ctx, Position{pos.dimIndex + 1, pos.firstDim + 1, pos.offset + k * length}, elemType));
    }
    return elements;
}

StdValue walk(const ReadingContext& ctx, const Position& pos, const StdValue& type) {
    const TypeValue view = toTypeValue(type);
    const auto tensorStep = [&](const StdValue& dims, const TypeValue& element) {
        checkDimensions(ctx, dims, pos.firstDim, pos.dimIndex);
        return readElements(ctx, pos, fromTypeValue(element), true);
    };
    if (const auto* t = std::get_if<VBoolTensorType>(&view)) return tensorStep(t->dims, VBoolType{});
    if (const auto* t = std::get_if<VNatTensorType>(&view)) return tensorStep(t->dims, VNatType{});
    if (const auto* t = std::get_if<VRatTensorType>(&view)) return tensorStep(t->dims, VRatType{});
    if (const auto* t = std::get_if<VIndexTensorType>(&view)) return tensorStep(t->dims, VIndexType{t->size});
    if (const auto* v = std::get_if<VVectorType>(&view)) {
        if (pos.firstDim == ctx.data.dimensions.size()) dimensionsMismatch(ctx);
        checkSize(ctx, v->size, ctx.data.dimensions[pos.firstDim], pos.dimIndex);
        std::vector<StdValue> elements = walkElements(ctx, pos, v->elemType);
        return IVecLiteral<StdValue>(VecLitArgs<StdValue>{syntax::implicit1(v->elemType), v->size, std::move(elements)});
    }
    if (const auto* l = std::get_if<VListType>(&view)) {
        if (pos.firstDim == ctx.data.dimensions.size()) dimensionsMismatch(ctx);
        return mkListExpr<StdValue>(l->elemType, walkElements(ctx, pos, l->elemType));
    }
    if (pos.dimIndex == 0) invalidResourceTypeError("dataset", ctx.type.normalised);
    return readElements(ctx, pos, type, false);
}

}  // namespace

std::string resourceFileExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart) return "";
    return path.substr(dot);
}

Value<Builtin> parseDataset(Logger& logger, ResourceExpansionState& state,
                            const std::map<std::string, std::string>& datasets, const DeclarationSite& site,
                            const GluedExpr<Builtin>& type) {
    const auto found = datasets.find(syntax::identifierName(site.identifier));
    if (found == datasets.end()) throw CompileError(errors::ResourceNotProvided{site, ExternalResource::Dataset});
    const std::string& path = found->second;
    logDebugM(logger, LoggingLevel::MinDetail, [&] {
        return platform::text("Reading") + platform::space() + platform::text("'") +
               platform::text(syntax::identifierText(site.identifier)) + platform::text("'");
    });
    std::string extension = resourceFileExtension(path);
    if (extension != platform::idxFileExtension) {
        throw CompileError(errors::UnsupportedResourceFormat{site, ExternalResource::Dataset, std::move(extension)});
    }
    return readIDX(state, path, site, type);
}

Value<Builtin> readIDX(ResourceExpansionState& state, const std::string& path, const DeclarationSite& site,
                       const GluedExpr<Builtin>& type) {
    const auto unparsable = [&] {
        return CompileError(errors::UnableToParseResource{site, ExternalResource::Dataset, path});
    };
    IdxData data;
    {
        // The raw bytes are freed as soon as they are decoded.
        std::variant<FileBytes, int> bytes = readFileBytes(path);
        if (const int* error = std::get_if<int>(&bytes)) {
            const std::error_code code(*error, std::generic_category());
            std::string message = path;
            message.append(": ").append(code.message());
            throw CompileError(errors::ResourceIOError{site, ExternalResource::Dataset,
                                                      std::make_shared<const IOError>(IOError{code, std::move(message)})});
        }
        const FileBytes& read = std::get<FileBytes>(bytes);
        state.noteFileHash(path, platform::fnv1Hash(std::span<const std::uint8_t>(read.data(), read.size())));
        auto decoded = platform::decodeIdx(read);
        if (std::holds_alternative<platform::IdxDecodeFailure>(decoded)) throw unparsable();
        data = std::move(std::get<IdxData>(decoded));
    }
    // A NaN or an infinity has no rational value.
    if (data.floats) {
        for (float f : *data.floats) {
            if (!std::isfinite(f)) throw unparsable();
        }
    }
    if (data.doubles) {
        for (double d : *data.doubles) {
            if (!std::isfinite(d)) throw unparsable();
        }
    }
    std::unique_ptr<RationalTable> rationals;
    const ReadingContext ctx{state, site, path, type, data, rationals};
    return walk(ctx, Position{0, 0, 0}, type.normalised);
}

}  // namespace quorlan
