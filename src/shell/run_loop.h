#pragma once
// The run loop: the game runs in runs, each one life of the game from its title. A run start
// replaces every per-run object by a fresh one and reads again the game data that may have
// changed (Game.dat, CommonEvent.dat, the databases, TileSetData.dat); then the scene's mode
// table is driven while `RunMode` (of `CurrentRun`) is 1. `RunMode` 0 starts the next run, -1
// quits; a window that is gone (closed, SIGINT, SIGTERM) quits too.
//
// `ShutDown` releases everything in a fixed order, writes Game.ini and ends the process through
// EndProcess (common/process_exit.h) with the given exit status: 0 for a game that quit or was
// closed, 1 after a refused start; with a test's exit hook installed it returns instead, with
// the image cache empty and `RunMode` -1, so that a start that follows in the same process
// finds no freed graph cached and holds its reports as a new process does. It runs once: a
// second call (from a path reached while shutting down) returns at once.
//
// Main thread only.
#include <cstdint>

#include "common/globals.h"
#include "shell/frame_scene.h"

// SmoothDrawing (settings byte 18 of Game.dat), which the run start sets, is in
// common/globals.h.

// Settings byte 19 of Game.dat: the game goes on while its window is inactive.
extern int RunInBackground;
// 1 once ShutDown has begun; the main window's hook then ignores the close request.
extern int ShuttingDown;

// Runs the game in runs, starting with the first, until it quits or the window is gone; then
// flushes pending save writes and returns true. When CommonEvent.dat cannot be loaded at a run
// start it shuts down itself with exit status 1 and returns false.
bool RunGame(FrameScene& scene);

// One run start. firstRun: the run that follows start-up (the loading screen is already in,
// the databases already loaded outside test play). False when the run could not start
// (CommonEvent.dat failed; ShutDown has run with exit status 1).
bool StartRun(FrameScene& scene, bool firstRun);

// Ends what the running game opened, while the kit and the run's variables are still there:
// every interpreter's string-input box closes as a cancellation (the main interpreter's chain,
// the parallel common events', the map events'; those two go) and a pending abort is dropped.
// StartRun runs it before it replaces the run's objects, ShutDown before the kit shuts down.
void EndRunningGame();

// Points each of the three databases at all three.
void LinkDatabases();

// The exit status of a start that was refused, before or at a run start.
inline constexpr int kRefusedExitStatus = 1;
void ShutDown(int exitStatus = 0);

// Lets ShutDown run again, as in a fresh process. For tests.
void ResetShutDownForTest();
