// Runs a command list made from bytes for a few frames: plain, as a map event's list, and
// prepared by the speed-up pass, as a common event's. Codes come from a table of the flow,
// branch, variable and call commands and the fast codes (also where no pass made them); the
// arguments, indents and label names come from the bytes. Each frame runs under a small command
// cap (script_world.h), so an input that loops is held after a few thousand commands.
#include "fuzz_support.h"
#include "script_world.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/globals.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_store.h"

namespace {

constexpr int32_t kCodes[] = {
    kEndMarker, kCmdEmpty, kCmdComment, kCmdDebugText, kCmdConditionNumber, kCmdConditionString,
    kCmdVariableOperation, kCmdLoopStart, kCmdLoopBreak, kCmdExitEvent, kCmdEraseEvent, kCmdLoopContinue,
    kCmdUnfreezeScreen, kCmdLoopCount, kCmdWait, kCmdMoveRoute, kCmdWaitForMoves, kCmdCallEvent, kCmdReserveEvent,
    kCmdLabel, kCmdJumpToLabel, kCmdCallEventByName, kCmdConditionCase, kCmdChoiceCase, kCmdConditionElse,
    kCmdChoiceElse, kCmdLoopEnd, kCmdBranchEnd,
    999,  // a code that names nothing
    kFastCommentRun, FastConditionNumberCode(0), FastConditionNumberCode(3), kFastLoopBreak, kFastLoopContinue,
    kFastLoopCountZero, FastVariableOperationCode(0, 0), FastVariableOperationCode(1, 2), FastVariableOperationCode(3, 2),
    FastVariableOperationCode(4, 0), kFastConditionElse, kFastLoopEnd, kFastLoopCountEnd, kCmdDatabase,
    kFastDatabaseWrite, kFastDatabaseRead};
const char* const kTexts[] = {"", "a", "b", "heal", "\\v[1]", "ValWatch:", "MessageBox:"};
// Operands: small literals, variables of the world, relative ranges and edges.
constexpr int32_t kOperands[] = {0,       1,       2,       3,       -1,         5,         999999,     1000000,
                                 1100005, 1600001, 1600005, 2000001, 2000002,    2000003,   3000001,    8000010,
                                 9190003, 500001,  600100,  500003,  2147483647, -2147483647 - 1, 1100000000, 15000105};

constexpr int32_t kMostRangeExtent = 300;

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    int32_t Operand() {
        const uint8_t b = Byte();
        if (b < 128) return kOperands[b % std::size(kOperands)];
        return static_cast<int32_t>(static_cast<uint32_t>(Byte()) | static_cast<uint32_t>(Byte()) << 8 |
                                    static_cast<uint32_t>(Byte()) << 16 | static_cast<uint32_t>(Byte()) << 24);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

void RunFrames(EventInterpreter& interpreter) { ruvo_fuzz::RunCappedFrames(interpreter, 2); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    ruvo_fuzz::SetUpScriptWorld();
    ByteReader in(data, size);
    std::vector<EventCommand> list;
    while (!in.Done() && list.size() < 64) {
        EventCommand command;
        command.intArgs = {kCodes[in.Byte() % std::size(kCodes)]};
        command.indent = in.Byte() % 6;
        const int args = in.Byte() % 12;
        for (int i = 0; i < args; ++i) command.intArgs.push_back(in.Operand());
        // A variable operation over a range stores up to 100,000 variables in one command, each
        // failing store building a report: a few hundred keep an input's time in milliseconds.
        // The fast codes of the operation run as one when the speed-up pass takes them back.
        const int32_t code = command.intArgs[0];
        if ((code == kCmdVariableOperation || (code >= kFastVariableOperation && code <= kFastVariableOperationLast)) &&
            command.intArgs.size() > 5) {
            command.intArgs[5] = std::clamp(command.intArgs[5], -1, kMostRangeExtent);
        }
        const int texts = in.Byte() % 3;
        for (int i = 0; i < texts; ++i) command.stringArgs.push_back(kTexts[in.Byte() % std::size(kTexts)]);
        list.push_back(std::move(command));
    }
    list.emplace_back();
    list.back().intArgs = {kEndMarker};
    CurrentMap.Data.events[0].pages[0].commands = list;

    {
        EventInterpreter plain;
        plain.Reset(true);
        plain.Start(CommandListRef::Copy(list), 1, -1);
        RunFrames(plain);
    }
    CurrentRun.ReservedCommonEvent = -1;
    CommonEvents[1].commands = list;
    CommonEvents[2].commands = list;
    OptimizeCommonEvents();
    {
        EventInterpreter prepared;
        prepared.Reset(true);
        prepared.Start(CommandListRef::Common(1), -1, 1);
        RunFrames(prepared);
        // A copy runs on after the common events grow.
        EventInterpreter copy(prepared);
        ResizeCommonEvents(40);
        RunFrames(copy);
    }
    return 0;
}
