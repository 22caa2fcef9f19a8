#pragma once
// The bundled sample game: a small game folder made with the writers of every data format, the
// one that the README's run command plays. It grows as the player learns to show more.
#include <string>

namespace ruvo_test {

// The start map's music, below the data folder.
inline constexpr const char* kSampleMusicFile = "BGM/SampleTune.wav";

// Writes the sample game below `folder` (a host path; created when missing): Data/BasicData with
// Game.dat, the three databases (the system database holding the map list and the start
// position), CommonEvent.dat and TileSetData.dat, a tile-set image, one map and its music. False when a file
// cannot be written.
bool WriteSampleGame(const std::string& folder);

// Gives the sample game below `folder` the system database's types 8 to 12, type 12 holding the
// colours of the string-input box (rows 10 to 12: text, back, line as red, green, blue).
bool AddStringInputColours(const std::string& folder);

// The sample game that the README's run command plays: the game above with a minute of play in
// it. An opening (a chime, the title picture shown and moved, a message that names the keys), a
// villager to talk to (text codes, and a choice whose answer changes the next line), a sign, a
// door (hero touch, with a transition) to a second map, and on that map a book that saves the
// game in slot 1 with the save command and says so. Variables: V1 the villager's answer (1 or
// 2), V2 the talks so far, V0 1 once the opening has run.
bool WritePlayableSampleGame(const std::string& folder);

// Where the playable sample game puts its people and things, in tiles.
inline constexpr int kSampleVillagerX = 10, kSampleVillagerY = 10;
inline constexpr int kSampleSignX = 13, kSampleSignY = 7;
inline constexpr int kSampleDoorX = 8, kSampleDoorY = 13;
inline constexpr int kSampleBookX = 5, kSampleBookY = 3;
inline constexpr int kSampleHouseStartX = 5, kSampleHouseStartY = 7;

}  // namespace ruvo_test
