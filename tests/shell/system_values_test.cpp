// System values (9000000 + i) and system strings (9900000 + i).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "catalog/catalog.h"
#include "common/frame_call_log.h"
#include "common/runtime_version.h"
#include "platform/input/input_source.h"
#include "platform/render/window.h"
#include "platform/system/clipboard.h"
#include "platform/system/message_box.h"
#include "state/state_fixture.h"
#include "support/fake_clipboard.h"
#include "support/fake_input.h"
#include "support/fake_message_box.h"

namespace {

// Fixture for index-based system values: Get and Set go through the live store GameVariables. Each
// test sets the globals it reads, such as ScreenScale, CurrentMap or SoundManager.
class SystemValuesTest : public ruvo_test::StateTest {
protected:
    int32_t Get(int32_t i) { return GameVariables.GetSystemValue(i); }
    void Set(int32_t i, int32_t v) { GameVariables.SetSystemValue(i, v); }
    // Points FrameCallLog at a local vector only while the action runs, then clears it. Later
    // calls are then not recorded into a vector that has gone out of scope.
    std::vector<std::string> LoggedCalls(const std::function<void()>& action) {
        std::vector<std::string> log;
        FrameCallLog = &log;
        action();
        FrameCallLog = nullptr;
        return log;
    }
};

// Some indices only read: 149, 34 and 147 give -1, 113 gives 0 and 143 gives 1. Index 12 ignores
// the write of 5 and reads 1, the value ShowingText was set to.
TEST_F(SystemValuesTest, IndicesWithoutReadOrWrite) {
    EXPECT_EQ(Get(149), -1);
    EXPECT_EQ(Get(34), -1);
    EXPECT_EQ(Get(147), -1);
    EXPECT_EQ(Get(113), 0);
    EXPECT_EQ(Get(143), 1);
    CurrentRun.ShowingText = 1;
    Set(12, 5);
    EXPECT_EQ(Get(12), 1);
    // A store whose Owner is null reads 143 as 0 rather than 1. Its write to 0 does not reach the
    // live store either, since Get(0) stays 0.
    VariableStore ownerless;
    ownerless.Owner = nullptr;
    EXPECT_EQ(ownerless.GetSystemValue(143), 0);
    ownerless.SetSystemValue(0, 9);  // nothing to write into
    EXPECT_EQ(Get(0), 0);
}

// Each case writes, then reads back. Upper caps: 129 caps at 10000 and 148 at 5000. Lower floors:
// 131 floors at -99999 and 148 at -1. 125 keeps 1..10. Index 36 keeps the low 16 bits as a signed
// short: 0x18000 gives 0x8000, which reads -32768. Indices 0, 8, 61, 87 and 91 keep what was
// written.
TEST_F(SystemValuesTest, WritesStoreClampedValues) {
    struct Case { int32_t i, written, stored; };
    const Case kCases[] = {
        {15, 0, 1}, {16, -4, 1}, {22, 7, 3}, {22, -1, 0}, {23, -5, 0}, {42, 9, 3}, {102, -3, 0},
        {120, 5, 2}, {122, 5, 1}, {123, -1, 0}, {125, 11, 10}, {125, 0, 1}, {127, 3, 1}, {129, 20000, 10000},
        {130, -1, 0}, {131, -200000, -99999}, {132, 123456, 99999}, {134, 4, 1}, {135, -2, 0}, {139, 9, 1},
        {146, 2, 1}, {148, 9000, 5000}, {148, -7, -1}, {5, 0x12345, 0x2345}, {36, 0x18000, -32768},
        {74, 5, 1}, {87, 4, 4}, {91, -1, -1}, {0, 12, 12}, {61, 3, 3}, {8, 30, 30},
    };
    // Cases share one store, so a later case on the same index (22, 125, 148) overwrites the
    // earlier one. The trace names the index of a failing case.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.i);
        Set(c.i, c.written);
        EXPECT_EQ(Get(c.i), c.stored);
    }
}

// A write of -1 to indices 1 to 4 fills the window-position fields with the values checked below.
// A plain value such as 7 is stored as written.
TEST_F(SystemValuesTest, DefaultWindowPositionsFollowTheTileAndScreen) {
    Set(1, -1);
    Set(2, -1);
    Set(3, -1);
    EXPECT_EQ(CurrentSystemState.MessageWindowX, 16);
    EXPECT_EQ(CurrentSystemState.MessageWindowY, 304);
    EXPECT_EQ(CurrentSystemState.ChoiceWindowX, 320);
    ScreenScale = 2;
    Set(4, -1);
    EXPECT_EQ(CurrentSystemState.ChoiceWindowY, 85);
    Set(4, 7);
    EXPECT_EQ(Get(4), 7);
}

// How the run began is a value of the program, not of the run: a fresh store and system state
// (a new run) keep it.
TEST_F(SystemValuesTest, ResetHistoryOutlivesTheRun) {
    // Index 120 survives a fresh VariableStore and SystemState, so its value lives in
    // ResetHistory. A negative write stores 0 there.
    Set(120, 2);
    GameVariables = VariableStore{};
    CurrentSystemState = SystemState{};
    EXPECT_EQ(Get(120), 2);
    Set(120, -4);
    EXPECT_EQ(ResetHistory, 0);
}

// Below GameDataVersion 230 the write to 26 is dropped; from 230 on it is kept.
TEST_F(SystemValuesTest, ChoiceMarginsOnlyFromVersion230) {
    CurrentGameInfo.GameDataVersion() = 229;
    Set(26, 5);
    EXPECT_NE(Get(26), 5);
    CurrentGameInfo.GameDataVersion() = 230;
    Set(26, 5);
    EXPECT_EQ(Get(26), 5);
}

// The cache clear compares the written value with the stored one, not the clamped one. Writing 11
// over 10 logs ClearFontHandleCache even though 11 clamps back to 10. Rewriting 10 logs nothing.
TEST_F(SystemValuesTest, FontThicknessClearsTheFontCacheWhenTheWriteDiffers) {
    Set(125, 10);
    EXPECT_EQ(LoggedCalls([&] { Set(125, 11); }), std::vector<std::string>{"ClearFontHandleCache"});
    EXPECT_EQ(Get(125), 10);
    EXPECT_TRUE(LoggedCalls([&] { Set(125, 10); }).empty());
}

// With Owner set to a snapshot, the writes to 9 and 100 land in that record. The live TextSpeed
// stays 120, no BGM fade starts, and the scroll write to 104 leaves CurrentMap alone.
TEST_F(SystemValuesTest, ValuesOfASnapshotGoToItsOwnRecord) {
    SoundManager.Bgm.FadeLength = -1;  // as a fresh run has it; other tests may leave a fade
    SystemState snapshot;
    VariableStore slot;
    slot.Owner = &snapshot;
    slot.SetSystemValue(9, 77);
    slot.SetSystemValue(100, 40);
    slot.SetSystemValue(104, 64);
    EXPECT_EQ(snapshot.TextSpeed, 77);
    EXPECT_EQ(snapshot.BgmMasterVolume, 40);
    EXPECT_EQ(CurrentSystemState.TextSpeed, 120);
    EXPECT_EQ(SoundManager.Bgm.FadeLength, -1);  // the sound manager plays the live game only
    EXPECT_EQ(CurrentMap.ScrollX, 0);
    slot.SetSystemValue(21, 1);  // a live value, whatever the owner
    EXPECT_EQ(CurrentSystemState.TextShadow, 1);
}

// Writing 95 with no fade running starts one: FadeLeft 3 from the old volume 80, with the script
// volume 50 kept in CurrentBgmParams[0]. The master volume 100 then scales that 50.
TEST_F(SystemValuesTest, VolumesAndTempoActOnTheSoundManager) {
    SoundManager.Bgm.FadeLeft = -1;  // no fade running, as a fresh run has it
    SoundManager.Bgm.Volume = 80;
    Set(95, 50);
    EXPECT_EQ(SoundManager.Bgm.FadeLeft, 3);
    EXPECT_EQ(SoundManager.Bgm.FadeFrom, 80);
    EXPECT_EQ(CurrentSystemState.CurrentBgmParams[0], 50);
    EXPECT_EQ(SoundManager.Bgm.Volume, 50);
    EXPECT_EQ(Get(95), 50);
    SoundManager.Bgm.FadeLeft = -1;
    Set(100, 60);
    EXPECT_EQ(SoundManager.Bgm.FadeLength, 1);
    EXPECT_EQ(SoundManager.Bgm.FadeLeft, 0);
    EXPECT_EQ(SoundManager.Bgm.Volume, 30);  // 60 % of the script's 50
    EXPECT_EQ(Get(100), 60);
    Set(101, -20);
    EXPECT_EQ(Get(101), 0);

    // A current BGM handle with a base frequency and the MIDI flag makes the tempo write reach
    // both the MIDI player and the sound's frequency, in that order.
    SoundManager.Bgm.CurHandle = 5;
    SoundManager.CurBgmIsMidi = 1;
    SoundManager.BaseFrequency[5] = 44100;
    EXPECT_EQ(LoggedCalls([&] { Set(96, 150); }),
              (std::vector<std::string>{"MidiPlayer::SetMasterTempo", "SetFrequencySoundMem"}));
    EXPECT_EQ(Get(96), 150);
}

// ScrollX is kept in quarter pixels, so 400 reads as 100. A map 40 tiles wide is 40*32 = 1280
// pixels.
TEST_F(SystemValuesTest, MapScrollInPixels) {
    CurrentMap.Width = 40;
    CurrentMap.Height = 30;
    CurrentMap.ScrollX = 400;
    EXPECT_EQ(Get(104), 100);
    // Without wrapping, 5000 clamps to 640 pixels, stored as 2560.
    Set(104, 5000);
    EXPECT_EQ(CurrentMap.ScrollX, 640 * 4);
    Set(105, -3);
    EXPECT_EQ(CurrentMap.ScrollY, 0);
    CurrentMap.LoopsHorizontally = 1;
    // A wrapping map lets the scroll go down to -319 pixels.
    Set(104, -5000);
    EXPECT_EQ(CurrentMap.ScrollX, (1 - 320) * 4);
    // A scroll of 1270 pixels lies past the 1280-pixel wrap point's screen, so it reads as 1270 -
    // 1280 = -10.
    CurrentMap.ScrollX = (40 * 32 - 10) * 4;  // beyond the last screen: read as the wrap before
    EXPECT_EQ(Get(104), -10);
    // With Width 0 the wrap is not applied and the raw 1270 comes back.
    CurrentMap.Width = 0;  // no map loaded
    EXPECT_EQ(Get(104), (40 * 32 - 10));
}

// A write of 5 to 33 gives FrameSkipLevel 2 with DrawRateFactor 0.25. A write of 5 to 141 sets
// language 1. A write of -1 drops the override, and UiLanguage then comes out 0, matching
// SettingByte(20) set just before.
TEST_F(SystemValuesTest, FrameSkipLanguageAndDownload) {
    Set(33, 5);
    EXPECT_EQ(CurrentSystemState.FrameSkipLevel, 2);
    EXPECT_EQ(CurrentSystemState.DrawRateFactor, 0.25f);
    Set(141, 5);
    EXPECT_EQ(UiLanguage, 1);
    EXPECT_EQ(CurrentSystemState.LanguageOverride, 1);
    CurrentGameInfo.SettingByte(20) = 0;
    Set(141, -1);
    EXPECT_EQ(UiLanguage, 0);
    EXPECT_EQ(CurrentSystemState.LanguageOverride, -1);
    CurrentDownload.ShownTotal = -1;
    CurrentRun.LastHttpStatus = 404;
    EXPECT_EQ(Get(44), -1);
    EXPECT_EQ(Get(51), 404);
    // Only a negative write to 48 aborts the download.
    EXPECT_EQ(LoggedCalls([&] { Set(48, -1); }), std::vector<std::string>{"AbortDownload"});
    EXPECT_TRUE(LoggedCalls([&] { Set(48, 1); }).empty());
    EXPECT_LE(Get(30), 1999);
    EXPECT_EQ(Get(115), RuntimeVersion);
}

// TZ is set to JST-9 (UTC+9 in POSIX form). The result then does not depend on the machine's zone.
TEST_F(SystemValuesTest, TheClockInLocalTimeAndUtc) {
    const char* const oldTz = std::getenv("TZ");
    // The old value is copied before setenv, because setenv may invalidate the pointer getenv
    // returned.
    const std::string savedTz = oldTz != nullptr ? oldTz : "";
    setenv("TZ", "JST-9", 1);
    tzset();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t now = std::time(nullptr);
        // A write of 1 to 75 selects UTC, and 83 adds an offset in seconds; both are reset before
        // the local read.
        Set(75, 1);
        Set(83, 3600);
        const int utcHour = Get(80);
        const int utcYear = Get(77);
        Set(75, 0);
        Set(83, 0);
        const int localHour = Get(80);
        // All three reads must fall in the same second as now. Otherwise the hour or year could
        // differ from the one computed here.
        if (std::time(nullptr) != now) continue;  // a second turned over: ask again
        std::tm utc{};
        const std::time_t later = now + 3600;
        gmtime_r(&later, &utc);
        EXPECT_EQ(utcHour, utc.tm_hour);
        EXPECT_EQ(utcYear, utc.tm_year + 1900);
        // Example: if later is 23 UTC, now is 22 UTC, and (23 - 1 + 9 + 24) % 24 = 7, which is 22
        // + 9 hours. The +24 keeps the sum non-negative.
        EXPECT_EQ(localHour, (utc.tm_hour - 1 + 9 + 24) % 24);
        EXPECT_EQ(Get(76), 0);  // JST has no daylight saving
        break;
    }
    if (oldTz != nullptr) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// With ScreenScale 2, a mouse write of 100 moves the device cursor to 200. The untouched MouseY 30
// goes along as 60, and both the current and previous game X become 100.
TEST_F(SystemValuesTest, MouseCursorAndWindow) {
    FakeInput input;
    kit::ScopedInputSource installed(input);
    ScreenScale = 2;
    CurrentInput.MouseY = 30;
    Set(71, 100);
    EXPECT_EQ(input.mouseX, 200);
    EXPECT_EQ(input.mouseY, 60);
    EXPECT_EQ(CurrentInput.MouseX, 100);
    EXPECT_EQ(CurrentInput.MousePrevX, 100);
    EXPECT_EQ(Get(71), 100);

    // Hiding the cursor with 0 works only while the raw Y is inside the window.
    CurrentInput.MouseRawY = 5;
    Set(74, 0);
    EXPECT_EQ(kit::GetMouseDispFlag(), 0);
    CurrentInput.MouseRawY = -1;  // outside the window: the cursor stays shown
    Set(74, 0);
    EXPECT_EQ(kit::GetMouseDispFlag(), 1);
    Set(74, 1);

    const double rate = kit::GetWindowSizeExtendRate();
    const kit::ScreenSize usable = kit::GetUsableDesktopSize();
    // 100000 is capped at the largest per-mille scale that fits the usable desktop. For example,
    // 1920x1040 over 640x480 gives min(3000, 2166) = 2166.
    Set(136, 100000);
    const int64_t most = std::min(usable.width * 1000 / ScreenWidth, usable.height * 1000 / ScreenHeight);
    EXPECT_EQ(Get(136), static_cast<int32_t>(most));
    // Index 137 reads in units ten times coarser than 136, so its floor is 25 unless the cap is
    // lower.
    Set(137, 1);  // at least a quarter
    EXPECT_EQ(Get(137), std::min<int32_t>(25, static_cast<int32_t>(most / 10)));
    // The size rate lives in the kit past this test, so it is put back.
    kit::SetWindowSizeExtendRate(rate, -1);

    // A write of 2 leaves both window-mode flags at 0 yet reads back 2; 0 turns the kit's window
    // mode on.
    Set(138, 2);
    EXPECT_EQ(WindowModeFlag, 0);
    EXPECT_EQ(kit::GetWindowModeFlag(), 0);
    EXPECT_EQ(Get(138), 2);
    Set(138, 0);
    EXPECT_EQ(kit::GetWindowModeFlag(), 1);
    EXPECT_EQ(Get(138), 0);
    kit::SetWindowSizeExtendRate(rate, -1);
}

// Every system value written with the extremes of the integer type: clamps hold, and nothing
// overflows on the way (the sanitizer build checks the arithmetic). The window values are left
// to the test above.
TEST_F(SystemValuesTest, ExtremeWritesClampWithoutOverflow) {
    // Handles, base frequencies and RowVolume are set so the tempo and volume writes reach their
    // frequency and volume arithmetic.
    FakeInput input;
    kit::ScopedInputSource installed(input);
    ScreenScale = 2;
    CurrentMap.Width = 40;
    CurrentMap.Height = 30;
    SoundManager.Bgm.CurHandle = 5;
    SoundManager.Bgs.CurHandle = 6;
    SoundManager.BaseFrequency[5] = 44100;
    SoundManager.BaseFrequency[6] = 22050;
    SoundManager.Bgm.RowVolume = 100;
    for (const int32_t value : {INT32_MIN, INT32_MAX}) {
        for (int32_t i = -1; i <= 150; ++i) {
            // These write the kit's window size and mode, which would stay changed after the test.
            if (i >= 136 && i <= 138) continue;
            SCOPED_TRACE(testing::Message() << i << " := " << value);
            Set(i, value);
            // Each read runs the read path on the extreme value just stored.
            Get(i);
        }
        // The scroll indices run in both wrap modes. The last pass leaves both maps wrapping.
        for (const bool wraps : {false, true}) {
            CurrentMap.LoopsHorizontally = CurrentMap.LoopsVertically = wraps ? 1 : 0;
            Set(104, value);
            Set(105, value);
            Get(104);
            Get(105);
        }
    }
    EXPECT_EQ(input.mouseX, INT32_MAX);  // the game point times the scale, held at the limit
    EXPECT_EQ(input.mouseY, INT32_MAX);
    EXPECT_EQ(SoundManager.Bgm.Volume, INT32_MAX);
    // After the INT32_MAX pass, unclamped values hold the maximum, while 148 and 120 stay at their
    // caps.
    EXPECT_EQ(Get(100), INT32_MAX);
    EXPECT_EQ(Get(148), 5000);
    EXPECT_EQ(Get(120), 2);
    EXPECT_EQ(Get(15), INT32_MAX);
    Set(15, INT32_MIN);
    EXPECT_EQ(Get(15), 1);
    // The map still wraps from the loop's last pass.
    Set(104, INT32_MIN);
    EXPECT_EQ(CurrentMap.ScrollX, (1 - 320) * 4);  // the wrapping map's lowest scroll
}

// ---- System strings ----------------------------------------------------------------------

class SystemStringsTest : public SystemValuesTest {
protected:
    // System strings are string variables 9900000 + i.
    std::string GetText(int32_t i) { return GameVariables.GetStringVariable(9900000 + i); }
    void SetText(int32_t i, std::string_view v) { GameVariables.SetStringVariable(9900000 + i, nullptr, v); }
};

// Indices 0, 7, 77 and 1000 read empty. 75 reads CommandLine and ignores writes. The write to 26
// returns an empty string yet stores its value.
TEST_F(SystemStringsTest, IndicesWithoutReadOrWrite) {
    for (int32_t i : {0, 7, 77, 1000}) EXPECT_EQ(GameVariables.GetSystemString(i), "") << i;
    CommandLine = "game";
    SetText(75, "other");
    SetText(9, "x");
    EXPECT_EQ(GetText(75), "game");
    EXPECT_EQ(GameVariables.SetSystemString(26, "before"), "");
    EXPECT_EQ(GetText(26), "before");
}

// Runs of slashes in a character graphic collapse to one. Index 10 sets the player's graphic, and
// 12 sets Followers[1]'s, read back as stored.
TEST_F(SystemStringsTest, CharacterGraphicsGetSingleSlashes) {
    SetText(10, "CharaChip\x01\x02\x01hero//a.png");
    EXPECT_EQ(Player.graphicName, "CharaChip/hero/a.png");
    SetText(12, "a///b.png");
    EXPECT_EQ(Player.Followers[1].graphicName, "a/b.png");
    EXPECT_EQ(GetText(12), "a/b.png");
}

// <TITLE> takes the game title. <SOFT> takes the translated software-mode text only while
// SoftModeFlag is 1, and is empty otherwise.
TEST_F(SystemStringsTest, WindowTitleTemplate) {
    CurrentGameInfo.GameTitle() = "Quest";
    SoftModeFlag = 1;
    SetText(60, "<TITLE> - <SOFT>");
    EXPECT_EQ(CurrentSystemState.TitleBarText, std::string("Quest - ") + TranslateText(u"【ソフトウェアモード】"));
    EXPECT_EQ(CurrentRun.InfoDisplayMode, -10);
    SoftModeFlag = 0;
    SetText(60, "<TITLE><SOFT>!");
    EXPECT_EQ(GetText(60), "Quest!");
}

// Proxy, port and the next start's folder go into Game.ini, one "key=value" line each.
TEST_F(SystemStringsTest, GameIniValuesRefuseWhatWouldBreakTheirLine) {
    // Line breaks and '=' are refused for all three. The folder at 74 also refuses "..", a leading
    // slash and ':'.
    struct Case { int32_t i; std::string_view value; bool kept; };
    const Case kCases[] = {
        {20, "proxy.example", true}, {20, "a\r\nStart=1", false}, {21, "8080", true}, {21, "80=1", false},
        {74, "BasicData2", true}, {74, "../Elsewhere", false}, {74, "/etc", false}, {74, "a:b", false},
        {74, "Data\nX", false}, {74, "a=b", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        // Each case starts from "old", so a refused write reads back as "old".
        Proxy = ProxyPort = NextBoot_BasicFolder = "old";
        SetText(c.i, c.value);
        EXPECT_EQ(GetText(c.i), c.kept ? std::string(c.value) : "old");
    }
}

// Font names read by slot: 63 reads FontNames[1], and a slot flagged -1 reads <<NotFound>>. A
// write to 67 calls SetFontSlotName.
TEST_F(SystemStringsTest, FontSlotsAndPads) {
    CurrentSystemState.FontNames[1] = "Gothic";
    CurrentSystemState.FontSlotFlags[2] = -1;
    EXPECT_EQ(GetText(63), "Gothic");
    EXPECT_EQ(GetText(64), "<<NotFound>>");
    EXPECT_EQ(LoggedCalls([&] { SetText(67, "Mincho"); }), std::vector<std::string>{"SetFontSlotName"});

    FakeInput input;
    kit::ScopedInputSource installed(input);
    EXPECT_EQ(GetText(70), "");
    EXPECT_EQ(GetText(71), "");
    kit::JoypadReading pad;
    pad.type = kit::kPadTypeDualShock4;
    input.pads.push_back(pad);
    EXPECT_EQ(GetText(71), "PS_DUAL_SHOCK_4");
    EXPECT_EQ(GetText(70), "Fake Pad 1");
    input.pads[0].type = 42;
    EXPECT_EQ(GetText(71), "?????");
}

// The clipboard and box fakes are declared before the scoped services that install them. They are
// therefore built first and destroyed last.
class ClipboardTest : public SystemStringsTest {
protected:
    void SetUp() override {
        SystemStringsTest::SetUp();
        // The consent answer outlives a VariableStore (see AnsweredNoDeniesEveryLaterRead), so
        // each test starts with it reset.
        ResetClipboardConsentForTest();
        GameClipboardText.clear();
        StartClipboardText = "at start";
        clipboard_.text = "at start";
    }
    FakeClipboard clipboard_;
    FakeMessageBox boxes_;
    kit::ScopedClipboardService installedClipboard_{clipboard_};
    kit::ScopedMessageBoxService installedBoxes_{boxes_};
};

// With clipboard use off, index 57 is the game's own text, the system clipboard is untouched and
// no box is shown.
TEST_F(ClipboardTest, WithoutClipboardUseTheGameSeesOnlyItsOwnText) {
    ClipBoard_Use = 0;
    SetText(57, "mine");
    EXPECT_EQ(clipboard_.text, "at start");
    EXPECT_EQ(GetText(57), "mine");
    EXPECT_TRUE(boxes_.shown().empty());
}

// A single No answer, given in a Yes/No box with the translated caption, denies reads for later
// runs too.
TEST_F(ClipboardTest, AnsweredNoDeniesEveryLaterRead) {
    ClipBoard_Use = 1;
    boxes_.QueueAnswer(kit::MessageBoxAnswer::kNo);
    EXPECT_EQ(GetText(57), "<<AccessDenied>>");
    GameVariables = VariableStore{};  // a new run of the game
    EXPECT_EQ(GetText(57), "<<AccessDenied>>");
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].buttons, kit::MessageBoxButtons::kYesNo);
    EXPECT_EQ(boxes_.shown()[0].caption, TranslateText(u"確認"));
}

// While the clipboard still holds the start text, the read is <<StartClipBoard>>. Once it has
// changed, even a return to that text is shown. Writes reach the system clipboard, and all of this
// asks once.
TEST_F(ClipboardTest, TheStartTextIsHiddenUntilTheClipboardChanges) {
    ClipBoard_Use = 1;
    boxes_.QueueAnswer(kit::MessageBoxAnswer::kYes);
    EXPECT_EQ(GetText(57), "<<StartClipBoard>>");
    clipboard_.text = "copied";
    EXPECT_EQ(GetText(57), "copied");
    clipboard_.text = "at start";
    EXPECT_EQ(GetText(57), "at start");
    SetText(57, "written");
    EXPECT_EQ(clipboard_.text, "written");
    EXPECT_EQ(boxes_.shown().size(), 1u);
}

// With TestPlay set, the clipboard is read without asking.
TEST_F(ClipboardTest, TestPlayGivesTheClipboardWithoutAsking) {
    ClipBoard_Use = 1;
    TestPlay = 1;
    clipboard_.text = "copied";
    EXPECT_EQ(GetText(57), "copied");
    EXPECT_TRUE(boxes_.shown().empty());
}

}  // namespace
