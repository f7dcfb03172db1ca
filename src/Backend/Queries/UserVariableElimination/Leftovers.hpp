#pragma once
// What the elimination of a query set no longer needs once its variables are solved: the evaluated
// bodies of its quantifiers, the partitions that solving replaced, the alternatives a search built.
//
// They are let go of when the next query set starts, not on the spot. A run's last set then leaves
// them to the end of the process, which takes the memory back without freeing anything node by
// node; a run of many sets frees each set's leftovers one set later and reuses the memory as
// before. They are held per thread (values count their holders without atomic instructions, so
// they must be freed on the thread that made them), and a build that ends normally frees them with
// the thread's other storage.

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorlan {

class SetLeftovers {
public:
    // Keeps `value` until the next query set starts.
    template <class T>
    static void keep(T&& value) {
        held().push_back(std::make_shared<std::decay_t<T>>(std::forward<T>(value)));
    }
    // Frees what the previous query set left; called as a new set starts.
    static void release() { held().clear(); }

private:
    static std::vector<std::shared_ptr<void>>& held();
};

}  // namespace quorlan
