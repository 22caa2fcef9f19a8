// The sample game's start map as the run loop draws and presents it, without a display: the
// tile layers with the water autotile and the roof above the hero, the hero, and the sky
// background, compared with a golden frame.
#include <gtest/gtest.h>

#include <functional>

#include "gamedata/database_file.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "shell/map_scene.h"
#include "shell/run_loop.h"
#include "state/run_state.h"
#include "support/image_fixtures.h"
#include "support/sample_game_drive.h"

namespace {

using ruvo_test::WatchedMapScene;

class SampleFrameTest : public ruvo_test::SampleGameDrive {};

TEST_F(SampleFrameTest, TheStartMapLooksAsBefore) {
    LoadDatabases(false);
    BuildDatabaseNameIndex();
    kit::SetGraphMode(640, 480, 32);
    kit::Image presented;
    WatchedMapScene scene;
    scene.onFrame = [&](int frame) {
        clock_.AdvanceMs(17);
        if (frame == 6) {  // the frame before was drawn and presented whole
            presented = kit::ReadPresentedFrame();
            CurrentRun.RunMode = -1;
        }
    };
    RunGame(scene);

    ASSERT_EQ(presented.width, 640);
    ASSERT_EQ(presented.height, 480);
    EXPECT_TRUE(ruvo_test::CompareGoldenImage(presented, "sample_game_start", 1));
    for (const auto& e : errors_.errors()) ADD_FAILURE() << e.line1 << " / " << e.line2 << " / " << e.line3;
}

}  // namespace
