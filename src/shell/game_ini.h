#pragma once
// `Game.ini`: the player's machine settings in the game folder (drawing and window mode, sound
// on or off, frame skip, the download proxy, the screenshot and reset keys, the monitor, the
// clipboard permissions, the debug window's size, the starting window scale and a BasicData
// folder for the next start). One process-wide variable per key, named after it.
//
// The `Start` key is a crash marker: start-up writes 1 just before the kit starts and 0 once it
// runs, so a 1 found at the next start means that the previous start failed.
//
// The file is outside input: a key is found at its first "key=" anywhere in the text, a number
// is read from the start of the value (no digits give 0), and a value never reaches past the end
// of its line. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/globals.h"

// The settings themselves (SoftModeFlag, WindowModeFlag, SeAndBgmMode, ... and Proxy,
// ProxyPort, NextBoot_BasicFolder, FrameSkip) are declared in common/globals.h, where every
// layer reads them; this file fills them and writes them back.

// The file's path: the game folder + "Game.ini".
std::string GameIniPath();

// Reads the settings from the text of a Game.ini. The five outputs may be null: `Start`,
// `SoftModeFlag`, `WindowModeFlag` (and with it `SEandBGM`) and `FrameSkip` are read only into
// the outputs given; every other key always updates its setting. A key that is absent gives its
// default.
void ParseGameIniText(std::string_view text, int* start, int* softMode, int* windowMode,
                      int* seAndBgm, int* frameSkip);

// `ReadGameIni`: ParseGameIniText of the file, read through the kit's file functions; a file
// that cannot be read counts as empty.
void ReadGameIni(int* start, int* softMode, int* windowMode, int* seAndBgm, int* frameSkip);
// The largest Game.ini that ReadGameIni reads (the player writes a few hundred bytes); a larger
// file is damaged, and reads as no file at all, before a byte of it is held.
inline constexpr int64_t kMaxGameIniBytes = 1 << 20;

// The whole text that WriteGameIni writes, with every line feed already written as CR LF.
std::string FormatGameIniText(int start, int frameSkip);

// `WriteGameIni`: writes the whole file with `start` and `frameSkip` as given and every other
// value from its setting. An unset SoftModeFlag is first read from the old file. The file is
// written to a temporary file and renamed over the old one, so a failed write never leaves it
// half written. On failure shows the "cannot write" box and returns false; the box is not shown
// again while the same file keeps failing (until a write of it succeeds).
bool WriteGameIni(int start, int frameSkip);

// Removes what an interrupted WriteGameIni left in the game folder: its temporary files
// ("Game.ini.tmp" followed by the writer's process and attempt numbers). Other files stay.
void RemoveGameIniTemporaries();
