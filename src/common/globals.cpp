// The definitions of common/globals.h's objects, with their values before the entry point runs.
#include "common/globals.h"

#include "common/construction_order.h"

// Plain numbers: constant-initialised, so they hold their values before any object is built.
int CodePageIndex = 1;  // the Japanese code page
// The screen defaults are 640 by 480 at scale 1 with 32-pixel tiles. As plain ints they need no
// construction order, so any global constructor may read them.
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
// Windowed mode is on by default, while the soft-mode flag alone starts at -1 to tell "not read"
// from either setting.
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

// All class-type globals from here to DebugLogText share one priority. Within this translation
// unit they are built top to bottom and destroyed bottom to top.
[[gnu::init_priority(kConstructCommonGlobals)]] std::string DataFolderName = "Data/";
[[gnu::init_priority(kConstructCommonGlobals)]] std::string ArchiveExtension = ".ruvo";
[[gnu::init_priority(kConstructCommonGlobals)]] std::string BasicDataFolderName = "BasicData/";
[[gnu::init_priority(kConstructCommonGlobals)]] std::u16string BasicDataFolderNameW = u"BasicData/";
[[gnu::init_priority(kConstructCommonGlobals)]] std::string GameFolder;
[[gnu::init_priority(kConstructCommonGlobals)]] std::string DataFolderPath;
[[gnu::init_priority(kConstructCommonGlobals)]] std::vector<std::u16string> FontFiles;
[[gnu::init_priority(kConstructCommonGlobals)]] std::string CommandLine;
[[gnu::init_priority(kConstructCommonGlobals)]] std::string SystemLanguageName;
[[gnu::init_priority(kConstructCommonGlobals)]] std::vector<int32_t> PictureWatchList;
[[gnu::init_priority(kConstructCommonGlobals)]] std::vector<int32_t> ValWatchList;
[[gnu::init_priority(kConstructCommonGlobals)]] std::string StartClipboardText;
[[gnu::init_priority(kConstructCommonGlobals)]] std::string Proxy;
[[gnu::init_priority(kConstructCommonGlobals)]] std::string ProxyPort;
[[gnu::init_priority(kConstructCommonGlobals)]] std::string GameClipboardText;
[[gnu::init_priority(kConstructCommonGlobals)]] std::string FreeSystemText;
[[gnu::init_priority(kConstructCommonGlobals)]] std::string NextBoot_BasicFolder;
[[gnu::init_priority(kConstructCommonGlobals)]] std::string IconFolder;
[[gnu::init_priority(kConstructCommonGlobals)]] std::vector<std::u16string> BasicFolderCandidates;
[[gnu::init_priority(kConstructCommonGlobals)]] std::vector<std::string> PreloadedArchivePaths;
[[gnu::init_priority(kConstructCommonGlobals)]] std::vector<std::byte*> MountedArchiveImages;
[[gnu::init_priority(kConstructCommonGlobals)]] std::vector<std::vector<std::byte>> ArchiveImageBuffers;
[[gnu::init_priority(kConstructCommonGlobals)]] std::map<std::string, int32_t> CommonEventNameIndex;
[[gnu::init_priority(kConstructCommonGlobals)]] std::map<std::string, int32_t> CommonFileIndex;
// Three name indexes, one per database, each empty until its data is loaded.
[[gnu::init_priority(kConstructCommonGlobals)]] std::array<DatabaseNames, 3> DatabaseNameIndex;
[[gnu::init_priority(kConstructCommonGlobals)]] std::vector<std::vector<int32_t>> VariableDbItemKinds;
[[gnu::init_priority(kConstructCommonGlobals)]] std::vector<std::vector<int32_t>> VariableDbItemDefaults;
[[gnu::init_priority(kConstructCommonGlobals)]] std::u16string DebugLogText;
// Built at its own later priority, not with the other common globals. Indexes 0 and 1 hold the
// same locale, so either code-page index selects code page 932.
[[gnu::init_priority(kConstructLocaleNames)]] const std::array<std::string, 10> LocaleNames = {
    "jpn_jpn.932", "jpn_jpn.932", "KOR_KOR.949", "cht_hkg.950", "chs_chn.936",
    "ENU_USA.1252", "DEU_DEU.1252", "", "", "",
};
// Built at kConstructRowCounts, after the database, map and player objects, though it is declared
// with the other lists.
[[gnu::init_priority(kConstructRowCounts)]] std::vector<int32_t> VariableDbRowCounts;
