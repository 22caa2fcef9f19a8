/*
 * Exercises how VariableStore maps a variable number to its storage. The store's getters, setters
 * and `GetVariablePointer` choose a range by the number: constants, self variables of the current
 * map, variable sets, string variables, random numbers, character information, common self
 * variables or database cells. The rest of the number then picks the cell. Writes to a range that
 * cannot hold the value are reported through the error recorder, while reads mostly give 0 or
 * "<<ERROR>>". `MapOverride` is a one-shot map choice that integer access uses up. Database rows
 * can move when a type grows, so cells are reached by number and never handed out as pointers.
 */
#include "state/variable_store.h"

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/text.h"
#include "state/variable_access.h"
#include "state/variable_ranges.h"
#include "support/error_recorder.h"
#include "state/state_fixture.h"

namespace {

using ruvo_test::ScopedErrorRecorder;

// The fixture gives map 3 with events 1 and 6, four common events, 20 normal variables and a
// database type of items number, number, string.
class VariableStoreTest : public ruvo_test::StateTest {
protected:
    // An alias of the live global, so the free functions and the store under test see the same
    // data.
    VariableStore& store_ = GameVariables;
};

// Builds a database cell number. For example, `Cell(1100000000, 0, 2, 1)` is 1100000000 + 0 + 200
// + 1 = 1100000201.
constexpr int32_t Cell(int32_t base, int32_t type, int32_t data, int32_t item) {
    return base + type * 1000000 + data * 100 + item;
}

// There are always ten sets. With 18 types, sets 0 to 3 take the row counts 3 to 6 of types 14 to
// 17 and the rest stay empty. With 15 types all ten are empty.
TEST_F(VariableStoreTest, ClearSizesTheSetsFromTheSystemDatabase) {
    struct Case { int types; std::vector<size_t> lengths; };
    const Case kCases[] = {
        {15, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {18, {3, 4, 5, 6, 0, 0, 0, 0, 0, 0}},
        {24, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.types);
        SystemDatabase = Database{};
        SystemDatabase.SetTypeCount(c.types);
        for (int t = 14; t < c.types; ++t) SystemDatabase.SetDataCount(t, t - 11);
        VariableStore fresh;
        ASSERT_EQ(fresh.VariableSets.size(), 10u);
        for (size_t k = 0; k < 10; ++k) EXPECT_EQ(fresh.VariableSets[k].size(), c.lengths[k]) << k;
        ASSERT_EQ(fresh.CommonSelfInts.size(), 4u);
        EXPECT_EQ(fresh.CommonSelfInts[3], std::vector<int32_t>(100));
        EXPECT_EQ(fresh.CommonSelfStrings[3], std::vector<std::string>(5));
        EXPECT_EQ(fresh.Owner, &CurrentSystemState);
    }
}

// Numbers below 1000000 read back as themselves. The listed numbers fall in no range: they read 0
// or "<<ERROR>>" without a report, and only a text write to one is reported.
TEST_F(VariableStoreTest, ConstantsAndNumbersOfNoRange) {
    ScopedErrorRecorder errors;
    EXPECT_EQ(store_.GetVariable(-5), -5);
    EXPECT_EQ(store_.GetVariable(999999), 999999);
    store_.SetVariable(500, 7);
    for (int32_t id : {1600000, 4000000, 9190000, 10000000, 16000000}) {
        SCOPED_TRACE(id);
        store_.SetVariable(id, 7);
        EXPECT_EQ(store_.GetVariable(id), 0);
        EXPECT_EQ(store_.GetStringVariable(id), "<<ERROR>>");
    }
    EXPECT_EQ(store_.GetStringVariable(42), "<<ERROR>>");
    EXPECT_TRUE(errors.errors().empty());
    store_.SetStringVariable(4000000, nullptr, "x");  // text writes to no range are reported
    EXPECT_EQ(errors.errors().size(), 1u);
}

// 1000123 is event 12, slot 3 on the current map 3. The write grows the lists to exactly 4 maps,
// 13 events and 4 slots.
TEST_F(VariableStoreTest, SelfVariablesGrowOnWriteOnTheCurrentMap) {
    store_.SetVariable(1000123, 5);
    ASSERT_EQ(store_.SelfVariables.size(), 4u);  // map 3
    ASSERT_EQ(store_.SelfVariables[3].size(), 13u);
    EXPECT_EQ(store_.SelfVariables[3][12], (std::vector<int32_t>{0, 0, 0, 5}));
    EXPECT_EQ(store_.GetVariable(1000123), 5);
    EXPECT_EQ(store_.GetVariable(1000124), 0);
    EXPECT_EQ(store_.GetVariable(1100123), 5);  // the leading digits drop away
}

// A write with the override at 4 lands on map 4. The next read, with the override used up, is back
// on map 3 and finds 0 there.
TEST_F(VariableStoreTest, TheMapOverrideIsUsedUpByIntegerAccessOnly) {
    store_.MapOverride = 4;
    store_.SetVariable(1000012, 9);
    EXPECT_EQ(store_.GetVariable(1000012), 0);  // back on map 3
    store_.MapOverride = 4;
    EXPECT_EQ(store_.GetStringVariable(3000000), "");  // a text read keeps it
    EXPECT_EQ(store_.MapOverride, 4);
    EXPECT_EQ(store_.GetVariable(1000012), 9);
    store_.MapOverride = 4;
    store_.GetVariable(2000000);  // any integer access uses it up
    EXPECT_EQ(store_.GetVariable(1000012), 0);
    store_.MapOverride = 4;
    store_.GetVariable(Cell(1000000000, 0, 0, 0));  // database numbers leave it
    EXPECT_EQ(store_.MapOverride, 4);
    store_.SetStringVariable(3000000, nullptr, "a");  // every text write uses it up
    EXPECT_EQ(store_.MapOverride, -1);
}

// With no current map, self variable writes are dropped and reads give 0.
TEST_F(VariableStoreTest, WithoutAMapSelfVariablesReadZeroAndDropWrites) {
    CurrentMap.MapId = -1;
    store_.SetVariable(1000011, 4);
    EXPECT_TRUE(store_.SelfVariables.empty());
    EXPECT_EQ(store_.GetVariable(1000011), 0);
}

// Set 0 has 20 slots, so 2000020 needs a size of 21. Set 3 is empty, so 2300004 needs a size of 5.
// Neither write grows the set.
TEST_F(VariableStoreTest, VariableSetsNeverGrowAndReportTheSizeNeeded) {
    ScopedErrorRecorder errors;
    store_.SetVariable(2000019, 8);
    EXPECT_EQ(store_.GetVariable(2000019), 8);
    store_.SetVariable(2000020, 1);
    store_.SetVariable(2300004, 1);
    EXPECT_EQ(store_.VariableSets[0].size(), 20u);
    EXPECT_TRUE(store_.VariableSets[3].empty());
    ASSERT_EQ(errors.errors().size(), 2u);
    EXPECT_EQ(errors.errors()[0].line1, EventLocationText());
    EXPECT_EQ(errors.errors()[0].line2,
              FormatText(TranslateText(u"エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください"), 21));
    EXPECT_EQ(errors.errors()[0].line3, "2000020");
    EXPECT_EQ(errors.errors()[1].line2,
              FormatText(TranslateText(u"エラー：以下の変数の保存領域が確保されていません、予備変数%dのサイズを%d個に増やしてください"), 3, 5));
    EXPECT_TRUE(errors.errors()[0].flushSaveSlots);
    EXPECT_EQ(store_.GetVariable(2300004), 0);
}

// A text write grows the strings to index 2 plus one. A text read past the end gives "" and no
// report. An integer read of a string variable gives -1 and is reported.
TEST_F(VariableStoreTest, StringVariablesAndTheirErrors) {
    ScopedErrorRecorder errors;
    store_.SetStringVariable(3000002, nullptr, "abc");
    EXPECT_EQ(store_.StringVariables.size(), 3u);
    EXPECT_EQ(store_.GetStringVariable(3000002), "abc");
    EXPECT_EQ(store_.GetStringVariable(3000009), "");
    EXPECT_TRUE(errors.errors().empty());
    EXPECT_EQ(store_.GetVariable(3000000), -1);
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(errors.errors()[0].line1,
              FormatText(TranslateText(u"「変数」呼び出し時の呼び出しIDが不適切です => ID %d"), 3000000));
    EXPECT_EQ(store_.GetStringVariable(2000000), "<<ERROR>>");
    EXPECT_EQ(store_.GetVariable(1500000), 0);
    EXPECT_EQ(store_.GetStringVariable(1500000), "<<ERROR>>");
    store_.SetVariable(1500000, 3);  // silently ignored
    // Three reports in all: the integer read of 3000000 and two more from the reads at 2000000 and
    // 1500000. The integer write at 1500000 adds none.
    EXPECT_EQ(errors.errors().size(), 3u);
}

// In a common event's self variables, slots 5 to 9 hold texts, so slot 9 is text index 9 - 5 = 4.
// Every other slot holds an integer.
TEST_F(VariableStoreTest, CommonSelfVariablesKeepTextsInSlotsFiveToNine) {
    ScopedErrorRecorder errors;
    store_.SetStringVariable(15000309, nullptr, "nine");
    EXPECT_EQ(store_.CommonSelfStrings[3][4], "nine");
    EXPECT_EQ(store_.GetStringVariable(15000309), "nine");
    store_.SetVariable(15000304, 4);
    store_.SetVariable(15000310, 10);
    EXPECT_EQ(store_.GetVariable(15000304), 4);
    EXPECT_EQ(store_.GetVariable(15000310), 10);
    EXPECT_TRUE(errors.errors().empty());

    store_.SetStringVariable(15000310, nullptr, "x");  // integer area
    store_.SetVariable(15000305, 1);                   // text area
    ASSERT_EQ(errors.errors().size(), 2u);
    EXPECT_EQ(errors.errors()[0].line1, TranslateText(u"文字列をコモンセルフの整数域に代入しようとしました"));
    EXPECT_EQ(errors.errors()[1].line3, "15000305");
    EXPECT_EQ(store_.GetVariable(15000310), 10);
    EXPECT_EQ(store_.GetVariable(15000305), 0);
    EXPECT_EQ(store_.GetStringVariable(15000304), "<<ERROR>>");
    // A common event beyond the lists: texts grow the lists, integers are dropped.
    store_.SetVariable(15000910, 3);
    EXPECT_EQ(store_.GetVariable(15000910), 0);
    store_.SetStringVariable(15000905, nullptr, "t");
    EXPECT_EQ(store_.GetStringVariable(15000905), "t");
}

// The bases pick the database: 1000000000 for user, 1100000000 for variables, 1300000000 for
// system. Base 1200000000 is none of them.
TEST_F(VariableStoreTest, DatabaseCellsByNumber) {
    ScopedErrorRecorder errors;
    store_.SetVariable(Cell(1000000000, 0, 2, 1), 11);
    store_.SetVariable(Cell(1100000000, 0, 2, 1), 22);
    store_.SetVariable(Cell(1300000000, 0, 2, 1), 33);
    EXPECT_EQ(UserDatabase.GetNumber(0, 2, 1), 11);
    EXPECT_EQ(VariableDatabase.GetNumber(0, 2, 1), 22);
    EXPECT_EQ(store_.GetVariable(Cell(1300000000, 0, 2, 1)), 33);
    store_.SetStringVariable(Cell(1100000000, 0, 1, 2), nullptr, "cell");
    EXPECT_EQ(store_.GetStringVariable(Cell(1100000000, 0, 1, 2)), "cell");
    EXPECT_TRUE(errors.errors().empty());

    // Row 50 lies past the 10 rows of type 0, so the write grows the type to 51 rows.
    store_.SetVariable(Cell(1100000000, 0, 50, 1), 5);  // grows the type to 51 rows
    EXPECT_EQ(VariableDatabase.GetDataCount(0), 51);
    EXPECT_EQ(store_.GetVariable(Cell(1100000000, 0, 50, 1)), 5);

    // Item 2 of type 0 is a string item, so a number written there is reported with the cell
    // number.
    store_.SetVariable(Cell(1000000000, 0, 1, 2), 1);  // a string item
    store_.SetVariable(1200000000, 1);
    ASSERT_EQ(errors.errors().size(), 2u);
    EXPECT_EQ(errors.errors()[0].line1, TranslateText(u"ユーザDBの「変数」を格納すべき場所に「文字列変数」を代入しようとしました"));
    EXPECT_EQ(errors.errors()[0].line3, FormatText(TranslateText(u"格納先 %d"), Cell(1000000000, 0, 1, 2)));
    EXPECT_EQ(store_.GetVariable(1200000000), 0);

    // With a database passed in, the write goes to that copy and leaves the live variable database
    // at 22.
    Database slotDb = VariableDatabase;  // a save slot's own variable database
    store_.SetVariable(Cell(1100000000, 0, 2, 1), 44, &slotDb);
    EXPECT_EQ(slotDb.GetNumber(0, 2, 1), 44);
    EXPECT_EQ(store_.GetVariable(Cell(1100000000, 0, 2, 1)), 22);
}

// Only data of version 318 or older grows the variable database on a read, to the row read plus
// one (row 15 gives 16 rows). A passed-in database is never grown this way.
TEST_F(VariableStoreTest, OlderDataGrowsTheVariableDatabaseOnReads) {
    const int32_t id = Cell(1100000000, 0, 15, 0);
    CurrentGameInfo.GameDataVersion() = 319;
    store_.GetVariable(id);
    EXPECT_EQ(VariableDatabase.GetDataCount(0), 10);
    CurrentGameInfo.GameDataVersion() = 318;
    EXPECT_EQ(store_.GetVariable(id), 0);
    EXPECT_EQ(VariableDatabase.GetDataCount(0), 16);
    store_.GetStringVariable(Cell(1100000000, 0, 20, 2));
    EXPECT_EQ(VariableDatabase.GetDataCount(0), 21);
    Database slotDb = VariableDatabase;
    store_.GetVariable(Cell(1100000000, 0, 30, 0), &slotDb);  // never a slot's own
    EXPECT_EQ(slotDb.GetDataCount(0), 21);
}

TEST_F(VariableStoreTest, IsIntegerVariableOnEveryBoundary) {
    struct Case { int32_t id; bool integer; };
    const Case kCases[] = {
        {0, true}, {-5, true}, {1500000, true}, {1600004, true}, {1600005, false}, {1600009, false},
        {1600010, true}, {2999999, true}, {3000000, false}, {3999999, false}, {4000000, true},
        {9100008, true}, {9100009, false}, {9189999, false}, {9199999, false}, {9200009, true},
        {9900000, false}, {9950000, false}, {9999999, false}, {10000000, true}, {15000305, false},
        {15000309, false}, {15000310, true}, {15999904, true}, {16000000, true}, {1250000000, true},
        {Cell(1000000000, 0, 0, 0), true}, {Cell(1000000000, 0, 0, 2), false}, {Cell(1100000000, 0, 0, 2), false},
        {Cell(1300000000, 0, 0, 1), true}, {Cell(1300000000, 5, 0, 1), false}, {2000000000, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(IsIntegerVariable(c.id), c.integer);
    }
}

// A pointer is handed out only for variable set slots within the set's length and for integer
// slots of an existing common event. 1600000 plus a slot means the slot of the common event passed
// in; 15000312 names common event 3 directly. Every other range gives null.
TEST_F(VariableStoreTest, PointersReachOnlyStableStorage) {
    store_.VariableSets[0].resize(5);
    EXPECT_EQ(store_.GetVariablePointer(2000005, 0), nullptr);
    store_.VariableSets[0].resize(6);
    EXPECT_EQ(store_.GetVariablePointer(2000005, -1), &store_.VariableSets[0][5]);
    EXPECT_EQ(store_.GetVariablePointer(1600007, 3), nullptr);
    EXPECT_EQ(store_.GetVariablePointer(1600012, 3), &store_.CommonSelfInts[3][12]);
    EXPECT_EQ(store_.GetVariablePointer(1600012, -1), nullptr);
    EXPECT_EQ(store_.GetVariablePointer(1600012, 4), nullptr);  // no common event 4
    EXPECT_EQ(store_.GetVariablePointer(15000312, 0), &store_.CommonSelfInts[3][12]);
    EXPECT_EQ(store_.GetVariablePointer(15000307, 0), nullptr);
    EXPECT_EQ(store_.GetVariablePointer(16000000, 0), nullptr);
    EXPECT_EQ(store_.GetVariablePointer(1200000000, 0), nullptr);
    EXPECT_EQ(store_.GetVariablePointer(3000000, 0), nullptr);
    EXPECT_EQ(store_.GetVariablePointer(1000010, 0), nullptr);
}

// Database rows move when a type grows during play, so a cell is never handed out as a
// pointer: the speed-up pass falls back to access by number, which follows the growth. The
// pointers it does hold (variable sets, common self variables) live in the store, which no
// database growth touches.
TEST_F(VariableStoreTest, HeldPointersSurviveADatabaseTypeGrowing) {
    // Taken before the databases grow, to show that growth leaves them pointing at the live slots.
    int32_t* normal = store_.GetVariablePointer(2000004, 0);
    int32_t* commonSelf = store_.GetVariablePointer(1600011, 2);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(commonSelf, nullptr);
    for (const int32_t base : {1000000000, 1100000000, 1300000000}) {
        SCOPED_TRACE(base);
        const int32_t id = Cell(base, 0, 3, 1);
        store_.SetVariable(id, 7);
        EXPECT_EQ(store_.GetVariablePointer(id, 0), nullptr);
        store_.SetVariable(Cell(base, 0, 5000, 1), 1);  // the type grows: its rows move
        store_.SetVariable(id, 8);
        EXPECT_EQ(store_.GetVariable(id), 8);
    }
    // Both databases written in the loop now hold rows 0 to 5000.
    EXPECT_EQ(UserDatabase.GetDataCount(0), 5001);
    EXPECT_EQ(VariableDatabase.GetDataCount(0), 5001);
    *normal = 41;
    *commonSelf = 42;
    EXPECT_EQ(store_.GetVariable(2000004), 41);
    EXPECT_EQ(store_.GetVariable(15000211), 42);
    EXPECT_EQ(store_.GetVariablePointer(2000004, 0), normal);
    EXPECT_EQ(store_.GetVariablePointer(15000211, 0), commonSelf);
}

// Numbers at the edges of every range and of the integer type, with extreme values: nothing
// overflows (the sanitizer build checks the arithmetic), reads give what the ranges say.
TEST_F(VariableStoreTest, ExtremeNumbersAndValues) {
    // Every range edge is tried with both integer extremes for each call. Beyond the checks below,
    // the test relies on the sanitizer build to catch overflow.
    ScopedErrorRecorder errors;
    const int32_t kIds[] = {INT32_MIN, -1, 999999, 1000000, 1499999, 1500000, 1599999, 1600000, 1999999,
                            2000000, 2999999, 3000000, 3999999, 4000000, 7999999, 8000000, 8999999, 9000000,
                            9099999, 9100000, 9179999, 9180000, 9189999, 9190000, 9899999, 9900000, 9999999,
                            14999999, 15000000, 15999999, 16000000, 999999999, 1000000000, 1099999999,
                            1100000000, 1199999999, 1200000000, 1299999999, 1300000000, 1399999999,
                            1400000000, INT32_MAX};
    for (const int32_t id : kIds) {
        SCOPED_TRACE(id);
        for (const int32_t value : {INT32_MIN, INT32_MAX}) {
            store_.SetVariable(id, value);
            store_.GetVariable(id);
            store_.SetStringVariable(id, nullptr, "x");
            store_.GetStringVariable(id);
            store_.GetVariablePointer(id, value);
            IsIntegerVariable(id);
        }
    }
    // The lowest integer counts as a constant and reads back as itself.
    EXPECT_EQ(store_.GetVariable(INT32_MIN), INT32_MIN);
    EXPECT_EQ(store_.GetVariable(INT32_MAX), 0);
    EXPECT_GE(store_.GetVariable(8999999), 0);
    EXPECT_EQ(store_.GetVariable(2999999), 0);  // beyond set 9's length
    EXPECT_EQ(store_.GetVariable(1499999), INT32_MAX);  // map 3, event 9999, slot 9
    // Writing event 9999 grew map 3's list to 10000 events.
    ASSERT_EQ(store_.SelfVariables[3].size(), 10000u);
    // The x of an event written as tiles: the half-tile number wraps, it does not overflow.
    store_.SetVariable(9100010, INT32_MAX);
    // The event's x is kept in half tiles: a write of 7 tiles stores 14, and INT32_MAX * 2 wraps
    // to -2.
    EXPECT_EQ(CurrentMap.Events[0].x, -2);
    store_.SetVariable(9100017, INT32_MIN);
}

// 8000000 + n reads a random number from 0 to n, so 8000000 always gives 0 and 8000009 gives 0 to
// 9.
TEST_F(VariableStoreTest, RandomNumbersStayInTheirRange) {
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(store_.GetVariable(8000000), 0);
        const int32_t r = store_.GetVariable(8000009);
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 9);
    }
}

TEST_F(VariableStoreTest, CharacterInformationOfEventsAndParty) {
    ScopedErrorRecorder errors;
    // 9180000 numbers address the hero and followers in blocks of ten; block 6 is past the last
    // follower.
    EXPECT_EQ(store_.GetVariable(9180060), -1);  // five followers only
    EXPECT_EQ(store_.GetVariable(9100070), 0);   // no event 7
    EXPECT_EQ(store_.GetStringVariable(9180069), "<<ERROR>>");
    EXPECT_EQ(store_.GetStringVariable(9100079), "<<ERROR>>");

    // 9100000 + event * 10 + field addresses a map event's field. Event 6 is the second event
    // here, so `Events[1]` receives x = 7 * 2 = 14 half tiles.
    store_.SetVariable(9100060, 7);  // event 6: x in tiles
    EXPECT_EQ(CurrentMap.Events[1].x, 14);
    EXPECT_EQ(store_.GetVariable(9100062), 14);
    // The character gets only the low byte, 0x34, while the system state keeps the whole number.
    store_.SetVariable(9180005, 0x1234);  // the hero's shadow
    EXPECT_EQ(Player.extraSettings[0], 0x34);
    EXPECT_EQ(CurrentSystemState.HeroShadowNumber, 0x1234);
    store_.SetVariable(9180025, 3);  // follower 2
    EXPECT_EQ(CurrentSystemState.AllyShadowNumbers[1], 3);
    // The pixel move checks the map's chips, so a 20x20 map with clear flags lets it through.
    CurrentMap.Width = CurrentMap.Height = 20;  // open ground: the pixel move is not blocked
    CurrentMap.ChipFlags.assign(64, 0);
    store_.SetVariable(9180007, 6);
    EXPECT_EQ(Player.subX, 6);
    EXPECT_EQ(store_.GetVariable(9180007), 6);

    struct Case { int32_t value; uint8_t eight; bool event; int16_t direction; };
    // The direction a write produces depends on the value, on whether eight directions are on and
    // on whether the target is an event or the hero. For example, 12 gives 9 with eight directions
    // and 8 without, while events get 2 in every case but 4.
    const Case kCases[] = {{7, 0, false, 8}, {7, 0, true, 2}, {5, 1, false, 2}, {5, 0, false, 2}, {5, 0, true, 2},
                           {12, 1, false, 9}, {12, 0, false, 8}, {12, 0, true, 2}, {-3, 0, false, 2}, {4, 0, true, 4}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        Game_Character& who = c.event ? static_cast<Game_Character&>(CurrentMap.Events[0]) : Player;
        who.eightDirections = c.eight;
        store_.SetVariable(c.event ? 9100016 : 9180006, c.value);
        EXPECT_EQ(who.direction, c.direction);
    }

    // Changing an event's graphic asks the run to reload chips.
    store_.SetStringVariable(9100019, nullptr, "chara.png");
    EXPECT_EQ(CurrentMap.Events[0].graphicName, "chara.png");
    EXPECT_EQ(CurrentRun.ChipReloadRequest, 1);
    EXPECT_EQ(store_.GetStringVariable(9100019), "chara.png");
    EXPECT_TRUE(errors.errors().empty());
}

// Watched writes are logged only while the debug window is open. 2000004 is not on the list, so it
// adds nothing.
TEST_F(VariableStoreTest, WatchedWritesAreTracedWhileTheDebugWindowIsOpen) {
    TestPlay = 1;
    ValWatchList = {2000003};
    DebugLogText.clear();
    store_.SetVariable(2000003, 7);
    EXPECT_TRUE(DebugLogText.empty());
    DebugWindowOpen = 1;
    CurrentEventId = 4;
    CurrentCommonId = -1;
    CurrentLine = 12;
    store_.SetVariable(2000003, 7);
    store_.SetVariable(2000004, 7);
    // The head, a line break with four blanks, then " -->[" and the running command.
    const std::string where = "\r\n     -->[MapEv4/" + FormatText(TranslateText(u"%d行]"), 12) + "\r\n";
    const std::string head = TranslateText(u"# ValWatch=>  %d = %s");
    EXPECT_EQ(WideToUtf8(DebugLogText.c_str()), FormatText(head.c_str(), 2000003, "7") + where);
    EXPECT_EQ(DebugLogChanged, 1);

    DebugLogText.clear();
    ValWatchList = {3000001, 3000001};  // listed twice: traced twice
    store_.SetStringVariable(3000001, nullptr, "text");
    const std::string textEntry = ReplaceAll(head, "%d = %s", "") + "3000001 = text" + where;
    EXPECT_EQ(WideToUtf8(DebugLogText.c_str()), textEntry + textEntry);
}

// With a running interpreter, the location names its event and command and then each parent.
// Without one, it falls back to `CurrentEventId`, `CurrentCommonId` and `CurrentLine`.
TEST_F(VariableStoreTest, EventLocationNamesTheRunningLine) {
    EventInterpreter running;
    running.eventId = 3;
    running.commonId = -1;
    running.commandIndex = 7;
    CurrentRun.RunningInterpreter = &running;
    EXPECT_EQ(EventLocationText(), std::string(TranslateText(u"処理地点:【")) +
                                       FormatText(TranslateText(u"マップEv %d "), 3) +
                                       FormatText(TranslateText(u"行 %d 】"), 7));
    EventInterpreter parent;
    parent.commonId = 4;
    parent.commandIndex = 3;
    running.parent = &parent;
    EXPECT_NE(EventLocationText().find("       <=[ Common4 line"), std::string::npos);
    CurrentRun.RunningInterpreter = nullptr;
    CurrentEventId = -1;
    CurrentCommonId = 2;
    CurrentLine = 5;
    EXPECT_EQ(EventLocationText(), std::string(TranslateText(u"処理地点:【")) +
                                       FormatText(TranslateText(u"コモンEv %d "), 2) +
                                       FormatText(TranslateText(u"行 %d 】"), 5));
}

// The free functions act on `GameVariables`, as the direct look at its set 0 shows.
TEST_F(VariableStoreTest, FreeFunctionsWorkOnTheLiveStore) {
    SetVariable(2000001, 3);
    SetStringVariable(3000001, "s");
    EXPECT_EQ(GetVariable(2000001), 3);
    EXPECT_EQ(GetStringVariable(3000001), "s");
    EXPECT_EQ(GameVariables.VariableSets[0][1], 3);
}

}  // namespace
