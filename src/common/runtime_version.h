#pragma once
// `RuntimeVersion`: the player's own version, as version x 100, the scale of the versions that
// game data carries (Game.dat's `EditorVersion` and `GameDataVersion`). The player implements
// the behaviour of game data up to this version; data saved by a newer editor brings a warning.
// Constant-initialised, so it holds its value during static initialisation; start-up may set it.
extern int RuntimeVersion;
