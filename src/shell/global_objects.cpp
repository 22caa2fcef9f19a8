// Every global object of the player is defined here, in one translation unit, because their
// construction order is fixed: within one unit C++ builds them in the order written (and
// destroys them in reverse), across units it gives no order at all. The order below is the
// player's own; do not reorder. The unit sits above every subsystem so it can see all types.
//
// Each object's contract is in the header of the subsystem that owns it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "display/font_cache.h"
#include "display/image_cache.h"
#include "display/mask_state.h"
#include "display/picture_list.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "state/input_state.h"
#include "shell/replay_record.h"
#include "shell/save_cache.h"
#include "sound/sound_manager.h"
#include "state/download_job.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_store.h"

// Plain numbers: constant-initialised, so they hold their values before any object is built.
int CodePageIndex = 1;  // the Japanese code page
int UiLanguage = 1;     // English
int ScreenWidth = 640;
int ScreenHeight = 480;
int ScreenScale = 1;
int TicksPerFrame = 1;
int TileSize = 32;
int FrameSkip = 0;
int TestPlay = 0;
int SmoothDrawing = 0;
int TestOptionBits = 0;
int MidiEnabled = 0;
uint8_t DebugLogChanged = 0;
uint8_t DebugWindowOpen = 0;
// Game.ini's settings.
int SoftModeFlag = -1;
int WindowModeFlag = 1;
int SeAndBgmMode = 3;
int ScreenShotFlag = 1;
int F12_Reset = 1;
int Display_Number = 0;
int Old_DirectX_Use = 0;
int ClipBoard_Use = 1;
int MainText_to_ClipBoard = 0;
int SelectedText_to_ClipBoard_F2 = 0;
int DebugWindow_Width = -1;
int DebugWindow_Height = -1;
int StartWindowScale = -1;

std::string DataFolderName = "Data/";
std::string ArchiveExtension = ".ruvo";
std::string BasicDataFolderName = "BasicData/";
std::u16string BasicDataFolderNameW = u"BasicData/";
std::string GameFolder;
std::string DataFolderPath;
std::vector<std::u16string> FontFiles;
std::string CommandLine;
std::string SystemLanguageName;
std::vector<int32_t> PictureWatchList;
std::vector<int32_t> ValWatchList;
std::string StartClipboardText;
std::string Proxy;
std::string ProxyPort;
std::string GameClipboardText;
std::string FreeSystemText;
std::string NextBoot_BasicFolder;
std::string IconFolder;
std::vector<std::u16string> BasicFolderCandidates;
std::vector<std::string> PreloadedArchivePaths;
std::vector<std::byte*> MountedArchiveImages;
std::vector<std::vector<std::byte>> ArchiveImageBuffers;
std::map<std::string, int32_t> CommonEventNameIndex;
std::map<std::string, int32_t> CommonFileIndex;
std::array<DatabaseNames, 3> DatabaseNameIndex;
std::vector<std::vector<int32_t>> VariableDbItemKinds;
std::vector<std::vector<int32_t>> VariableDbItemDefaults;
std::u16string DebugLogText;
ReplayRecord CurrentReplay;
VariableStore GameVariables;
const std::array<std::string, 10> LocaleNames = {
    "jpn_jpn.932", "jpn_jpn.932", "KOR_KOR.949", "cht_hkg.950", "chs_chn.936",
    "ENU_USA.1252", "DEU_DEU.1252", "", "", "",
};
ImageCache Images;
GameInfo CurrentGameInfo;
InputState CurrentInput;
Database SystemDatabase;
Database UserDatabase;
Database VariableDatabase;
std::vector<CommonEvent> CommonEvents(1);
Game_Map CurrentMap;
Game_Player Player;
std::vector<int32_t> VariableDbRowCounts;
SystemState CurrentSystemState;
RunState CurrentRun;
// The main interpreter goes before the run state, the variables and the map that it writes
// when it goes.
EventInterpreter MainInterpreter;
std::array<std::map<std::string, int>, 2> SoundFileNameMaps;
sound::SoundManager SoundManager;
FontCache Fonts;
// The picture and text code's own lists and maps come here, before Masks, when that code exists.
MaskState Masks;
PictureList Pictures;
DownloadJob CurrentDownload;
SaveCache SaveSlots;
