#pragma once
// Results per element of a list, kept for the next list. The queries of a set are lists of the same
// objects that mostly differ by a few elements, so the results for the first and last elements they
// share with the previous list are taken from it, and only those in between are worked out.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorlan {

template <class K, class V>
class PreviousList {
public:
    // The lengths of the first and the last run of keys that equal the previous list's, not
    // overlapping. The lists are thousands of keys long and mostly shared, so the runs are compared
    // a block at a time where keys compare as bytes, otherwise four keys at a time with one branch
    // for the four.
    std::pair<std::size_t, std::size_t> align(const std::vector<K>& keys) const {
        const std::size_t n = std::min(keys.size(), keys_.size());
        const K* a = keys.data();
        const K* b = keys_.data();
        std::size_t prefix = 0;
        std::size_t suffix = 0;
        if constexpr (std::has_unique_object_representations_v<K>) {
            // Keys equal exactly when their bytes are: whole blocks are compared by the library's
            // wide comparison, and the keys of the block that differs one by one below.
            while (prefix + block <= n && std::memcmp(a + prefix, b + prefix, block * sizeof(K)) == 0) prefix += block;
            while (prefix < n && a[prefix] == b[prefix]) ++prefix;
            const K* ea = a + keys.size();
            const K* eb = b + keys_.size();
            while (suffix + block <= n - prefix && std::memcmp(ea - suffix - block, eb - suffix - block, block * sizeof(K)) == 0)
                suffix += block;
        }
        while (prefix + 4 <= n && ((a[prefix] == b[prefix]) & (a[prefix + 1] == b[prefix + 1]) &
                                   (a[prefix + 2] == b[prefix + 2]) & (a[prefix + 3] == b[prefix + 3])))
            prefix += 4;
        while (prefix < n && a[prefix] == b[prefix]) ++prefix;
        // From the ends, back to the prefix at most.
        const std::size_t room = n - prefix;
        const K* ea = a + keys.size() - suffix;
        const K* eb = b + keys_.size() - suffix;
        while (suffix + 4 <= room && ((ea[-1] == eb[-1]) & (ea[-2] == eb[-2]) & (ea[-3] == eb[-3]) & (ea[-4] == eb[-4]))) {
            suffix += 4;
            ea -= 4;
            eb -= 4;
        }
        while (suffix < room && ea[-1] == eb[-1]) {
            ++suffix;
            --ea;
            --eb;
        }
        return {prefix, suffix};
    }

    // The result for each key: compute(key) for those between the shared runs. Results must depend
    // on the key alone while the list is kept (`clear` when they would change).
    template <class F>
    const std::vector<V>& map(const std::vector<K>& keys, F&& compute) {
        return map(keys, std::forward<F>(compute), align(keys));
    }

    // The same with the runs given, as `align` gave them for these keys with nothing kept changed
    // since: a caller that aligned first to find the new keys does not align again.
    template <class F>
    const std::vector<V>& map(const std::vector<K>& keys, F&& compute, std::pair<std::size_t, std::size_t> runs) {
        const auto [prefix, suffix] = runs;
        if (keys.size() == keys_.size()) {
            // The shared runs are in place already: only the keys between them change. Each key is
            // replaced once its result is, so the kept pairs always agree.
            for (std::size_t i = prefix; i < keys.size() - suffix; ++i) {
                values_[i] = compute(keys[i]);
                keys_[i] = keys[i];
            }
            return values_;
        }
        std::vector<V> values;
        values.reserve(keys.size());
        values.insert(values.end(), values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(prefix));
        for (std::size_t i = prefix; i < keys.size() - suffix; ++i) values.push_back(compute(keys[i]));
        values.insert(values.end(), values_.end() - static_cast<std::ptrdiff_t>(suffix), values_.end());
        keys_ = keys;
        values_ = std::move(values);
        return values_;
    }

    // The keys of the list last mapped.
    const std::vector<K>& keys() const { return keys_; }

    void clear() {
        keys_.clear();
        values_.clear();
    }

private:
    // Keys compared as one block of bytes.
    static constexpr std::size_t block = 32;

    std::vector<K> keys_;
    std::vector<V> values_;
};

}  // namespace quorlan
