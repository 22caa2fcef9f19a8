#include "shell/start_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "archive/archive_layer.h"
#include "archive/protection_constants.h"
#include "common/process_exit.h"
#include "gamedata/common_event.h"
#include "gamedata/game_info.h"
#include "platform/audio/midi_synth.h"
#include "platform/files/game_folder.h"
#include "platform/render/window.h"
#include "shell/entry_point.h"
#include "shell/game_ini.h"
#include "shell/loading_screen.h"
#include "shell/run_loop.h"
#include "common/frame_call_log.h"
#include "platform/system/event_pump.h"
#include "support/common_event_writer.h"
#include "support/data_file_writer.h"
#include "support/fake_message_box.h"
#include "support/game_dat_writer.h"
#include "support/key_file_writer.h"
#include "support/sample_game_writer.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace {

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The 64-byte header of an archive of the given format version.
std::string ArchiveHeader(uint16_t formatVersion) {
    std::string header(64, '\0');
    header[0] = 'D';
    header[1] = 'X';
    header[2] = 8;
    header[46] = static_cast<char>(formatVersion & 0xFF);
    header[47] = static_cast<char>(formatVersion >> 8);
    return header;
}

std::vector<int> ExitCodes;
void RecordExit(int code) { ExitCodes.push_back(code); }

// Start-up on a scratch game folder, with the message boxes recorded and the process exits
// returning, every global that start-up sets put back afterwards.
class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ExitCodes.clear();
        previousHook_ = SetProcessExitHook(&RecordExit);
        // Start-up takes the interface language from the locale: Japanese here.
        const char* locale = std::getenv("LC_ALL");
        previousLocale_ = locale == nullptr ? std::nullopt : std::optional<std::string>(locale);
        setenv("LC_ALL", "ja_JP.UTF-8", 1);
        UiLanguage = 0;
        ResetShutDownForTest();
    }
    void TearDown() override {
        kit::DxLib_End();
        CloseArchiveLayer();  // start-up switched archive use on
        SetProcessExitHook(previousHook_);
        ResetShutDownForTest();
        DataFolderName = "Data/";
        BasicDataFolderName = "BasicData/";
        BasicDataFolderNameW = u"BasicData/";
        ArchiveExtension = ".ruvo";
        ArchiveMode = -1;
        ArchivesReady = 0;
        TestPlay = 0;
        CurrentGameInfo.SetDefaults();
        SoftModeFlag = -1;
        WindowModeFlag = 1;
        UiLanguage = 1;
        MidiEnabled = 0;
        GameFolderHoldsNoGame = false;
        CommonEventNameIndex.clear();
        for (DatabaseNames& names : DatabaseNameIndex) names = DatabaseNames{};
        if (previousLocale_) {
            setenv("LC_ALL", previousLocale_->c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
    }

    void PutGameDat(const std::string& basicFolder = "Data/BasicData/") {
        folder_.Put(basicFolder + "Game.dat", AsText(ruvo_test::WriteGameDat(ruvo_test::DefaultGameDatContent())));
    }
    std::vector<FakeMessageBox::Shown> BoxesCaptioned(std::string_view caption) const {
        std::vector<FakeMessageBox::Shown> found;
        for (const auto& box : boxes_.shown()) {
            if (box.caption == caption) found.push_back(box);
        }
        return found;
    }

    ruvo_test::ScopedGameFolder restoreFolder_;
    ruvo_test::ScratchFolder folder_;
    FakeMessageBox boxes_;
    kit::ScopedMessageBoxService boxService_{boxes_};
    ProcessExitHook previousHook_ = nullptr;
    std::optional<std::string> previousLocale_;
};

TEST(CommandLine, TakesThePlayersOptionsAndTheGameFolder) {
    const CommandLineOptions options = ParseCommandLine(
        {"Test_Of_Main", "/games/one", "-f", "MyData", "-basic", "Basic Data 2", "", "extra", "-basic2"});
    EXPECT_EQ(options.testPlay, 1);
    EXPECT_EQ(options.useDebugWindow, 0);
    EXPECT_EQ(options.gameFolder, "/games/one");
    EXPECT_EQ(options.dataFolder, "MyData/");
    EXPECT_EQ(options.basic, "Basic Data 2/");  // one argument, spaces and all
    EXPECT_FALSE(options.basic2);                // an option without its value is ignored
    EXPECT_EQ(options.commandLine, "Test_Of_Main -f MyData -basic \"Basic Data 2\" extra");
}

TEST(CommandLine, ATokenBeginningWithADashIsNeverTheGameFolder) {
    const CommandLineOptions options = ParseCommandLine({"--fullscreen", "-x", "/games/one", "-y"});
    EXPECT_EQ(options.gameFolder, "/games/one");
    EXPECT_EQ(options.commandLine, "--fullscreen -x -y");  // left for the game's scripts
    EXPECT_FALSE(options.help);
    EXPECT_FALSE(ParseCommandLine({"-q"}).gameFolder);
    EXPECT_TRUE(ParseCommandLine({"/games/one", "--help"}).help);
    EXPECT_TRUE(ParseCommandLine({"--version"}).version);
}

// --help and --version answer on standard output and end with success before anything starts:
// no box, no Game.ini, no exit through shutdown.
TEST_F(StartUpTest, HelpAndVersionAnswerBeforeAnythingStarts) {
    struct Case {
        const char* token;
        std::vector<std::string> parts;
    };
    const Case kCases[] = {
        {"--help", {"Usage: ruvo-player [GAME_FOLDER]", "-basic2 NAME", "Use_Debug_Window", "SDL_VIDEODRIVER",
                    "XDG_DOCUMENTS_DIR", "Data.ruvo"}},
        {"-h", {"Usage: ruvo-player [GAME_FOLDER]", "a C or POSIX locale keeps the game's",
                "Test_Of_Main      test play:", "Use_Debug_Window  the debug window at start, when windowed"}},
        {"--version", {"ruvo-player 3."}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.token);
        testing::internal::CaptureStdout();
        EXPECT_EQ(RunPlayer({folder_.Path(), c.token}), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        for (const std::string& part : c.parts) EXPECT_NE(out.find(part), std::string::npos) << out;
        EXPECT_TRUE(boxes_.shown().empty());
        EXPECT_TRUE(ExitCodes.empty());
        EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "/Game.ini"));
    }
}

// A folder without game data is named in the refusal, and the usage line follows on the terminal.
TEST_F(StartUpTest, NoGameDataNamesTheFolderAndShowsTheUsageLine) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunPlayer({folder_.Path()}), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Usage: ruvo-player [GAME_FOLDER]"), std::string::npos) << err;
    const auto refused = BoxesCaptioned("Error!");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].text.find(folder_.Path() + "/Data/"), std::string::npos) << refused[0].text;
    // Nothing is left in a folder that holds no game.
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "/Game.ini"));
    EXPECT_TRUE(BoxesCaptioned("書き込みエラー").empty());
}

// What an interrupted Game.ini write left is removed at the next start; other files stay.
TEST_F(StartUpTest, LeftoversOfAnInterruptedGameIniWriteGoAtTheNextStart) {
    PutGameDat();
    const std::vector<std::string> ours = {"Game.ini.tmp4242-0", "Game.ini.tmp17-99"};
    const std::vector<std::string> others = {"Game.ini.tmp", "Game.ini.tmp12", "Game.ini.tmpx-1", "Game.ini.bak"};
    for (const std::string& name : ours) folder_.Put(name, "Start=1\r\n");
    for (const std::string& name : others) folder_.Put(name, "mine");
    kit::SetGameFolder(folder_.Path());
    ASSERT_EQ(StartUpGameData(ParseCommandLine({folder_.Path()})), 0);
    for (const std::string& name : ours) EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "/" + name)) << name;
    for (const std::string& name : others) EXPECT_TRUE(std::filesystem::exists(folder_.Path() + "/" + name)) << name;
}

TEST(ScreenSettings, HoldGameDatValuesToWorkingRanges) {
    struct Case {
        int8_t tileByte, customScreen, scaleByte, rateByte;
        int16_t width, height;
        int tileSize, scale, drawWidth, drawHeight, ticks;
    };
    const Case kCases[] = {
        {16, 1, 3, 60, 320, 240, 16, 2, 640, 480, 1},   // 320 x 240 custom: scale 2
        {16, 0, 3, 30, 320, 240, 16, 3, 960, 720, 2},   // otherwise the scale byte
        {32, 1, 1, 0, 800, 600, 32, 1, 800, 600, 60},   // a rate of 0 counts as 1
        {33, 1, 0, 25, 640, 480, 32, 1, 640, 480, 2},   // odd tile size: 32; scale 0: 1
        {48, 1, -4, 90, 640, 480, 48, 1, 640, 480, 1},  // a rate above 60 still gives 1 tick
        // The scale shrinks until the drawing holds at most twice a 3840 x 2160 screen: a
        // scale byte of 127 asks for 16000 x 12000 (5 GB of screen buffers).
        {32, 1, 100, 45, 1920, 1440, 32, 2, 3840, 2880, 1},
        {32, 0, 127, 60, 640, 480, 32, 7, 4480, 3360, 1},
        {32, 1, 2, 60, 1920, 1080, 32, 2, 3840, 2160, 1},  // a 4K drawing screen stays
        {32, 0, 127, 60, 16384, 1, 32, 1, 16384, 1, 1},  // a side at the limit takes scale 1
        {-8, 0, 1, 60, -160, -120, 32, 1, 640, 480, 1},  // a broken screen size is replaced
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << int(c.tileByte) << " " << c.width << "x" << c.height);
        GameInfo& info = CurrentGameInfo;
        info.SetDefaults();
        info.SettingByte(0) = c.tileByte;
        info.SettingByte(GameInfo::kCustomScreenSizeByte) = c.customScreen;
        info.SettingByte(32) = c.scaleByte;
        info.SettingByte(4) = c.rateByte;
        info.GameScreenWidth() = c.width;
        info.GameScreenHeight() = c.height;
        const ScreenSettings screen = ScreenSettingsFromGameInfo();
        EXPECT_EQ(screen.tileSize, c.tileSize);
        EXPECT_EQ(screen.scale, c.scale);
        EXPECT_EQ(screen.width, c.drawWidth);
        EXPECT_EQ(screen.height, c.drawHeight);
        EXPECT_EQ(screen.ticksPerFrame, c.ticks);
    }
    CurrentGameInfo.SetDefaults();
}

TEST(ScreenSettings, WindowRateComesFromGameIniThenGameDatAndFitsTheDesktop) {
    ScreenWidth = 640;
    ScreenHeight = 480;
    CurrentGameInfo.SettingShort(22) = 2000;
    StartWindowScale = 1500;
    EXPECT_FLOAT_EQ(StartWindowExtendRate(4000, 4000), 1.5f);
    StartWindowScale = -1;
    EXPECT_FLOAT_EQ(StartWindowExtendRate(4000, 4000), 2.0f);
    CurrentGameInfo.SettingShort(22) = 0;
    EXPECT_FLOAT_EQ(StartWindowExtendRate(4000, 4000), 1.0f);
    CurrentGameInfo.SettingShort(22) = 3000;
    EXPECT_FLOAT_EQ(StartWindowExtendRate(1600, 960), 2.0f);  // lowered to the largest that fits
    CurrentGameInfo.SetDefaults();
}

TEST(LoadingScreen, RandomTagsPickOneOfN) {
    struct Case {
        const char* name;
        uint32_t value;
        const char* expanded;
    };
    const Case kCases[] = {
        {"Load<RAND3>.png", 0, "Load1.png"},  // no value drawn yet
        {"Load<RAND3>.png", 5, "Load3.png"},
        {"a<RAND2>b<RAND4>c", 7, "a2b4c"},
        {"Load<RAND0>.png", 5, "Load1.png"},  // a number below 1 counts as 1
        {"Load<RAND>.png", 5, "Load1.png"},
        {"Load<RAND3.png", 5, "Load<RAND3.png"},  // no closing ">": no tag
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExpandRandomTags(c.name, c.value), c.expanded);
    }
}

TEST(WindowTitle, FollowsTheGamesTemplatesAndTheGauge) {
    UiLanguage = 0;
    SoftModeFlag = 1;
    CurrentGameInfo.SetDefaults();
    CurrentGameInfo.Utf8Data = 1;
    CurrentGameInfo.SettingString(0) = "Quest";
    CurrentGameInfo.SettingString(8) = " II";
    EXPECT_EQ(WindowTitleText(-1), "Quest II　 　 F4:画面変更 / F8:情報変更");
    EXPECT_EQ(WindowTitleText(1), "起動中です、初期化処理を行っています ■ □ □ □   【ソフトウェアモード】");
    CurrentGameInfo.SettingString(11) = "<TITLE> <GUAGE>";
    EXPECT_EQ(WindowTitleText(3), "Quest ■ ■ ■ □ ");
    CurrentGameInfo.SettingString(11) = "<TITLE><SOFT>";
    EXPECT_EQ(WindowTitleText(3), "Quest【ソフトウェアモード】");
    CurrentGameInfo.Utf8Data = 0;  // the templates of legacy data are not used
    EXPECT_EQ(WindowTitleText(-1), "Quest II　 　 F4:画面変更 / F8:情報変更");
    CurrentGameInfo.SetDefaults();
    SoftModeFlag = -1;
    UiLanguage = 1;
}

TEST_F(StartUpTest, DataFolderOptionNamesTheDataFolder) {
    PutGameDat("MyData/BasicData/");
    const CommandLineOptions options = ParseCommandLine({folder_.Path(), "-f", "MyData"});
    kit::SetGameFolder(folder_.Path());
    ASSERT_EQ(StartUpGameData(options), 0);
    EXPECT_EQ(DataFolderName, "MyData/");
    EXPECT_EQ(DataFolderPath, folder_.Path() + "/MyData/");
    EXPECT_EQ(CurrentGameInfo.GameTitle(), "Test Game");
}

TEST_F(StartUpTest, FirstCandidateWithAGameDatBecomesTheBasicFolder) {
    PutGameDat();
    PutGameDat("Data/Second/");
    kit::SetGameFolder(folder_.Path());
    folder_.Put("Game.ini", "NextBoot_BasicFolder=Second\r\n");
    ASSERT_EQ(StartUpGameData(ParseCommandLine({"-basic", "Missing"})), 0);
    EXPECT_EQ(BasicDataFolderName, "Second/");
    EXPECT_EQ(IconFolder, "Second/");
    ASSERT_EQ(BasicFolderCandidates.size(), 3u);
    EXPECT_EQ(BasicFolderCandidates[0], u"Missing/");
    EXPECT_EQ(BasicFolderCandidates[2], u"BasicData/");
}

TEST_F(StartUpTest, RefusedStartsShowTheirMessageAndEndWithAFailureStatus) {
    // A key file in a form that needs values this player does not have (a test's stand-ins here).
    ProtectionConstants standIns;
    ruvo_test::AddKeyFileStandIns(standIns);
    const std::string scrambledKeyFile = ruvo_test::MakeScrambledKeyFile("SecretKey", 0, 77, standIns);
    struct Case {
        const char* name;
        std::vector<std::string> extraArguments;
        bool gameDat;
        std::vector<std::pair<std::string, std::string>> files;
        std::string caption;
        std::vector<std::string> textParts;
    };
    const Case kCases[] = {
        {"parent folder in -basic", {"-basic", "../x"}, true, {}, "Error!",
         {"に「..」や「:」の文字は使用できません", "[ ../x ]", "-basic / -basic2"}},
        {"no data folder", {}, false, {}, "Error!", {"以下のゲームデータのフォルダが見つかりませんでした"}},
        {"no Game.dat anywhere", {}, false, {{"Data/readme.txt", "x"}}, "読み込みエラー",
         {"Data/BasicData/Game.dat"}},
        {"archives of two kinds",
         {},
         true,
         {{"Data/a.ruvo", ArchiveHeader(0)}, {"Data/b.ruvo", ArchiveHeader(1000)}, {"Data/a0.ruvo", "not one"}},
         "Error!",
         {"以下の2つの暗号化データの種類が異なります", " a.ruvo", " b.ruvo"}},
        {"unknown archive format", {}, true, {{"Data/a.ruvo", ArchiveHeader(77)}}, "Error!",
         {"未知のバージョン", " a.ruvo"}},
        // Reported while nothing could show it, then shown as the start is refused.
        {"damaged Game.dat", {}, false, {{"Data/BasicData/Game.dat", "\x00RU\x00UV\x00OMU\x01"}}, "エラー",
         {"基本情報データ Game.dat が破損しているか"}},
        // Data protected with values this player lacks: said so, naming the file.
        {"protected key file", {}, true, {{"Game.ruvo", scrambledKeyFile}}, "Error!",
         {"このプレイヤーでは読み込めない形式で保護されています", "/Game.ruvo"}},
        {"protected archive", {}, false, {{"Data.ruvo", ArchiveHeader(300)}}, "Error!",
         {"このプレイヤーでは読み込めない形式で保護されています", "/Data.ruvo"}},
        {"protected archives in the data folder", {}, true, {{"Data/b.ruvo", ArchiveHeader(314)}}, "Error!",
         {"このプレイヤーでは読み込めない形式で保護されています", "/Data/b.ruvo"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ruvo_test::ScratchFolder game;
        if (c.gameDat) {
            game.Put("Data/BasicData/Game.dat", AsText(ruvo_test::WriteGameDat(ruvo_test::DefaultGameDatContent())));
        }
        for (const auto& [path, content] : c.files) game.Put(path, content);
        FakeMessageBox boxes;
        kit::ScopedMessageBoxService service(boxes);
        std::vector<std::string> arguments{game.Path()};
        arguments.insert(arguments.end(), c.extraArguments.begin(), c.extraArguments.end());
        EXPECT_EQ(RunPlayer(arguments), 1);
        bool found = false;
        for (const auto& box : boxes.shown()) {
            if (box.caption != c.caption) continue;
            found = true;
            for (const std::string& part : c.textParts) EXPECT_NE(box.text.find(part), std::string::npos) << box.text;
        }
        EXPECT_TRUE(found);
        // Never reported as success.
        EXPECT_EQ(ExitCodes.empty() ? -1 : ExitCodes.back(), 1);
        TearDown();
        SetUp();
    }
}

// The refusal comes after the window's start, at the first run start.
TEST_F(StartUpTest, CommonEventsThatCannotBeLoadedEndTheStartWithAFailureStatus) {
    ASSERT_TRUE(ruvo_test::WriteSampleGame(folder_.Path()));
    std::filesystem::remove(std::filesystem::path(folder_.Path()) / "Data/BasicData/CommonEvent.dat");
    EXPECT_EQ(RunPlayer({folder_.Path()}), 1);
    EXPECT_EQ(ExitCodes, std::vector<int>{1});
    const auto failed = BoxesCaptioned("読み込みエラー");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].text.find("コモンイベントデータの読み込みに失敗しました"), std::string::npos);
    EXPECT_NE(folder_.Read("Game.ini").find("Start=0\r\n"), std::string::npos);
}

// A CommonEvent.dat that refuses the first run says why, whatever is wrong with it: the user
// sees a box, never just a failure status.
TEST_F(StartUpTest, CommonEventsRefusedAtTheRunStartTellTheUserWhy) {
    const std::vector<CommonEvent> events = {ruvo_test::MakeCommonEvent(0, "first")};
    ruvo_test::CommonEventDatOptions otherVersion;
    otherVersion.version = 0x92;
    ruvo_test::CommonEventDatOptions otherEnd;
    otherEnd.trailer = 0xC9;
    ruvo_test::CommonEventDatOptions tampered;
    tampered.wrap.form = DataFileForm::kScrambled;
    tampered.wrap.seeds = {1, 2, 3};
    tampered.wrap.correctSum = false;
    const std::vector<uint8_t> good = ruvo_test::WriteCommonEventDat(events);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string caption;
        std::string textPart;
    };
    const Case kCases[] = {
        {"other version", ruvo_test::WriteCommonEventDat(events, otherVersion), "読み込み失敗", "データのバージョンが違う"},
        {"other end byte", ruvo_test::WriteCommonEventDat(events, otherEnd), "読み込み失敗", "データのバージョンが違う"},
        {"header alone", std::vector<uint8_t>(good.begin(), good.begin() + 10), "Error", "が破損しています"},
        {"tampered", ruvo_test::WriteCommonEventDat(events, tampered), "エラー", "CommonEvent.dat が改竄されたか"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ruvo_test::ScratchFolder game;
        ASSERT_TRUE(ruvo_test::WriteSampleGame(game.Path()));
        game.Put("Data/BasicData/CommonEvent.dat", AsText(c.file));
        FakeMessageBox boxes;
        kit::ScopedMessageBoxService service(boxes);
        ExitCodes.clear();
        EXPECT_EQ(RunPlayer({game.Path()}), 1);
        ASSERT_FALSE(ExitCodes.empty());
        EXPECT_EQ(ExitCodes.back(), 1);
        int told = 0;
        for (const auto& box : boxes.shown()) {
            if (box.caption == c.caption && box.text.find(c.textPart) != std::string::npos) ++told;
        }
        EXPECT_EQ(told, 1);
        TearDown();
        SetUp();
    }
}

TEST_F(StartUpTest, AGameFolderOf210UnitsIsRefusedAnd209Starts) {
    for (const size_t length : {kMaxGameFolderUnits, kMaxGameFolderUnits - 1}) {
        SCOPED_TRACE(length);
        const std::string base = folder_.Path() + "/";
        const std::string name = "g" + std::string(length - base.size() - 2, 'x');
        folder_.MakeFolder(name);
        kit::SetGameFolder(base + name);
        ASSERT_EQ(kit::GameFolder().size(), length);
        ExitCodes.clear();
        const FakeMessageBox::Shown* tooLong = nullptr;
        const size_t shownBefore = boxes_.shown().size();
        const int result = StartUpGameData(ParseCommandLine({}));
        for (size_t i = shownBefore; i < boxes_.shown().size(); ++i) {
            if (boxes_.shown()[i].text.find("パスが長すぎて") != std::string::npos) tooLong = &boxes_.shown()[i];
        }
        if (length == kMaxGameFolderUnits) {
            EXPECT_EQ(result, kStartUpEnded);
            ASSERT_NE(tooLong, nullptr);
            EXPECT_EQ(tooLong->caption, "エラー");
            EXPECT_EQ(ExitCodes, std::vector<int>{1});
        } else {
            EXPECT_EQ(result, -1);  // it goes on, and finds no game data there
            EXPECT_EQ(tooLong, nullptr);
        }
    }
}

TEST_F(StartUpTest, AFailedStartBeforeStartsWindowedWithOneNotice) {
    PutGameDat();
    folder_.Put("Game.ini", "[DEFAULT]\r\r\nStart=1\r\nSoftModeFlag=0\r\nWindowModeFlag=0\r\n");
    kit::SetGameFolder(folder_.Path());
    ASSERT_EQ(StartUpGameData(ParseCommandLine({folder_.Path()})), 0);
    ASSERT_EQ(StartUpWindow(), 0);
    EXPECT_EQ(BoxesCaptioned("起動中です、初期化処理を行っています").size(), 1u);
    EXPECT_EQ(kit::GetWindowModeFlag(), 1);
    const std::string ini = folder_.Read("Game.ini");
    EXPECT_NE(ini.find("Start=0\r\n"), std::string::npos);
    EXPECT_NE(ini.find("WindowModeFlag=1\r\n"), std::string::npos);
    EXPECT_EQ(kit::GetGraphModeSize().width, 640);
    EXPECT_EQ(ArchivesReady, 1);
}

// Game.dat asks for MIDI with its settings byte 3 at 1; without a General MIDI soundfont the game
// starts silently as to MIDI, after one notice that names the places looked in, in the
// interface language. With one, the device opens as Game.dat's settings byte 6 says.
TEST_F(StartUpTest, MidiIsStartedOnlyWhenAskedForAndAMissingSoundFontOnlySwitchesItOff) {
    const std::string soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (!std::filesystem::exists(soundFont)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
    struct Case {
        int8_t midiByte;
        bool fontThere;
        int8_t deviceByte;
        int8_t languageByte;  // Game.dat's interface language: 0 Japanese, 1 English
        bool asked;
        const char* notice;  // the start of the box's text; null: no box
        int device;          // the device opened; 0: none
        const char* locale = "ja_JP.UTF-8";
    };
    const Case cases[] = {
        {1, false, 0, 0, true, "General MIDI のサウンドフォントが見つかりませんでした。\r\nMIDI再生なしで起動します。", 0},
        {1, false, 0, 1, true, "No General MIDI soundfont could be found.\r\nStarting without MIDI playback.", 0},
        // a Japanese game under an English locale: the box speaks the locale's language
        {1, false, 0, 0, true, "No General MIDI soundfont could be found.\r\nStarting without MIDI playback.", 0,
         "en_US.UTF-8"},
        {0, false, 0, 0, false, nullptr, 0},
        {2, true, 0, 0, false, nullptr, 0},
        {1, true, 0, 0, true, nullptr, -1},
        {1, true, 1, 0, true, nullptr, -1100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.midiByte} << " " << c.fontThere << " " << int{c.deviceByte} << " "
                                        << int{c.languageByte} << " " << c.locale);
        setenv("LC_ALL", c.locale, 1);
        kit::MidiSynthShutDown();  // as a fresh process finds it, whatever ran before
        kit::SetMidiSystemSoundFonts({c.fontThere ? soundFont : folder_ / "none.sf2"});
        ruvo_test::GameDatContent content = ruvo_test::DefaultGameDatContent();
        content.bytes.at(3) = c.midiByte;
        content.bytes.at(6) = c.deviceByte;
        content.bytes.at(GameInfo::kLanguageByte) = c.languageByte;
        folder_.Put("Data/BasicData/Game.dat", AsText(ruvo_test::WriteGameDat(content)));
        kit::SetGameFolder(folder_.Path());
        ASSERT_EQ(StartUpGameData(ParseCommandLine({folder_.Path()})), 0);
        FakeMessageBox boxes;
        kit::ScopedMessageBoxService service(boxes);
        std::vector<std::string> log;
        FrameCallLog = &log;
        const int result = StartUpWindow();
        FrameCallLog = nullptr;
        EXPECT_EQ(result, 0);  // the game runs on
        std::vector<std::string> notices;  // the missing databases of this game bring their own boxes
        for (const auto& box : boxes.shown()) {
            if (box.caption == "初期化失敗" || box.caption == "Initialization failed") notices.push_back(box.text);
        }
        const bool loaded = std::find(log.begin(), log.end(), "MidiPlayer::Load") != log.end();
        EXPECT_EQ(loaded, c.asked);
        EXPECT_EQ(kit::MidiSynthDeviceId(), c.device);
        if (c.notice != nullptr) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_TRUE(notices[0].starts_with(c.notice)) << notices[0];
            EXPECT_NE(notices[0].find(folder_.Path() + "/GM.sf2"), std::string::npos);
            EXPECT_NE(notices[0].find(folder_ / "none.sf2"), std::string::npos);
            EXPECT_EQ(std::find(log.begin(), log.end(), "MidiPlayer::OpenDevice"), log.end());
            EXPECT_EQ(MidiEnabled, 0);
        } else {
            EXPECT_TRUE(notices.empty());
            EXPECT_EQ(MidiEnabled, 1);
        }
        kit::MidiSynthShutDown();
        TearDown();
        SetUp();
    }
    kit::SetMidiSystemSoundFonts({soundFont});
}

// A whole start of a good game, run in a child process because the quit that ends its run loop
// stays for the rest of the process. The loading screen fades in once during start-up (eleven
// steps) and the first run goes on without a second fade-in.
TEST(StartUpDeathTest, AGoodGameStartsRunsAndEndsWithSuccess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ruvo_test::ScratchFolder game;
    game.Put("Data/BasicData/Game.dat", AsText(ruvo_test::WriteGameDat(ruvo_test::DefaultGameDatContent())));
    game.Put("Data/BasicData/CommonEvent.dat",
             AsText(ruvo_test::WriteCommonEventDat({ruvo_test::MakeCommonEvent(0, "first")})));
    const auto run = [&game] {
        FakeMessageBox boxes;
        kit::ScopedMessageBoxService service(boxes);
        std::vector<std::string> log;
        FrameCallLog = &log;
        SetProcessExitHook(&RecordExit);
        kit::PostQuitEvent();  // the run loop ends at its first look at the window
        const int status = RunPlayer({game.Path()});
        FrameCallLog = nullptr;
        std::vector<std::string> steps;
        for (const std::string& entry : log) {
            if (entry.rfind("ShowLoadingScreen ", 0) == 0) steps.push_back(entry.substr(18));
        }
        const std::vector<std::string> expected = {
            "-1000", "-100", "-90", "-80", "-70", "-60", "-50", "-40", "-30", "-20", "-10", "0", "7",
            "12", "17", "-1000", "20", "30", "33", "37", "40", "45", "50", "55", "63", "67", "71",
            "77", "80", "85", "90", "100", "100", "130", "160", "190", "-999"};
        std::string seen;
        for (const std::string& step : steps) seen += step + " ";
        // The databases this game lacks are reported on their own; shutdown's exit comes last.
        const bool ok = status == 0 && steps == expected && !ExitCodes.empty() && ExitCodes.back() == 0 &&
                        game.Read("Game.ini").find("Start=0\r\n") != std::string::npos;
        if (!ok) std::fprintf(stderr, "status %d, exits %zu, steps %s\n", status, ExitCodes.size(), seen.c_str());
        std::exit(ok ? 0 : 3);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
