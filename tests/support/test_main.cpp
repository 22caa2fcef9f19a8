#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio/midi_synth.h"

namespace {

// In a sharded run (GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX set) gtest has picked this process's
// tests before it sets up the environments. The children some tests start from this binary, to
// run one named test each, must run that test and not pick their own share of one.
class EndSharding : public ::testing::Environment {
public:
    void SetUp() override {
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Tests never open a window or an audio device.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // MIDI loads the small General MIDI soundfont, not the large one Debian may prefer.
    kit::SetMidiSystemSoundFonts({"/usr/share/sounds/sf2/TimGM6mb.sf2"});
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new EndSharding);
    return RUN_ALL_TESTS();
}
