#pragma once
// Start-up: from the command line to a started kit with the game's window, the loading screen,
// the loaded Game.dat and databases. The entry point (entry_point.h) fixes the game folder,
// runs StartUp, then the run loop and shutdown.
//
// Main thread only; everything here runs once.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_key_file.h"
#include "common/globals.h"

// Values start-up sets for the rest of the program (TileSize, with the screen's settings, and
// TestOptionBits and MidiEnabled are in common/globals.h).
extern int UseDebugWindow;    // 1 with the option "Use_Debug_Window"
extern int MainWindowHandle;  // the kit's id of the main window, 0 before it opens
// True after start-up found neither the data archive nor the data folder: the folder holds no
// game, so shutdown leaves no Game.ini there.
extern bool GameFolderHoldsNoGame;

// The player's own options of the command line. Every other argument is ignored except the
// first one that is no option or option value and does not begin with "-": the game folder.
struct CommandLineOptions {
    int testPlay = 0;                       // "Test_Of_Main"
    int useDebugWindow = 0;                 // "Use_Debug_Window"
    std::optional<std::string> dataFolder;  // "-f NAME": "NAME/"
    std::optional<std::string> basic;       // "-basic NAME": "NAME/"
    std::optional<std::string> basic2;      // "-basic2 NAME": "NAME/"
    std::optional<std::string> gameFolder;  // as given; never a token beginning with "-"
    bool help = false;                      // "--help" or "-h"
    bool version = false;                   // "--version"
    std::string commandLine;                // the arguments other than the game folder, by spaces
};
// Options are whole arguments, case-sensitive; an option that needs a value and stands last is
// ignored; empty arguments are skipped.
CommandLineOptions ParseCommandLine(const std::vector<std::string>& arguments);

// The texts of the command line's "--help" and "--version", and the usage line that follows a
// refusal for want of game data, each ending in a line break.
std::string_view UsageLine();
std::string UsageText();
std::string VersionText();
// What the player says on standard error when it finds no display (kit::DisplayFound).
std::string NoDisplayText();

// The interface language from the locale (LC_ALL, LC_MESSAGES, LANG, the first one set): 0 for
// a language that begins "ja", else 1.
int UiLanguageFromLocale();
// The English name of the locale's language ("Japanese", "English", ...); "" when none is set.
std::string SystemLanguageFromLocale();
// After Game.dat has set the game's interface language: English when SystemLanguageName names a
// language other than Japanese.
void ApplyLocaleLanguage();

// The game folder's length in UTF-16 units from which start-up refuses to run.
inline constexpr size_t kMaxGameFolderUnits = 210;

// What start-up keeps for the archive registration after the kit started. The key string and
// the key material are secrets of the game: never logged or shown.
struct ArchiveSetUp {
    int formatNumber = 0;
    std::string keyString;
    ArchiveKeyMaterial keyMaterial{};
};
extern ArchiveSetUp StartUpArchives;

// The values fixed from Game.dat for the screen and the clock, each held to a working range:
// the tile size (16, 32, 40, 48; else 32), the pixel scale (1 or more, small enough that the
// drawing stays within kMaxImageSide each way and twice a 3840 x 2160 screen in all), the game
// screen (1 or more each way, absurd sizes replaced by 640 x 480), and the ticks per frame (1 or
// more).
struct ScreenSettings {
    int tileSize = 32;
    int scale = 1;
    int width = 640;   // drawing size: game screen x scale
    int height = 480;
    int ticksPerFrame = 1;
};
ScreenSettings ScreenSettingsFromGameInfo();

// The window's extend rate at start: Start_Window_Scale[x0.1] when above 0, else the Game.dat
// short 22 (0 counts as 1000), in thousandths; lowered so the window fits the usable desktop.
double StartWindowExtendRate(int usableWidth, int usableHeight);

// The first half of start-up: the command line to a loaded Game.dat. The game folder must be
// set (kit::SetGameFolder) and `ArchiveMode` decided. 0, or -1 after a refused start (its
// message was shown; shutdown follows), or kStartUpEnded when the game folder's path is too
// long (the process was ended at once, before anything that shutdown would release), or
// kStartUpStopped.
//
// Both halves look between their steps for a stop signal (kit::StopRequested) and then return
// kStartUpStopped at once: shutdown follows, as after closing the window
// in play. A message box that the stop closed counts as answered by its close button.
inline constexpr int kStartUpEnded = -2;
inline constexpr int kStartUpStopped = -3;
int StartUpGameData(const CommandLineOptions& options);
// The second half: the screen, Game.ini, the kit's start, the loading screen, fonts, archives,
// databases. 0, or -1 when the kit cannot start (its message was shown), or kStartUpStopped.
int StartUpWindow();

// The network download's clean-up at start: files left in "_NetDownloadData" are moved into the
// data folder (in download_job.cpp).
void DeleteDownloadFolder();
