#pragma once
// Interpreter handles: a slot and a generation that name an interpreter from outside its owning
// chain and are checked on use. A destroyed interpreter's handles answer that it is gone; a copy
// has a handle of its own. The interpreters register and release themselves; the layers below
// them (the windows that an interpreter waits for) only ask whether a handle is still live.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

struct InterpreterHandle {
    int32_t slot = -1;
    uint32_t generation = 0;
};

namespace interpreter_registry {
// The generation of every slot and the slots free for reuse. Interpreters are global objects too
// (the main interpreter, the map's events), so the lists are built before all of them and go
// after all of them (common/construction_order.h), whatever the order of the units.
struct Lists {
    Lists() noexcept {}  // not constant-initialised: built, and so destroyed, in its place
    std::vector<uint32_t> generations;
    std::vector<int32_t> freeSlots;
};
extern Lists lists;

inline InterpreterHandle Register() {
    InterpreterHandle handle;
    if (!lists.freeSlots.empty()) {
        handle.slot = lists.freeSlots.back();
        lists.freeSlots.pop_back();
    } else {
        handle.slot = static_cast<int32_t>(lists.generations.size());
        lists.generations.push_back(0);
    }
    handle.generation = lists.generations[static_cast<size_t>(handle.slot)];
    return handle;
}
inline void Release(InterpreterHandle handle) {
    if (handle.slot < 0 || static_cast<size_t>(handle.slot) >= lists.generations.size()) return;
    ++lists.generations[static_cast<size_t>(handle.slot)];
    lists.freeSlots.push_back(handle.slot);
}
}  // namespace interpreter_registry

// Whether the interpreter a handle names still exists.
inline bool IsLive(InterpreterHandle handle) {
    return handle.slot >= 0 && static_cast<size_t>(handle.slot) < interpreter_registry::lists.generations.size() &&
           interpreter_registry::lists.generations[static_cast<size_t>(handle.slot)] == handle.generation;
}
