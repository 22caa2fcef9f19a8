#pragma once
// Test movies made with FFmpeg's own encoders: solid-colour frames whose colour tells the
// frame's number, with a steady tone.
#include <cstdint>
#include <string>

namespace ruvo_test {

enum class MovieForm {
    kTheoraVorbis,  // Ogg (.ogv): Theora picture, Vorbis sound
    kMpeg1Mp2,      // MPEG program stream (.mpg): MPEG-1 picture, MP2 sound
};

struct MovieSpec {
    MovieForm form = MovieForm::kTheoraVorbis;
    int width = 64;
    int height = 48;
    int frames = 90;
    int fps = 30;
    bool sound = true;
    double toneHz = 440.0;
    double toneLevel = 0.5;  // peak, of full scale
    // MPEG only: from this frame on the sound is mono, made by a second encoder into the same
    // stream, as in a movie whose sound changes its form in mid-stream; -1 stereo throughout.
    int monoSoundFromFrame = -1;
    // Pictures full of detail that moves from frame to frame (for timing the decoders) in
    // place of the solid colours.
    bool textured = false;
    // The picture's bit rate in bits a second; 0: a fixed high quality instead.
    int64_t bitRate = 0;
};

// Writes the movie to `path`; false when an encoder or the muxer fails.
bool WriteTestMovie(const std::string& path, const MovieSpec& spec);

// The colour of frame n (0xRRGGBB): red tells n / 10, green n % 10, in steps of 20.
uint32_t TestMovieColour(int frame);
// The frame number a decoded colour tells; -1 when it tells none.
int TestMovieFrameOf(uint32_t argb);

}  // namespace ruvo_test
