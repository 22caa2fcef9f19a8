// The pixels of the message and choice windows, frame by frame, against golden frames: a
// message with colour, outline, shadow, an icon, ruby and the next-page cursor (also at screen
// scale 2 and at the font magnification of 200 percent), and a choice window faded in with its
// nine-cell frame and the cursor on its second line.
#include <gtest/gtest.h>

#include <string>

#include "common/globals.h"
#include "display/font_cache.h"
#include "display/image_cache.h"
#include "display/message_window.h"
#include "display/text_expand.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "platform/files/game_folder.h"
#include "platform/font/font.h"
#include "platform/font/font_match.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "shell/game_ini.h"
#include "state/input_state.h"
#include "shell/start_up.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "support/image_fixtures.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"
#include "support/text_game.h"

namespace ruvo_test {
namespace {

// A 320 x 240 game (tile 32, line spacing 6, base size 22) with IPAGothic in every slot, a
// colour table of 14 rows and window images of our own: a two-cell next-page cursor, a frame
// and a choice cursor of nine cells each.
class WindowGoldenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetWorld();
        UseTextGame(320, 240);
        if (HasFatalFailure()) return;
        CurrentSystemState = SystemState{};  // made again: it reads the game's data version

        kit::SetGameFolder(folder_.Path());
        DataFolderPath = folder_.Path() + "/Data/";
        folder_.Put("Data/pause.png", PngBytes(12, 16, PaintPixels(12, 16, [](int x, int y) {
                                                   return y < 8 ? (x + y < 12 ? 0xFFFFE040u : 0xFF000000u) : 0xFF40E0FFu;
                                               })));
        folder_.Put("Data/frame.png", PngBytes(24, 24, PaintPixels(24, 24, [](int x, int y) {
                                                   const bool edge = x < 8 || x >= 16 || y < 8 || y >= 16;
                                                   return edge ? ((x + y) % 4 < 2 ? 0xFFC8C8F0u : 0xFF5050A0u) : 0xFF202050u;
                                               })));
        folder_.Put("Data/cursor.png", PngBytes(12, 12, PaintPixels(12, 12, [](int x, int y) {
                                                    const bool edge = x < 4 || x >= 8 || y < 4 || y >= 8;
                                                    return edge ? 0xFFF0F0F0u : 0xFF808080u;
                                                })));
        folder_.Put("Data/icon.png", PngBytes(16, 16, PaintPixels(16, 16, [](int x, int y) {
                                                  return x >= 4 && x < 12 && y >= 4 && y < 12 ? 0xFFF0F03Cu : 0xFF28C85Au;
                                              })));

        SystemDatabase.Types.resize(13);
        SystemDatabase.SetItemLayout(10, {2, 1}, 2, {0, 1});
        SystemDatabase.SetDataCount(10, 3);
        SystemDatabase.SetString(10, 0, 0, "pause.png");
        SystemDatabase.SetNumber(10, 0, 1, 2);
        SystemDatabase.SetString(10, 1, 0, "frame.png");
        SystemDatabase.SetString(10, 2, 0, "cursor.png");
        SystemDatabase.SetNumber(10, 2, 1, 1);
        DatabaseTypeData& colours = SystemDatabase.Types[12];
        colours.ItemCodes = {1000, 1001, 1002};
        colours.Rows.resize(14);
        for (DatabaseRow& row : colours.Rows) colours.FitRow(row);
        for (int row = 0; row < 14; ++row) {
            SystemDatabase.SetNumber(12, row, 0, 255 - row * 10);
            SystemDatabase.SetNumber(12, row, 1, row * 15);
            SystemDatabase.SetNumber(12, row, 2, row == 1 ? 0 : 100);
        }
        Fonts = FontCache();
        Fonts.SetUpFonts();
        PutIcon();
        ClearImageCache();
    }
    void TearDown() override {
        ClearImageCache();
        for (const int32_t handle : Fonts.IconHandles) kit::DeleteGraph(handle);
        kit::SetDrawScreen(kit::kScreenBack);
        kit::DeleteGraph(screen_);
        LeaveTextGame();
    }

    static void PutIcon() {
        Fonts.IconHandles.resize(4, 0);
        Fonts.IconWidths.resize(4, 0);
        Fonts.IconHeights.resize(4, 0);
        Fonts.IconHandles[3] = LoadDividedImage(1, 1, nullptr, false, "icon.png");
        Fonts.IconWidths[3] = Fonts.IconHeights[3] = 16;
    }
    // A screen of the game's drawing size that the windows draw into.
    void MakeScreen() {
        kit::DeleteGraph(screen_);
        screen_ = kit::MakeScreen(ScreenWidth, ScreenHeight);
    }
    // One frame as the scene runs it: the choice and message updates, then a fresh screen with
    // both windows drawn.
    void Frame(MessageWindow& message, ChoiceWindow& choice) {
        choice.Update();
        message.Update();
        kit::SetDrawScreen(screen_);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        kit::DrawBox(0, 0, ScreenWidth, ScreenHeight, kit::GetColor(60, 60, 110), 1);
        message.Draw();
        choice.Draw();
        kit::SetDrawScreen(kit::kScreenBack);
    }
    // The styled message, typed out and held at its end with the next-page cursor up.
    void ShowStyledMessage(MessageWindow& message, ChoiceWindow& choice) {
        CurrentRun.PendingMessageText =
            ExpandTextCodes("\\c[2]Ruvo \\E\\c[4]あA\\N\\sh+影\\sh-\\i[3]\n\\r[漢字,かんじ]\\f[14]小さい", -1, -1, 0);
        CurrentSystemState.TextShadow = 2;
        CurrentSystemState.PauseCursorX = ScreenWidth / ScreenScale / 2;
        message.LoadImages();
        choice.LoadImages();
        for (int i = 0; i < 12; ++i) Frame(message, choice);
    }

    ScopedGameFolder savedFolder_;
    ScratchFolder folder_;
    int screen_ = -1;
};

TEST_F(WindowGoldenTest, AStyledMessageWithTheNextPageCursor) {
    MakeScreen();
    MessageWindow message;
    ChoiceWindow choice;
    ShowStyledMessage(message, choice);
    ASSERT_EQ(message.Open, 1);
    ASSERT_EQ(message.CursorVisible, 1);
    EXPECT_TRUE(CompareGolden(screen_, "message_window_styles"));
}

TEST_F(WindowGoldenTest, TheStyledMessageAtScreenScaleTwoAndAtDoubleFontMagnification) {
    struct Case {
        int scale, byte14;
        const char* golden;
    };
    for (const Case& c : {Case{2, 0, "message_window_styles_scale2"}, Case{1, 2, "message_window_styles_x2"}}) {
        SCOPED_TRACE(c.golden);
        ScreenScale = c.scale;
        ScreenWidth = 320 * c.scale;
        ScreenHeight = 240 * c.scale;
        CurrentGameInfo.SettingByte(14) = static_cast<int8_t>(c.byte14);
        Fonts = FontCache();
        Fonts.SetUpFonts();
        PutIcon();
        MakeScreen();
        CurrentRun = RunState{};
        MessageWindow message;
        ChoiceWindow choice;
        ShowStyledMessage(message, choice);
        ASSERT_EQ(message.Open, 1);
        EXPECT_TRUE(CompareGolden(screen_, c.golden));
    }
}

TEST_F(WindowGoldenTest, TwoIconLinesMakeABoxOfTheIconsAndTheLineSpacing) {
    ScreenWidth = 640;
    ScreenHeight = 480;
    Fonts.IconHandles.resize(2, 0);
    Fonts.IconWidths.resize(2, 0);
    Fonts.IconHeights.resize(2, 0);
    Fonts.IconHandles[1] = kit::MakeGraph(24, 24);
    Fonts.IconWidths[1] = Fonts.IconHeights[1] = 24;
    ChoiceWindow choice;
    CurrentRun.PendingChoiceText = ExpandTextCodes("\\i[1]\n\\i[1]\n", -1, -1, 0);
    CurrentRun.PendingChoiceCount = 2;
    choice.Update();
    ASSERT_EQ(choice.Open, 1);
    EXPECT_EQ(choice.BoxW, 24);
    EXPECT_EQ(choice.BoxH, 54);
    EXPECT_EQ(choice.BoxX, 308);
    EXPECT_EQ(choice.BoxY, 143);
}

TEST_F(WindowGoldenTest, AChoiceWindowFadedInWithTheCursorOnItsSecondLine) {
    MakeScreen();
    MessageWindow message;
    ChoiceWindow choice;
    message.LoadImages();
    choice.LoadImages();
    CurrentSystemState.ChoiceWindowX = 160;
    CurrentRun.PendingChoiceText = ExpandTextCodes("はい\n\\c[3]いいえ\nたぶん\n", -1, -1, 0);
    CurrentRun.PendingChoiceCount = 3;
    CurrentRun.PendingChoiceCancel = -1;
    CurrentInput.Dir4Repeat = 2;  // down in the first frame that takes input
    for (int i = 0; i < 10; ++i) {
        Frame(message, choice);
        if (choice.Cursor == 1) CurrentInput.Dir4Repeat = 0;
    }
    ASSERT_EQ(choice.Open, 1);
    ASSERT_EQ(choice.Cursor, 1);
    ASSERT_EQ(choice.FadeAlpha, 255);
    EXPECT_EQ(choice.PulsePhase, 30);
    EXPECT_TRUE(CompareGolden(screen_, "choice_window_cursor"));
}

}  // namespace
}  // namespace ruvo_test
