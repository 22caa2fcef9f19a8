// Variable operation+: character, map-cell, picture and game facts and the assignment kinds.
#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "interpreter/interpreter_fixture.h"
#include "display/picture_list.h"
#include "display/picture_slot.h"
#include "map/game_event.h"
#include "state/input_state.h"

namespace ruvo_test {
namespace {

class VariablePlusTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        CurrentMap.Width = 20;
        CurrentMap.Height = 15;
        CurrentMap.Data.header.width = 20;
        CurrentMap.Data.header.height = 15;
        CurrentMap.Events[0].id = 1;
        CurrentMap.Events[1].id = 6;
    }
    void TearDown() override {
        CurrentInput = InputState{};
        TestPlay = 0;
        InterpreterTest::TearDown();
    }
    // V[target] := fact by the flag word; returns the stored value.
    int32_t Run(int32_t flags, int32_t a3, int32_t a4 = 0, int32_t target = 2000001) {
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({MakeCommand(kCmdVariableOperationPlus, {target, flags, a3, a4})}));
        Frame(interpreter);
        return GetVariable(target);
    }
    static constexpr int32_t kCharacter = 0x1000, kPosition = 0x2000, kGame = 0x3000, kPicture = 0x4000;

    ScopedErrorRecorder errors_;
};

TEST_F(VariablePlusTest, TilePositionsWrapAroundTheMap) {
    struct Case {
        int32_t halfX;
        int32_t fact0, fact2;
    };
    for (const Case& c : {Case{-1, 0, 39}, Case{-3, 19, 37}, Case{41, 0, 1}}) {
        SCOPED_TRACE(c.halfX);
        CurrentMap.Events[0].x = c.halfX;
        EXPECT_EQ(Run(kCharacter, 1, 0), c.fact0);
        EXPECT_EQ(Run(kCharacter, 1, 2), c.fact2);
    }
    // A map without width gives 0 instead of dividing by zero; a missing character -1.
    CurrentMap.Width = 0;
    EXPECT_EQ(Run(kCharacter, 1, 0), 0);
    EXPECT_EQ(Run(kCharacter, 99, 0), -1);
    EXPECT_EQ(Run(kCharacter, 1, 10), 1);
}

TEST_F(VariablePlusTest, AssignmentKindsAndTargets) {
    struct Case {
        int32_t kind, cur, fact, stored;
    };
    // The fact is the map id (game fact 0); products and sums stop at two billion.
    const Case kCases[] = {
        {1, 10, 3, 13}, {2, 10, 3, 7}, {3, 10, 3, 30}, {4, 10, 0, 10}, {5, 10, 0, 0}, {4, 10, 3, 3},
        {5, 10, 3, 1}, {6, 10, 3, 10}, {7, 10, 3, 3}, {8, 10, -3, 3}, {9, 10, 3, 10}, {3, 1000000000, 3, 2000000000},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.kind);
        CurrentMap.MapId = c.fact;
        SetV(1, c.cur);
        EXPECT_EQ(Run(kGame | (c.kind << 8), 0), c.stored);
    }
    // The six-digit limit and an indirect target: a holder of 5 writes normal variable 5.
    CurrentInput.MouseX = 1500000;
    EXPECT_EQ(Run(kGame | 0x1, 20), 999999);
    SetV(2, 5);
    Run(kGame | 0x10, 20, 0, 2000002);
    EXPECT_EQ(V(5), 1500000);
    EXPECT_EQ(V(2), 5);
    // A source kind outside 1..4 stores nothing.
    SetV(1, 77);
    EXPECT_EQ(Run(0x5000, 0), 77);
}

TEST_F(VariablePlusTest, TheEventUnderTheMouseAndTheRunningEvent) {
    EXPECT_EQ(Run(kGame, 13), -1);
    CurrentMap.Events.resize(3);
    for (Game_Event& e : CurrentMap.Events) e.fineX = e.fineY = 0;
    CurrentMap.Events[0].id = 7;
    CurrentMap.Events[1].id = 3;
    CurrentMap.Events[2].id = 9;
    CurrentMap.Events[2].fineX = 4 * 64;
    CurrentInput.MouseX = 10;
    CurrentInput.MouseY = 20;
    EXPECT_EQ(Run(kGame, 13), 3);
    CurrentInput.MouseY = 10;  // above the lower half of the cell
    EXPECT_EQ(Run(kGame, 13), -1);

    // Facts 18 and 19 while common event 12 runs in the main interpreter, at its second line.
    ResizeCommonEvents(13);
    EXPECT_EQ(Run(kGame, 18), -1);
    StartCommon(MainInterpreter, 12, List({MakeCommand(kCmdEmpty), MakeCommand(kCmdWait, {100})}));
    Frame(MainInterpreter);
    EXPECT_EQ(Run(kGame, 18), 500012);
    EXPECT_EQ(Run(kGame, 19), MainInterpreter.commandIndex);
    EXPECT_GE(MainInterpreter.commandIndex, 1);
}

TEST_F(VariablePlusTest, MachineFactsAndMissingPictures) {
    EXPECT_GT(Run(kGame, 22), 0);   // the resident set in MiB
    EXPECT_GT(Run(kGame, 23), 0);   // available memory in MiB
    EXPECT_EQ(Run(kGame, 15), 20);
    EXPECT_EQ(Run(kGame, 26), 2);
    EXPECT_EQ(Run(kGame, 40), 0);
    struct Case {
        int8_t byte;
        int32_t language;
    };
    for (const Case& c : {Case{0, 1}, Case{2, 6}, Case{7, 0}, Case{105, 2}, Case{-3, 0}, Case{50, 0}}) {
        SCOPED_TRACE(c.byte);
        CurrentGameInfo.SettingByte(17) = c.byte;
        EXPECT_EQ(Run(kGame, 24), c.language);
    }
    CurrentGameInfo.SettingByte(17) = 1;
    EXPECT_EQ(Run(kPicture, 50, 9), 0);
    EXPECT_EQ(Run(kPicture, 50, 1), -1);
    Pictures.Items.resize(1);
    Pictures.Items[0].Number = 50;
    Pictures.Items[0].X = 123;
    for (int32_t property : {0, 1, 9}) EXPECT_EQ(Run(kPicture, 50, property), GetPictureProperty(Pictures.Items[0], property));
    Pictures.Items.clear();
}

TEST_F(VariablePlusTest, APositionOutsideTheMapIsReportedOncePerProgramRun) {
    TestPlay = 1;
    for (auto& layer : CurrentMap.Data.layers) layer.assign(20, std::vector<int32_t>(15, 5));
    EXPECT_GE(Run(kPosition | (5 << 16), 19, 14), 0);
    EXPECT_TRUE(errors_.errors().empty());
    EXPECT_EQ(Run(kPosition | (5 << 16), 25, 0), -1);  // outside: no chip
    EXPECT_EQ(Run(kPosition | (5 << 16), 0, -1), -1);
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1,
              TranslateText(u"【変数操作+】ﾃｽﾄﾌﾟﾚｲ専用ｴﾗｰ：指定した「位置」は画面外です (動作は可、このｴﾗｰは1度だけ表示されます)"));
    EXPECT_NE(errors_.errors()[0].line2.find("25"), std::string::npos);
}

}  // namespace
}  // namespace ruvo_test
