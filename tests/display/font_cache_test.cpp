#include "display/font_cache.h"

#include <gtest/gtest.h>

#include "common/globals.h"
#include "display/image_cache.h"
#include "gamedata/game_info.h"
#include "platform/files/game_folder.h"
#include "platform/font/font.h"
#include "platform/render/graph.h"
#include "state/system_state.h"
#include "support/error_recorder.h"
#include "support/image_fixtures.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"
#include "support/reset_world.h"

namespace ruvo_test {
namespace {

constexpr int kLanguageByte = 17;
constexpr int kAntiAliasByte = 14;

// Runs each test on its own copy of the game information and the system state.
class FontCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWorld();
        for (int i = 3; i <= 6; ++i) CurrentGameInfo.SettingString(i).clear();
    }
    void TearDown() override {
        ResetWorld();
        Fonts = FontCache();
        Fonts.SetUpFonts();
    }
};

TEST_F(FontCacheTest, DefaultFaceAndSmoothingFollowTheGame) {
    struct Case {
        int language;
        const char* face;
    };
    // The remainder modulo 100 picks the list; a negative byte takes the Japanese one; the
    // Korean, Chinese and Western faces stand in through installed faces.
    const Case cases[] = {{102, "Malgun Gothic"}, {-5, "Yu Gothic UI"}, {1, "Yu Gothic UI"},
                          {3, "Microsoft JhengHei"}, {4, "Microsoft YaHei"}, {5, "Tahoma"}, {6, "Segoe UI"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        CurrentGameInfo.SettingByte(kLanguageByte) = static_cast<int8_t>(c.language);
        Fonts.SetUpFonts();
        EXPECT_EQ(Fonts.DefaultFaceName, c.face);
        EXPECT_EQ(CurrentSystemState.InputFontFace, c.face);
    }
    // 8 and up keep the face chosen before.
    CurrentGameInfo.SettingByte(kLanguageByte) = 9;
    Fonts.SetUpFonts();
    EXPECT_EQ(Fonts.DefaultFaceName, "Segoe UI");

    // Empty slot faces take the default; named ones stay.
    CurrentGameInfo.SettingString(4) = "MS Mincho";
    Fonts.SetUpFonts();
    EXPECT_EQ(Fonts.SlotFaceNames, (std::vector<std::string>{"Segoe UI", "MS Mincho", "Segoe UI", "Segoe UI"}));

    struct Smoothing {
        int byte;
        int plain, outline, index, scale;
    };
    const Smoothing smoothing[] = {{0, 34, 35, 1, 100}, {1, 0, 1, 0, 100}, {2, 0, 1, 0, 200}};
    for (const Smoothing& s : smoothing) {
        SCOPED_TRACE(s.byte);
        CurrentGameInfo.SettingByte(kAntiAliasByte) = static_cast<int8_t>(s.byte);
        Fonts.SetUpFonts();
        EXPECT_EQ(Fonts.DefaultPlainType, s.plain);
        EXPECT_EQ(Fonts.DefaultOutlineType, s.outline);
        EXPECT_EQ(Fonts.DefaultTypeIndex, s.index);
        EXPECT_EQ(Fonts.FontRenderScale, s.scale);
    }
}

TEST_F(FontCacheTest, SlotNamesRecordTheOutcomeAndFallBack) {
    CurrentGameInfo.SettingByte(kLanguageByte) = 1;
    CurrentGameInfo.SettingString(4) = "MS Mincho";  // slot 1's Game.dat face
    Fonts.SetUpFonts();
    struct Case {
        int slot;
        const char* face;
        int status;
        const char* inUse;
    };
    const Case cases[] = {
        {1, "MS Gothic", 1, "MS Gothic"},
        {1, "", 0, "MS Mincho"},                   // the Game.dat face
        {1, "No Such Face 9", -1, "MS Mincho"},
        {2, "No Such Face 9", -1, "Yu Gothic UI"},  // no Game.dat face: the default
        {2, "", 0, "Yu Gothic UI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " in slot " + std::to_string(c.slot));
        EXPECT_TRUE(SetFontSlotName(c.slot, c.face));
        EXPECT_EQ(CurrentSystemState.FontNames[c.slot], c.face);
        EXPECT_EQ(CurrentSystemState.FontSlotFlags[c.slot], c.status);
        EXPECT_EQ(Fonts.SlotFaceNames[c.slot], c.inUse);
    }
    // Slot 4 is the string-input box's face.
    SetFontSlotName(4, "MS Mincho");
    EXPECT_EQ(CurrentSystemState.InputFontFace, "MS Mincho");
    SetFontSlotName(4, "No Such Face 9");
    EXPECT_EQ(CurrentSystemState.InputFontFace, "Yu Gothic UI");
    EXPECT_EQ(CurrentSystemState.FontSlotFlags[4], -1);
    // Other slots change nothing.
    EXPECT_TRUE(SetFontSlotName(5, "MS Gothic"));
    EXPECT_TRUE(SetFontSlotName(-1, "MS Gothic"));
}

TEST_F(FontCacheTest, HandlesAreMadeOnceAndTheCacheEmptiesAfterAHundredAndOne) {
    Fonts.SetUpFonts();
    const int32_t first = GetFontHandle(0, 20, 5, 0, 1);
    ASSERT_GT(first, 0);
    EXPECT_EQ(GetFontHandle(0, 20, 5, 0, 1), first);
    EXPECT_EQ(Fonts.CreationCount, 1);
    // Out-of-range slots and outline widths are clamped into the table.
    EXPECT_EQ(GetFontHandle(7, 20, 5, 0, 1), GetFontHandle(3, 20, 5, 0, 1));
    EXPECT_GT(GetFontHandle(0, 20, 5, 42, 0), 0);
    EXPECT_EQ(Fonts.HandleTable[0][9][0][20], GetFontHandle(0, 20, 5, 9, 0));

    // A size past the cleared table grows its vector to the size + 1.
    EXPECT_GT(GetFontHandle(1, 250, 5, 0, 1), 0);
    EXPECT_EQ(Fonts.HandleTable[1][0][1].size(), 251u);

    ClearFontHandleCache();
    EXPECT_EQ(kit::CheckFontHandleValid(first), 0);
    for (int size = 1; size <= 101; ++size) GetFontHandle(0, size, 5, 0, 1);
    EXPECT_EQ(Fonts.CreationCount, 101);
    GetFontHandle(0, 5, 5, 0, 1);  // made before, but the cache is emptied first
    EXPECT_EQ(Fonts.CreationCount, 1);
    EXPECT_EQ(Fonts.HandleTable[0][0][1][6], 0);

    // A size-0 request (ruby at size 0) is made at size 1 instead of failing.
    EXPECT_GT(GetFontHandle(0, 0, 5, 0, 1), 0);
}

TEST_F(FontCacheTest, AFontThatCannotBeMadeIsReportedAndTheSlotFallsBack) {
    CurrentGameInfo.SettingByte(kLanguageByte) = 1;
    CurrentGameInfo.SettingString(3) = "MS Mincho";
    Fonts.SetUpFonts();
    ScopedErrorRecorder errors;
    EXPECT_EQ(GetFontHandle(0, 1000000, 5, 0, 1), -1);
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(errors.errors()[0].line1, "MS Mincho");
    EXPECT_EQ(errors.errors()[0].line2, "This font was not generable.");
    EXPECT_EQ(Fonts.SlotFaceNames[0], "Yu Gothic UI");
    // The failure is kept: asking again reports nothing more.
    EXPECT_EQ(GetFontHandle(0, 1000000, 5, 0, 1), -1);
    EXPECT_EQ(errors.errors().size(), 1u);
}

class IconTest : public FontCacheTest {
protected:
    void SetUp() override {
        FontCacheTest::SetUp();
        kit::SetGameFolder(folder_.Path());
        DataFolderPath = folder_.Path() + "/Data/";
        IconFolder = "BasicData/";
    }
    void PutIcon(const std::string& name, int size) {
        folder_.Put("Data/BasicData/" + name, PngBytes(size, size, std::vector<uint32_t>(size * size, 0xFF102030u)));
    }
    std::vector<int> Loaded() const {
        std::vector<int> numbers;
        for (size_t i = 0; i < Fonts.IconHandles.size(); ++i) {
            if (Fonts.IconHandles[i] > 0) numbers.push_back(static_cast<int>(i));
        }
        return numbers;
    }

    ScopedGameFolder savedFolder_;
    ScratchFolder folder_;
    std::string savedIconFolder_;
};

TEST_F(IconTest, WithoutAListThreeDigitNamesAndFourDigitNamesFromAThousandLoad) {
    PutIcon("icon012.png", 24);
    PutIcon("icon1234.png", 16);
    PutIcon("icon0012.png", 8);  // four digits below 1000: not taken
    PutIcon("icon5.png", 8);
    Fonts.LoadIconImages();
    EXPECT_EQ(Loaded(), (std::vector<int>{12, 1234}));
    EXPECT_EQ(Fonts.IconHandles.size(), 1235u);
    EXPECT_EQ(Fonts.IconWidths[12], 24);
    EXPECT_EQ(Fonts.IconHeights[1234], 16);
    const int32_t old = Fonts.IconHandles[12];

    // Loading again deletes the earlier icons.
    Fonts.LoadIconImages();
    int w = 0;
    int h = 0;
    EXPECT_EQ(kit::GetGraphSize(old, &w, &h), -1);
}

TEST_F(IconTest, TheListFileNamesTheIconsAndStopsTheSearch) {
    PutIcon("icon012.png", 24);
    PutIcon("icon0012.png", 8);
    PutIcon("mine.png", 12);
    struct Case {
        std::string list;
        std::vector<int> loaded;
    };
    const Case cases[] = {
        {"icon0012.png\n", {12}},
        {"icon0012.png\r\nicon012.png\r\n", {12}},  // "012." reads 12: the later one wins
        {"", {}},                                   // an empty list: no icons, no search
        {"icon0033.png\nab\n\nmine.png", {0}},  // missing files and short lines skipped; ".png" reads 0
        {"xxxx0007mine.png\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        folder_.Put("Data/BasicData/EncodedIconList.xxxxx", c.list);
        Fonts.LoadIconImages();
        EXPECT_EQ(Loaded(), c.loaded);
    }
    folder_.Put("Data/BasicData/EncodedIconList.xxxxx", "icon0012.png\nicon012.png\n");
    Fonts.LoadIconImages();
    EXPECT_EQ(Fonts.IconWidths[12], 24);

    // A folder outside the data folder is not searched.
    folder_.Put("Data/BasicData/EncodedIconList.xxxxx", "");
    folder_.Put("Other/icon044.png", PngBytes(4, 4, std::vector<uint32_t>(16, 0xFF102030u)));
    folder_.Put("Other/EncodedIconList.xxxxx", "icon044.png\n");
    IconFolder = "../Other/";
    Fonts.LoadIconImages();
    EXPECT_EQ(Loaded(), std::vector<int>{});
}

}  // namespace
}  // namespace ruvo_test
