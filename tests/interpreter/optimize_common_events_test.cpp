// The speed-up pass: what it rewrites, and that every prepared command behaves as the editor
// command it replaces (a generated differential test over random lists).
#include <gtest/gtest.h>

#include <random>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "gamedata/database.h"
#include "interpreter/interpreter_fixture.h"
#include "interpreter/label_scan.h"
#include "common/random.h"

namespace ruvo_test {
namespace {

// Every common event list is emptied before each test, so OptimizeCommonEvents sees only the lists
// the test sets.
class OptimizeTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        for (CommonEvent& event : CommonEvents) event.commands = List({});
    }
    // The first int argument holds the command code, which the pass rewrites, so tests read it to
    // see what a command became.
    static int32_t Code(int32_t n, size_t i) { return CommonEvents[static_cast<size_t>(n)].commands[i].intArgs[0]; }
};

// Two comments in a row become one kFastCommentRun, while a single comment keeps its plain code.
TEST_F(OptimizeTest, TwoCommentsCostOneCommandAndOneCostsOne) {
    CommonEvents[1].commands = List({MakeCommand(kCmdComment), MakeCommand(kCmdComment), MakeCommand(kCmdWait, {5})});
    CommonEvents[2].commands = List({MakeCommand(kCmdComment), MakeCommand(kCmdWait, {5})});
    OptimizeCommonEvents();
    EXPECT_EQ(Code(1, 0), kFastCommentRun);
    EXPECT_EQ(Code(2, 0), kCmdComment);
    for (int32_t n : {1, 2}) {
        SCOPED_TRACE(n);
        EventInterpreter interpreter;
        interpreter.Start(CommandListRef::Common(n), -1, n);
        Frame(interpreter);
        // The runner's pass, one command for the comments, the wait's own pass.
        EXPECT_EQ(CurrentRun.CommandsThisFrame, 3);
    }
}

// A ValWatch debug text in any common event during test play makes the pass leave every list as it
// was: plain codes and no prepared blocks. With TestPlay 0, the same lists are rewritten.
TEST_F(OptimizeTest, ValWatchInTestPlayLeavesEveryCommonEventUnprepared) {
    CommonEvents[1].commands = List({MakeCommand(kCmdComment), MakeCommand(kCmdComment), Op(1, 1, 2, 0, 0)});
    CommonEvents[7].commands = List({MakeCommand(kCmdDebugText, {}, {"ValWatch: 2000001"})});
    TestPlay = 1;
    OptimizeCommonEvents();
    EXPECT_EQ(Code(1, 0), kCmdComment);
    EXPECT_EQ(Code(1, 2), kCmdVariableOperation);
    EXPECT_TRUE(CommonEvents[1].commands[2].jumpBlock.empty());
    TestPlay = 0;
    OptimizeCommonEvents();
    EXPECT_EQ(Code(1, 0), kFastCommentRun);
    EXPECT_EQ(Code(1, 2), FastVariableOperationCode(0, 0));
}

// Preparing, growing the common events to 12 and preparing again must give the same codes, blocks
// and operand reference counts as the first pass.
TEST_F(OptimizeTest, ASecondPassGivesTheSameCodesAndBlocks) {
    CommonEvents[3].commands =
        List({MakeCommand(kCmdComment), MakeCommand(kCmdComment), MakeCommand(kCmdLoopCount, {0}), MakeCommand(kCmdLoopEnd), MakeCommand(kCmdLoopStart),
              MakeCommand(kCmdLoopContinue, {}, {}, 1), MakeCommand(kCmdLoopBreak, {}, {}, 1), MakeCommand(kCmdLoopEnd),
              MakeCommand(kCmdConditionNumber, {1, 2000001, 3, 2}), MakeCommand(kCmdConditionCase, {1}), Op(1, 2000002, 3, 1, 2, 0, 1),
              MakeCommand(kCmdConditionElse, {0}), MakeCommand(kCmdBranchEnd), MakeCommand(kCmdJumpToLabel, {}, {"a"}), MakeCommand(kCmdLabel, {}, {"a"}),
              Op(2, 10, 3, 4, 0)});
    OptimizeCommonEvents();
    const std::vector<EventCommand> first = CommonEvents[3].commands;
    ResizeCommonEvents(12);
    OptimizeCommonEvents();
    const std::vector<EventCommand>& second = CommonEvents[3].commands;
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(first[i].intArgs, second[i].intArgs);
        EXPECT_EQ(first[i].jumpBlock, second[i].jumpBlock);
        EXPECT_EQ(first[i].operandRefs.size(), second[i].operandRefs.size());
    }
    // The list has sixteen commands and these are seventeen codes; the last, -1, is the entry List
    // puts after the commands.
    const std::vector<int32_t> codes = {103000, 103, 179000, 498001, 170, 176000, 171000, 498000, 111002,
                                        401,    210012, 420, 499, 213, 212, 210040, -1};
    for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(second[i].intArgs[0], codes[i]) << i;
}

TEST_F(OptimizeTest, AZeroDivisorOfLiteralsGetsNoFastCode) {
    // 0x400 packs assign 4 and calc 0 as assign << 8 | calc << 12. The command reads variables
    // 2000002 and 1, so it is prepared but keeps its plain code.
    CommonEvents[1].commands = List({Op(1, 5, 5, 4, 1), Op(1, 5, 4, 4, 1), MakeCommand(kCmdVariableOperation, {2000001, 2000002, 1, 0x400})});
    OptimizeCommonEvents();
    EXPECT_EQ(Code(1, 0), kCmdVariableOperation);
    // The command that gets no fast code still carries a prepared block whose first entry is 1.
    EXPECT_EQ(CommonEvents[1].commands[0].jumpBlock[0], 1);
    EXPECT_EQ(Code(1, 1), FastVariableOperationCode(4, 1));
    EXPECT_EQ(Code(1, 2), kCmdVariableOperation);  // a variable operand: prepared, not fast
    SetV(1, 12);
    EventInterpreter interpreter;
    interpreter.Start(CommandListRef::Common(1), -1, 1);
    Frame(interpreter);
    // None of the three commands changes V(1), so it keeps the 12 set before the run.
    EXPECT_EQ(V(1), 12);
}

// Plain and prepared forms of one operation on one table of operands.
TEST_F(OptimizeTest, PlainAndPreparedVariableOperationsAgreeExceptWhereThePlainFormClamps) {
    // cur is V(1) before the run, and a and b are placed in V(2) and V(3). assign and calc are
    // packed as in the command. In the first case, 1500000000 + 1000000000 is above the int32
    // range: the plain form clamps to 2000000000, and the prepared form wraps to 2500000000 -
    // 4294967296 = -1794967296.
    struct Case {
        int32_t cur, a, b;
        int assign, calc;
        int32_t plain, prepared;
    };
    const Case kCases[] = {
        {0, 1500000000, 1000000000, 0, 0, 2000000000, -1794967296},
        {3, 100000, 100000, 3, 2, 2000000000, -64771072},
        {7, 20, 6, 1, 3, 10, 10},
        {7, 20, 0, 0, 3, 20, 20},
        {7, 20, 0, 0, 4, 0, 0},
        {7, 0, 0, 4, 0, 7, 7},
        {7, 0, 0, 5, 0, 0, 0},
        {-9, 4, 0, 5, 0, -1, -1},
        {5, 9, 0, 6, 0, 9, 9},
        {5, 9, 0, 7, 0, 5, 5},
        {0, -30, 0, 8, 0, 30, 30},
        {0, 0, 1, 9, 0, 900, 900},
        {0, 300, 0, 10, 0, 499, 499},
        {0, 900, 0, 11, 0, 0, 0},
        {4, 12, 10, 1, 5, 12, 12},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.assign << "/" << c.calc << " " << c.a << "," << c.b);
        SetV(2, c.a);
        SetV(3, c.b);
        CommonEvents[1].commands = List({MakeCommand(kCmdVariableOperation, {2000001, 2000002, 2000003, (c.assign << 8) | (c.calc << 12)})});
        const std::vector<EventCommand> plain = CommonEvents[1].commands;
        OptimizeCommonEvents();
        // The pass must have prepared the command; otherwise both runs would take the same path
        // and prove nothing.
        ASSERT_FALSE(CommonEvents[1].commands[0].jumpBlock.empty());
        SetV(1, c.cur);
        EventInterpreter prepared;
        prepared.Start(CommandListRef::Common(1), -1, 1);
        Frame(prepared);
        EXPECT_EQ(V(1), c.prepared);
        SetV(1, c.cur);
        EventInterpreter unprepared;
        // The copy taken before the pass runs as a map event's list, which the pass does not
        // touch.
        StartMapList(unprepared, 1, plain);
        Frame(unprepared);
        EXPECT_EQ(V(1), c.plain);
    }
}

TEST_F(OptimizeTest, FastDatabaseCellsWriteAndRead) {
    ScopedErrorRecorder errors;
    // Item 1 defaults to 8, which is what the read of missing row 50 puts into V(1).
    VariableDatabase.Definitions[0].ItemDefaults = {7, 8, 0};
    // V(2) = -3 is the data number of the fifth command, the -3 in the first expected error.
    SetV(2, -3);
    CommonEvents[1].commands = List({
        MakeCommand(kCmdDatabase, {0, 15, 1, 0x0000, 42}),             // write beyond the rows: the type grows
        MakeCommand(kCmdDatabase, {0, 50, 1, 0x1000, 2000001}),        // read of a missing row: the default
        MakeCommand(kCmdDatabase, {0, 3, 0, 0x0200, 99}),              // bits 8-11 = 2: the user database
        MakeCommand(kCmdDatabase, {0, 4, 0, 0x0050, 0}),               // remainder by 0 gives 1
        MakeCommand(kCmdDatabase, {0, 2000002, 0, 0x0000, 5}),         // a negative data number
        MakeCommand(kCmdDatabase, {0, 1, 2, 0x0000, 5}),               // a string item: not prepared
    });
    OptimizeCommonEvents();
    EXPECT_EQ(Code(1, 0), kFastDatabaseWrite);
    EXPECT_EQ(Code(1, 1), kFastDatabaseRead);
    EXPECT_EQ(Code(1, 5), kCmdDatabase);
    // Row 4 holds 9 before the run, so the remainder-by-0 result of 1 is visibly written over it.
    VariableDatabase.SetNumber(0, 4, 0, 9);
    EventInterpreter interpreter;
    interpreter.Start(CommandListRef::Common(1), -1, 1);
    Frame(interpreter);
    // The write to row 15 grows data type 0 to 16 rows.
    EXPECT_EQ(VariableDatabase.GetDataCount(0), 16);
    EXPECT_EQ(VariableDatabase.GetNumber(0, 15, 1), 42);
    EXPECT_EQ(V(1), 8);
    EXPECT_EQ(UserDatabase.GetNumber(0, 3, 0), 99);
    // The user-database write leaves row 3 of the variable database at 0.
    EXPECT_EQ(VariableDatabase.GetNumber(0, 3, 0), 0);
    EXPECT_EQ(VariableDatabase.GetNumber(0, 4, 0), 1);
    // The plain command that stays refuses a number for a string item.
    ASSERT_EQ(errors.errors().size(), 2u);
    EXPECT_EQ(errors.errors()[0].line1,
              FormatText(TranslateText(u"DB操作：データ番号がマイナスです！ => データ %d"), -3));
    EXPECT_EQ(errors.errors()[1].line1, TranslateText(u"DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました"));
}

// The prepared blocks of a list live in chunks that the pass fills for many commands. A copied
// list has blocks of its own; a list that grows (its commands move) keeps its blocks; a second
// pass over other lists frees the old chunks and leaves the copy as it was.
TEST_F(OptimizeTest, PreparedBlocksSurviveCopiesGrowthAndASecondPass) {
    const std::vector<EventCommand> source =
        List({MakeCommand(kCmdComment), MakeCommand(kCmdComment), MakeCommand(kCmdLoopCount, {3}), Op(1, 1, 0, 1, 0, 0, 1),
              MakeCommand(kCmdConditionNumber, {1, 2000001, 2, 2}, {}, 1), MakeCommand(kCmdConditionCase, {1}, {}, 1), MakeCommand(kCmdLoopBreak, {}, {}, 2),
              MakeCommand(kCmdBranchEnd, {}, {}, 1), MakeCommand(kCmdLoopEnd), MakeCommand(kCmdJumpToLabel, {}, {"end"}), Op(2, 99, 0, 0, 0),
              MakeCommand(kCmdLabel, {}, {"end"})});
    // The same list goes into common events 1 to 7 so the pass fills its chunks with blocks from
    // many commands.
    for (int n = 1; n < 8; ++n) CommonEvents[static_cast<size_t>(n)].commands = source;
    OptimizeCommonEvents();
    // The copy must have equal blocks in storage of its own; the values are also saved in blocks
    // for the check after the second pass.
    std::vector<EventCommand> copy = CommonEvents[3].commands;
    std::vector<std::vector<int32_t>> blocks;
    for (size_t i = 0; i < copy.size(); ++i) {
        const EventCommand& prepared = CommonEvents[3].commands[i];
        blocks.emplace_back(prepared.jumpBlock.begin(), prepared.jumpBlock.end());
        EXPECT_EQ(copy[i].jumpBlock, prepared.jumpBlock) << i;
        if (!prepared.jumpBlock.empty()) {
            EXPECT_NE(copy[i].jumpBlock.data(), prepared.jumpBlock.data()) << i;
        }
        if (!prepared.operandRefs.empty()) {
            EXPECT_NE(copy[i].operandRefs.data(), prepared.operandRefs.data()) << i;
        }
    }
    // The counted loop keeps its plain code, while the condition becomes the fast two-operand
    // comparison.
    ASSERT_EQ(copy[2].intArgs[0], kCmdLoopCount);
    ASSERT_EQ(copy[4].intArgs[0], FastConditionNumberCode(2));

    // Common event 3 grows: its commands move to new storage and run as before.
    CommonEvents[3].commands.reserve(4 * CommonEvents[3].commands.capacity());
    EventInterpreter interpreter;
    interpreter.Start(CommandListRef::Common(3), -1, 3);
    Frame(interpreter);
    EXPECT_EQ(V(1), 2);   // the break at the second pass
    EXPECT_EQ(V(2), 0);   // the jump skipped the operation

    // Every list is replaced and prepared again: the old chunks go, the copy keeps its blocks.
    for (int n = 1; n < 8; ++n) {
        CommonEvents[static_cast<size_t>(n)].commands =
            List({MakeCommand(kCmdComment), MakeCommand(kCmdComment), MakeCommand(kCmdComment), MakeCommand(kCmdLoopCount, {0}), MakeCommand(kCmdLoopEnd),
                  MakeCommand(kCmdLoopStart), MakeCommand(kCmdLoopBreak, {}, {}, 1), MakeCommand(kCmdLoopEnd), Op(3, 4, 5, 0, 2)});
    }
    OptimizeCommonEvents();
    for (size_t i = 0; i < copy.size(); ++i) {
        EXPECT_EQ(std::vector<int32_t>(copy[i].jumpBlock.begin(), copy[i].jumpBlock.end()), blocks[i]) << i;
    }
    SetV(1, 0);
    EventInterpreter copyRunner;
    // The copy, run as a map event's list, must give the same results as the moved original.
    StartMapList(copyRunner, 1, copy);
    Frame(copyRunner);
    EXPECT_EQ(V(1), 2);
    EXPECT_EQ(V(2), 0);
}

// The block a prepared label jump must carry: what the plain command's scan finds, with raw names.
std::vector<int32_t> PlainLabelBlock(const std::vector<EventCommand>& list, size_t i) {
    const std::string name = list[i].stringArgs.empty() ? std::string() : list[i].stringArgs[0];
    if (name.find('\\') != std::string::npos) return {};
    std::vector<int32_t> changes;
    const int32_t label = ScanForLabel(list, static_cast<int32_t>(i), name,
                                       [](const std::string& text) -> const std::string& { return text; }, changes);
    if (label < 0) return {};
    std::vector<int32_t> block{1, label, static_cast<int32_t>(changes.size())};
    for (int32_t change : changes) {
        block.push_back(change == kLabelScanPop ? -1 : change / 10);
        block.push_back(change == kLabelScanPop ? -1 : change % 10 == 1 ? kEndlessLoopPasses : 0);
    }
    return block;
}

// Jumps backward and forward, repeated and missing names, labels without a name, loops of every
// kind with ends left over or missing: each prepared jump carries what the plain scan finds.
TEST_F(OptimizeTest, GeneratedLabelJumpsCarryWhatThePlainScanFinds) {
    // The fixed seed makes every round reproducible. Labels take names from the first three
    // entries only, while jumps may also use the backslash name, which never matches.
    std::mt19937 rng(5);
    const auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const std::vector<std::string> names = {"a", "b", "", "c\\d"};
    int prepared = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<EventCommand> list;
        const int length = 1 + pick(60);
        for (int k = 0; k < length; ++k) {
            const auto indent = static_cast<uint8_t>(pick(4));
            switch (pick(9)) {
                case 0: list.push_back(MakeCommand(kCmdLoopStart, {}, {}, indent)); break;
                case 1: list.push_back(MakeCommand(kCmdLoopCount, {pick(3)}, {}, indent)); break;
                case 2:
                case 3: list.push_back(MakeCommand(kCmdLoopEnd, {}, {}, indent)); break;
                case 4:
                    // One label in five has no name argument at all.
                    list.push_back(pick(5) == 0 ? MakeCommand(kCmdLabel, {}, {}, indent)
                                                : MakeCommand(kCmdLabel, {}, {names[static_cast<size_t>(pick(3))]}, indent));
                    break;
                case 5:
                case 6: list.push_back(MakeCommand(kCmdJumpToLabel, {}, {names[static_cast<size_t>(pick(4))]}, indent)); break;
                case 7: list.push_back(MakeCommand(kCmdComment, {}, {}, indent)); break;
                default: list.push_back(Op(1, 2, 3, 1, 0)); break;
            }
        }
        // The end marker closes the list, as List does for the hand-written ones.
        list.push_back(MakeCommand(kEndMarker));
        CommonEvents[1].commands = list;
        OptimizeCommonEvents();
        const std::vector<EventCommand>& result = CommonEvents[1].commands;
        for (size_t i = 0; i < result.size(); ++i) {
            if (result[i].intArgs[0] != kCmdJumpToLabel) continue;
            SCOPED_TRACE(i);
            const auto& block = result[i].jumpBlock;
            EXPECT_EQ(std::vector<int32_t>(block.begin(), block.end()), PlainLabelBlock(result, i));
            prepared += result[i].jumpBlock.empty() ? 0 : 1;
        }
    }
    // More than 300 non-empty blocks over 300 rounds keep the test from passing on jumps that were
    // never prepared.
    EXPECT_GT(prepared, 300);
}

// ---- Generated lists ----

class ListGenerator {
public:
    // Builds random but well-nested lists: Block emits one to eight statements at the top and one
    // to four below. Statement recurses into branch and loop bodies one indent deeper, and Make
    // closes the list and aims its jumps.
    explicit ListGenerator(uint32_t seed) : rng_(seed) {}

    std::vector<EventCommand> Make() {
        list_.clear();
        labels_ = 0;
        Block(0, 0);
        list_.push_back(MakeCommand(kEndMarker));
        // Label jumps go forward to a label of the list (into or out of loops).
        for (size_t i = 0; i < list_.size(); ++i) {
            // Each jump is aimed at a randomly chosen label after it, so every jump goes forward.
            if (list_[i].intArgs[0] != kCmdJumpToLabel) continue;
            std::vector<size_t> later;
            for (size_t k = i + 1; k < list_.size(); ++k) {
                if (list_[k].intArgs[0] == kCmdLabel) later.push_back(k);
            }
            if (later.empty()) {
                // A jump with no later label turns into a comment, so no jump is left without a
                // target.
                list_[i].intArgs[0] = kCmdComment;
            } else {
                list_[i].stringArgs = {list_[later[Pick(static_cast<int>(later.size()))]].stringArgs[0]};
            }
        }
        return list_;
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    // One operand in three is a variable from 2000000 to 2000007; the others are literals from -5
    // to 15.
    int32_t Operand() { return Pick(3) == 0 ? 2000000 + Pick(8) : Pick(21) - 5; }
    void Add(CommandCode code, std::vector<int32_t> args, int indent, std::vector<std::string> strings = {}) {
        list_.push_back(MakeCommand(code, std::move(args), std::move(strings), static_cast<uint8_t>(indent)));
    }
    // Appends one condition: a variable from 2000000 to 2000007, an operand and a comparison kind
    // from 0 to 7.
    void Condition(std::vector<int32_t>& args) {
        args.push_back(2000000 + Pick(8));
        args.push_back(Operand());
        args.push_back(Pick(8));
    }

    void Block(int indent, int depth, bool inBranch = false) {
        const int count = 1 + Pick(depth == 0 ? 8 : 4);
        for (int i = 0; i < count; ++i) Statement(indent, depth, inBranch);
    }

    void Statement(int indent, int depth, bool inBranch) {
        // From depth 3 on, only kinds 0 to 3 appear, so no branch or loop nests deeper. This keeps
        // the loop counters at variables 2000010 to 2000012.
        const int kind = depth >= 3 ? Pick(4) : Pick(9);
        switch (kind) {
            case 0:
            case 1: {
                // assign is 0 to 11 and calc is 0 to 6. One operation in four has a literal 0 as
                // its second operand, which reaches the division-by-zero cases.
                const int assign = Pick(12), calc = Pick(7);
                Add(kCmdVariableOperation, {2000000 + Pick(8), Operand(), Pick(4) == 0 ? 0 : Operand(), (assign << 8) | (calc << 12)}, indent);
                break;
            }
            case 2:
                // A wait ends the frame in one case in three. An optional second comment forms a
                // comment run for the pass to fold.
                Add(Pick(3) == 0 ? kCmdWait : kCmdComment, {1}, indent);
                if (Pick(2) == 0) Add(kCmdComment, {}, indent);
                break;
            case 3:
                // Labels stand outside branches: a jump into a case body finds the prepared
                // markers that skip to the branch end whatever the state.
                if (Pick(3) == 0 || inBranch) {
                    Add(kCmdJumpToLabel, {}, indent, {""});
                } else {
                    // Label names L0, L1 and so on are unique within a list, so a jump finds
                    // exactly one target.
                    Add(kCmdLabel, {}, indent, {"L" + std::to_string(labels_++)});
                }
                break;
            case 4:
            case 5: {
                // Zero to four conditions; with zero, the condition command has no case bodies at
                // all.
                const int conditions = Pick(5);
                std::vector<int32_t> args{conditions};
                for (int k = 0; k < conditions; ++k) Condition(args);
                Add(kCmdConditionNumber, args, indent);
                for (int k = 1; k <= conditions; ++k) {
                    Add(kCmdConditionCase, {k}, indent);
                    Block(indent + 1, depth + 1, true);
                }
                if (Pick(2) == 0) {
                    Add(kCmdConditionElse, {0}, indent);
                    Block(indent + 1, depth + 1, true);
                }
                Add(kCmdBranchEnd, {}, indent);
                break;
            }
            case 6: {
                // Counts run from -1 to 3, so the list also covers zero and negative counts.
                Add(kCmdLoopCount, {Pick(5) - 1}, indent);
                Block(indent + 1, depth + 1, inBranch);
                if (Pick(3) == 0) Add(kCmdLoopContinue, {}, indent + 1);
                Add(kCmdLoopEnd, {}, indent);
                break;
            }
            default: {
                // An endless loop with its own pass counter (variables 10 + depth) and a break.
                const int32_t counter = 2000010 + depth;
                // The counter is reset before the loop and increased by 1 (assign 1 << 8) at the
                // top of each pass. The condition on it reaches the break, so the loop ends even
                // when its body never breaks.
                Add(kCmdVariableOperation, {counter, 0, 0, 0}, indent);
                Add(kCmdLoopStart, {}, indent);
                Add(kCmdVariableOperation, {counter, 1, 0, 1 << 8}, indent + 1);
                Add(kCmdConditionNumber, {1, counter, 3, 1}, indent + 1);
                Add(kCmdConditionCase, {1}, indent + 1);
                Add(kCmdLoopBreak, {}, indent + 2);
                Add(kCmdBranchEnd, {}, indent + 1);
                Block(indent + 1, depth + 1, inBranch);
                if (Pick(3) == 0) {
                    std::vector<int32_t> args{1};
                    Condition(args);
                    Add(kCmdConditionNumber, args, indent + 1);
                    Add(kCmdConditionCase, {1}, indent + 1);
                    Add(kCmdLoopContinue, {}, indent + 2);
                    Add(kCmdBranchEnd, {}, indent + 1);
                }
                Add(kCmdLoopEnd, {}, indent);
                break;
            }
        }
    }

    std::mt19937 rng_;
    std::vector<EventCommand> list_;
    int labels_ = 0;
};

// One frame's observable state in either form. The defaulted == lets ASSERT_EQ compare the
// prepared run with the plain one, and PrintTo makes a failure show both.
struct FrameState {
    std::vector<int32_t> variables;
    std::vector<int32_t> branches;
    std::vector<int32_t> loopIndents, loopCounts;
    bool idle = false;
    bool operator==(const FrameState&) const = default;
};

void PrintTo(const FrameState& state, std::ostream* out) {
    *out << "vars";
    for (int32_t v : state.variables) *out << " " << v;
    *out << " | branches";
    for (int32_t v : state.branches) *out << " " << v;
    *out << " | loops";
    for (size_t i = 0; i < state.loopIndents.size(); ++i) *out << " " << state.loopIndents[i] << ":" << state.loopCounts[i];
    *out << (state.idle ? " idle" : " running");
}

FrameState Observe(const EventInterpreter& interpreter) {
    FrameState state;
    // Variables 2000000 to 2000015 cover every operand variable (0 to 7) and every loop counter
    // (10 to 12).
    for (int i = 0; i < 16; ++i) state.variables.push_back(GetVariable(2000000 + i));
    state.branches.assign(interpreter.branchState.begin(), interpreter.branchState.begin() + 12);
    state.loopIndents = interpreter.loopIndents;
    // An endless loop's passes count down in the plain form and stand in the fast one.
    for (int32_t count : interpreter.loopCounts) state.loopCounts.push_back(count > 1000000000 ? 2000000000 : count);
    state.idle = interpreter.IsIdle();
    return state;
}

// Twelve frames are enough for waits to split each run into several frames, including the frames
// after the growth and the copy.
constexpr int kDifferentialFrames = 12;

TEST_F(OptimizeTest, GeneratedListsRunAlikePlainAndPrepared) {
    int compared = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<EventCommand> list = ListGenerator(seed).Make();

        // The plain form, as a map event's list.
        GameVariables = VariableStore{};
        // Both forms reset the variables and seed the random source with 777, so any random use
        // gives the same sequence.
        Random(kRandomSetSeed, 777);
        std::vector<FrameState> plain;
        bool clamped = false;
        {
            EventInterpreter interpreter;
            StartMapList(interpreter, 1, list);
            for (int f = 0; f < kDifferentialFrames; ++f) {
                Frame(interpreter);
                plain.push_back(Observe(interpreter));
                // Any variable at or beyond ±1000000000 marks the seed as clamped, and its
                // prepared run is skipped.
                for (int32_t v : plain.back().variables) clamped = clamped || v >= 1000000000 || v <= -1000000000;
            }
            // A frame that ran 100000 commands or more means a runaway loop in the generated list.
            ASSERT_LT(CurrentRun.CommandsThisFrame, 100000);
        }
        if (clamped) continue;  // the prepared form wraps where the plain one clamps

        // The prepared form, as common event 2: common events grow after frame 2 and a copy of
        // the interpreter runs on after frame 4.
        ResizeCommonEvents(10);
        CommonEvents[2].commands = list;
        OptimizeCommonEvents();
        GameVariables = VariableStore{};
        Random(kRandomSetSeed, 777);
        auto interpreter = std::make_unique<EventInterpreter>();
        interpreter->Start(CommandListRef::Common(2), -1, 2);
        for (int f = 0; f < kDifferentialFrames; ++f) {
            Frame(*interpreter);
            ASSERT_EQ(Observe(*interpreter), plain[static_cast<size_t>(f)]) << "frame " << f;
            // Growing to 300 common events moves the lists while the prepared interpreter is
            // part-way through one.
            if (f == 2) ResizeCommonEvents(300);
            // The copy of the interpreter must go on exactly where the original stopped.
            if (f == 4) interpreter = std::make_unique<EventInterpreter>(*interpreter);
        }
        ++compared;
    }
    // At least 200 of the 400 seeds must avoid clamping and be compared, or the check would cover
    // too little.
    EXPECT_GT(compared, 200);
}

}  // namespace
}  // namespace ruvo_test
