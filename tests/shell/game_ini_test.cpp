#include "shell/game_ini.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "platform/files/game_folder.h"
#include "support/fake_message_box.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace {

// Every setting at its value before the file is read, and the game folder in a scratch folder.
class GameIniTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::SetGameFolder(folder_.Path());
        UiLanguage = 0;
        ResetSettings();
    }
    // The tests that run after these in the same process find the settings unread, too.
    void TearDown() override {
        ResetSettings();
        UiLanguage = 1;
    }
    static void ResetSettings() {
        ParseGameIniText("", nullptr, nullptr, nullptr, nullptr, nullptr);
        SoftModeFlag = -1;
        WindowModeFlag = 1;
        SeAndBgmMode = 3;
        FrameSkip = 0;
    }

    ruvo_test::ScopedGameFolder restoreFolder_;
    ruvo_test::ScratchFolder folder_;
    FakeMessageBox boxes_;
    kit::ScopedMessageBoxService boxService_{boxes_};
};

TEST_F(GameIniTest, AbsentKeysGiveTheirDefaults) {
    int start = 7, soft = 7, window = 7, sound = 7, skip = 7;
    ReadGameIni(&start, &soft, &window, &sound, &skip);  // no file at all
    EXPECT_EQ(start, 0);
    EXPECT_EQ(soft, 0);
    EXPECT_EQ(window, 1);
    EXPECT_EQ(sound, 3);
    EXPECT_EQ(skip, 0);
    EXPECT_EQ(ScreenShotFlag, 1);
    EXPECT_EQ(F12_Reset, 1);
    EXPECT_EQ(ClipBoard_Use, 1);
    EXPECT_EQ(DebugWindow_Width, -1);
    EXPECT_EQ(DebugWindow_Height, -1);
    EXPECT_EQ(StartWindowScale, -1);
    EXPECT_EQ(Proxy, "");
    EXPECT_EQ(NextBoot_BasicFolder, "");
}

TEST_F(GameIniTest, ValuesFollowTheirParseRules) {
    struct Case {
        const char* text;
        int start, window, sound, skip;
    };
    const Case kCases[] = {
        {"SEandBGM=2  # comment\n", 0, 1, 2, 0},
        {"FrameSkip=12\n", 0, 1, 3, 1},        // one character: 1
        {"WindowModeFlag=0\n", 0, 0, 3, 0},
        {"WindowModeFlag=-1\n", 0, -1, 3, 0},  // two characters take the sign
        {"Start=  -12x\n", -12, 1, 3, 0},      // a number: blanks, sign, digits
        {"Start=\n1\n", 0, 1, 3, 0},           // a value never continues on the next line
        {"# Start=5 in a comment\nStart=1\n", 5, 1, 3, 0},  // the first occurrence counts
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        int start = 9, soft = 9, window = 9, sound = 9, skip = 9;
        ParseGameIniText(c.text, &start, &soft, &window, &sound, &skip);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(window, c.window);
        EXPECT_EQ(sound, c.sound);
        EXPECT_EQ(skip, c.skip);
    }
}

TEST_F(GameIniTest, StringsEndAtTheirLineAndLoseOnlyTheCarriageReturn) {
    struct Case {
        const char* text;
        const char* proxy;
    };
    const Case kCases[] = {
        {"Proxy=host.example\r\nProxyPort=8080\r\n", "host.example"},
        {"Proxy=host\n", "host"},
        {"Proxy=host\r\r\n", "host\r"},      // only the one carriage return before the line feed
        {"Proxy=host", "host"},              // a last line without a line feed runs to the end
        {"Proxy=\r\nnext line\r\n", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        ParseGameIniText(c.text, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(Proxy, c.proxy);
    }
    ParseGameIniText("Proxy=a\r\nProxyPort=8080", nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ProxyPort, "8080");
}

TEST_F(GameIniTest, OnlyTheGivenOutputsReadTheFiveStartUpKeys) {
    FrameSkip = 2;
    ParseGameIniText("WindowModeFlag=0\nSEandBGM=1\nFrameSkip=0\nF12_Reset=0\n", nullptr, nullptr, nullptr,
                     &SeAndBgmMode, nullptr);
    EXPECT_EQ(SeAndBgmMode, 3);  // SEandBGM goes with the window-mode output only
    EXPECT_EQ(FrameSkip, 2);
    EXPECT_EQ(F12_Reset, 0);     // the other keys are always read
}

TEST_F(GameIniTest, TheDefaultFileIsWrittenAsThePlayerWritesIt) {
    SoftModeFlag = 0;
    ASSERT_TRUE(WriteGameIni(1, 0));
    EXPECT_EQ(folder_.Read("Game.ini"),
              "[DEFAULT]\r\r\nStart=1\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\n"
              "SEandBGM=3  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり\r\nFrameSkip=0\r\n"
              "Proxy=\r\nProxyPort=\r\nScreenShotFlag=1\r\nF12_Reset=1\r\nDisplay_Number=0\r\n"
              "Old_DirectX_Use=0\r\nClipBoard_Use=1\r\nMainText_to_ClipBoard=0\r\n"
              "SelectedText_to_ClipBoard_F2=0\r\nStart_Window_Scale[x0.1]=-1\r\nNextBoot_BasicFolder=\r\n");
    EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(GameIniTest, DebugWindowLinesNeedBothSizes) {
    SoftModeFlag = 0;
    DebugWindow_Height = 300;
    EXPECT_EQ(FormatGameIniText(0, 0).find("DebugWindow"), std::string::npos);
    DebugWindow_Width = 400;
    EXPECT_NE(FormatGameIniText(0, 0).find("DebugWindow_Width=400\r\r\nDebugWindow_Height=300\r\r\n"),
              std::string::npos);
}

TEST_F(GameIniTest, WrittenAndReadAgainKeepsEveryValue) {
    UiLanguage = 1;  // the English comment must not disturb the values either
    SoftModeFlag = 1;
    WindowModeFlag = 0;
    SeAndBgmMode = 2;
    Proxy = "proxy.local";
    ProxyPort = "3128";
    ScreenShotFlag = 0;
    Display_Number = 2;
    ClipBoard_Use = 0;
    DebugWindow_Width = 640;
    DebugWindow_Height = 480;
    StartWindowScale = 1500;
    NextBoot_BasicFolder = "BasicData2";
    ASSERT_TRUE(WriteGameIni(0, 2));

    SetUp();  // everything back to the values before reading
    int start = 9, soft = 9, window = 9, sound = 9, skip = 9;
    ReadGameIni(&start, &soft, &window, &sound, &skip);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(soft, 1);
    EXPECT_EQ(window, 0);
    EXPECT_EQ(sound, 2);
    EXPECT_EQ(skip, 2);
    EXPECT_EQ(Proxy, "proxy.local");
    EXPECT_EQ(ProxyPort, "3128");
    EXPECT_EQ(ScreenShotFlag, 0);
    EXPECT_EQ(Display_Number, 2);
    EXPECT_EQ(ClipBoard_Use, 0);
    EXPECT_EQ(DebugWindow_Width, 640);
    EXPECT_EQ(DebugWindow_Height, 480);
    EXPECT_EQ(StartWindowScale, 1500);
    EXPECT_EQ(NextBoot_BasicFolder, "BasicData2");
}

TEST_F(GameIniTest, AnUnsetSoftModeIsTakenFromTheOldFile) {
    folder_.Put("Game.ini", "[DEFAULT]\r\nSoftModeFlag=1\r\n");
    ASSERT_TRUE(WriteGameIni(0, 0));
    EXPECT_EQ(SoftModeFlag, 1);
    EXPECT_NE(folder_.Read("Game.ini").find("SoftModeFlag=1\r\n"), std::string::npos);
}

TEST_F(GameIniTest, AFailedWriteShowsItsBoxOnceAndKeepsTheOldFile) {
    folder_.MakeFolder("Game.ini/inside");  // a folder where the file should be
    SoftModeFlag = 0;
    EXPECT_FALSE(WriteGameIni(1, 0));
    EXPECT_FALSE(WriteGameIni(0, 0));  // start-up writes twice, shutdown once more: one box
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].caption, "書き込みエラー");
    // The box names the game folder and says what cannot be kept there.
    const std::string& text = boxes_.shown()[0].text;
    EXPECT_NE(text.find("ゲームフォルダ " + folder_.Path() + "/ に Game.ini を書き込めませんでした。"), std::string::npos) << text;
    EXPECT_NE(text.find("セーブデータ・スクリーンショット"), std::string::npos) << text;
    EXPECT_EQ(folder_.CountEntries("Game.ini"), 1u);
}

// A Game.ini larger than any the player writes is damaged: it is not read (not even held in
// memory), and every setting keeps its default. The size is made by growing the file sparsely.
TEST_F(GameIniTest, AFileAboveTheCapIsNotRead) {
    for (const int64_t size : {kMaxGameIniBytes, kMaxGameIniBytes + 1}) {
        SCOPED_TRACE(size);
        folder_.Put("Game.ini", "[DEFAULT]\r\nSoftModeFlag=1\r\nScreenShotFlag=0\r\n");
        const int fd = ::open((folder_ / "Game.ini").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
        int softMode = -1;
        ScreenShotFlag = 1;
        ReadGameIni(nullptr, &softMode, nullptr, nullptr, nullptr);
        const bool read = size <= kMaxGameIniBytes;
        EXPECT_EQ(softMode, read ? 1 : 0);
        EXPECT_EQ(ScreenShotFlag, read ? 0 : 1);
    }
}

}  // namespace
