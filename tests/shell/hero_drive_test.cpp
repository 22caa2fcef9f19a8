// The player on the sample game, driven frame by frame without a display: the arrow keys walk
// the hero, and the confirm key starts nothing where there is no event.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "common/process_exit.h"
#include "display/picture_list.h"
#include "gamedata/common_event.h"
#include "gamedata/database.h"
#include "gamedata/database_file.h"
#include "gamedata/game_info.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/files/game_folder.h"
#include "platform/input/input_source.h"
#include "platform/system/clock.h"
#include "shell/frame_stats.h"
#include "shell/run_loop.h"
#include "shell/save_cache.h"
#include "state/run_state.h"
#include "state/save_game.h"
#include "state/system_state.h"
#include "state/variable_store.h"
#include "support/error_recorder.h"
#include "support/fake_clock.h"
#include "support/fake_input.h"
#include "support/idle_scene.h"
#include "support/sample_game_drive.h"
#include "support/sample_game_writer.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace {

class HeroDriveTest : public ruvo_test::SampleGameDrive {};

TEST_F(HeroDriveTest, TheArrowKeysWalkTheHeroThroughTheFrames) {
    LoadDatabases(false);
    BuildDatabaseNameIndex();
    int32_t startX = -1, startY = -1, afterRightX = -1;
    int16_t afterRightDirection = 0;
    scene_.onFrame = [&](int frame) {
        clock_.AdvanceMs(17);  // a frame's time passes
        if (frame == 2) {
            startX = Player.x;
            startY = Player.y;
            input_.Hold(kit::kKeyRight);
        }
        if (frame == 100) {
            afterRightX = Player.x;
            afterRightDirection = Player.direction;
            input_.Hold(kit::kKeyRight, false);
            input_.Hold(kit::kKeyDown);
        }
        if (frame == 200) CurrentRun.RunMode = -1;
    };
    RunGame(scene_);

    EXPECT_EQ(startX, 20);  // the start position, tile (10, 7)
    EXPECT_EQ(startY, 14);
    EXPECT_GE(afterRightX, startX + 2);
    EXPECT_EQ(afterRightDirection, 6);
    EXPECT_GE(Player.y, startY + 2);
    EXPECT_EQ(Player.direction, 2);
    // The followers stand on the start cell: the party does not follow until asked to.
    EXPECT_EQ(Player.Followers[0].x, startX);
    EXPECT_EQ(Player.stepHistory.size(), 100u);
}

}  // namespace
