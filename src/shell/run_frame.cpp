// RunFrame and the map transfer: one game frame of the map scene.
#include <algorithm>

#include "common/globals.h"
#include "display/image_cache.h"
#include "display/picture_list.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/system/clock.h"
#include "shell/frame_loop.h"
#include "shell/run_loop.h"
#include "shell/save_cache.h"
#include "shell/test_play_tools.h"
#include "sound/sound_manager.h"
#include "state/download_job.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

// FrameCount counts modulo this value, so it runs from 0 to 9999999 and the frame after 9999999 is
// 0.
constexpr int32_t kFrameCounterWrap = 10000000;
// Data from this version on counts a frame hidden by the hide-screen flag as drawn for pacing.
constexpr int kHiddenFrameWaitsVersion = 331;
// The number of a BGM or BGS played from a file by name.
constexpr int32_t kPlayedByName = -3;
// The fade-in of the music restarted by a reload, in ticks.
constexpr int kReloadFadeTicks = 20;

// Registers the BGM (kind 0) or BGS (kind 1) played by name or from a temporary slot again in
// the kind's first temporary slot; the number to play afterwards.
int32_t RegisterPlayedFile(int kind, int32_t number, const std::string& file,
                           const std::array<int32_t, 3>& params) {
    // The slot is the first temporary row of the kind's sound list, which StartRun sets to the
    // list's row count minus 10. A number below it is a regular row and comes back unchanged (slot
    // 40, number 12 gives 12). The exception is -3, which is also below the slot but must be
    // tested on its own.
    const int32_t slot = CurrentRun.SoundSlotBase[kind];
    if (number != kPlayedByName && number < slot) return number;
    // With no file name to register, -1 is returned. This is the number ResetSound passes to Play
    // for each kind.
    if (file.empty()) return -1;
    const int32_t type = kind + 1;  // system database types 1 (BGM) and 2 (BGS)
    SystemDatabase.SetString(type, slot, 0, file);
    // Column 0 of the slot's row gets the file name, and columns 1 to 3 get the three parameters.
    for (int i = 0; i < 3; ++i) SystemDatabase.SetNumber(type, slot, i + 1, params[i]);
    SoundManager.LoadSoundFile(kind, slot, file);
    const auto loaded = SoundFileNameMaps[0].find(DataFolderName + file);
    // The handle is looked up by data folder plus file name, and is 0 when the name is not in the
    // map.
    SoundManager.RowHandles[kind][slot] = loaded != SoundFileNameMaps[0].end() ? loaded->second : 0;
    ++CurrentRun.TempSlotCounter[kind];
    return slot;
}

// The image cache is cleared before the sprites and both windows load their images again, so
// nothing is drawn from the old cache's images.
void ReloadData(FrameScene& scene) {
    CurrentRun.StringInputOpen = 0;
    CurrentSystemState.StringInputOwner = -1;
    scene.CloseChoiceWindow();
    ClearImageCache();
    scene.RebuildSprites();
    scene.LoadChoiceWindowImages();
    scene.CloseMessageWindow();
    scene.LoadMessageWindowImages();

    // The ids are read here because they are overwritten with -100 before the two Play calls
    // below.
    int32_t bgm = CurrentSystemState.CurrentBgmId;
    int32_t bgs = CurrentSystemState.CurrentBgsId;
    CurrentRun.ReloadRequest = 0;
    StopEventsThisFrame = 0;
    CurrentSystemState.CurrentBgmId = -100;
    CurrentSystemState.CurrentBgsId = -100;
    bgm = RegisterPlayedFile(0, bgm, CurrentSystemState.CurrentBgmFile, CurrentSystemState.CurrentBgmParams);
    bgs = RegisterPlayedFile(1, bgs, CurrentSystemState.CurrentBgsFile, CurrentSystemState.CurrentBgsParams);
    SoundManager.Play(0, bgm, kReloadFadeTicks, 0, -1);
    SoundManager.Play(1, bgs, kReloadFadeTicks, 0, -1);

    LinkDatabases();
    // An empty common-event list is given one entry before the load, as StartRun does.
    if (CommonEvents.empty()) ResizeCommonEvents(1);
    LoadCommonEvents(BasicDataFolderName + "CommonEvent.dat");
    OptimizeCommonEvents();

    if (CurrentRun.ReloadTilesRequest != 0) CurrentMap.ReloadTiles(CurrentMap.MapId);
    // MapReloadFlag is 1 only for this one map update.
    MainInterpreter.Reset(true);
    CurrentMap.MapReloadFlag = 1;
    CurrentMap.Update();
    CurrentMap.MapReloadFlag = 0;
    // The screen is cleared and flipped once, and then the request is dropped.
    if (CurrentRun.ClearScreenRequest != 0) {
        kit::ClsDrawScreen();
        kit::ScreenFlip();
        CurrentRun.ClearScreenRequest = 0;
    }
}

void RunParallelCommonEvents() {
    // By index: a command of one slot's list may refresh the slots.
    for (size_t i = 0; i < CurrentMap.ParallelCommonSlots.size(); ++i) {
        ParallelCommonSlot& slot = CurrentMap.ParallelCommonSlots[i];
        if (slot.interpreters.empty()) continue;
        EventInterpreter& first = *slot.interpreters.front();
        // An idle front interpreter is started again on its slot's common event, so a parallel
        // common event repeats frame after frame. Only the front interpreter of each slot is
        // started and updated here.
        if (first.IsIdle()) first.Start(CommandListRef::Common(slot.commonIndex), -1, slot.commonIndex);
        first.Update();
    }
}

// A stop asked for this frame, a pending reload or the end of the run (RunMode -1) makes the
// update functions return false. RunFrame then skips saving and drawing for the frame.
bool EventsStopped() {
    return StopEventsThisFrame != 0 || CurrentRun.ReloadRequest != 0 || CurrentRun.RunMode == -1;
}

void UpdateWindowsAndEffects(FrameScene& scene) {
    scene.UpdateChoiceWindow();
    scene.UpdateMessageWindow();
    UpdatePictures();
    SoundManager.Update();
    CurrentRun.Tick();
    CurrentSystemState.UpdateScreenEffects();
}

// Game data of version 231 and later.
bool UpdateNewOrder(FrameScene& scene) {
    CurrentRun.CommandsThisFrame = 0;  // the per-frame cap counts from here
    CurrentMap.Update();
    // The player's frame is split in two calls: the first runs before the interpreters and the
    // second after them. The old order makes a single call with both flags set.
    Player.UpdateFrame(false, true);
    scene.UpdateBackground();
    scene.UpdateFog();
    PollDownload();
    MainInterpreter.Update();
    RunParallelCommonEvents();
    // The stop check comes before the transfer, so a stopped frame moves no one to another map.
    if (EventsStopped()) return false;
    Player.UpdateFrame(true, false);
    if (CurrentRun.TransferPending != 0) scene.EnterMap();
    UpdateWindowsAndEffects(scene);
    return true;
}

// Game data of version 230 and older.
bool UpdateOldOrder(FrameScene& scene) {
    CurrentRun.CommandsThisFrame = 0;  // the per-frame cap counts from here
    CurrentMap.Update();
    MainInterpreter.Update();
    RunParallelCommonEvents();
    if (EventsStopped()) return false;
    Player.UpdateFrame(true, true);
    if (CurrentRun.TransferPending != 0) scene.EnterMap();
    UpdateWindowsAndEffects(scene);
    scene.UpdateBackground();
    scene.UpdateFog();
    PollDownload();
    return true;
}

void DrawFrame(FrameScene& scene) {
    // RunFrame clears FlipPending before each draw, so it stays 1 from a drawn frame until the
    // next frame's update ends.
    scene.Pacing.FlipPending = 1;
    // The start time covers everything up to FinishDraws, and the difference is stored in DrawTime
    // at the end.
    const int64_t startMicros = kit::GetNowHiPerformanceCount();
    CurrentSystemState.ApplyScreenEffects(0);
    kit::ClearDrawScreen();
    scene.Pacing.DrawCredit = 0.0f;
    kit::SetDrawMode(kit::kDrawModeNearest);

    if (CurrentRun.CapturePending != 0) {
        // A frame of its own: the cleared screen is what the transition captures.
        CurrentRun.DrawTransition();
    } else {
        CurrentSystemState.DrawScreenTone(false, false);
        // With map drawing off, the run's background graph is drawn in place of the map.
        if (CurrentSystemState.MapDrawingOn != 0) {
            scene.DrawMap();
        } else {
            kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 0);
            kit::DrawGraph(0, 0, CurrentRun.BackgroundGraph, 0);
        }
        CurrentSystemState.DrawScreenTone(true, false);
        kit::SetDrawBright(255, 255, 255);
        kit::SetDrawMode(SmoothDrawing == 1 ? kit::kDrawModeBilinear : kit::kDrawModeNearest);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 0);

        CurrentSystemState.ApplyScreenEffects(1);
        // ApplyScreenEffects runs at stages 0, 1 and 2. When a capture is taken at stage 1, the
        // cached image under this name is released.
        if (CurrentSystemState.CaptureScreen(1)) ReleaseImageByName("<MAP_SCREENSHOT>");

        // Picture layer 0 lies under the message and choice windows and layer 1 over them. The
        // flash and the transition come above both. String-input boxes come last: the main
        // interpreter's first, then each event's front interpreter and each parallel slot's.
        DrawPictureLayer(0);
        kit::SetDrawBright(255, 255, 255);
        scene.DrawMessageWindow();
        scene.DrawChoiceWindow();
        DrawPictureLayer(1);

        kit::SetDrawMode(kit::kDrawModeNearest);
        CurrentSystemState.DrawFlash();
        CurrentRun.DrawTransition();

        MainInterpreter.DrawStringInput();
        for (Game_Event& event : CurrentMap.Events) {
            if (!event.interpreters.empty()) event.interpreters.front()->DrawStringInput();
        }
        for (ParallelCommonSlot& slot : CurrentMap.ParallelCommonSlots) {
            if (!slot.interpreters.empty()) slot.interpreters.front()->DrawStringInput();
        }
    }

    UpdateTitleAndFps(CurrentSystemState.DrawRateFactor);
    CurrentSystemState.ApplyScreenEffects(2);
    // The renderer makes the pixels of the recorded draws when they are needed, else at the
    // flip: they are made here so that the drawing time counts them.
    kit::FinishDraws();
    CurrentRun.DrawTime = kit::GetNowHiPerformanceCount() - startMicros;
    // This request is cleared only by a drawn frame. Until then, RunFrame calls ReloadEventChips
    // on every frame, including frames that are not drawn.
    CurrentRun.ChipReloadRequest = 0;
}

}  // namespace

void RunFrame(FrameScene& scene) {
    // StartRun sets MapId to -1, so the first frame enters the map the run transfers to. If
    // loading ended the run, nothing more is done.
    if (CurrentMap.MapId == -1) {
        scene.EnterMap();
        if (CurrentRun.RunMode == -1) return;
    }
    if (CurrentRun.ReloadRequest != 0) ReloadData(scene);

    // With FrameCount at 9999999, the next value is 0.
    CurrentSystemState.FrameCount = (CurrentSystemState.FrameCount + 1) % kFrameCounterWrap;
    if (CurrentRun.TileRefreshRequest != 0) {
        CurrentRun.TileRefreshRequest = 0;
        scene.UpdateChipPriorities();
        if (CurrentSystemState.TileImageMode == 1) scene.LoadTileSetImages();
    }

    // A false return ends the frame before save slots are flushed and before anything is drawn.
    const bool newOrder = CurrentGameInfo.GameDataVersion() > kOldUpdateOrderVersion;
    if (!(newOrder ? UpdateNewOrder(scene) : UpdateOldOrder(scene))) return;

    FlushSaveSlotWrites();
    // UpdateTimes[0] becomes the time elapsed since the value it held.
    CurrentRun.UpdateTimes[0] = kit::GetNowHiPerformanceCount() - CurrentRun.UpdateTimes[0];
    // The map scroll is divided by 4: a ScrollX of 480 gives 120 pixels.
    scene.ScrollPixelsX = CurrentMap.ScrollX / 4;
    scene.ScrollPixelsY = CurrentMap.ScrollY / 4;
    if (CurrentRun.ChipReloadRequest != 0) scene.ReloadEventChips();

    FramePacing& p = scene.Pacing;
    p.FlipPending = 0;
    if (p.DrawDue != 0) {
        // A hidden screen is never drawn. From data version 331 on, it still sets WaitWhenEarly,
        // so the frame is paced as if it had been drawn.
        if (CurrentRun.HideScreen == 0 || CurrentGameInfo.GameDataVersion() >= kHiddenFrameWaitsVersion) {
            p.WaitWhenEarly = 1;
        }
        if (CurrentRun.HideScreen == 0) DrawFrame(scene);
    }
    // The debug window is refreshed only when the log changed since the last refresh.
    if (DebugLogChanged != 0) {
        DebugLogChanged = 0;
        RefreshDebugWindow();
    }
}

void FrameScene::EnterMap() {
    // The flag is cleared first, so a transfer returning early is not retried on the next frame.
    CurrentRun.TransferPending = 0;
    bool mapChanged = false;
    // A transfer within the same map skips the load and the map sound, and only places the player.
    if (CurrentRun.TransferMapId != CurrentMap.MapId) {
        SoundManager.ReleaseSounds(false);
        CurrentMap.Load(CurrentRun.TransferMapId);
        if (CurrentRun.RunMode == -1) return;
        CurrentMap.PlayMapSound();
        mapChanged = true;
    }
    // StartRun doubles the database's start coordinates before they reach TransferX and TransferY.
    Player.PlaceOnMap(CurrentRun.TransferX, CurrentRun.TransferY, true);
    CenterMapOn(CurrentRun.TransferX, CurrentRun.TransferY);
    // An animated player is shown in its stop pattern on arrival, with its idle and animation
    // counters reset.
    if (Player.walkAnimation != 0 || Player.stepAnimation != 0) Player.pattern = Player.stopPattern;
    Player.idleTicks = 0;
    Player.animCounter = 0.0;
    CurrentMap.EventRefreshRequested = 1;
    CurrentMap.Update();
    // Sprites are rebuilt from a cleared cache only after a new map has loaded and its events have
    // been refreshed.
    if (mapChanged) {
        ClearImageCache();
        RebuildSprites();
    }
    Player.GatherParty();
}
