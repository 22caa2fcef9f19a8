// The party graphics command (270).
#include <gtest/gtest.h>

#include <array>

#include "catalog/catalog.h"
#include "interpreter/interpreter_fixture.h"
#include "map/game_player.h"

namespace ruvo_test {
namespace {

using Party = std::array<std::string, 6>;

// Fixture that runs one party graphics command per call and reads the six party slots back as a
// fixed array; `errors_` collects whatever the command reports.
class PartyCommandTest : public InterpreterTest {
protected:
    // Builds a one-command list with the numbers {flags, member, variable} and the file name as
    // its only string, then gives a fresh interpreter one frame to run it.
    static void Run(int32_t flags, int32_t member = 0, std::string file = "", int32_t variable = 0) {
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({MakeCommand(kCmdPartyGraphics, {flags, member, variable}, {std::move(file)})}));
        Frame(interpreter);
    }
    // Slot 1 is the hero and slots 2 to 6 are `Followers[0]` to `Followers[4]`; callers only pass
    // 1 to 6.
    static Game_Character& Member(int n) {
        return n == 1 ? static_cast<Game_Character&>(Player) : Player.Followers[static_cast<size_t>(n - 2)];
    }
    // Writes `names[0]` to the hero and `names[1..5]` to the followers, so each test starts from a
    // known party.
    static void SetParty(const Party& names) {
        for (int n = 1; n <= 6; ++n) Member(n).SetGraphic(names[static_cast<size_t>(n - 1)]);
    }
    // Reads `graphicName` from slots 1 to 6 in order, in the same layout `SetParty` takes.
    static Party Names() {
        Party out;
        for (int n = 1; n <= 6; ++n) out[static_cast<size_t>(n - 1)] = Member(n).graphicName;
        return out;
    }
    // Low nibble 4 selects a party-wide operation, with the operation number from bit 4 up; for
    // example `PartyOp(8)` is 4 | 128 = 132.
    static int32_t PartyOp(int32_t value) { return 4 | (value << 4); }

    ScopedErrorRecorder errors_;
};

// Each step starts from the names the previous step left, unless `SetParty` resets them.
TEST_F(PartyCommandTest, MembersAreSetInsertedRemovedAndPacked) {
    SetParty({"A", "", "B", "", "", "C"});
    // Packing drops empty slots and keeps the rest in order: A, "", B, "", "", C becomes A, B, C
    // followed by three empties.
    Run(PartyOp(0));
    EXPECT_EQ(Names(), (Party{"A", "B", "C", "", "", ""}));
    Run(1, 1, "H");  // insert at the hero: everyone moves back one place
    EXPECT_EQ(Names(), (Party{"H", "A", "B", "C", "", ""}));
    SetParty({"1", "2", "3", "4", "5", "6"});
    // Slot 6 has nothing behind it to shift, so the insert only overwrites it.
    Run(1, 6, "X");  // insert at member 6 only replaces it
    EXPECT_EQ(Names(), (Party{"1", "2", "3", "4", "5", "X"}));
    // Operation 2 sets slot 3 to R; operation 0 with no file then empties slot 2 without packing
    // the gap.
    Run(2, 3, "R");
    Run(0, 2);
    EXPECT_EQ(Names(), (Party{"1", "", "R", "4", "5", "X"}));
    SetParty({"D", "E", "D", "", "D", ""});
    // Every slot named D is emptied and E stays in slot 2; the removal does not pack.
    Run(3, 0, "D");  // by name; the member number is not checked
    EXPECT_EQ(Names(), (Party{"", "E", "", "", "", ""}));
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(PartyCommandTest, MemberNumbersOutsideOneToSixAreReportedForTheFirstThreeOperations) {
    SetParty({"1", "2", "3", "4", "5", "6"});
    for (int32_t operation : {0, 1, 2}) {
        for (int32_t member : {0, 7}) {
            errors_.Clear();
            // Each of operations 0, 1 and 2, with member 0 or member 7, must give exactly one
            // error.
            Run(operation, member, "Z");
            ASSERT_EQ(errors_.errors().size(), 1u);
            EXPECT_EQ(errors_.errors()[0].line1,
                      TranslateText(member == 0 ? u"キャラ操作エラー：「0」人目以下の値が指定されました"
                                                : u"キャラ操作エラー：「7」人目以上の値が指定されました"));
        }
    }
    // The refused calls left the party untouched.
    EXPECT_EQ(Names(), (Party{"1", "2", "3", "4", "5", "6"}));
    errors_.Clear();
    // Party-wide operation 1 with member 9 raises no error and empties all six slots.
    Run(PartyOp(1), 9);
    EXPECT_TRUE(errors_.errors().empty());
    EXPECT_EQ(Names(), Party{});
}

TEST_F(PartyCommandTest, SavedGraphicsComeBackAndARestoreBeforeAnySaveEmptiesAll) {
    SetParty({"1", "2", "3", "", "", ""});
    // No save has been made yet, so the restore empties every slot.
    Run(PartyOp(8));
    EXPECT_EQ(Names(), Party{});
    SetParty({"1", "2", "3", "", "", "6"});
    // Saves 1, 2, 3, "", "", 6; the next line overwrites every slot so the restore below is
    // visible.
    Run(PartyOp(7));
    SetParty({"x", "x", "x", "x", "x", "x"});
    Run(PartyOp(8));
    EXPECT_EQ(Names(), (Party{"1", "2", "3", "", "", "6"}));
}

TEST_F(PartyCommandTest, FileNamesFromStringsAndVariables) {
    // Typed doubled backslashes and literal-backslash markers end as single backslashes.
    Run(2, 1, "a\\\\b\\\\\\\\c\x01\x02\x01\\d");
    EXPECT_EQ(Player.graphicName, "a\\b\\c\\d");
    // Bit 8: a string variable's number, or a number variable that holds one.
    SetStringVariable(3000004, "FromString.png");
    // Bit 8 is set, so the name is read from variable 3000004 instead of the empty string; member
    // 2 is `Followers[0]`.
    Run(0x100 | 2, 2, "", 3000004);
    EXPECT_EQ(Player.Followers[0].graphicName, "FromString.png");
    SetV(5, 3000004);
    SetStringVariable(3000004, "Indirect.png");
    // V5 holds 3000004 and the string variable was just refilled, so going through 2000005 gives
    // the new text.
    Run(0x100 | 2, 3, "", 2000005);
    EXPECT_EQ(Player.Followers[1].graphicName, "Indirect.png");
}

TEST_F(PartyCommandTest, PartyWideSettings) {
    SetVariable(9000036, 0x103);  // the hero's shadow number, low byte taken
    Player.Followers[2].loadedShadow = 5;
    Player.x = 40;
    // Operation 3 sets lockstep, copies the hero's shadow number (3) into each follower's first
    // extra setting and resets the loaded shadow to -1.
    Run(PartyOp(3));
    EXPECT_EQ(Player.lockstep, 1);
    EXPECT_EQ(Player.Followers[2].extraSettings[0], 3);
    EXPECT_EQ(Player.Followers[2].loadedShadow, -1);
    // Operation 4 turns lockstep back off.
    Run(PartyOp(4));
    EXPECT_EQ(Player.lockstep, 0);
    // Operation 5 hides the hero and the followers (opacity 0), and operation 6 shows them again
    // at 255.
    Run(PartyOp(5));
    EXPECT_EQ(Player.opacity, 0);
    EXPECT_EQ(Player.Followers[4].opacity, 0);
    Run(PartyOp(6));
    EXPECT_EQ(Player.Followers[4].opacity, 255);
    // Operations 9 and 10 switch the followers flag on and off.
    Run(PartyOp(9));
    EXPECT_EQ(CurrentSystemState.FollowersEnabled, 1);
    Run(PartyOp(10));
    EXPECT_EQ(CurrentSystemState.FollowersEnabled, 0);
    // Operation 2 moves the followers onto the hero, so `Followers[3]` takes the hero's x of 40.
    Run(PartyOp(2));
    EXPECT_EQ(Player.Followers[3].x, 40);
}

}  // namespace
}  // namespace ruvo_test
