#pragma once
// The kit's integer handles: a table from handle to resource. Handles start at 1 and count
// up; a value is never handed out twice, so a stale handle can never reach a newer resource.
// Once every positive int has been given (a player left running for weeks that makes and
// deletes graphs every frame), Add fails with -1 rather than wrap to a negative or used value.
// Unknown handles (0, -1, deleted ones, or values never given) find nothing, and removing
// them does nothing.
//
// Not thread-safe: each table is used by the thread that owns its resources.
#include <climits>
#include <cstddef>
#include <unordered_map>
#include <utility>

namespace kit {

template <class T>
class HandleTable {
public:
    HandleTable() = default;
    // A table whose first handle is `firstHandle` (at least 1): tests reach the end of the
    // handle values with it.
    explicit HandleTable(int firstHandle) : next_(firstHandle < 1 ? 1 : firstHandle) {}

    // Stores the resource and returns its new handle; -1 (the resource dropped) once the
    // handle values are used up.
    int Add(T value) {
        if (next_ == INT_MAX) return -1;
        const int handle = next_++;
        items_.emplace(handle, std::move(value));
        return handle;
    }
    // The resource of a handle; nullptr for an unknown handle. Valid until it is removed.
    T* Find(int handle) {
        auto it = items_.find(handle);
        return it == items_.end() ? nullptr : &it->second;
    }
    const T* Find(int handle) const {
        auto it = items_.find(handle);
        return it == items_.end() ? nullptr : &it->second;
    }
    // Removes a handle's resource; true when there was one.
    bool Remove(int handle) { return items_.erase(handle) != 0; }
    // Calls fn(handle, resource) for every live handle, in no particular order. fn must not
    // add or remove handles.
    template <class Fn>
    void ForEach(Fn&& fn) {
        for (auto& [handle, value] : items_) fn(handle, value);
    }
    // Removes every resource for which pred(resource) holds; the count removed.
    template <class Pred>
    size_t RemoveIf(Pred&& pred) {
        size_t removed = 0;
        for (auto it = items_.begin(); it != items_.end();) {
            if (pred(it->second)) {
                it = items_.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
        return removed;
    }
    size_t Size() const { return items_.size(); }

private:
    int next_ = 1;
    std::unordered_map<int, T> items_;
};

}  // namespace kit
