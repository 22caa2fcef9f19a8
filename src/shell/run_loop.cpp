#include "shell/run_loop.h"

#include <array>

#include "archive/archive_layer.h"
#include "catalog/ui_language.h"
#include "common/globals.h"
#include "common/process_exit.h"
#include "common/random.h"
#include "common/text.h"
#include "display/font_cache.h"
#include "display/image_cache.h"
#include "display/mask_state.h"
#include "display/picture_list.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/database_file.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/audio/sound.h"
#include "platform/font/font.h"
#include "platform/render/graph.h"
#include "platform/render/mask.h"
#include "platform/render/window.h"
#include "platform/system/clock.h"
#include "platform/system/event_pump.h"
#include "shell/error_reporter.h"
#include "shell/frame_stats.h"
#include "shell/game_ini.h"
#include "state/input_state.h"
#include "shell/loading_screen.h"
#include "state/replay_record.h"
#include "shell/save_cache.h"
#include "shell/start_up.h"
#include "shell/test_play_tools.h"
#include "sound/midi_player.h"
#include "sound/sound_manager.h"
#include "state/download_job.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_store.h"

int RunInBackground = 0;
int ShuttingDown = 0;

namespace {

constexpr int kStepWaitMs = 16;       // between two pictures of a loading-screen fade
constexpr int kShutDownPauseMs = 100;  // after stopping MIDI and after writing Game.ini
// Each sound list of the system database ends in this many temporary rows.
constexpr int32_t kTemporarySoundRows = 10;

bool ShutDownStarted = false;

void ShowLoadingSteps(std::initializer_list<int> steps) {
    for (int step : steps) {
        ShowLoadingScreen(step);
        kit::WaitTimer(kStepWaitMs);
    }
}

void RebuildCommonEventNameIndex() {
    CommonEventNameIndex.clear();
    for (size_t i = 0; i < CommonEvents.size(); ++i) {
        const std::string& name = CommonEvents[i].name;
        if (!name.empty()) CommonEventNameIndex[name] = static_cast<int32_t>(i);  // a later one wins
    }
}

void ResetSound() {
    for (int kind = 0; kind < 3; ++kind) SoundManager.Play(kind, -1, 0, 0, -1);
    for (int i = 0; i < 3; ++i) SoundManager.Update();
    ShowLoadingScreen(45);
    kit::InitSoundMem();
    SoundManager = sound::SoundManager{};
    SoundManager.ResizeTables();
    SoundManager.Update();
}

}  // namespace

void EndRunningGame() {
    MainInterpreter.Reset(true);
    CurrentMap.ParallelCommonSlots.clear();
    for (Game_Event& event : CurrentMap.Events) event.interpreters.clear();
}

void LinkDatabases() {
    for (Database* db : {&SystemDatabase, &UserDatabase, &VariableDatabase}) {
        db->SystemDb = &SystemDatabase;
        db->UserDb = &UserDatabase;
        db->VariableDb = &VariableDatabase;
    }
}

bool StartRun(FrameScene& scene, bool firstRun) {
    EndRunningGame();
    // A download of the run before must not deliver into this one.
    AbortDownload();
    kit::SetDrawScreen(kit::kScreenBack);
    if (!firstRun) ShowLoadingScreen(-999);
    ClearImageCache();
    kit::InitGraph();
    kit::InitSoftImage();
    // A mask screen in use starts the run empty, without mask images.
    Masks.DeleteAllMasks();

    ShowLoadingScreen(-1000);
    if (!firstRun) ShowLoadingSteps({-100, -67, -34, -1});
    ShowLoadingScreen(20);

    CurrentRun.CreateScreenBuffers();
    Pictures.Clear(1);
    PictureLayersInUse = 0;
    scene.ResetWindows();

    if (CurrentGameInfo.Load(DataFolderName + BasicDataFolderName + "Game.dat", false) == 0) {
        CurrentGameInfo.Load("Game.dat", true);  // the fallback beside the data folder
    }
    ApplyLocaleLanguage();

    SmoothDrawing = CurrentGameInfo.SettingByte(18);
    ShowLoadingScreen(30);
    RunInBackground = CurrentGameInfo.SettingByte(19);
    kit::SetAlwaysRunFlag(RunInBackground);
    kit::SetMouseDispFlag(CurrentSystemState.MouseCursorVisible);

    CommonFileIndex.clear();
    CommonEventNameIndex.clear();
    CommonEvents.clear();
    ResizeCommonEvents(1);
    ShowLoadingScreen(33);
    if (!LoadCommonEvents(BasicDataFolderName + "CommonEvent.dat")) {
        ShutDown(kRefusedExitStatus);  // the loader has shown its message
        return false;
    }
    ShowLoadingScreen(37);
    RebuildCommonEventNameIndex();
    ShowLoadingScreen(40);
    UpdateWindowTitle(2);

    ResetSound();
    ShowLoadingScreen(50);

    StopEventsThisFrame = 0;
    if (ReplayPlayback != 0) {
        if (!CurrentReplay.Values.empty()) Random(kRandomSetSeed, static_cast<uint32_t>(CurrentReplay.Values[0]));
    } else {
        CurrentReplay = ReplayRecord{};
    }

    // Start-up has just loaded the databases for the first run, except in test play.
    if (!firstRun || TestPlay != 0) LoadDatabases(false);
    ShowLoadingScreen(55);

    Fonts.SetUpFonts();
    ShowLoadingScreen(63);
    Fonts.LoadIconImages();
    CurrentRun.CreateScreenBuffers();
    ShowLoadingScreen(67);

    CurrentRun = RunState{};
    // The sound lists are the system database's types 1 (BGM), 2 (BGS) and 3 (SE); the slot base
    // is the first of their temporary rows.
    for (int kind = 0; kind < 3; ++kind) {
        const int32_t rows = SystemDatabase.GetDataCount(kind + 1);
        CurrentRun.SoundSlotBase[kind] = rows < 0 ? -11 : rows - kTemporarySoundRows;
        CurrentRun.TempSlotCounter[kind] = 0;
    }
    ShowLoadingScreen(71);

    VariableDatabase = Database{};
    VariableDatabase.Load(BasicDataFolderName + "CDataBase");

    GameVariables = VariableStore{};
    CurrentSystemState.ReleaseCaptures();
    CurrentSystemState = SystemState{};
    for (int value = 1; value <= 4; ++value) GameVariables.SetSystemValue(value, -1);  // default window positions
    Player = Game_Player{};
    Player.SetGraphic(CurrentGameInfo.SettingString(7));
    CurrentMap = Game_Map{};
    Pictures = PictureList{};
    Pictures.Clear(1);
    CurrentInput.Reset();

    ShowLoadingScreen(77);
    Player.ApplyGameSettings();
    CurrentSystemState.FrameSkipLevel = FrameSkip;
    SetFrameSkip(FrameSkip);
    ShowLoadingScreen(80);

    SaveSlots = SaveCache{};

    CurrentRun.RunMode = 1;
    CurrentMap.MapId = -1;
    CurrentRun.TransferPending = 0;
    CurrentRun.TransferMapId = SystemDatabase.GetNumber(7, 0, 0);
    CurrentRun.TransferX = 2 * SystemDatabase.GetNumber(7, 0, 1);
    CurrentRun.TransferY = 2 * SystemDatabase.GetNumber(7, 0, 2);
    CurrentRun.CreateScreenBuffers();

    CurrentMap.TileSets.Load(BasicDataFolderName + "TileSetData.dat");
    ShowLoadingScreen(85);

    // The databases were read afresh for this run (the variable database at least): an index
    // left from the run before would carry its row shifts over to the fresh rows.
    BuildDatabaseNameIndex();
    if (TestPlay != 0) {
        CurrentRun.InfoDisplayMode = 1;
    } else {
        CurrentRun.InfoDisplayMode = -10;
    }
    UpdateWindowTitle(3);
    ShowLoadingScreen(90);

    OptimizeCommonEvents();
    ShowLoadingScreen(100);
    UpdateWindowTitle(4);

    MainInterpreter.Reset(true);
    LinkDatabases();

    ShowLoadingSteps({100, 130, 160, 190});
    ShowLoadingScreen(-999);
    DropHeldErrorReports();  // the run started: what was reported meanwhile refused nothing
    return true;
}

bool RunGame(FrameScene& scene) {
    if (!StartRun(scene, true)) return false;
    while (kit::ProcessMessage() == 0) {
        if (CurrentRun.RunMode == 1) scene.PlayMode();  // entry 0 of the mode table does nothing
        if (CurrentRun.RunMode == 0) {
            CurrentRun.ReloadRequest = 1;
            if (!StartRun(scene, false)) return false;
        } else if (CurrentRun.RunMode == -1) {
            break;
        }
    }
    FlushSaveSlotWrites();
    return true;
}

void ShutDown(int exitStatus) {
    if (ShutDownStarted) return;
    ShutDownStarted = true;

    EndRunningGame();
    FlushSaveSlotWrites();
    DestroyDebugWindow();  // also one that F3 opened; nothing when it is closed
    if (MidiEnabled == 1) {
        MidiPlayer::Instance().Stop();
        MidiPlayer::Instance().ClearList();
        kit::WaitTimer(kShutDownPauseMs);
    }
    AbortDownload();
    for (const std::string& path : PreloadedArchivePaths) ReleaseArchive(path);
    for (std::byte* image : MountedArchiveImages) ReleaseArchiveImage(image);

    kit::DeleteMaskScreen();
    // The cached images are graphs too: their names go with them, or a start that follows in
    // the same process would take them as loaded and draw from freed handles.
    ClearImageCache();
    kit::InitGraph();
    kit::InitSoftImage();
    kit::InitFontToHandle();
    kit::InitSoundMem();
    kit::CloseSoundDevice();

    // A folder that holds no game gets no Game.ini from a refused start there.
    if (!GameFolderHoldsNoGame) {
        WriteGameIni(0, CurrentSystemState.FrameSkipLevel);
        kit::WaitTimer(kShutDownPauseMs);
    }

    for (const std::u16string& file : FontFiles) kit::RemoveFontResourceEx(std::string(WideToUtf8(file.c_str())));

    ShuttingDown = 1;
    kit::DxLib_End();
    ArchiveImageBuffers.clear();
    // The game has ended: a report made from here on is held, as before a run starts (a start
    // that follows in the same process holds its reports until its run begins, where a box
    // would wait for a key on a window that is gone).
    CurrentRun.RunMode = -1;
    EndProcess(exitStatus);
}

void ResetShutDownForTest() {
    ShutDownStarted = false;
    ShuttingDown = 0;
}
