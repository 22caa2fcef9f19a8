#pragma once
// Three services of start-up and of every run start: the window title with its start-up gauge,
// the loading screen (two images named by Game.dat, a progress bar, fades), and the registration
// of the game's archives with the archive layer. Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/archive_key_file.h"

// -1 no archive files, 1 archives present, 2 archives loaded whole into memory.
extern int ArchiveMode;
// 1 once every archive is registered (after the kit started).
extern int ArchivesReady;

// Step -1 sets the normal window title; steps 0 to 4 show the start-up gauge with that many of
// four parts done, and pump the window's messages once.
void UpdateWindowTitle(int step);
// The window title that UpdateWindowTitle(step) sets.
std::string WindowTitleText(int step);

// -1000 loads the loading images, -999 releases them, -100 to 199 draws one loading-screen
// picture and shows it; other values do nothing. Each call is noted in FrameCallLog
// (common/frame_call_log.h) as "ShowLoadingScreen <step>".
void ShowLoadingScreen(int step);
// The first loading image's name with every "<RANDn>" tag replaced by (value mod n) + 1; a
// number below 1 (or none) counts as 1.
std::string ExpandRandomTags(std::string_view name, uint32_t value);

// Mode -1 empties the archive lists; mode 0 registers the archives needed before the kit
// starts; mode 1 those after it started. Returns whether the last registration succeeded.
bool RegisterArchives(int mode, int formatNumber, const ArchiveKeyMaterial& keyMaterial,
                      std::string_view keyString, std::string_view extension);
// Registers one archive file (preloaded, or loaded whole and mounted in ArchiveMode 2).
bool PreloadArchiveFile(const std::string& path, int formatNumber, const ArchiveKeyMaterial& keyMaterial,
                        std::string_view keyString);
