#include "shell/frame_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/common_event.h"
#include "common/frame_call_log.h"
#include "common/globals.h"
#include "state/variable_access.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/input/keyboard.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/render_list.h"
#include "platform/render/render_threads.h"
#include "platform/render/window.h"
#include "platform/system/clock.h"
#include "platform/input/input_source.h"
#include "shell/frame_stats.h"
#include "state/input_state.h"
#include "state/replay_record.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_store.h"
#include "support/fake_input.h"
#include "support/map_settings.h"

namespace {

// A clock on which reading the time costs a little time, as it does on a machine: the pacing's
// spin on the microsecond counter then ends. Waits take no real time.
class SteppingClock final : public kit::Clock {
public:
    int64_t NowMicros() override { return now_ += kReadCostMicros; }
    void Sleep(int waitMs) override { now_ += int64_t{waitMs} * 1000; }
    void AdvanceMs(int64_t ms) { now_ += ms * 1000; }

    static constexpr int64_t kReadCostMicros = 5;

private:
    std::atomic<int64_t> now_{1'000'000};
};

// A scene that logs the calls the frame makes on it; `onUpdateBackground` lets a test act in
// the middle of a frame's update (a slow machine, a script's request).
class RecordingScene final : public FrameScene {
public:
    void RebuildSprites() override { LogFrameCall("MapScene::RebuildSprites"); }
    void ResetWindows() override { LogFrameCall("MapScene::ResetWindows"); }
    void DrawMap() override {
        LogFrameCall("MapScene::DrawMap");
        ++drawCount;
    }
    void UpdateBackground() override {
        LogFrameCall("MapBackground::Update");
        if (onUpdateBackground) onUpdateBackground();
    }
    void UpdateFog() override { LogFrameCall("MapFog::Update"); }
    void ReloadEventChips() override { LogFrameCall("CharacterSprite::LoadChip"); }
    void UpdateChipPriorities() override { LogFrameCall("TilemapRenderer::UpdateChipPriorities"); }
    void LoadTileSetImages() override { LogFrameCall("TilemapRenderer::LoadTileSetImages"); }
    void UpdateMessageWindow() override { LogFrameCall("MessageWindow::Update"); }
    void UpdateChoiceWindow() override { LogFrameCall("ChoiceWindow::Update"); }
    void CloseMessageWindow() override { LogFrameCall("MessageWindow::Close"); }
    void CloseChoiceWindow() override { LogFrameCall("ChoiceWindow::Close"); }
    void DrawMessageWindow() override {
        LogFrameCall("MessageWindow::Draw");
        if (onDrawMessageWindow) onDrawMessageWindow();
    }
    void DrawChoiceWindow() override { LogFrameCall("ChoiceWindow::Draw"); }
    void LoadMessageWindowImages() override { LogFrameCall("MessageWindow::LoadImages"); }
    void LoadChoiceWindowImages() override { LogFrameCall("ChoiceWindow::LoadImages"); }

    std::function<void()> onUpdateBackground;
    std::function<void()> onDrawMessageWindow;
    int drawCount = 0;
};

class FrameLoopTest : public testing::Test {
protected:
    void SetUp() override {
        TicksPerFrame = 1;
        ResetFrameStatsForTest();
        CurrentGameInfo = GameInfo{};
        CurrentGameInfo.GameDataVersion() = 231;
        CurrentSystemState = SystemState{};
        CurrentRun = RunState{};
        CurrentRun.RunMode = 1;
        CurrentMap = Game_Map{};
        CurrentMap.MapId = 1;  // a map is loaded: no transfer on the first frame
        CurrentRun.TransferMapId = 1;
        ReplayPlayback = 0;
        ReplayEnded = 0;
        StopEventsThisFrame = 0;
        // None of an earlier test's common events runs in a slot here (a test may set up again).
        if (!savedCommonEvents_) savedCommonEvents_ = std::move(CommonEvents);
        CommonEvents.clear();
        MainInterpreter.Reset(true);
        SetFrameSkip(0);
        CurrentInput.Reset();
    }
    void TearDown() override {
        if (savedCommonEvents_) CommonEvents = std::move(*savedCommonEvents_);
        FrameCallLog = nullptr;
        ReplayPlayback = 0;
        ReplayEnded = 0;
        CurrentReplay = ReplayRecord{};
        CurrentRun = RunState{};
        CurrentMap = Game_Map{};
        CurrentGameInfo = GameInfo{};
        TicksPerFrame = 1;
    }

    // Passes of the loop; the frame start of each, in microseconds.
    std::vector<int64_t> RunPasses(int count) {
        std::vector<int64_t> starts;
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(MainLoopPass(scene_));
            starts.push_back(scene_.Pacing.FrameStartMicros);
        }
        return starts;
    }

    // Playback of a record of 240 frames without keys.
    static void StartReplay() {
        CurrentReplay = ReplayRecord{};
        CurrentReplay.Codes.push_back(kReplayLongestRun);
        CurrentReplay.Values.push_back(0);
        ReplayPlayback = 1;
        ReplayEnded = 0;
    }

    SteppingClock clock_;
    kit::ScopedClock installClock_{clock_};
    FakeInput input_;
    kit::ScopedInputSource installInput_{input_};
    RecordingScene scene_;
    std::optional<std::vector<CommonEvent>> savedCommonEvents_;
};

TEST(FrameBudget, RoundsTicksPerFrameTimes16Point6) {
    struct Case { int ticks; int32_t budget; int32_t threeFrames; };
    constexpr Case kCases[] = {{1, 17, 50}, {2, 33, 100}, {3, 50, 149}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(DefaultFrameBudgetMs(c.ticks), c.budget);
        EXPECT_EQ(ThreeFrameBudgetMs(c.ticks), c.threeFrames);
    }
}

TEST_F(FrameLoopTest, FullRateTakesFixedPacingWithFramesStarting16650MicrosApart) {
    ASSERT_TRUE(BeginMainLoop(scene_));
    // A fresh process begins with the frame-skip pacing; its 17 ms budget passes 54 a second.
    RunPasses(90);
    ASSERT_GE(CurrentSystemState.LoopRate, kFixedPacingLoopRate);
    const std::vector<int64_t> starts = RunPasses(60);
    for (size_t i = 1; i < starts.size(); ++i) {
        SCOPED_TRACE(i);
        const int64_t gap = starts[i] - starts[i - 1];
        EXPECT_GT(gap, kFixedFrameMicros);
        EXPECT_LT(gap, kFixedFrameMicros + 100);  // the spin stops right after the mark
    }
    EXPECT_EQ(CurrentSystemState.LoopRate, 60);
    EXPECT_EQ(scene_.drawCount, 150);  // level 0 draws every frame
}

TEST_F(FrameLoopTest, TwoTicksPerFrameStayInFrameSkipPacingAtThirtyFrames) {
    TicksPerFrame = 2;
    ASSERT_TRUE(BeginMainLoop(scene_));
    EXPECT_EQ(scene_.Pacing.DefaultBudgetMs, 33);
    EXPECT_EQ(scene_.Pacing.ThreeFrameBudgetMs, 100);
    const std::vector<int64_t> starts = RunPasses(120);
    EXPECT_LT(CurrentSystemState.LoopRate, kFixedPacingLoopRate);
    EXPECT_NEAR(CurrentSystemState.LoopRate, 30, 1);
    // Three frames take the three-frame budget of 100 ms.
    const int64_t lastThree = starts[119] - starts[116];
    EXPECT_NEAR(lastThree, 100'000, 1'000);
}

TEST_F(FrameLoopTest, FrameSkipLevelTwoDrawsOneFrameInFourAtEitherPacing) {
    for (int ticks : {1, 2}) {  // 1 reaches the fixed pacing, 2 keeps the frame-skip pacing
        SCOPED_TRACE(ticks);
        SetUp();
        scene_ = RecordingScene{};
        TicksPerFrame = ticks;
        SetFrameSkip(2);
        ASSERT_TRUE(BeginMainLoop(scene_));
        RunPasses(120);  // settle the loop rate
        const int before = scene_.drawCount;
        std::vector<int> drawnAt;
        for (int i = 0; i < 40; ++i) {
            const int count = scene_.drawCount;
            ASSERT_TRUE(MainLoopPass(scene_));
            if (scene_.drawCount != count) drawnAt.push_back(i);
        }
        EXPECT_EQ(scene_.drawCount - before, 10);
        for (size_t i = 1; i < drawnAt.size(); ++i) EXPECT_EQ(drawnAt[i] - drawnAt[i - 1], 4);
    }
}

TEST_F(FrameLoopTest, LatenessNeverLeavesOutTwoDrawsInARow) {
    // A slow machine: every frame's update takes 40 ms, over the 17 ms budget.
    scene_.onUpdateBackground = [this] { clock_.AdvanceMs(40); };
    ASSERT_TRUE(BeginMainLoop(scene_));
    std::vector<int> drawn;
    for (int i = 0; i < 60; ++i) {
        const int count = scene_.drawCount;
        ASSERT_TRUE(MainLoopPass(scene_));
        drawn.push_back(scene_.drawCount != count ? 1 : 0);
    }
    EXPECT_LT(CurrentSystemState.LoopRate, kFixedPacingLoopRate);
    int skipped = 0;
    for (size_t i = 1; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(drawn[i] == 0 && drawn[i - 1] == 0);
        skipped += drawn[i] == 0 ? 1 : 0;
    }
    EXPECT_GT(skipped, 20);  // late frames are left out, every other one
}

TEST_F(FrameLoopTest, FrameSkipPacingNeverWaitsBeforeTheFirstDrawnFrame) {
    CurrentRun.HideScreen = 1;  // nothing is drawn (data below 331 then sets no wait)
    CurrentGameInfo.GameDataVersion() = 330;
    TicksPerFrame = 2;
    ASSERT_TRUE(BeginMainLoop(scene_));
    const std::vector<int64_t> starts = RunPasses(10);
    EXPECT_EQ(scene_.Pacing.WaitWhenEarly, 0);
    EXPECT_LT(starts[9] - starts[0], 9'000);  // no frame waited out its budget

    CurrentGameInfo.GameDataVersion() = 331;  // a hidden frame now counts as drawn
    RunPasses(1);
    EXPECT_EQ(scene_.Pacing.WaitWhenEarly, 1);
    EXPECT_EQ(scene_.drawCount, 0);
}

TEST_F(FrameLoopTest, ExtraWaitDelaysTheNextFrameInEitherPacing) {
    for (int ticks : {1, 2}) {  // fixed pacing, frame-skip pacing
        SCOPED_TRACE(ticks);
        SetUp();
        TicksPerFrame = ticks;
        ASSERT_TRUE(BeginMainLoop(scene_));
        const int64_t lastStart = RunPasses(120).back();
        CurrentRun.ExtraWaitMs = 100;  // as a script asks
        const int64_t gap = RunPasses(1)[0] - lastStart;
        // About 100 ms after the previous frame's start, plus at most one frame's own pacing.
        EXPECT_GE(gap, 100'000);
        EXPECT_LT(gap, 118'000);
        EXPECT_EQ(CurrentRun.ExtraWaitMs, 0);
        const std::vector<int64_t> after = RunPasses(2);
        EXPECT_LT(after[1] - after[0], 34'000);  // consumed once
    }
}

TEST_F(FrameLoopTest, ReplayEndsOnCancelAndStartsANewRun) {
    ASSERT_TRUE(BeginMainLoop(scene_));
    StartReplay();
    input_.Hold(kit::kKeyX);  // the default cancel key, held live
    EXPECT_TRUE(MainLoopPass(scene_));
    EXPECT_EQ(ReplayEnded, 1);
    EXPECT_FALSE(MainLoopPass(scene_));
    EXPECT_EQ(CurrentRun.RunMode, 0);
    EXPECT_EQ(ReplayPlayback, 0);
    EXPECT_EQ(ReplayEnded, 0);
}

TEST_F(FrameLoopTest, ConfirmHeldDuringReplayRunsItFast) {
    ASSERT_TRUE(BeginMainLoop(scene_));
    StartReplay();
    input_.Hold(kit::kKeyZ);
    ASSERT_TRUE(MainLoopPass(scene_));
    EXPECT_EQ(scene_.Pacing.FrameBudgetMs, 5);
    input_.Hold(kit::kKeyC);
    ASSERT_TRUE(MainLoopPass(scene_));
    EXPECT_EQ(scene_.Pacing.FrameBudgetMs, 1);
    ReplayPlayback = 0;
}

// The update and draw order of one frame, by the game data's version.
TEST_F(FrameLoopTest, FrameOrderFollowsTheDataVersion) {
    const std::vector<std::string> kUpdateTail = {
        "ChoiceWindow::Update", "MessageWindow::Update", "UpdatePictures", "SoundManager::Update"};
    std::vector<std::string> newer = {"Game_Map::Update", "Game_Player::UpdateFrame(follow)",
                                      "MapBackground::Update", "MapFog::Update", "PollDownload",
                                      "EventInterpreter::Update", "EventInterpreter::Start",
                                      "EventInterpreter::Update", "Game_Player::UpdateFrame(input)"};
    newer.insert(newer.end(), kUpdateTail.begin(), kUpdateTail.end());
    std::vector<std::string> older = {"Game_Map::Update", "EventInterpreter::Update", "EventInterpreter::Start",
                                      "EventInterpreter::Update", "Game_Player::UpdateFrame(input,follow)"};
    older.insert(older.end(), kUpdateTail.begin(), kUpdateTail.end());
    older.insert(older.end(), {"MapBackground::Update", "MapFog::Update", "PollDownload"});
    const std::vector<std::string> kAfterUpdate = {
        "FlushSaveSlotWrites", "MapScene::DrawMap", "ReleaseImageByName",
        "DrawPictureLayer(0)", "MessageWindow::Draw", "ChoiceWindow::Draw", "DrawPictureLayer(1)",
        "EventInterpreter::DrawStringInput", "EventInterpreter::DrawStringInput", "UpdateTitleAndFps"};

    struct Case { int version; std::vector<std::string> update; };
    const Case kCases[] = {{231, newer}, {230, older}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.version);
        SetUp();
        CurrentGameInfo.GameDataVersion() = static_cast<int16_t>(c.version);
        CurrentMap.ParallelCommonSlots.resize(1);
        CurrentMap.ParallelCommonSlots[0].interpreters.resize(1);
        scene_.Pacing.DrawDue = 1;
        std::vector<std::string> log;
        FrameCallLog = &log;
        RunFrame(scene_);
        FrameCallLog = nullptr;
        std::vector<std::string> expected = c.update;
        expected.insert(expected.end(), kAfterUpdate.begin(), kAfterUpdate.end());
        EXPECT_EQ(log, expected);
        EXPECT_EQ(scene_.Pacing.FlipPending, 1);
        EXPECT_EQ(scene_.Pacing.DrawCredit, 0.0f);
    }
}

// The frame's drawing time is taken once its pixels are made: no recorded draw is left for
// the flip to run.
TEST_F(FrameLoopTest, TheDrawingTimeCountsTheRecordedDrawsRun) {
    kit::render::SetRenderThreads(2);  // large draws are recorded
    kit::SetGraphMode(640, 480, 32);
    kit::SetDrawScreen(kit::kScreenBack);
    const void* pendingAfterWindow = nullptr;
    scene_.onDrawMessageWindow = [&pendingAfterWindow] {
        kit::SetDrawBlendMode(kit::kBlendModeAlpha, 128);
        for (int i = 0; i < 8; ++i) kit::DrawBox(0, 0, 640, 480, kit::GetColor(200, 100, 50), 1);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        pendingAfterWindow = kit::render::PendingStore();
    };
    scene_.Pacing.DrawDue = 1;
    RunFrame(scene_);
    kit::render::SetRenderThreads(0);
    EXPECT_EQ(scene_.drawCount, 1);
    if (pendingAfterWindow == nullptr) GTEST_SKIP() << "the renderer draws on one thread here: nothing is recorded";
    EXPECT_EQ(kit::render::PendingStore(), nullptr);
}

TEST_F(FrameLoopTest, StoppedEventsEndTheFrameBeforeTheHeroAndTheDrawing) {
    scene_.onUpdateBackground = [] { StopEventsThisFrame = 1; };  // as a load command would
    scene_.Pacing.DrawDue = 1;
    std::vector<std::string> log;
    FrameCallLog = &log;
    RunFrame(scene_);
    FrameCallLog = nullptr;
    EXPECT_EQ(log.back(), "EventInterpreter::Update");
    EXPECT_EQ(scene_.drawCount, 0);
    EXPECT_EQ(scene_.Pacing.FlipPending, 0);
}

TEST_F(FrameLoopTest, ReloadRegistersMusicPlayedByNameInTheFirstTemporarySlot) {
    struct Case { int32_t bgm; const char* file; bool registered; };
    constexpr Case kCases[] = {{-3, "Field.ogg", true}, {5, "Field.ogg", true}, {-3, "", false}, {1, "", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bgm);
        SetUp();
        // System database type 1 (BGM): a file name and three numbers; rows 0-3, 4 on temporary.
        SystemDatabase = Database{};
        SystemDatabase.Types.resize(3);
        DatabaseTypeData& bgmType = SystemDatabase.Types[1];
        bgmType.ItemCodes = {2000, 1000, 1001, 1002};
        bgmType.Rows.resize(8);
        for (DatabaseRow& row : bgmType.Rows) bgmType.FitRow(row);
        CurrentRun.SoundSlotBase = {4, 4, 4};
        CurrentSystemState.CurrentBgmId = c.bgm;
        CurrentSystemState.CurrentBgmFile = c.file;
        CurrentSystemState.CurrentBgmParams = {80, 100, 0};
        CurrentRun.ReloadRequest = 1;
        RunFrame(scene_);
        EXPECT_EQ(CurrentRun.ReloadRequest, 0);
        // The files are missing: a temporary row without a sound stops the BGM, and row 1 without
        // a file name stays current after its failed load.
        EXPECT_EQ(CurrentSystemState.CurrentBgmId, c.bgm == 1 ? 1 : -1);
        std::string stored;
        SystemDatabase.GetString(stored, 1, 4, 0);
        EXPECT_EQ(stored, c.registered ? c.file : "");
        EXPECT_EQ(SystemDatabase.GetNumber(1, 4, 1), c.registered ? 80 : 0);
        EXPECT_EQ(CurrentRun.TempSlotCounter[0], c.registered ? 1 : 0);
    }
    SystemDatabase = Database{};
}

TEST_F(FrameLoopTest, MapTransferLoadsOnlyAnotherMap) {
    struct Case { int32_t target; bool loads; int32_t runMode; };
    const Case kCases[] = {{1, false, 1}, {2, true, 1}, {-5, true, -1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.target);
        SetUp();
        ruvo_test::MapFolder maps;
        MapData two = ruvo_test::MakeMap(20, 15);
        two.header.tileSetNumber = 0;
        maps.AddMap(2, {.file = "MapData/Two.mps"}, &two);
        CurrentRun.TransferMapId = c.target;
        CurrentRun.TransferX = 6;
        CurrentRun.TransferY = 8;
        Player.idleTicks = 40;
        Player.animCounter = 3.5;
        Player.pattern = 0;
        std::vector<std::string> log;
        FrameCallLog = &log;
        scene_.EnterMap();
        FrameCallLog = nullptr;
        const auto has = [&log](const char* name) { return std::find(log.begin(), log.end(), name) != log.end(); };
        EXPECT_EQ(has("Game_Map::Load"), c.loads);
        EXPECT_EQ(CurrentRun.RunMode, c.runMode);
        if (c.runMode == -1) {
            EXPECT_FALSE(has("Game_Character::PlaceOnMap"));
            continue;
        }
        EXPECT_EQ(has("ClearImageCache"), c.loads);
        EXPECT_EQ(has("MapScene::RebuildSprites"), c.loads);
        EXPECT_EQ(CurrentMap.MapId, c.target);
        EXPECT_EQ(Player.x, 6);
        EXPECT_EQ(Player.y, 8);
        EXPECT_EQ(Player.idleTicks, 0);
        EXPECT_EQ(Player.animCounter, 0.0);
        EXPECT_EQ(Player.pattern, Player.stopPattern);  // walking animation on by default
        EXPECT_EQ(log.back(), "Game_Player::GatherParty");
    }
}

TEST_F(FrameLoopTest, FirstFrameOnAMissingMapQuitsWithoutDrawing) {
    CurrentMap.MapId = -1;
    CurrentRun.TransferMapId = -2;  // the stand-in map cannot load negative ids
    ASSERT_TRUE(BeginMainLoop(scene_));
    EXPECT_FALSE(MainLoopPass(scene_));
    EXPECT_EQ(CurrentRun.RunMode, -1);
    EXPECT_EQ(scene_.drawCount, 0);
}

// The frame runs the main interpreter's auto-run common event and a parallel common event,
// which starts again each time its list ends.
TEST_F(FrameLoopTest, TheFrameRunsAutoRunAndParallelCommonEvents) {
    const std::vector<CommonEvent> commons = CommonEvents;
    ResizeCommonEvents(3);
    GameVariables = VariableStore{};
    const auto command = [](std::vector<int32_t> args) {
        EventCommand c;
        c.intArgs = std::move(args);
        return c;
    };
    CommonEvents[1].trigger = 0x31;  // auto-run while self variable 0 of common event 2 <= 100
    CommonEvents[1].conditionVar = 15000200;
    CommonEvents[1].conditionValue = 100;
    CommonEvents[1].commands = {command({kCmdVariableOperation, 15000100, 1, 0, 0x010C}), command({kCmdWait, 100}), command({kEndMarker})};
    CommonEvents[2].trigger = 0x03;  // parallel always
    CommonEvents[2].commands = {command({kCmdVariableOperation, 15000200, 2, 0, 0x010C}), command({kEndMarker})};
    MainInterpreter.Reset(true);
    CurrentMap.ParallelCommonSlots.resize(1);
    CurrentMap.ParallelCommonSlots[0].commonIndex = 2;
    CurrentMap.ParallelCommonSlots[0].Refresh();
    for (int i = 0; i < 3; ++i) RunFrame(scene_);
    EXPECT_EQ(GetVariable(15000100), 1);
    EXPECT_EQ(GetVariable(15000200), 6);
    EXPECT_EQ(MainInterpreter.commonId, 1);
    MainInterpreter.Reset(false);
    MainInterpreter.autoRunCommons.clear();
    CommonEvents = commons;
    GameVariables = VariableStore{};
}

}  // namespace
