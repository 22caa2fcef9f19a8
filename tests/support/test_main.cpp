#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio/midi_synth.h"

int main(int argc, char** argv) {
    // Tests never open a window or an audio device.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // MIDI loads the small General MIDI soundfont, not the large one Debian may prefer.
    kit::SetMidiSystemSoundFonts({"/usr/share/sounds/sf2/TimGM6mb.sf2"});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
