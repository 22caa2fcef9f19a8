#pragma once
// The scan of a list for the target of a label jump, shared by the jump command and the
// speed-up pass: the index of the first label of the list whose (expanded) name equals the
// target, before or after the jump, and the changes the jump makes to the loop stacks in
// order: kLabelScanPop pops both stacks, any other value v pushes (v / 10, an endless loop when
// v % 10 is 1, else a counted loop with no passes left). -1 when no label matches.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/event_command.h"

inline constexpr int32_t kLabelScanPop = INT32_MIN;
inline constexpr int32_t kEndlessLoopPasses = 2000000000;

template <typename Expand>
int32_t ScanForLabel(const std::vector<EventCommand>& list, int32_t jumpIndex, const std::string& target,
                     Expand expand, std::vector<int32_t>& changes) {
    const auto codeOf = [](const EventCommand& c) { return c.intArgs.empty() ? 0 : c.intArgs[0]; };
    const auto isLoopStart = [](int32_t code) {
        return code == kCmdLoopStart || code == kCmdLoopCount || code == kFastLoopCountZero;
    };
    const auto isLoopEnd = [](int32_t code) {
        return code == kCmdLoopEnd || code == kFastLoopEnd || code == kFastLoopCountEnd;
    };
    std::vector<int32_t> open;  // loops open at the scan position, indent x 10 (+ 1 endless)
    changes.clear();
    int state = 0;
    int32_t label = -1;
    const int32_t size = static_cast<int32_t>(list.size());
    for (int32_t i = 0; i < size; ++i) {
        const EventCommand& command = list[static_cast<size_t>(i)];
        const int32_t code = codeOf(command);
        const int32_t value = command.indent * 10 + (code == kCmdLoopStart ? 1 : 0);
        const auto isTarget = [&] {
            return code == kCmdLabel && !command.stringArgs.empty() && expand(command.stringArgs[0]) == target;
        };
        if (state == 0) {
            if (i == jumpIndex) {
                state = 3;
            } else if (isLoopStart(code)) {
                open.push_back(value);
            } else if (isLoopEnd(code)) {
                if (!open.empty()) open.pop_back();
            } else if (isTarget()) {
                label = i;
                state = 2;
            }
        } else if (state == 2) {
            if (i == jumpIndex) break;
            if (isLoopStart(code)) {
                open.push_back(value);
                changes.insert(changes.begin(), kLabelScanPop);
            } else if (isLoopEnd(code) && !open.empty()) {
                changes.insert(changes.begin(), open.back());
                open.pop_back();
            }
        } else {
            if (isLoopEnd(code)) {
                if (!open.empty()) open.pop_back();
                changes.push_back(kLabelScanPop);
            } else if (isLoopStart(code)) {
                open.push_back(value);
                changes.push_back(value);
            } else if (isTarget()) {
                label = i;
                break;
            }
        }
    }
    if (label < 0) changes.clear();
    return label;
}
