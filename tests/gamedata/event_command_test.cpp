/*
 * Checks how event data is read from DataReadBuffer: commands with their numeric and string
 * arguments and optional move route, command lists closed by the end marker, pages and event
 * headers. Move routes are also written to SaveBuffer in two passes and read back, where long step
 * texts are cut and every damaged or truncated image must set SaveReadError. Damaged data-file
 * input must fail and leave DataReadBuffer marked failed. The last tests cover page conditions:
 * how variable numbers are renumbered for an event, and how each condition's operator byte
 * compares. The buffers and string-mode flags are globals, so the fixture resets them after each
 * test.
 */
#include "gamedata/event_command.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/globals.h"
#include "gamedata/data_read_buffer.h"
#include "gamedata/event_page.h"
#include "gamedata/save_buffer.h"
#include "support/data_file_writer.h"
#include "support/event_writer.h"

namespace {

using ruvo_test::DataFileBodyWriter;
using ruvo_test::MakeCommand;

class EventRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Data strings are read as UTF-8 unless a test clears the flag to read legacy bytes.
        DataStringsUtf8 = 1;
        CodePageIndex = 1;
    }
    void TearDown() override {
        // These buffers and flags are globals shared with the other tests, so they are emptied and
        // reset here.
        DataReadBuffer.Assign({});
        SaveBuffer::Release();
        SaveReadError = 0;
        DataStringsUtf8 = 0;
    }
    static void Feed(const std::vector<uint8_t>& bytes) { DataReadBuffer.Assign(bytes); }
};

// Writes a route to save data with both passes and hands the image to the reader.
void SaveRoute(const MoveRoute& route) {
    // The same two-pass write as the save writer: count the bytes, size the buffer, write, and
    // check that both passes agree. The ASSERTs end only this helper, not the calling test.
    SaveBuffer::StartSizePass();
    route.WriteSave();
    const int32_t size = SaveBuffer::position;
    SaveBuffer::StartWritePass(static_cast<size_t>(size));
    route.WriteSave();
    ASSERT_EQ(SaveBuffer::position, size);
    ASSERT_FALSE(SaveBuffer::writeOverrun);
    std::vector<uint8_t> image = SaveBuffer::data;
    SaveBuffer::AssignForReading(std::move(image));
    // Cleared so the read that follows reports only its own errors.
    SaveReadError = 0;
}

TEST_F(EventRecordTest, ReadsACommandAsStored) {
    // Hand-made: 2 numeric arguments, indent 3, one string, route flag 0.
    DataFileBodyWriter out;
    // The layout is: an argument count byte, the arguments as 32-bit values, an indent byte, a
    // string count byte, the strings, then the route flag byte.
    out.Byte(2).I32(kCmdMessage).I32(-7).Byte(3).Byte(1).String("やあ").Byte(0);
    Feed(out.Bytes());
    EventCommand command;
    ASSERT_TRUE(command.Read());
    EXPECT_EQ(command.intArgs, (std::vector<int32_t>{kCmdMessage, -7}));
    EXPECT_EQ(command.indent, 3);
    EXPECT_EQ(command.stringArgs, (std::vector<std::string>{"やあ"}));
    EXPECT_TRUE(command.moveRoute.empty());
    EXPECT_TRUE(DataReadBuffer.AtEnd());

    // Route flag 1: exactly one route; CP932 strings are converted.
    EventCommand withRoute = MakeCommand(kCmdMoveRoute, {1, 2}, {"ソース"});
    withRoute.moveRoute.resize(1);
    withRoute.moveRoute[0].settings = {1, 2, 3, 4, 5, 6};
    withRoute.moveRoute[0].commands = {{.code = 9, .args = {4, 5}, .text = "abc"}};
    // Written in the legacy encoding and read with DataStringsUtf8 cleared, so the strings come
    // back as the same UTF-8 text.
    DataFileBodyWriter legacy(false);
    ruvo_test::WriteCommand(legacy, withRoute);
    DataStringsUtf8 = 0;
    Feed(legacy.Bytes());
    EventCommand read;
    ASSERT_TRUE(read.Read());
    EXPECT_EQ(read.intArgs, withRoute.intArgs);
    EXPECT_EQ(read.stringArgs, withRoute.stringArgs);
    ASSERT_EQ(read.moveRoute.size(), 1u);
    EXPECT_EQ(read.moveRoute[0].settings, withRoute.moveRoute[0].settings);
    ASSERT_EQ(read.moveRoute[0].commands.size(), 1u);
    EXPECT_EQ(read.moveRoute[0].commands[0].code, 9);
    EXPECT_EQ(read.moveRoute[0].commands[0].args, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(read.moveRoute[0].commands[0].text, "abc");
}

TEST_F(EventRecordTest, DamagedCommandsFailWithoutOverrun) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // A count byte of 0x80 or 0xFF reads as negative, and 100 arguments cannot fit in four bytes.
    // A string length of 9 runs past the one byte left. The last cases end before the route flag
    // or inside the route, or have no bytes at all.
    const Case kCases[] = {
        {"negative argument count", {0x80, 0, 0, 0}},
        {"negative string count", {1, 5, 0, 0, 0, 0, 0xFF, 0}},
        {"argument count beyond the bytes", {100, 1, 2, 3, 4}},
        {"string cut off", {0, 0, 1, 9, 0, 0, 0, 'a'}},
        {"route flag missing", {0, 0, 0}},
        {"route cut off", {0, 0, 0, 1, 1, 2, 3}},
        {"empty", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Feed(c.bytes);
        EventCommand command;
        EXPECT_FALSE(command.Read());
        // Each failure also leaves the shared buffer marked as failed.
        EXPECT_TRUE(DataReadBuffer.Failed());
    }
    // No numeric arguments: the command reads as code 0, which every user can index.
    Feed({0, 0, 0, 0});
    EventCommand command;
    command.intArgs = {55, 66};
    ASSERT_TRUE(command.Read());
    // The old arguments 55 and 66 are replaced, not kept.
    EXPECT_EQ(command.intArgs, (std::vector<int32_t>{0}));
}

TEST_F(EventRecordTest, MoveRouteSettingsAndTextsAsStored) {
    // Hand-made: settings stored as 3, 4, 5, 1, 0, 2; two steps, one with an empty text (L = 0)
    // and one whose text is CP932 bytes, which stay unconverted.
    DataFileBodyWriter out;
    // Six settings bytes come first, then a 32-bit step count of 2. Each step is a code byte, an
    // argument count byte, the 32-bit arguments, then a text length byte followed by that many
    // bytes.
    out.Byte(3).Byte(4).Byte(5).Byte(1).Byte(0).Byte(2).I32(2);
    out.Byte(7).Byte(1).I32(42).Byte(0);
    out.Byte(8).Byte(0).Byte(4).Byte(0x83).Byte(0x5C).Byte(0).Byte('z');
    DataStringsUtf8 = 0;
    Feed(out.Bytes());
    MoveRoute route;
    ASSERT_TRUE(route.Read(false));
    // The fourth stored byte moves to the front: 3, 4, 5, 1, 0, 2 reads as 1, 3, 4, 5, 0, 2.
    EXPECT_EQ(route.settings, (std::array<uint8_t, 6>{1, 3, 4, 5, 0, 2}));
    ASSERT_EQ(route.commands.size(), 2u);
    EXPECT_EQ(route.commands[0].code, 7);
    EXPECT_EQ(route.commands[0].args, (std::vector<int32_t>{42}));
    EXPECT_EQ(route.commands[0].text, "");
    EXPECT_EQ(route.commands[1].text, "\x83\x5C");  // up to the first NUL, raw
    EXPECT_TRUE(DataReadBuffer.AtEnd());
}

TEST_F(EventRecordTest, ImpossibleRouteCountsAreDamaged) {
    // Each count is refused: one above kMaxCommands, a negative one, and 1000, far more steps than
    // the three bytes that follow.
    for (const int32_t count : {MoveRoute::kMaxCommands + 1, -1, 1000}) {
        SCOPED_TRACE(count);
        DataFileBodyWriter out;
        out.Byte(1).Byte(2).Byte(3).Byte(4).Byte(5).Byte(6).I32(count).Byte(0).Byte(0).Byte(0);
        Feed(out.Bytes());
        MoveRoute route;
        route.commands.resize(2);
        EXPECT_FALSE(route.Read(false));
        EXPECT_TRUE(DataReadBuffer.Failed());
        // The settings were read before the count failed, with the same reordering: stored 1 to 6
        // reads as 4, 1, 2, 3, 5, 6. The old steps stay untouched.
        EXPECT_EQ(route.settings, (std::array<uint8_t, 6>{4, 1, 2, 3, 5, 6}));  // new settings
        EXPECT_EQ(route.commands.size(), 2u);                                   // old steps
    }
}

TEST_F(EventRecordTest, CommandListsEndWithTheEndMarker) {
    struct Case {
        std::vector<EventCommand> stored;
        std::vector<int32_t> codes;
    };
    // The list ends with kEndMarker whatever was stored last. A single message becomes the marker,
    // and a trailing picture is replaced by it.
    const Case kCases[] = {
        {{MakeCommand(kCmdMessage, {}, {"a"})}, {kEndMarker}},
        {{MakeCommand(kCmdMessage), MakeCommand(kCmdChoices), MakeCommand(kEndMarker)}, {kCmdMessage, kCmdChoices, kEndMarker}},
        {{MakeCommand(kCmdEmpty), MakeCommand(kCmdPicture)}, {kCmdEmpty, kEndMarker}},
    };
    for (const Case& c : kCases) {
        DataFileBodyWriter out;
        for (const EventCommand& command : c.stored) ruvo_test::WriteCommand(out, command);
        Feed(out.Bytes());
        std::vector<EventCommand> commands(5);
        // The list's length follows the stored count, not the five entries it started with.
        ASSERT_TRUE(gamedata::ReadCommandList(static_cast<int32_t>(c.stored.size()), commands));
        std::vector<int32_t> codes;
        for (const EventCommand& command : commands) codes.push_back(command.intArgs[0]);
        EXPECT_EQ(codes, c.codes);
    }
    // Zero and negative counts are refused.
    for (const int32_t count : {0, -3}) {
        Feed({1, 0, 0, 0, 0, 0, 0, 0});
        std::vector<EventCommand> commands;
        EXPECT_FALSE(gamedata::ReadCommandList(count, commands));
    }
}

TEST_F(EventRecordTest, RoutesRoundTripThroughSaveData) {
    MoveRoute route;
    route.settings = {1, 3, 4, 5, 0, 2};
    // The steps are: no arguments and empty text; negative and large arguments with UTF-8 text;
    // and a 254-byte text, which is kept whole.
    route.commands = {{.code = 0, .args = {}, .text = ""},
                      {.code = 58, .args = {-1, 2000000}, .text = "日本語"},
                      {.code = 12, .args = {}, .text = std::string(254, 'x')}};
    SaveRoute(route);
    MoveRoute read;
    ASSERT_TRUE(read.Read(true));
    EXPECT_EQ(SaveReadError, 0);
    // The read consumed the whole image, no more and no less.
    EXPECT_EQ(SaveBuffer::position, SaveBuffer::size);
    EXPECT_EQ(read.settings, route.settings);
    ASSERT_EQ(read.commands.size(), route.commands.size());
    for (size_t i = 0; i < route.commands.size(); ++i) {
        EXPECT_EQ(read.commands[i].code, route.commands[i].code);
        EXPECT_EQ(read.commands[i].args, route.commands[i].args);
        EXPECT_EQ(read.commands[i].text, route.commands[i].text);
    }

    // Save texts are raw bytes, even in a save whose strings are in the legacy code page.
    SaveStringsUtf8 = false;
    SaveRoute(route);
    ASSERT_TRUE(read.Read(true));
    EXPECT_EQ(read.commands[1].text, "日本語");
    SaveStringsUtf8 = true;
}

TEST_F(EventRecordTest, LongStepTextsAreCutWhereACharacterEnds) {
    struct Case {
        std::string text;
        std::string saved;
    };
    std::string kana;
    // 300 bytes made of three-byte characters.
    for (int i = 0; i < 100; ++i) kana += "あ";  // 300 bytes, 3 per character
    // The cut is at 254 bytes. A 255-byte text loses one byte, and a 300-byte one keeps 254. With
    // three-byte characters the 85th would end at byte 255, so 84 characters, 252 bytes, are kept.
    const Case kCases[] = {
        {std::string(255, 'y'), std::string(254, 'y')},
        {std::string(300, 'z'), std::string(254, 'z')},
        {kana, kana.substr(0, 252)},
    };
    for (const Case& c : kCases) {
        MoveRoute route;
        route.commands = {{.code = 1, .args = {3}, .text = c.text}, {.code = 2, .args = {4}, .text = "next"}};
        SaveRoute(route);
        MoveRoute read;
        ASSERT_TRUE(read.Read(true));
        ASSERT_EQ(read.commands.size(), 2u);
        EXPECT_EQ(read.commands[0].text, c.saved);
        EXPECT_EQ(read.commands[1].args, (std::vector<int32_t>{4}));  // what follows still reads
        EXPECT_EQ(read.commands[1].text, "next");
    }
}

TEST_F(EventRecordTest, DamagedSaveRoutesSetTheReadError) {
    MoveRoute route;
    route.commands = {{.code = 1, .args = {1, 2}, .text = "ab"}};
    SaveRoute(route);
    const std::vector<uint8_t> whole = SaveBuffer::data;
    // Each proper prefix of a one-step route, down to empty, must fail with the read error.
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        SaveBuffer::AssignForReading(std::vector<uint8_t>(whole.begin(), whole.begin() + length));
        SaveReadError = 0;
        MoveRoute read;
        EXPECT_FALSE(read.Read(true));
        EXPECT_EQ(SaveReadError, 1);
    }
    // A count above the limit, or more steps than the bytes left could hold.
    for (const int32_t count : {MoveRoute::kMaxCommands + 1, 5, -2}) {
        // Six settings bytes of 3, the 32-bit count in little-endian order, then six zero bytes,
        // too few for five steps.
        std::vector<uint8_t> image(6, 3);
        for (int shift = 0; shift < 32; shift += 8) image.push_back(static_cast<uint8_t>(count >> shift));
        image.insert(image.end(), {0, 0, 0, 0, 0, 0});
        SaveBuffer::AssignForReading(image);
        SaveReadError = 0;
        MoveRoute read;
        EXPECT_FALSE(read.Read(true));
        EXPECT_EQ(SaveReadError, 1);
    }
}

TEST_F(EventRecordTest, ReadsPagesAsStored) {
    EventPage page;
    page.tileGraphic = 17;
    page.graphicFile = "CharaChip/主人公.png";
    page.direction = 8;
    page.pattern = 2;
    page.opacity = 128;
    page.blend = 1;
    page.conditionFlags = 0x0F;
    page.conditionOps = {0x21, 0x11, 0x00, 0x20};
    page.conditionVars = {2000000, 1000003, 9190001, 0};
    page.conditionValues = {5, 1100002, 3, 0};
    page.moveRoute.settings = {1, 2, 3, 4, 5, 6};
    page.moveRoute.commands = {{.code = 3, .args = {}, .text = ""}};
    page.commands = {MakeCommand(kCmdMessage, {}, {"こんにちは"}), MakeCommand(kCmdEmpty)};
    page.pageExtras = {9, 8};
    // The page is written and read in both string encodings; the UTF-16 file name must match
    // either way.
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8);
        DataFileBodyWriter out(utf8);
        ruvo_test::WritePage(out, page);
        DataStringsUtf8 = utf8 ? 1 : 0;
        Feed(out.Bytes());
        EventPage read;
        // Five old extras: the two stored bytes overwrite the first two, and the rest are kept.
        read.pageExtras = {1, 1, 1, 1, 1};
        ASSERT_TRUE(read.Read());
        EXPECT_TRUE(DataReadBuffer.AtEnd());
        EXPECT_EQ(read.tileGraphic, 17);
        EXPECT_EQ(read.graphicFile, page.graphicFile);
        EXPECT_EQ(read.graphicFileW, u"CharaChip/主人公.png");
        EXPECT_EQ(read.direction, 8);
        EXPECT_EQ(read.pattern, 2);
        EXPECT_EQ(read.opacity, 128);
        EXPECT_EQ(read.blend, 1);
        EXPECT_EQ(read.conditionFlags, 0x0F);
        EXPECT_EQ(read.conditionOps, page.conditionOps);
        EXPECT_EQ(read.conditionVars, page.conditionVars);
        EXPECT_EQ(read.conditionValues, page.conditionValues);
        EXPECT_EQ(read.moveRoute.settings, page.moveRoute.settings);
        EXPECT_EQ(read.moveRoute.commands.size(), 1u);
        // The kCmdEmpty stored last reads back as the end marker.
        EXPECT_EQ(read.commandCount, 2);
        ASSERT_EQ(read.commands.size(), 2u);
        EXPECT_EQ(read.commands[0].stringArgs, (std::vector<std::string>{"こんにちは"}));
        EXPECT_EQ(read.commands[1].intArgs[0], kEndMarker);
        EXPECT_EQ(read.pageExtras, (std::vector<uint8_t>{9, 8, 1, 1, 1}));  // further bytes kept
    }

    // A page without commands cannot carry the end marker.
    page.commands.clear();
    DataFileBodyWriter out;
    ruvo_test::WritePage(out, page);
    Feed(out.Bytes());
    EventPage read;
    EXPECT_FALSE(read.Read());
}

TEST_F(EventRecordTest, DefaultsOfPagesAndEvents) {
    const EventPage page;
    // A fresh page has these route settings, one command and three zero extras. A fresh event has
    // id -1 and one page, and a bare route has all-zero settings.
    EXPECT_EQ(page.moveRoute.settings, (std::array<uint8_t, 6>{0, 3, 3, 3, 3, 2}));
    EXPECT_EQ(page.commands.size(), 1u);
    EXPECT_EQ(page.pageExtras, (std::vector<uint8_t>{0, 0, 0}));
    const MapEvent event;
    EXPECT_EQ(event.id, -1);
    EXPECT_EQ(event.pageCount, 1);
    EXPECT_EQ(event.pages.size(), 1u);
    const MoveRoute route;
    EXPECT_EQ(route.settings, (std::array<uint8_t, 6>{}));
}

TEST_F(EventRecordTest, ReadsTheEventHeader) {
    DataFileBodyWriter out;
    // The leading 12345 is read but not checked. After the id, name, position and page count come
    // a 1 and one extra byte, 0xAB.
    out.I32(12345).I32(7).String("扉").I32(3).I32(4).I32(2).I32(1).Byte(0xAB);
    Feed(out.Bytes());
    MapEvent event;
    event.eventExtras = {0, 0, 0};
    ASSERT_TRUE(event.ReadHeader());
    EXPECT_EQ(event.id, 7);
    EXPECT_EQ(event.name, "扉");
    EXPECT_EQ(event.nameW, u"扉");
    EXPECT_EQ(event.x, 3);
    EXPECT_EQ(event.y, 4);
    EXPECT_EQ(event.pageCount, 2);
    // Only the first preset extra is overwritten; the other two keep their 0.
    EXPECT_EQ(event.eventExtras, (std::vector<uint8_t>{0xAB, 0, 0}));

    out.MutableBytes().resize(out.Size() - 1);  // the extra byte cut off
    Feed(out.Bytes());
    EXPECT_FALSE(MapEvent().ReadHeader());
}

TEST(PageConditions, RenumbersThisEventsVariables) {
    struct Case {
        int32_t number;
        int32_t eventId;
        int32_t left;
        int32_t right;
    };
    // For event 12, 1100005 becomes 1000000 + 12 * 10 + 5 = 1000125, and 1199999 keeps only its
    // last digit 9. 9190003 becomes 9100000 + 120 + 3. The left side also renumbers 1000005. With
    // INT32_MAX, 10 * INT32_MAX wraps to -10 on 32 bits, giving 1000000 - 10 + 5 = 999995.
    constexpr Case kCases[] = {
        {1000005, 12, 1000125, 1000005},  // the right side renumbers only from 1100000
        {1100005, 12, 1000125, 1000125},
        {1199999, 12, 1000129, 1000129},
        {1200000, 12, 1200000, 1200000},
        {999999, 12, 999999, 999999},
        {9190003, 12, 9100123, 9100123},
        {9189999, 12, 9189999, 9189999},
        {9200000, 12, 9200000, 9200000},
        {2000000, 12, 2000000, 2000000},
        {1100001, 0, 1000001, 1000001},
        {1100005, INT32_MAX, 999995, 999995},  // wraps on 32 bits without overflowing
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(gamedata::ConditionLeftNumber(c.number, c.eventId), c.left);
        EXPECT_EQ(gamedata::ConditionRightNumber(c.number, c.eventId), c.right);
    }
}

TEST(PageConditions, ComparesByTheHighNibble) {
    // Left sides are constants here, so they read as themselves.
    struct Case {
        uint8_t op;
        int32_t a;
        int32_t b;
        bool holds;
    };
    // By high nibble: 0 greater, 1 at least, 2 equal, 3 at most, 4 less, 5 unequal. 6 holds for 7
    // against 6 but not for 5, and 7 and F never hold. A low nibble of 0 marks the condition
    // unused.
    constexpr Case kCases[] = {
        {0x01, 5, 4, true},  {0x01, 4, 4, false}, {0x11, 4, 4, true},  {0x11, 3, 4, false},
        {0x21, 4, 4, true},  {0x21, 3, 4, false}, {0x31, 4, 4, true},  {0x31, 5, 4, false},
        {0x41, 3, 4, true},  {0x41, 4, 4, false}, {0x51, 3, 4, true},  {0x51, 4, 4, false},
        {0x61, 7, 6, true},  {0x61, 5, 6, false}, {0x71, 4, 4, false}, {0xF1, 4, 4, false},
        {0x20, 3, 4, true},  // not in use: holds whatever it compares
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.op} << std::dec << " " << c.a << " " << c.b);
        EventPage page;
        page.conditionOps = {c.op, 0x00, 0x00, 0x00};
        page.conditionVars[0] = c.a;
        page.conditionValues[0] = c.b;
        // 12 is the event id; constants below 1000000 are not renumbered, so it changes nothing
        // here.
        EXPECT_EQ(page.CheckConditions(12), c.holds);
    }

    // The first condition not in use ends the test: a failing one after it is not looked at.
    EventPage page;
    // Condition 0 holds (5 = 5) and condition 1 is unused, so conditions 2 and 3, which would
    // fail, are never compared.
    page.conditionOps = {0x21, 0x20, 0x01, 0x01};
    page.conditionVars = {5, 0, 1, 1};
    page.conditionValues = {5, 0, 2, 2};
    EXPECT_TRUE(page.CheckConditions(0));
    page.conditionOps[1] = 0x21;            // 0 = 0 holds, then 1 > 2 fails
    EXPECT_FALSE(page.CheckConditions(0));
}

}  // namespace
