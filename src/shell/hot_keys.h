#pragma once
// The player's function keys and screenshots. HandleHotKeys runs once per frame after the frame
// (the main loop), and from the wait loops of the error box and the screenshot notice when F11
// or F12 is held:
//   F2   copy the topmost text picture's text (when Game.ini allows it)
//   F3   test play, or the debug window asked for on the command line: open or close it
//   F4   window sizes 1x, 2x ... that fit the usable area, then a frameless maximised window,
//        then 1x again; in full screen back to 1x
//   F5   frame skip 0, 1, 2, 0 ...
//   F7   test play: the picture list
//   F8   the information line on or off
//   F9   the cursor lock (where the game allows it); test play: the variable list
//   F11  full screen or back (test play: Shift+F11); test play alone: reload the edited data
//   F12  back to the title (unless Game.ini's F12_Reset is 0)
//   Print Screen (also Scroll Lock, Pause): a PNG screenshot in the game folder
// Game.dat's settings bytes 22 to 27 switch F4, F5, F8, F11 (outside test play), F12 and the
// screenshot off. A reset and a reload take effect at the end of the frame (`RunMode` 0 and
// `ReloadRequest`).
//
// Main thread only.
#include <optional>
#include <string>

#include "map/game_map.h"
#include "platform/render/window.h"
#include "platform/system/clock.h"

// The function keys of this frame. modal: called from a tool's own wait loop. Always -1.
int HandleHotKeys(bool modal);

// F4 in a window that is not maximised: the next whole-number scale for a game screen of
// width x height in a usable desktop area, from the window's current width rate; nullopt when
// the next scale does not fit (the window is then maximised without frame).
std::optional<int> NextWindowScale(double currentWidthRate, kit::ScreenSize usable, int width, int height);

// The screenshot's file name for a local time: "ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png".
std::string ScreenShotFileName(const kit::CalendarTime& time);

// Takes a screenshot of the current draw screen into the game folder, named after the local
// time; an existing file is never replaced (a second shot in the same second gets "_2", "_3"
// ... before ".png"). The file's name within the game folder, or nullopt when it could not be
// written.
std::optional<std::string> SaveScreenShot(const kit::CalendarTime& time);

// The local time screenshots are named after; tests replace it.
using LocalTimeFunction = kit::CalendarTime (*)();
inline LocalTimeFunction ScreenShotClock = nullptr;  // nullptr: the wall clock's local time

// Called by F11 when set: the reload of the edited data (the map's; tests may count calls in
// its place).
inline void (*ReloadTestPlayData)() = &ReloadGameDataForTestPlay;

// Forgets the restore-pending flag, as in a fresh process. For tests.
void ResetHotKeysForTest();
