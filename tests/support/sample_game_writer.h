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

}  // namespace ruvo_test
