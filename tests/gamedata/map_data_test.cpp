/*
 * Checks how MapData reads .mps map files. The files are built by hand or by a writer helper whose
 * options choose the revision, the string encoding, packing (version 101), scrambling with seeds,
 * a checked sum and whether layers are stored. LoadBytes feeds ReadFromBuffer through
 * DataReadBuffer, while Load reads from disk below DataFolderPath. The fixture points the game
 * folder and DataFolderPath at a scratch folder and installs an exit hook that records codes
 * instead of ending the process. It also sends message boxes to a fake and errors to a recorder.
 * Each test then checks the loaded header, layers and events, or the single message and exit code
 * a bad file produces.
 */
#include "common/process_exit.h"
#include "gamedata/map_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "gamedata/data_file_header.h"
#include "gamedata/data_read_buffer.h"
#include "platform/files/game_folder.h"
#include "support/error_recorder.h"
#include "support/event_writer.h"
#include "support/fake_message_box.h"
#include "support/map_writer.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::MakeCommand;
using ruvo_test::MakeMap;
using ruvo_test::MapFileOptions;
using ruvo_test::WriteMapFile;

// A global, because the exit hook is a plain function pointer with no state of its own. SetUp
// clears it for each test.
std::vector<int> gExitCodes;
void RecordExit(int code) { gExitCodes.push_back(code); }

// The id sets the position: x is id and y is twice id, so a loaded event's place identifies it.
// With 0 pages, pageCount stays 0 but the vector still holds one default page with no commands
// set. Each real page gets a message command followed by an empty command.
MapEvent MakeEvent(int32_t id, std::string name, int pages = 1) {
    MapEvent event;
    event.id = id;
    event.name = std::move(name);
    event.x = id;
    event.y = 2 * id;
    event.pageCount = pages;
    event.pages.assign(static_cast<size_t>(std::max(pages, 1)), EventPage());
    for (int p = 0; p < pages; ++p) {
        event.pages[p].graphicFile = "chara" + std::to_string(p) + ".png";
        event.pages[p].commands = {MakeCommand(kCmdMessage, {p}, {"台詞"}), MakeCommand(kCmdEmpty)};
    }
    return event;
}

// Options with some fields set.
template <class Set>
MapFileOptions With(Set set) {
    MapFileOptions options;
    set(options);
    return options;
}

std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class MapDataTest : public ::testing::Test {
protected:
    // Saves DataFolderPath and the previous exit hook so that TearDown can put both back.
    void SetUp() override {
        kit::SetGameFolder(game_.Path());
        savedDataFolderPath_ = DataFolderPath;
        DataFolderPath = game_.Path() + "/Data/";
        gExitCodes.clear();
        previousHook_ = SetProcessExitHook(&RecordExit);
    }
    void TearDown() override {
        SetProcessExitHook(previousHook_);
        DataFolderPath = savedDataFolderPath_;
        // Loads can switch DataStringsUtf8, so it is reset here.
        DataStringsUtf8 = 0;
    }
    void Put(const std::string& name, const std::vector<uint8_t>& file) { game_.Put("Data/" + name, Bytes(file)); }
    // Loads from memory as Load does once the file is read.
    bool LoadBytes(MapData& map, const std::vector<uint8_t>& file) {
        DataReadBuffer.Assign(file);
        // The first argument is the name shown in messages and the second is the full path. The
        // buffer is emptied afterwards so the next load cannot see these bytes.
        const bool loaded = map.ReadFromBuffer("MapData/test.mps", "Data/MapData/test.mps");
        DataReadBuffer.Assign({});
        return loaded;
    }
    // Builds the expected text through the same translate and format calls the loader uses, so the
    // tests compare exact strings.
    static std::string NotReadableText(std::string_view path) {
        return FormatText(
            TranslateText(u"エラー：マップデータ %s が読み込めませんでした。以下の可能性が考えられます。\r\n- ファイルが破損している。\r\n- マップファイル形式ではない。\r\n- このEditor.exeが古くて読み込めない(最新のEditor.exeで読み込んでみてください)"),
            path);
    }

    ruvo_test::ScratchFolder game_;
    FakeMessageBox boxes_;
    kit::ScopedMessageBoxService scopedBoxes_{boxes_};
    ruvo_test::ScopedErrorRecorder errors_;

private:
    std::string savedDataFolderPath_;
    ProcessExitHook previousHook_ = nullptr;
};

TEST_F(MapDataTest, ReadsAHandMadeFile) {
    // Plain form, revision "g", version 100, width 2 and height 3, layer 0 stored as the cells
    // (0,0) (0,1) (0,2) (1,0) (1,1) (1,2), layers 1 and 2 as 10.. and 20.., no events.
    std::vector<uint8_t> file(25, 0);
    const char kLetters[] = "RUVOM";
    std::copy(kLetters, kLetters + 5, file.begin() + 10);
    file[16] = 'U';
    file[20] = 100;
    file[24] = 'g';
    // Writes v as four bytes, lowest first, by shifting 0, 8, 16 and 24 bits.
    auto i32 = [&file](int32_t v) {
        for (int s = 0; s < 32; s += 8) file.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
    };
    // The length word 4 covers "abc" plus its terminating zero.
    i32(4);
    file.insert(file.end(), {'a', 'b', 'c', 0});
    i32(7);  // tile set
    i32(2);  // width
    i32(3);  // height
    i32(0);  // events
    // Cells run column by column, so layer 2 at x=1, y=2 holds 20 + (1*3 + 2) = 25, as checked
    // below.
    for (int layer = 0; layer < 3; ++layer) {
        for (int cell = 0; cell < 6; ++cell) i32(layer * 10 + cell);
    }
    file.push_back(0);  // end mark
    Put("a.mps", file);

    MapData map;
    ASSERT_TRUE(map.Load("a.mps"));
    EXPECT_EQ(map.header.mapName, "abc");
    EXPECT_EQ(map.header.mapNameW, u"abc");
    EXPECT_EQ(map.header.tileSetNumber, 7);
    EXPECT_EQ(map.header.width, 2);
    EXPECT_EQ(map.header.height, 3);
    const std::vector<std::vector<int32_t>> kLayer0 = {{0, 1, 2}, {3, 4, 5}};
    EXPECT_EQ(map.layers[0], kLayer0);
    EXPECT_EQ(map.layers[2][1][2], 25);
    EXPECT_TRUE(map.events.empty());
    EXPECT_TRUE(boxes_.shown().empty());
}

// Writes the same map in every supported form and expects identical content back. eventExtras and
// conditionOps are given non-default values so that losing them would show.
TEST_F(MapDataTest, ReadsEveryStoredForm) {
    MapData written = MakeMap(5, 4, {MakeEvent(1, "宝箱", 2), MakeEvent(4, "扉")});
    written.events[0].eventExtras = {7, 7};
    written.events[0].pages[1].conditionOps[0] = 0x21;
    struct Case {
        const char* what;
        MapFileOptions options;
    };
    const Case kCases[] = {
        {"plain", {}},
        {"revision e", With([](auto& o) { o.revision = 'e'; })},
        {"CP932 strings", With([](auto& o) { o.utf8 = false; })},
        {"packed", With([](auto& o) { o.version = 101; })},
        {"scrambled", With([](auto& o) { o.seeds = {3, 0, 200}, o.scrambled = true; })},
        {"scrambled and packed", With([](auto& o) { o.version = 101, o.seeds = {1, 2, 3}, o.scrambled = true; })},
        {"plain with a checked sum", With([](auto& o) { o.seeds = {0, 9, 0}; })},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        MapData map;
        ASSERT_TRUE(LoadBytes(map, WriteMapFile(written, c.options)));
        EXPECT_EQ(map.header.mapName, "テストマップ");
        EXPECT_EQ(map.header.tileSetNumber, 2);
        EXPECT_EQ(map.header.eventCount, 2);
        for (size_t l = 0; l < 3; ++l) EXPECT_EQ(map.layers[l], written.layers[l]);
        ASSERT_EQ(map.events.size(), 2u);
        EXPECT_EQ(map.events[0].name, "宝箱");
        EXPECT_EQ(map.events[0].eventExtras, (std::vector<uint8_t>{7, 7}));
        ASSERT_EQ(map.events[0].pages.size(), 2u);
        EXPECT_EQ(map.events[0].pages[1].graphicFile, "chara1.png");
        EXPECT_EQ(map.events[0].pages[1].conditionOps[0], 0x21);
        EXPECT_EQ(map.events[0].pages[1].commands[0].stringArgs[0], "台詞");
        // The empty command comes back with kEndMarker as its first int argument.
        EXPECT_EQ(map.events[0].pages[1].commands[1].intArgs[0], kEndMarker);
        EXPECT_EQ(map.events[1].x, 4);
        EXPECT_EQ(map.events[1].y, 8);
        EXPECT_TRUE(boxes_.shown().empty());
        EXPECT_TRUE(gExitCodes.empty());
    }
}

// Events are sorted by id, and duplicate ids keep their stored order. Stored 9, 8, 7, 8, 0 gives
// e0, e7, e8, e8#2, e9. Without stored layers, all three layers are filled with kNoTile at the
// header's 20x15 size.
TEST_F(MapDataTest, EventsComeBackSortedById) {
    struct Case {
        std::vector<int32_t> storedIds;
        std::vector<std::string> names;  // in loaded order
    };
    const Case kCases[] = {
        {{5, 2}, {"e2", "e5"}},
        {{3, 1, 3}, {"e1", "e3", "e3#2"}},
        {{9, 8, 7, 8, 0}, {"e0", "e7", "e8", "e8#2", "e9"}},
    };
    for (const Case& c : kCases) {
        std::vector<MapEvent> events;
        for (const int32_t id : c.storedIds) {
            std::string name = "e" + std::to_string(id);
            for (const MapEvent& e : events) {
                if (e.id == id) name += "#2";
            }
            events.push_back(MakeEvent(id, name));
        }
        MapData map;
        ASSERT_TRUE(LoadBytes(map, WriteMapFile(MakeMap(20, 15, events), With([](auto& o) { o.withLayers = false; }))));
        std::vector<std::string> names;
        for (const MapEvent& e : map.events) names.push_back(e.name);
        EXPECT_EQ(names, c.names);
        for (const auto& layer : map.layers) {
            ASSERT_EQ(layer.size(), 20u);
            for (const auto& column : layer) EXPECT_EQ(column, std::vector<int32_t>(15, MapData::kNoTile));
        }
    }
}

// After sorting, id 7 appears twice: the pageless event first, then "c". FindEventIndex(7) returns
// 1, the first match, and a missing id gives -1.
TEST_F(MapDataTest, FindsEventsAndKeepsADefaultPage) {
    MapEvent noPages = MakeEvent(7, "no pages", 0);
    MapData map;
    ASSERT_TRUE(LoadBytes(map, WriteMapFile(MakeMap(1, 1, {MakeEvent(0, "a"), noPages, MakeEvent(7, "c")}))));
    EXPECT_EQ(map.FindEventIndex(7), 1);
    EXPECT_EQ(map.FindEventIndex(0), 0);
    EXPECT_EQ(map.FindEventIndex(3), -1);
    ASSERT_EQ(map.events[1].pages.size(), 1u);
    // The page count read from the file stays 0, yet a single default page is kept, with
    // tileGraphic -1 and one command.
    EXPECT_EQ(map.events[1].pageCount, 0);
    EXPECT_EQ(map.events[1].pages[0].tileGraphic, -1);
    EXPECT_EQ(map.events[1].pages[0].commands.size(), 1u);
}

// An empty name, "<<ERROR>>" and a missing file each show their own text in an OK/Cancel box. The
// header is left untouched.
TEST_F(MapDataTest, MissingFilesShowTheirMessage) {
    struct Case {
        std::string path;
        std::string text;
    };
    const Case kCases[] = {
        {"", TranslateText(u"マップファイル名が設定されていないマップに移動しようとしました。")},
        {"<<ERROR>>",
         TranslateText(u"マップファイル名が設定されていないマップに移動しようとしました。\r\n* TIPS:「セーブ」でなく「セーブデータへの書き込み」処理で【新規に】作成されたデータをロードした可能性があります。それはロードできません。")},
        {"MapData/none.mps", FormatText(TranslateText(u"マップファイル %s がありません"), DataFolderPath + "MapData/none.mps")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        MapData map;
        map.header.mapName = "kept";
        // Answers the OK/Cancel box that Load is expected to show.
        boxes_.QueueAnswer(kit::MessageBoxAnswer::kCancel);
        EXPECT_FALSE(map.Load(c.path));
        EXPECT_EQ(map.header.mapName, "kept");
        ASSERT_EQ(boxes_.shown().size(), 1u);
        EXPECT_EQ(boxes_.shown()[0].text, c.text);
        EXPECT_EQ(boxes_.shown()[0].caption, TranslateText(u"読み込みエラー"));
        EXPECT_EQ(boxes_.shown()[0].buttons, kit::MessageBoxButtons::kOkCancel);
        // Assigning a fresh fake clears the shown list while keeping the same object that
        // scopedBoxes_ refers to.
        boxes_ = FakeMessageBox();
    }
}

TEST_F(MapDataTest, UnreadableFilesShowTheRevisionMessage) {
    const MapData good = MakeMap(3, 2, {MakeEvent(1, "x")});
    const std::vector<uint8_t> goodFile = WriteMapFile(good);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    // Writes a name, tile set 0, the given width and height, and 0 events. Passing false adds a -1
    // word and no cells; 64 zero bytes follow either way.
    auto withHeader = [](int32_t width, int32_t height, bool layers) {
        ruvo_test::DataFileBodyWriter body;
        body.String("m").I32(0).I32(width).I32(height).I32(0);
        if (!layers) body.I32(-1);
        body.Raw(std::vector<uint8_t>(64, 0));
        return ruvo_test::WrapMapFile(body.Bytes());
    };
    MapData pageless = MakeMap(1, 1, {MakeEvent(1, "x")});
    pageless.events[0].pages[0].commands.clear();
    // Each file fails a different check. 65536 x 65536 is 2^32 cells, and 100 x 100 x 3 layers
    // needs far more than 64 bytes. 2^15 x 2^15 is 2^30 blank cells, and a zero side paired with
    // 2^30 on the other must also be refused.
    const Case kCases[] = {
        {"revision h", WriteMapFile(good, With([](auto& o) { o.revision = 'h'; }))},
        {"shorter than the header", std::vector<uint8_t>(goodFile.begin(), goodFile.begin() + 24)},
        {"unpacked size one more", WriteMapFile(good, With([](auto& o) { o.version = 101, o.unpackedSizeError = 1; }))},
        {"unpacked size one less", WriteMapFile(good, With([](auto& o) { o.version = 101, o.unpackedSizeError = -1; }))},
        {"unpacked size beyond what LZ4 can give", WriteMapFile(good, With([](auto& o) { o.version = 101, o.unpackedSizeError = 1 << 30; }))},
        {"negative width", withHeader(-1, 4, true)},
        {"negative height", withHeader(4, -1, false)},
        {"width x height overflowing 32 bits", withHeader(65536, 65536, true)},
        {"width x height beyond the stored layers", withHeader(100, 100, true)},
        {"huge blank map", withHeader(1 << 15, 1 << 15, false)},
        {"endless columns of no height", withHeader(1 << 30, 0, false)},
        {"an endless column in no width", withHeader(0, 1 << 30, true)},
        {"page without commands", WriteMapFile(pageless)},
    };
    // Every case gives one box with the same text and caption, naming the test path, with only an
    // OK button.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        MapData map;
        EXPECT_FALSE(LoadBytes(map, c.file));
        ASSERT_EQ(boxes_.shown().size(), 1u);
        EXPECT_EQ(boxes_.shown()[0].text, NotReadableText("MapData/test.mps"));
        EXPECT_EQ(boxes_.shown()[0].caption, TranslateText(u"マップ移動エラー"));
        EXPECT_EQ(boxes_.shown()[0].buttons, kit::MessageBoxButtons::kOk);
        boxes_ = FakeMessageBox();
    }
    // Through Load the message names the path as the caller gave it.
    Put("MapData/bad.mps", WriteMapFile(good, With([](auto& o) { o.revision = 'x'; })));
    MapData map;
    EXPECT_FALSE(map.Load("MapData/bad.mps"));
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text, NotReadableText("MapData/bad.mps"));
}

// Both forms carry a wrong sum. The loader records one error, moves the file away from its name
// and calls the exit hook with code 1.
TEST_F(MapDataTest, AFailedSumCheckEndsTheProcess) {
    const MapFileOptions kForms[] = {
        With([](auto& o) { o.seeds = {5, 6, 7}, o.scrambled = true, o.correctSum = false; }),
        With([](auto& o) { o.version = 101, o.seeds = {0, 0, 1}, o.correctSum = false; }),
    };
    for (const MapFileOptions& options : kForms) {
        gExitCodes.clear();
        errors_.Clear();
        Put("sum.mps", WriteMapFile(MakeMap(2, 2, {MakeEvent(3, "x")}), options));
        MapData map;
        EXPECT_FALSE(map.Load("sum.mps"));  // only because the exit hook returns
        EXPECT_EQ(gExitCodes, std::vector<int>{1});
        EXPECT_EQ(errors_.errors().size(), 1u);
        EXPECT_EQ(game_.Read("Data/sum.mps"), "<missing>");  // renamed as damaged
    }
}

// Every prefix of each form, from 0 bytes up to one byte short, must be refused. Only the full
// file loads.
TEST_F(MapDataTest, EveryTruncationFailsCleanly) {
    const MapData map = MakeMap(2, 3, {MakeEvent(2, "a", 2), MakeEvent(1, "b")});
    const MapFileOptions kForms[] = {
        {},
        With([](auto& o) { o.version = 101; }),
        With([](auto& o) { o.seeds = {4, 5, 6}, o.scrambled = true; }),
        With([](auto& o) { o.withLayers = false; }),
    };
    for (const MapFileOptions& options : kForms) {
        const std::vector<uint8_t> file = WriteMapFile(map, options);
        for (size_t length = 0; length < file.size(); ++length) {
            SCOPED_TRACE(length);
            MapData read;
            EXPECT_FALSE(LoadBytes(read, std::vector<uint8_t>(file.begin(), file.begin() + length)));
        }
        MapData read;
        EXPECT_TRUE(LoadBytes(read, file));
    }
}

// A plain test without the fixture: a default map is 20x15 with every cell kNoTile in all three
// layers, has no events and has an all-zero reserved block.
TEST(MapDataDefaults, HoldsAnEmptyTwentyByFifteenMap) {
    const MapData map;
    EXPECT_EQ(map.header.mapName, TranslateText(u"なし"));
    EXPECT_EQ(map.header.width, 20);
    EXPECT_EQ(map.header.height, 15);
    for (const auto& layer : map.layers) {
        ASSERT_EQ(layer.size(), 20u);
        for (const auto& column : layer) EXPECT_EQ(column, std::vector<int32_t>(15, MapData::kNoTile));
    }
    EXPECT_TRUE(map.events.empty());
    EXPECT_EQ(map.reservedBlock, (std::array<uint8_t, MapData::kReservedBytes>{}));
}

}  // namespace
