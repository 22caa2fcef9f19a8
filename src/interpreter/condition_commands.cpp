// Conditions: the numeric branch (111) and the string branch (112). Each records the number of
// the first condition that holds (0 none) as the branch state of its indent.
#include "common/text.h"
#include "display/text_expand.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/prepared_operand.h"

namespace {

// Op 6 is true when every bit of right is set in left. For example, left 0b1011 with right 0b0011
// is true, and with right 0b0100 it is false. Unknown ops are false.
bool CompareNumbers(int32_t op, int32_t left, int32_t right) {
    switch (op) {
        case 0: return left > right;
        case 1: return left >= right;
        case 2: return left == right;
        case 3: return left <= right;
        case 4: return left < right;
        case 5: return left != right;
        case 6: return (left & right) == right;
        default: return false;
    }
}

// Op 2 is "contains" and op 3 is "starts with"; both search the coded text from position 0.
bool CompareTexts(uint32_t op, const std::string& left, const std::string& right) {
    switch (op) {
        case 0: return left == right;
        case 1: return left != right;
        case 2: return FindInCodedText(left, right, 0) >= 0;
        case 3: return FindInCodedText(left, right, 0) == 0;
        default: return false;
    }
}

}  // namespace

// The prepared block holds [1], the count; [2..5], the ops; [6..9], the command index to jump to
// when that condition holds; and [10], the index when none holds. The refs come in left/right
// pairs, and the loop stops when the pairs run out.
void EventInterpreter::RunPreparedBranch() {
    const JumpBlock& block = currentCommand->jumpBlock;
    const OperandRefs& refs = currentCommand->operandRefs;
    if (block.size() < 12) return;
    // The indent's state is set to -100 before the jump. The unprepared path records 0..count
    // instead.
    SetBranchState(currentCommand->indent, -100);
    const int32_t count = block[1];
    for (int32_t k = 0; k < count && 2 * static_cast<size_t>(k) + 1 < refs.size(); ++k) {
        const int32_t left = ReadPrepared(refs[2 * static_cast<size_t>(k)]);
        const int32_t right = ReadPrepared(refs[2 * static_cast<size_t>(k) + 1]);
        if (CompareNumbers(block[2 + static_cast<size_t>(k)], left, right)) {
            commandIndex = block[6 + static_cast<size_t>(k)];
            return;
        }
    }
    commandIndex = block[10];
}

bool EventInterpreter::CmdConditionNumber() {
    // Only a block of exactly 12 entries whose [0] is 1 takes the prepared path.
    if (currentCommand->jumpBlock.size() == 12 && currentCommand->jumpBlock[0] == 1) {
        RunPreparedBranch();
        return true;
    }
    // Each condition uses three arguments from Arg(2) on: the left variable, the right side, and a
    // word whose low 4 bits are the op and whose bit 0x10 makes the right side literal. For
    // example, condition k = 1 reads Arg(5), Arg(6) and Arg(7).
    const int32_t count = Arg(1) & 0xF;
    int32_t state = 0;
    for (int32_t k = 0; k < count; ++k) {
        const size_t base = 2 + 3 * static_cast<size_t>(k);
        const int32_t left = GetNumber(Arg(base));
        const int32_t word = Arg(base + 2);
        const int32_t right = (word & 0x10) != 0 ? Arg(base + 1) : GetNumber(Arg(base + 1));
        if (CompareNumbers(word & 0xF, left, right)) {
            state = k + 1;
            break;
        }
    }
    SetBranchState(currentCommand->indent, state);
    return true;
}

bool EventInterpreter::CmdConditionString() {
    const int32_t count = Arg(1) & 0xF;
    int32_t state = 0;
    for (int32_t k = 0; k < count; ++k) {
        // The word holds the left variable in bits 0-23. Nonzero bits 24-27 read the right side
        // from the variable at Arg(2+count+k); otherwise it is string argument k. Bits 28 and up
        // are the op. The right side has its codes expanded either way.
        const uint32_t word = static_cast<uint32_t>(Arg(2 + static_cast<size_t>(k)));
        const std::string left = GetString(static_cast<int32_t>(word & 0xFFFFFF));
        std::string right;
        if (((word >> 24) & 0xF) != 0) {
            right = GetString(Arg(2 + static_cast<size_t>(count + k)));
        } else {
            right = StringArg(static_cast<size_t>(k));
        }
        right = ExpandTextCodes(right, eventId, commonId, mapId);
        if (CompareTexts(word >> 28, left, right)) {
            state = k + 1;
            break;
        }
    }
    SetBranchState(currentCommand->indent, state);
    return true;
}
