#pragma once
// The codes of event commands: element 0 of a command's numeric arguments. Below 103000 are the
// codes that the editor writes; from 103000 up the fast codes, which the interpreter's speed-up
// pass writes into common-event lists in place of the editor code they stand for. A file may
// hold any number there: a code that names nothing does nothing.
#include <cstdint>

enum CommandCode : int32_t {
    kEndMarker = -1,              // closes every list read; the interpreter stops at it
    kCmdEmpty = 0,                // an empty line
    kCmdMessage = 101,            // show a message
    kCmdChoices = 102,            // show choices
    kCmdComment = 103,
    kCmdCloseChoices = 104,
    kCmdCloseMessage = 105,
    kCmdDebugText = 106,
    kCmdClearDebugText = 107,
    kCmdConditionNumber = 111,    // numeric branch
    kCmdConditionString = 112,    // string branch
    kCmdVariableOperation = 121,
    kCmdStringOperation = 122,
    kCmdKeyInput = 123,
    kCmdVariableOperationPlus = 124,
    kCmdSimulateInput = 125,
    kCmdSetInputEnabled = 126,
    kCmdTransfer = 130,
    kCmdSound = 140,
    kCmdSpeech = 141,
    kCmdPicture = 150,
    kCmdColorTone = 151,
    kCmdSetTransition = 160,
    kCmdPrepareTransition = 161,
    kCmdExecuteTransition = 162,
    kCmdLoopStart = 170,          // an endless loop
    kCmdLoopBreak = 171,
    kCmdExitEvent = 172,
    kCmdEraseEvent = 173,
    kCmdReturnToTitle = 174,
    kCmdQuitGame = 175,
    kCmdLoopContinue = 176,
    kCmdFreezeScreen = 177,
    kCmdUnfreezeScreen = 178,
    kCmdLoopCount = 179,          // a loop of a given number of passes
    kCmdWait = 180,
    kCmdMoveRoute = 201,
    kCmdWaitForMoves = 202,
    kCmdCallEvent = 210,
    kCmdReserveEvent = 211,
    kCmdLabel = 212,
    kCmdJumpToLabel = 213,
    kCmdSaveLoad = 220,
    kCmdReadSaveValue = 221,
    kCmdWriteSaveValue = 222,
    kCmdMoveDuringEventsOn = 230,
    kCmdMoveDuringEventsOff = 231,
    kCmdSetChipFlags = 240,
    kCmdSwitchTileSet = 241,
    kCmdSetMapChips = 242,
    kCmdDatabase = 250,
    kCmdDatabaseCsv = 251,
    kCmdDatabaseRows = 252,
    kCmdOpenUrl = 260,
    kCmdPartyGraphics = 270,
    kCmdScreenShake = 280,
    kCmdScrollScreen = 281,
    kCmdEffect = 290,
    kCmdCallEventByName = 300,
    // Case markers: a case of a branch command, the branch's case for no condition holding, and
    // the cases of a choice command.
    kCmdConditionCase = 401,
    kCmdChoiceCase = 402,
    kCmdConditionElse = 420,
    kCmdChoiceElse = 421,
    kCmdLoopEnd = 498,
    kCmdBranchEnd = 499,
    kCmdFileOperation = 1000,
    kCmdRestartGame = 1001,
    kCmdAbortEvents = 1002,
    kCmdInternal = 10001,

    // ---- Fast codes of the speed-up pass ----
    kFastCommentRun = 103000,            // the first of two or more comment lines: jumps past them
    kFastConditionNumber = 111000,       // + the comparison 0..6: a numeric branch of one condition
    kFastConditionNumberLast = 111006,
    kFastLoopBreak = 171000,
    kFastLoopContinue = 176000,
    kFastLoopCountZero = 179000,         // a counted loop of the literal count 0: skipped
    kFastVariableOperation = 210000,     // + 10 x assignment + calculation
    kFastVariableOperationLast = 210041,
    kFastDatabaseCell = 250100,          // + the mode: a database cell by numbers
    kFastDatabaseWrite = 250100,
    kFastDatabaseRead = 250101,
    kFastDatabaseCellLast = 250115,
    kFastConditionElse = 420000,
    kFastLoopEnd = 498000,               // the end of an endless loop
    kFastLoopCountEnd = 498001,          // the end of a counted loop
    kFastLoopEndLast = 498999,           // the fast forms of a loop end lie in kFastLoopEnd..here
};

// The lowest fast code: every editor code lies below it.
inline constexpr int32_t kFirstFastCode = kFastCommentRun;

// The fast code of a numeric branch with one condition of comparison op (0..6).
constexpr int32_t FastConditionNumberCode(int32_t op) { return kFastConditionNumber + op; }
// The fast code of a variable operation of assignment 0..4 and calculation 0..2.
constexpr int32_t FastVariableOperationCode(int32_t assign, int32_t calc) {
    return kFastVariableOperation + 10 * assign + calc;
}
// The fast code of a database cell command of mode 0..15.
constexpr int32_t FastDatabaseCellCode(int32_t mode) { return kFastDatabaseCell + mode; }

static_assert(kCmdInternal < kFirstFastCode && kFastCommentRun < kFastConditionNumber);
static_assert(FastConditionNumberCode(6) == kFastConditionNumberLast);
static_assert(FastVariableOperationCode(4, 1) == kFastVariableOperationLast);
static_assert(FastDatabaseCellCode(0) == kFastDatabaseWrite && FastDatabaseCellCode(1) == kFastDatabaseRead);
static_assert(FastDatabaseCellCode(15) == kFastDatabaseCellLast);
