// The variable store's section of the save body.
#include <gtest/gtest.h>

#include "common/text_markers.h"
#include "state/state_fixture.h"
#include "support/data_file_writer.h"

namespace {

using ruvo_test::DataFileBodyWriter;

// Builds the byte layout a variable store section should have, independently of the store, so that
// written sections can be compared byte for byte and hand-made bodies can be fed to `ReadSave`.
class VariableStoreSaveTest : public ruvo_test::StateTest {
protected:
    // A section laid out field by field: seed, maps, sets, strings, common lists.
    struct Layout {
        // Written first, as the random seed.
        int32_t seed = 1;
        // Indexed by map, then event, then slot.
        std::vector<std::vector<std::vector<int32_t>>> self;
        // One list per variable set.
        std::vector<std::vector<int32_t>> sets;
        std::vector<std::string> strings;
        // One integer list per common event.
        std::vector<std::vector<int32_t>> commonInts;
        std::vector<std::vector<std::string>> commonTexts;
    };
    // Counts of maps, events, sets, strings and common lists are 32-bit, but the slot count of
    // each event and each common list is one byte. Texts are written with `String` unless
    // `shortTexts` asks for the older form.
    static std::vector<uint8_t> Lay(const Layout& l, bool shortTexts = false) {
        DataFileBodyWriter w;
        const auto text = [&](const std::string& s) {
            if (shortTexts) {
                // Older bodies hold a text as a 16-bit length that counts the closing zero, then
                // the bytes, then that zero. For example, "old" becomes length 4, then 'o', 'l',
                // 'd', 0.
                w.I16(static_cast<int16_t>(s.size() + 1)).Raw(s).Byte(0);
            } else {
                w.String(s);
            }
        };
        w.I32(l.seed).I32(static_cast<int32_t>(l.self.size()));
        for (const auto& events : l.self) {
            w.I32(static_cast<int32_t>(events.size()));
            for (const auto& slots : events) {
                w.Byte(static_cast<uint8_t>(slots.size()));
                for (int32_t v : slots) w.I32(v);
            }
        }
        w.I32(static_cast<int32_t>(l.sets.size()));
        for (const auto& set : l.sets) {
            w.I32(static_cast<int32_t>(set.size()));
            for (int32_t v : set) w.I32(v);
        }
        w.I32(static_cast<int32_t>(l.strings.size()));
        for (const auto& s : l.strings) text(s);
        w.I32(static_cast<int32_t>(l.commonInts.size()));
        for (const auto& ints : l.commonInts) {
            w.Byte(static_cast<uint8_t>(ints.size()));
            for (int32_t v : ints) w.I32(v);
        }
        w.I32(static_cast<int32_t>(l.commonTexts.size()));
        for (const auto& texts : l.commonTexts) {
            w.Byte(static_cast<uint8_t>(texts.size()));
            for (const auto& s : texts) text(s);
        }
        return w.Bytes();
    }
};

// A fresh store writes no self variables and no strings, its own variable sets, and for each of
// the four common events 100 integers and 5 empty texts.
TEST_F(VariableStoreSaveTest, AFreshStoreWritesItsEmptyTables) {
    Random(kRandomSetSeed, 12345);
    Layout expected;
    expected.seed = 12345;
    expected.sets = GameVariables.VariableSets;
    expected.commonInts.assign(4, std::vector<int32_t>(100));
    expected.commonTexts.assign(4, std::vector<std::string>(5));
    // `WriteSection` runs the writer twice, once to size and once to write, so the writer must
    // give the same bytes both times.
    EXPECT_EQ(WriteSection([] { EXPECT_TRUE(GameVariables.WriteSave()); }), Lay(expected));
}

TEST_F(VariableStoreSaveTest, AFilledStoreComesBackEqual) {
    VariableStore& s = GameVariables;
    s.SetVariable(1000123, 5);
    // The override sends the next integer write to map 0, so the save holds self variables on two
    // maps.
    s.MapOverride = 0;
    s.SetVariable(1000001, -7);
    s.SetVariable(2000019, 19);
    s.SetVariable(2100002, 2);
    s.SetStringVariable(3000004, nullptr, "四");
    s.SetStringVariable(15000207, nullptr, "text\x01\x03marker");
    s.SetVariable(15000399, 99);
    Random(kRandomSetSeed, 777);
    const std::vector<uint8_t> bytes = WriteSection([&] { s.WriteSave(); });

    // The seed is changed before reading, to show which kind of read brings the saved seed back.
    Random(kRandomSetSeed, 1);
    VariableStore back;
    StartReading(bytes);
    EXPECT_TRUE(back.ReadSave(false));
    EXPECT_EQ(Random(kRandomGetSeed), 1u);  // a snapshot's read leaves the seed
    EXPECT_EQ(SaveReadError, 0);
    // The whole section was consumed, so a section after it would start at the right byte.
    EXPECT_EQ(SaveBuffer::position, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(back.SelfVariables, s.SelfVariables);
    EXPECT_EQ(back.VariableSets, s.VariableSets);
    EXPECT_EQ(back.StringVariables, s.StringVariables);
    EXPECT_EQ(back.CommonSelfInts, s.CommonSelfInts);
    EXPECT_EQ(back.CommonSelfStrings, s.CommonSelfStrings);
    StartReading(bytes);
    // A full read, unlike the snapshot read above, puts the saved seed back.
    EXPECT_TRUE(VariableStore{}.ReadSave(true));
    EXPECT_EQ(Random(kRandomGetSeed), 777u);
}

// The number of sets follows the save, but each set keeps the store's length and is zero past the
// saved values. Strings keep the store's count and are empty past the save. A saved common list
// replaces that event's list, and events missing from the save keep their default sizes.
TEST_F(VariableStoreSaveTest, ShorterListsOfASaveKeepTheStoresLengths) {
    Layout saved;
    saved.sets = {{1, 2, 3, 4, 5}};
    saved.strings = {"a", "b"};
    saved.commonInts = {{7}};
    saved.commonTexts = {};
    VariableStore store;
    store.VariableSets[0].assign(20, 9);
    store.StringVariables = {"w", "x", "y", "z"};
    StartReading(Lay(saved));
    ASSERT_TRUE(store.ReadSave(false));
    ASSERT_EQ(store.VariableSets.size(), 1u);
    EXPECT_EQ(store.VariableSets[0].size(), 20u);
    EXPECT_EQ(store.VariableSets[0][4], 5);
    EXPECT_EQ(store.VariableSets[0][5], 0);
    EXPECT_EQ(store.StringVariables, (std::vector<std::string>{"a", "b", "", ""}));
    ASSERT_EQ(store.CommonSelfInts.size(), 4u);  // the game's four common events
    EXPECT_EQ(store.CommonSelfInts[0], std::vector<int32_t>{7});
    EXPECT_EQ(store.CommonSelfInts[3].size(), 100u);
    EXPECT_EQ(store.CommonSelfStrings[2].size(), 5u);
}

// Version 110 is below 111, so its texts are written short. Versions 110 and 124 are below 125, so
// their markers come back upgraded; 125 keeps them as written.
TEST_F(VariableStoreSaveTest, OlderBodiesHoldShortTextsAndOldMarkers) {
    const std::string oldMarker = "a\x01\x03" "b";  // a two-byte text marker of older bodies
    const std::string upgraded = UpgradeTextMarkers(oldMarker);
    Layout saved;
    saved.strings = {"old", "", oldMarker};
    saved.commonTexts = {{"x", oldMarker}};
    for (int16_t version : {110, 124, 125}) {
        SCOPED_TRACE(version);
        VariableStore store;
        StartReading(Lay(saved, version < 111), version);
        ASSERT_TRUE(store.ReadSave(false));
        const std::string& marked = version < 125 ? upgraded : oldMarker;
        EXPECT_EQ(store.StringVariables, (std::vector<std::string>{"old", "", marked}));
        EXPECT_EQ(store.CommonSelfStrings[0], (std::vector<std::string>{"x", marked}));
    }
}

// Every count is checked against what it may be and against the bytes left before anything is
// sized by it; a bad one fails the load.
TEST_F(VariableStoreSaveTest, BadCountsFailTheRead) {
    // Overwrites the 32-bit count at `offset` in little-endian order, keeping the rest of the body
    // intact.
    const auto withCount = [](size_t offset, int32_t value, std::vector<uint8_t> bytes) {
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        return bytes;
    };
    Layout empty;
    empty.sets = {{}};
    const std::vector<uint8_t> good = Lay(empty);  // seed, M, S, n, T, N, N
    struct Case { const char* what; size_t offset; int32_t value; };
    // The offsets follow the layout above: maps at 4, sets at 8, set 0's length at 12, strings at
    // 16, common integer lists at 20 and common text lists at 24.
    const Case kCases[] = {
        {"negative maps", 4, -1}, {"maps beyond the bytes", 4, 0x7FFFFFFF}, {"sets above 9999", 8, 10000},
        {"set beyond the bytes", 12, 1000000}, {"negative strings", 16, -2}, {"strings beyond", 16, 50},
        {"common lists above 10000", 20, 10001}, {"common texts beyond", 24, 600},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        VariableStore store;
        StartReading(withCount(c.offset, c.value, good));
        EXPECT_FALSE(store.ReadSave(false));
        EXPECT_EQ(SaveReadError, 1);
    }
    VariableStore store;
    StartReading(good);
    EXPECT_TRUE(store.ReadSave(false));
    // Dropping the last two bytes leaves the final count short, which must fail like a bad count.
    std::vector<uint8_t> cut = good;
    cut.resize(cut.size() - 2);
    StartReading(cut);
    EXPECT_FALSE(store.ReadSave(false));
    EXPECT_EQ(SaveReadError, 1);
}

}  // namespace
