#pragma once
// The effects of a picture (PictureSlot::SetEffect, declared with the record): what is shared
// with the rest of the picture code.
#include <cstdint>

// The kit volume (0 to 10000) of a movie picture whose volume is `percent`, after the BGM
// master volume: 10000 - (100 - percent x master / 100)^3 / 100.
int PictureMovieVolume(int32_t percent);
