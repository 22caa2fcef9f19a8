// The player on the sample game without a display or a sound card: the start map's music, a WAV
// file named by the map's settings, starts with the map and is heard in the mix.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gamedata/database_file.h"
#include "platform/audio/sound.h"
#include "shell/run_loop.h"
#include "sound/sound_manager.h"
#include "state/run_state.h"
#include "support/sample_game_drive.h"

namespace {

class SoundDriveTest : public ruvo_test::SampleGameDrive {};

TEST_F(SoundDriveTest, TheStartMapPlaysItsWavMusic) {
    kit::SetSoundOutputManual();
    LoadDatabases(false);
    BuildDatabaseNameIndex();
    int32_t handle = 0;
    int playing = 0;
    float loudest = 0.0f;
    scene_.onFrame = [&](int frame) {
        if (frame < 5) return;
        handle = SoundManager.Bgm.CurHandle;
        playing = handle > 0 ? kit::CheckSoundMem(handle) : 0;
        // A tenth of a second of the mix, past the map's short fade-in.
        std::vector<float> block(2 * 4410);
        for (int i = 0; i < 3; ++i) kit::MixSoundBlock(block.data(), 4410);
        for (const float sample : block) loudest = std::max(loudest, std::fabs(sample));
        CurrentRun.RunMode = -1;
    };
    RunGame(scene_);

    EXPECT_GT(handle, 0);
    EXPECT_EQ(playing, 1);
    EXPECT_GT(loudest, 0.02f);  // the tune peaks at a fifth of full scale
    for (const auto& e : errors_.errors()) ADD_FAILURE() << e.line1 << " / " << e.line2 << " / " << e.line3;
}

}  // namespace
