#pragma once
// The player's entry: fixes the game folder from the command line, runs start-up, the game's
// runs and shutdown. Returns the process's exit status when shutdown returns (a test's process
// exit hook is installed); otherwise shutdown ends the process.
//
// SIGINT and SIGTERM end the player as closing its window does, also during start-up and
// while a message box is up (the box is closed).
//
// Exit status: 0 after a game that ran or was stopped; 1 after a refused start (a folder path too long, no
// game data, archives of mixed or unknown kinds, no readable Game.dat, a kit that cannot
// start, a CommonEvent.dat that cannot be loaded at a run start), so that the refusal is not
// reported as success.
#include <string>
#include <vector>

// Runs RunPlayer on a thread with a large stack of its own (platform/system/large_stack.h);
// the calling thread only waits.
int PlayerMain(int argc, char** argv);

// PlayerMain with the arguments after the program name.
int RunPlayer(const std::vector<std::string>& arguments);
