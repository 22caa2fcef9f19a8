#pragma once
// The plain-value global objects of the player: names, paths, texts and the small lists and
// maps that several subsystems share. All are defined in common/globals.cpp (their construction
// order is in common/construction_order.h); the values noted are those before the entry point runs.
// Main thread only, unless a reader says otherwise.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

extern std::string DataFolderName;             // "Data/"; the command line may replace it
extern std::string ArchiveExtension;           // ".ruvo"; handed to the archive layer without the dot
extern std::string BasicDataFolderName;        // "BasicData/"; replaced by the chosen folder
extern std::u16string BasicDataFolderNameW;    // the UTF-16 twin of BasicDataFolderName
extern std::string GameFolder;                 // ""
extern std::string DataFolderPath;             // ""
extern std::vector<std::u16string> FontFiles;  // the game's private font files, in order added
extern std::string CommandLine;                // ""
extern std::string SystemLanguageName;         // ""
extern std::vector<int32_t> PictureWatchList;  // picture numbers traced in test play
extern std::vector<int32_t> ValWatchList;
extern std::string StartClipboardText;         // the clipboard's text at start-up
extern std::string Proxy;                      // Game.ini
extern std::string ProxyPort;                  // Game.ini
extern std::string GameClipboardText;          // what the game last wrote to the clipboard string
extern std::string FreeSystemText;
extern std::string NextBoot_BasicFolder;       // Game.ini
extern std::string IconFolder;
extern std::vector<std::u16string> BasicFolderCandidates;

// The archives registered at start-up. A mounted image lies inside one of the buffers, which
// own it; the buffers are freed only after every image was released.
extern std::vector<std::string> PreloadedArchivePaths;    // UTF-8 paths
extern std::vector<std::byte*> MountedArchiveImages;
extern std::vector<std::vector<std::byte>> ArchiveImageBuffers;

extern std::map<std::string, int32_t> CommonEventNameIndex;  // common-event name -> index
extern std::map<std::string, int32_t> CommonFileIndex;       // ".common" file -> first index

// The name index of one database: type name -> type number, and per type the data names and
// the item names -> their numbers.
struct DatabaseNames {
    std::map<std::string, int32_t> types;
    std::vector<std::map<std::string, int32_t>> dataNames;
    std::vector<std::map<std::string, int32_t>> itemNames;
};
// By database: 0 the variable database, 1 the system database, 2 the user database.
extern std::array<DatabaseNames, 3> DatabaseNameIndex;

extern std::vector<std::vector<int32_t>> VariableDbItemKinds;     // per type, per item: 1 number, 2 string
extern std::vector<std::vector<int32_t>> VariableDbItemDefaults;  // per type, per item
extern std::u16string DebugLogText;
// Set when the debug log changed since the debug window (shell/debug_window.h) last showed it;
// the frame then refreshes the window.
extern uint8_t DebugLogChanged;  // 0
extern uint8_t DebugWindowOpen;  // 1 while the debug window exists; 0

// The locale strings of the code pages that data files may be written in, by code-page index;
// the number after the "." is the Windows code page. Entries 7 to 9 are empty.
extern const std::array<std::string, 10> LocaleNames;

extern std::vector<int32_t> VariableDbRowCounts;  // per type, as loaded

// Index into LocaleNames of the code page of legacy (non-UTF-8) strings: 1 until Game.dat sets it.
extern int CodePageIndex;

// The screen and frame settings that start-up fixes from Game.dat and Game.ini and everything
// reads: the drawing size in pixels (the game screen times ScreenScale), the pixel scale (1 or
// more), the sixtieths of a second per game frame (1 at 60 frames a second), the tile size and
// the frame skip of Game.ini.
extern int ScreenWidth;    // 640 until start-up sets it
extern int ScreenHeight;   // 480 until start-up sets it
extern int ScreenScale;    // 1 until start-up sets it
extern int TicksPerFrame;  // 1 until start-up sets it
extern int TileSize;       // pixels: 16, 32, 40 or 48; 32 until start-up sets it
extern int FrameSkip;      // Game.ini: 0..2; 0 until read

// The machine settings of Game.ini (shell/game_ini.h reads and writes the file), with their
// values before the file is read.
extern int SoftModeFlag;                  // -1 (unset) until read; 1 draws in software
extern int WindowModeFlag;                // 1 windowed, 0 full screen
extern int SeAndBgmMode;                  // key SEandBGM: 0 none, 1 sound effects, 2 music, 3 both
extern int ScreenShotFlag;                // 1
extern int F12_Reset;                     // 1
extern int Display_Number;                // 0: the display under the mouse; n: display n
extern int Old_DirectX_Use;               // 0
extern int ClipBoard_Use;                 // 1
extern int MainText_to_ClipBoard;         // 0
extern int SelectedText_to_ClipBoard_F2;  // 0
extern int DebugWindow_Width;             // -1
extern int DebugWindow_Height;            // -1
extern int StartWindowScale;              // key Start_Window_Scale[x0.1]: thousandths; 0 or less: none

// Set by start-up.
extern int TestOptionBits;  // bit 0: "Game_PosErrorStop.txt" lies in the game folder (test play); 0
extern int MidiEnabled;     // 1 after start-up unless the MIDI player cannot be had; 0

// Settings byte 18 of Game.dat, set at every run start: 1 draws scaled pictures with bilinear
// smoothing; 0 until then.
extern int SmoothDrawing;

// 1 while the editor runs the game for test play ("Test_Of_Main" on the command line), else 0.
extern int TestPlay;
