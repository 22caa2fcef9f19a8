#pragma once
// `CommandListRef`: the command list an interpreter runs, named and never pointed into: a shared
// immutable list (a map page's commands, the copy taken for a reserved or auto-run common event),
// a common event by its index in `CommonEvents`, or nothing. The runner fetches the list when it
// enters the dispatch, so a page switch, a load or a growing `CommonEvents` never leaves a
// dangling list. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "gamedata/common_event.h"
#include "gamedata/event_command.h"

class CommandListRef {
public:
    CommandListRef() = default;  // nothing
    static CommandListRef Shared(std::shared_ptr<const std::vector<EventCommand>> list) {
        CommandListRef ref;
        ref.list_ = std::move(list);
        return ref;
    }
    static CommandListRef Common(int32_t index) {
        CommandListRef ref;
        ref.commonIndex_ = index < 0 ? -1 : index;
        return ref;
    }
    // A shared copy of a list (a reserved or auto-run common event, a called page).
    static CommandListRef Copy(const std::vector<EventCommand>& commands) {
        return Shared(std::make_shared<const std::vector<EventCommand>>(commands));
    }

    // The list now: null for nothing and for a common index that `CommonEvents` no longer has.
    const std::vector<EventCommand>* Fetch() const {
        if (list_) return list_.get();
        if (commonIndex_ >= 0 && static_cast<size_t>(commonIndex_) < CommonEvents.size()) {
            return &CommonEvents[static_cast<size_t>(commonIndex_)].commands;
        }
        return nullptr;
    }
    bool IsNone() const { return !list_ && commonIndex_ < 0; }
    // The common event named by index, -1 for a shared list or nothing.
    int32_t CommonIndex() const { return commonIndex_; }

private:
    std::shared_ptr<const std::vector<EventCommand>> list_;
    int32_t commonIndex_ = -1;
};
