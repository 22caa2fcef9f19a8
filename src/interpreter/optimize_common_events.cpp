// The speed-up pass over the common events: comment runs become one jump, loops learn their
// partners, simple branches, variable operations and label jumps get their operands and targets
// resolved, and the simplest of them a fast code that the dispatch runs. A second pass
// (after a ".common" file is loaded) first turns every prepared command back and prepares it
// again, so it gives the same codes and blocks.
#include <algorithm>
#include <array>
#include <string_view>

#include "catalog/catalog.h"
#include "gamedata/database.h"
#include "common/globals.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/label_scan.h"
#include "interpreter/prepared_operand.h"
#include "platform/render/window.h"
#include "platform/system/clock.h"
#include "platform/system/event_pump.h"
#include "state/variable_store.h"

namespace {

int32_t& CodeOf(EventCommand& command) {
    if (command.intArgs.empty()) command.intArgs.push_back(0);
    return command.intArgs[0];
}
int32_t CodeOf(const EventCommand& command) { return command.intArgs.empty() ? 0 : command.intArgs[0]; }
int32_t ArgOf(const EventCommand& command, size_t i) {
    return i < command.intArgs.size() ? command.intArgs[i] : 0;
}

// What a label scan needs of a list: its loop starts and ends and its labels, in order. Every
// other command leaves the scan as it is, so scanning these steps finds what a scan of the whole
// list finds (the jump's own command is known by its index).
struct LabelScanStep {
    enum Kind : uint8_t { kLoopStart, kLoopEnd, kLabel };
    Kind kind;
    int32_t index;
    int32_t value;             // a loop start: indent x 10 (+ 1 endless)
    const std::string* name;   // a label's raw name
};

// Working storage of one pass, reused from list to list, and the arena that takes the blocks.
struct PassScratch {
    PreparedArena arena;
    std::vector<int32_t> loops;   // loop starts or ends of the forward and backward walks
    std::vector<int32_t> block;   // a label jump's block being built
    bool hasLabelJump = false;              // the list has a jump to a label
    std::vector<LabelScanStep> labelSteps;  // built by the backward walk when it has
    std::vector<int32_t> open;
    std::vector<int32_t> changes;
};

// Turns a command of an earlier pass back into its editor form.
void Unprepare(EventCommand& command) {
    int32_t& code = CodeOf(command);
    if (code >= kFirstFastCode) {
        if (code >= kFastConditionNumber && code <= kFastConditionNumberLast) code = kCmdConditionNumber;
        if (code >= kFastVariableOperation && code <= kFastVariableOperationLast) code = kCmdVariableOperation;
        if (code == kFastCommentRun) code = kCmdComment;
        if (code == kFastLoopBreak) code = kCmdLoopBreak;
        if (code == kFastLoopContinue) code = kCmdLoopContinue;
        if (code == kFastLoopCountZero) code = kCmdLoopCount;
        if (code == kFastLoopEnd || code == kFastLoopCountEnd) code = kCmdLoopEnd;
        if (code == kFastConditionElse) code = kCmdConditionElse;
        if (code >= kFastDatabaseCell && code <= kFastDatabaseCellLast) code = kCmdDatabase;
    }
    // A command never prepared is only read: the pass's first walk over a fresh list writes
    // nothing but what it prepares.
    if (!command.jumpBlock.empty()) command.jumpBlock.clear();
    if (!command.operandRefs.empty()) command.operandRefs.clear();
}

bool IsComment(int32_t code) {
    return code == kCmdComment || code == kFastCommentRun ||
           (TestPlay == 0 && (code == kCmdDebugText || code == kCmdClearDebugText));
}

// One forward walk: turns prepared commands back, collapses runs of two or more comment lines
// into a jump past them, and gives a continue inside a loop its loop's start.
void ForwardPass(std::vector<EventCommand>& list, PassScratch& scratch) {
    const size_t n = list.size();
    std::vector<int32_t>& starts = scratch.loops;
    starts.assign(1, -1);
    size_t runStart = 0;
    bool inRun = false;
    const auto endRun = [&](size_t last) {
        if (inRun && last > runStart) {
            CodeOf(list[runStart]) = kFastCommentRun;
            scratch.arena.Place(list[runStart].jumpBlock, {static_cast<int32_t>(last)});
        }
        inRun = false;
    };
    for (size_t i = 0; i < n; ++i) {
        EventCommand& command = list[i];
        Unprepare(command);
        const int32_t code = CodeOf(command);
        if (IsComment(code)) {
            if (!inRun) {
                inRun = true;
                runStart = i;
            }
            continue;
        }
        if (i > 0) endRun(i - 1);
        if (code == kCmdJumpToLabel) scratch.hasLabelJump = true;
        if (code == kCmdLoopStart || code == kCmdLoopCount) {
            starts.push_back(static_cast<int32_t>(i));
        } else if (code == kCmdLoopEnd) {
            if (starts.size() > 1) starts.pop_back();
        } else if (code == kCmdLoopContinue && starts.back() != -1) {
            CodeOf(command) = kFastLoopContinue;
            scratch.arena.Place(command.jumpBlock, {starts.back(), 0});
        }
    }
    if (n > 0) endRun(n - 1);
}

void LinkLoopEnds(std::vector<EventCommand>& list, PassScratch& scratch) {
    std::vector<int32_t>& ends = scratch.loops;
    ends.assign(1, -1);
    const auto pop = [&ends] {
        const int32_t top = ends.back();
        if (ends.size() > 1) ends.pop_back();
        return top;
    };
    std::vector<LabelScanStep>& steps = scratch.labelSteps;
    steps.clear();
    for (size_t k = list.size(); k-- > 0;) {
        EventCommand& command = list[k];
        const int32_t code = CodeOf(command);
        const int32_t top = ends.back();
        if (scratch.hasLabelJump) {
            // What a label scan needs, in reverse (turned round after the walk). The codes that
            // this walk writes keep each command's kind of step.
            const auto index = static_cast<int32_t>(k);
            if (code == kCmdLoopStart || code == kCmdLoopCount || code == kFastLoopCountZero) {
                steps.push_back({LabelScanStep::kLoopStart, index,
                                 command.indent * 10 + (code == kCmdLoopStart ? 1 : 0), nullptr});
            } else if (code == kCmdLoopEnd || code == kFastLoopEnd || code == kFastLoopCountEnd) {
                steps.push_back({LabelScanStep::kLoopEnd, index, 0, nullptr});
            } else if (code == kCmdLabel && !command.stringArgs.empty()) {
                steps.push_back({LabelScanStep::kLabel, index, 0, &command.stringArgs[0]});
            }
        }
        if (code == kCmdLoopEnd) {
            ends.push_back(static_cast<int32_t>(k));
        } else if (code == kCmdLoopStart) {
            const int32_t end = pop();
            if (end != -1) {
                CodeOf(list[static_cast<size_t>(end)]) = kFastLoopEnd;
                scratch.arena.Place(list[static_cast<size_t>(end)].jumpBlock, {static_cast<int32_t>(k)});
            }
        } else if (code == kCmdLoopBreak) {
            if (top != -1) {
                CodeOf(command) = kFastLoopBreak;
                scratch.arena.Place(command.jumpBlock, {top});
            }
        } else if (code == kCmdLoopCount) {
            // A literal count of 0 skips the loop; only with a loop end to skip to.
            if (command.intArgs.size() > 1 && command.intArgs[1] == 0 && top != -1) {
                CodeOf(command) = kFastLoopCountZero;
                scratch.arena.Place(command.jumpBlock, {top});
            }
            const int32_t end = pop();
            if (end != -1) {
                CodeOf(list[static_cast<size_t>(end)]) = kFastLoopCountEnd;
                scratch.arena.Place(list[static_cast<size_t>(end)].jumpBlock, {static_cast<int32_t>(k)});
            }
        } else if (code == kFastLoopContinue) {
            if (top != -1 && command.jumpBlock.size() == 2) {
                command.jumpBlock[1] = top;
            } else {
                CodeOf(command) = kCmdLoopContinue;
                command.jumpBlock.clear();
            }
        }
    }
    std::reverse(steps.begin(), steps.end());
}

// The index of the next command after i at i's indent, the last command at the latest.
int32_t NextAtSameIndent(const std::vector<EventCommand>& list, size_t i) {
    const size_t last = list.size() - 1;
    size_t k = i + 1;
    while (k < last && list[k].indent != list[i].indent) ++k;
    return static_cast<int32_t>(k < last ? k : last);
}

// The label scan of the jump at jumpIndex (as the plain command scans, with raw names) over the
// list's steps: the label's index, or -1, and the loop-stack changes in scratch.changes.
int32_t ScanLabelSteps(PassScratch& scratch, int32_t jumpIndex, const std::string& target) {
    std::vector<int32_t>& open = scratch.open;
    std::vector<int32_t>& changes = scratch.changes;
    open.clear();
    changes.clear();
    enum { kBefore, kFoundBefore, kAfter } state = kBefore;
    int32_t label = -1;
    for (const LabelScanStep& step : scratch.labelSteps) {
        if (state == kBefore && step.index > jumpIndex) state = kAfter;
        if (state == kBefore) {
            // Loops open at the jump, or at the first matching label before it.
            if (step.kind == LabelScanStep::kLoopStart) {
                open.push_back(step.value);
            } else if (step.kind == LabelScanStep::kLoopEnd) {
                if (!open.empty()) open.pop_back();
            } else if (*step.name == target) {
                label = step.index;
                state = kFoundBefore;
            }
        } else if (state == kFoundBefore) {
            // From the label to the jump: the loops the jump must undo, in reverse (turned
            // round below).
            if (step.index > jumpIndex) break;
            if (step.kind == LabelScanStep::kLoopStart) {
                open.push_back(step.value);
                changes.push_back(kLabelScanPop);
            } else if (step.kind == LabelScanStep::kLoopEnd && !open.empty()) {
                changes.push_back(open.back());
                open.pop_back();
            }
        } else {
            if (step.kind == LabelScanStep::kLoopEnd) {
                if (!open.empty()) open.pop_back();
                changes.push_back(kLabelScanPop);
            } else if (step.kind == LabelScanStep::kLoopStart) {
                open.push_back(step.value);
                changes.push_back(step.value);
            } else if (*step.name == target) {
                label = step.index;
                break;
            }
        }
    }
    if (label < 0) changes.clear();
    if (state == kFoundBefore) std::reverse(changes.begin(), changes.end());
    return label;
}

void PrepareLabelJump(std::vector<EventCommand>& list, size_t i, PassScratch& scratch) {
    EventCommand& command = list[i];
    command.jumpBlock.clear();
    static const std::string kNoName;
    const std::string& name = command.stringArgs.empty() ? kNoName : command.stringArgs[0];
    if (name.find('\\') != std::string::npos) return;
    const int32_t label = ScanLabelSteps(scratch, static_cast<int32_t>(i), name);
    if (label < 0) return;
    std::vector<int32_t>& block = scratch.block;
    block.clear();
    block.reserve(3 + 2 * scratch.changes.size());
    block.push_back(1);
    block.push_back(label);
    block.push_back(static_cast<int32_t>(scratch.changes.size()));
    for (int32_t change : scratch.changes) {
        if (change == kLabelScanPop) {
            block.push_back(-1);
            block.push_back(-1);
        } else {
            block.push_back(change / 10);
            block.push_back(change % 10 == 1 ? kEndlessLoopPasses : 0);
        }
    }
    scratch.arena.Place(command.jumpBlock, block.data(), block.size());
}

void PrepareBranch(std::vector<EventCommand>& list, size_t i, int32_t commonIndex, PreparedArena& arena) {
    EventCommand& command = list[i];
    const int32_t count = ArgOf(command, 1) & 0xF;
    if (count > 4) return;
    std::array<int32_t, 12> block{};
    std::array<PreparedOperand, 8> refs{};
    for (int32_t k = 0; k < count; ++k) {
        const size_t base = 2 + 3 * static_cast<size_t>(k);
        const int32_t left = ArgOf(command, base);
        const int32_t right = ArgOf(command, base + 1);
        const int32_t word = ArgOf(command, base + 2);
        if (left >= 1100000000 || !PrepareOperand(left, false, commonIndex, refs[2 * static_cast<size_t>(k)])) return;
        const bool literal = (word & 0x10) != 0 || right < 1000000;
        if (!PrepareOperand(right, literal, commonIndex, refs[2 * static_cast<size_t>(k) + 1])) return;
        block[2 + static_cast<size_t>(k)] = word & 0xF;
    }
    // The markers of the branch, up to its end at the same indent.
    const uint8_t indent = command.indent;
    constexpr size_t kMostMarkers = 5;
    std::array<size_t, kMostMarkers> markers{};
    size_t markerCount = 0;
    int32_t elseOrEnd = -1, end = -1;
    std::array<int32_t, 4> caseMarker{-1, -1, -1, -1};
    for (size_t k = i + 1; k < list.size(); ++k) {
        if (list[k].indent < indent) return;  // the branch closes without its end
        if (list[k].indent != indent) continue;
        const int32_t code = CodeOf(list[k]);
        if ((code == kCmdConditionCase || code == kCmdConditionElse) && markerCount == kMostMarkers) {
            return;  // too many markers
        }
        if (code == kCmdConditionCase) {
            markers[markerCount++] = k;
            const int32_t value = ArgOf(list[k], 1);
            if (value >= 1 && value <= 4 && caseMarker[static_cast<size_t>(value - 1)] < 0) {
                caseMarker[static_cast<size_t>(value - 1)] = static_cast<int32_t>(k);
            }
        } else if (code == kCmdConditionElse) {
            if (ArgOf(list[k], 1) != 0) return;
            markers[markerCount++] = k;
            if (elseOrEnd < 0) elseOrEnd = static_cast<int32_t>(k);
        } else if (code == kCmdBranchEnd) {
            end = static_cast<int32_t>(k);
            if (elseOrEnd < 0) elseOrEnd = end;
            break;
        } else {
            return;  // not a branch of the usual form
        }
    }
    if (end < 0) return;
    for (size_t m = 0; m < markerCount; ++m) arena.Place(list[markers[m]].jumpBlock, {2, end});
    block[0] = 1;
    block[1] = count;
    // A condition without its marker runs nothing, as the plain markers would.
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t marker = caseMarker[static_cast<size_t>(k)];
        block[6 + static_cast<size_t>(k)] = marker >= 0 ? marker : end;
    }
    block[10] = elseOrEnd;
    arena.Place(command.jumpBlock, block.data(), block.size());
    arena.Place(command.operandRefs, refs.data(), 2 * static_cast<size_t>(count));
    if (count == 1 && command.jumpBlock[2] <= 6) CodeOf(command) = FastConditionNumberCode(command.jumpBlock[2]);
}

int32_t AbsoluteForCommon(int32_t number, int32_t commonIndex) {
    if (number >= 1600000 && number <= 1699999) return 15000000 + commonIndex * 100 + number % 100;
    return number;
}

void PrepareVariableOperation(EventCommand& command, int32_t commonIndex, PreparedArena& arena) {
    if (command.intArgs.size() < 5) return;
    const int32_t target = command.intArgs[1];
    const int32_t a = command.intArgs[2];
    const int32_t b = command.intArgs[3];
    const int32_t flags = command.intArgs[4];
    if (target == 1100000000 || (flags & 0xFF) != 0 || (flags & 0x10000) != 0) return;
    if (!IsIntegerVariable(AbsoluteForCommon(a, commonIndex)) || a >= 1000000000) return;
    if (!IsIntegerVariable(AbsoluteForCommon(b, commonIndex)) || b >= 1000000000) return;
    std::array<PreparedOperand, 3> refs{};
    if (!PrepareOperand(target, false, commonIndex, refs[0])) return;
    if (!PrepareOperand(a, a < 1000000, commonIndex, refs[1])) return;
    if (!PrepareOperand(b, b < 1000000, commonIndex, refs[2])) return;
    const int32_t assign = (flags >> 8) & 0xF;
    const int32_t calc = (flags >> 12) & 0xF;
    arena.Place(command.jumpBlock, {(calc == 0 || calc == 1) && b == 0 ? 2 : 1, assign, calc, 0, 0, 0, 0, 0});
    arena.Place(command.operandRefs, refs.data(), refs.size());
    if (assign <= 3 && calc <= 2) {
        CodeOf(command) = FastVariableOperationCode(assign, calc);
    } else if (assign == 4 && calc <= 1 && a < 1000000 && b < 1000000) {
        const int64_t divisor = calc == 0 ? int64_t{a} + b : int64_t{a} - b;
        if (divisor != 0 && divisor == static_cast<int32_t>(divisor)) CodeOf(command) = FastVariableOperationCode(4, calc);
    }
}

// Names of a database command turned into numbers for good where the name index knows them:
// the type in any database, data and item names once the type is a number (data names not in
// the variable database, whose rows move). A name bit stays set where the command asks for that
// name (-3 in the data or item argument).
void ResolveDatabaseNames(EventCommand& command) {
    if (command.stringArgs.size() < 2 || command.intArgs.size() < 5) return;
    int32_t& option = command.intArgs[4];
    const int32_t database = (option >> 8) & 0xF;
    if (database > 2) return;
    const DatabaseNames& index = DatabaseNameIndex[static_cast<size_t>(database)];
    const auto text = [&command](size_t i) -> const std::string* {
        return i < command.stringArgs.size() ? &command.stringArgs[i] : nullptr;
    };
    const bool dataQuery = command.intArgs[2] == -3;
    const bool itemQuery = command.intArgs[3] == -3;
    if ((option & 0x10000) != 0) {
        const auto found = index.types.find(*text(1));
        if (found != index.types.end()) {
            command.intArgs[1] = found->second;
            if (!dataQuery && !itemQuery) option &= ~0x10000;
        }
    }
    const int32_t type = command.intArgs[1];
    if ((option & 0x10000) != 0 || type < 0 || type >= 1000000) return;
    const auto lookUp = [&](const std::vector<std::map<std::string, int32_t>>& maps, const std::string* name,
                            int32_t& out) {
        if (name == nullptr || static_cast<size_t>(type) >= maps.size()) return false;
        const auto found = maps[static_cast<size_t>(type)].find(*name);
        if (found == maps[static_cast<size_t>(type)].end()) return false;
        out = found->second;
        return true;
    };
    if ((option & 0x20000) != 0 && database != 0 && lookUp(index.dataNames, text(2), command.intArgs[2])) {
        if (!itemQuery) option &= ~0x20000;
    }
    if ((option & 0x40000) != 0 && lookUp(index.itemNames, text(3), command.intArgs[3])) {
        if (!dataQuery) option &= ~0x40000;
    }
}

// A database cell by numbers: the fast write or read and the other modes,
// which the dispatch skips as the plain command does nothing for them. Commands that still name
// the type, data or item by name stay plain.
void PrepareDatabaseCell(EventCommand& command, int32_t commonIndex, PreparedArena& arena) {
    ResolveDatabaseNames(command);
    if (command.intArgs.size() < 6) return;
    const int32_t type = command.intArgs[1];
    const int32_t data = command.intArgs[2];
    const int32_t item = command.intArgs[3];
    const int32_t option = command.intArgs[4];
    const int32_t value = command.intArgs[5];
    if (!IsIntegerVariable(AbsoluteForCommon(value, commonIndex)) || value >= 1000000000) return;
    if (type < 0 || type > 999999 || item < 0 || item > 999999 || data < 0) return;
    if ((option & 0xF) != 0 || (option & 0x70000) != 0) return;
    const int32_t database = (option >> 8) & 0xF;
    if (database > 2) return;
    const Database& db = database == 0 ? VariableDatabase : database == 1 ? SystemDatabase : UserDatabase;
    if (type >= static_cast<int32_t>(db.Types.size())) return;
    const std::vector<int32_t>& codes = db.Types[static_cast<size_t>(type)].ItemCodes;
    if (item >= static_cast<int32_t>(codes.size())) return;
    const int32_t itemCode = codes[static_cast<size_t>(item)];
    if (itemCode < 1000 || itemCode > 1999) return;
    std::array<PreparedOperand, 3> refs{};
    refs[0] = PreparedOperand{PreparedOperand::kLiteral, database, 0, database};
    if (!PrepareOperand(data, data < 1000000, commonIndex, refs[1])) return;
    if (!PrepareOperand(value, value < 1000000, commonIndex, refs[2])) return;
    const int32_t mode = (option >> 12) & 0xF;
    const int32_t rowKnown = database != 0 && data < 1000000 && data < db.GetDataCount(type) ? 1 : 0;
    arena.Place(command.jumpBlock, {1, itemCode - 1000, (option >> 4) & 0xF, mode, rowKnown, type, item});
    arena.Place(command.operandRefs, refs.data(), refs.size());
    CodeOf(command) = FastDatabaseCellCode(mode);
}

void OptimizeList(std::vector<EventCommand>& list, int32_t commonIndex, PassScratch& scratch) {
    if (list.empty()) return;
    scratch.hasLabelJump = false;
    ForwardPass(list, scratch);
    LinkLoopEnds(list, scratch);
    for (size_t i = 0; i < list.size(); ++i) {
        EventCommand& command = list[i];
        switch (CodeOf(command)) {
            case kCmdDebugText:
                if (TestPlay == 0 && (command.stringArgs.empty() ||
                                      std::string_view(command.stringArgs[0]).substr(0, 11) != "MessageBox:")) {
                    CodeOf(command) = kCmdComment;
                }
                break;
            case kCmdJumpToLabel: PrepareLabelJump(list, i, scratch); break;
            case kCmdConditionCase:
                if (command.jumpBlock.empty()) scratch.arena.Place(command.jumpBlock, {1, NextAtSameIndent(list, i)});
                break;
            case kCmdConditionElse:
                if (command.jumpBlock.empty()) {
                    scratch.arena.Place(command.jumpBlock, {1, NextAtSameIndent(list, i)});
                    CodeOf(command) = kFastConditionElse;
                }
                break;
            case kCmdConditionNumber: PrepareBranch(list, i, commonIndex, scratch.arena); break;
            case kCmdVariableOperation: PrepareVariableOperation(command, commonIndex, scratch.arena); break;
            case kCmdDatabase: PrepareDatabaseCell(command, commonIndex, scratch.arena); break;
            default: break;
        }
    }
}

bool UsesValWatch() {
    if (TestPlay == 0) return false;
    for (const CommonEvent& event : CommonEvents) {
        for (const EventCommand& command : event.commands) {
            if (CodeOf(command) == kCmdDebugText && !command.stringArgs.empty() &&
                std::string_view(command.stringArgs[0]).substr(0, 9) == "ValWatch:") {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void OptimizeCommonEvents() {
    LogFrameCall("OptimizeCommonEvents");
    // The watch of variables needs the plain commands: in test play one "ValWatch:" line leaves
    // every common event as it is.
    if (UsesValWatch()) {
        kit::SetMainWindowText(TranslateText(u"* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。"));
        kit::ProcessMessage();
        kit::WaitTimer(400);
        return;
    }
    PassScratch scratch;
    for (size_t n = 0; n < CommonEvents.size(); ++n) {
        if (n % 40 == 0) kit::ProcessMessage();
        OptimizeList(CommonEvents[n].commands, static_cast<int32_t>(n), scratch);
    }
}
