/*
 * Puts every global of a run back to its start-of-program value in one call, in groups: settings
 * and paths, game data, run objects, pictures, and the save buffer. Most globals are reassigned
 * freshly built objects or cleared, while clipboard consent, frame statistics, the interpreter,
 * the image cache and the save buffer go through their own reset calls.
 */
#include "support/reset_world.h"

#include <string>
#include <vector>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "display/image_cache.h"
#include "display/picture_images.h"
#include "display/picture_list.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "gamedata/save_buffer.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "shell/debug_window.h"
#include "shell/frame_stats.h"
#include "shell/save_cache.h"
#include "sound/sound_manager.h"
#include "state/download_job.h"
#include "state/input_state.h"
#include "state/replay_record.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_store.h"

namespace ruvo_test {

void ResetWorld() {
    // The screen and frame settings, the machine settings and the paths, before start-up.
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenScale = 1;
    TicksPerFrame = 1;
    TileSize = 32;
    FrameSkip = 0;
    TestPlay = 0;
    TestOptionBits = 0;
    SmoothDrawing = 0;
    MidiEnabled = 0;
    CodePageIndex = 1;
    UiLanguage = 1;
    SoftModeFlag = -1;
    WindowModeFlag = 1;
    SeAndBgmMode = 3;
    ScreenShotFlag = 1;
    F12_Reset = 1;
    Display_Number = 0;
    Old_DirectX_Use = 0;
    ClipBoard_Use = 1;
    MainText_to_ClipBoard = 0;
    SelectedText_to_ClipBoard_F2 = 0;
    DebugWindow_Width = -1;
    DebugWindow_Height = -1;
    StartWindowScale = -1;
    WindowMaximized = 0;
    DataFolderName = "Data/";
    BasicDataFolderName = "BasicData/";
    BasicDataFolderNameW = u"BasicData/";
    GameFolder.clear();
    DataFolderPath.clear();
    GameClipboardText.clear();
    StartClipboardText.clear();
    Proxy.clear();
    ProxyPort.clear();
    NextBoot_BasicFolder.clear();
    FreeSystemText.clear();
    IconFolder.clear();
    ValWatchList.clear();
    PictureWatchList.clear();
    DebugLogText.clear();
    DebugLogChanged = 0;
    DebugWindowOpen = 0;
    ResetHistory = 0;
    ResetClipboardConsentForTest();
    ResetFrameStatsForTest();

    // The game data.
    CurrentGameInfo = GameInfo{};
    SystemDatabase = Database{};
    UserDatabase = Database{};
    VariableDatabase = Database{};
    // Each slot of DatabaseNameIndex is reassigned rather than the index cleared, so its size
    // stays.
    for (DatabaseNames& names : DatabaseNameIndex) names = DatabaseNames{};
    DbReadErrorCount = 0;
    // The list goes back to one default common event, not to none.
    CommonEvents = std::vector<CommonEvent>(1);
    CommonEventNameIndex.clear();
    CommonFileIndex.clear();

    // The run's objects.
    MainInterpreter.Reset(false);
    CurrentEventId = -1;
    CurrentCommonId = -1;
    CurrentLine = 0;
    CurrentRun = RunState{};
    GameVariables = VariableStore{};
    CurrentSystemState = SystemState{};
    CurrentInput = InputState{};
    CurrentReplay = ReplayRecord{};
    ReplayPlayback = 0;
    ReplayEnded = 0;
    CurrentDownload = DownloadJob{};
    Player = Game_Player{};
    CurrentMap = Game_Map{};
    // The save seams are static members, so replacing the map and player objects above leaves them
    // set; they are cleared here on their own.
    Game_Map::SaveSeam = {};
    Game_Player::SaveSeam = {};
    SaveSlots = SaveCache{};
    // Replacing the manager deletes every kit sound.
    ::SoundManager = sound::SoundManager{};

    // The pictures, their image table and the cached images (a game run before in this process
    // leaves them loaded).
    Pictures.Clear(1);
    // The old list runs Clear(1) before a fresh PictureList replaces it.
    Pictures = PictureList{};
    PictureImages = PictureImageTable{};
    // The image cache is emptied only after the pictures and their image table have been replaced.
    ClearImageCache();
    PictureReleaseCandidates.clear();
    PictureReleasedBy.clear();
    KnownPictureFiles.clear();
    PictureLayersInUse = 0;
    PictureOrderDirty = 0;
    PictureDrawOrder.clear();

    // The save buffer.
    SaveBuffer::Release();
    // The save-read state goes back to the current body version with UTF-8 strings, so a later
    // read does not inherit an older save's form.
    SaveReadError = 0;
    SaveBodyVersion = kCurrentSaveBodyVersion;
    SaveStringsUtf8 = true;
}

}  // namespace ruvo_test
