#pragma once
// The player's entry: reads the command line, fixes the game folder and the interface language,
// finds the game data and runs the game. Returns the process's exit status.
int PlayerMain(int argc, char** argv);
