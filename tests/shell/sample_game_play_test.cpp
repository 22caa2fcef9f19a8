// The bundled sample game played through as a person would, without a display: the keys are
// pressed in answer to what the game shows (a message waits for confirm, a choice for the
// cursor and confirm, the hero walks until it stands where it should), through the opening,
// a talk with a choice, the door to the second map and the book that saves the game. The save
// it writes is read back from its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "display/message_window.h"
#include "gamedata/database_file.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/input/keyboard.h"
#include "platform/render/window.h"
#include "shell/map_scene.h"
#include "shell/run_loop.h"
#include "shell/save_cache.h"
#include "state/run_state.h"
#include "state/save_game.h"
#include "state/variable_access.h"
#include "support/sample_game_drive.h"
#include "support/sample_game_writer.h"

namespace {

using ruvo_test::WatchedMapScene;

class SampleGamePlayTest : public ruvo_test::SampleGameDrive {
protected:
    void SetUp() override {
        SampleGameDrive::SetUp();
        ASSERT_TRUE(ruvo_test::WritePlayableSampleGame(folder_.Path()));
    }
};

bool WindowUp() {
    return (ActiveMessageWindow != nullptr && ActiveMessageWindow->Open != 0) ||
           (ActiveChoiceWindow != nullptr && ActiveChoiceWindow->Open != 0);
}

TEST_F(SampleGamePlayTest, PlaysThroughToTheSaveItWrites) {
    using namespace ruvo_test;
    LoadDatabases(false);
    BuildDatabaseNameIndex();
    kit::SetGraphMode(640, 480, 32);
    WatchedMapScene scene;

    enum class Goal { kOpening, kToVillager, kTalk, kToDoorColumn, kThroughDoor, kToBook, kRead, kDone };
    Goal goal = Goal::kOpening;
    int held = -1;          // the key held down, -1 none
    int tapped = -1;        // a key pressed this frame, let go the next
    int quietFrames = 0;    // frames in a row without a window
    bool choseLibrary = false, sawChoice = false, sawTransition = false;
    int lastWindowFrame = -100;
    int32_t lastX = -1, lastY = -1;
    int stillFrames = 0;
    const std::string save = folder_.Path() + "/Save/SaveData01.sav";

    const auto hold = [&](int key) {
        if (held == key) return;
        if (held != -1) input_.Hold(held, false);
        held = key;
        if (key != -1) input_.Hold(key);
    };
    scene.onFrame = [&](int frame) {
        clock_.AdvanceMs(17);
        if (tapped != -1) {
            input_.Hold(tapped, false);
            tapped = -1;
            return;
        }
        const auto tap = [&](int key) {
            hold(-1);
            input_.Hold(key);
            tapped = key;
        };
        sawTransition = sawTransition || CurrentRun.TransitionRunning != 0;
        // A window up: answer it (the choice: the second line), every few frames.
        if (WindowUp()) {
            hold(-1);
            quietFrames = 0;
            if (frame - lastWindowFrame < 8) return;
            lastWindowFrame = frame;
            if (ActiveChoiceWindow != nullptr && ActiveChoiceWindow->Open != 0) {
                sawChoice = true;
                if (!choseLibrary) {
                    tap(kit::kKeyDown);
                    choseLibrary = true;
                    return;
                }
            }
            tap(kit::kKeyZ);
            return;
        }
        ++quietFrames;
        // The hero has stood on one spot for a while with a direction held.
        const auto Blocked = [&] {
            const bool same = Player.x == lastX && Player.y == lastY && !Player.IsMoving();
            stillFrames = same ? stillFrames + 1 : 0;
            lastX = Player.x;
            lastY = Player.y;
            return stillFrames > 15;
        };
        switch (goal) {
            case Goal::kOpening:
                if (GetVariable(2000000) == 1 && quietFrames > 20) goal = Goal::kToVillager;
                break;
            case Goal::kToVillager:
                // Down until the villager stops the hero.
                hold(kit::kKeyDown);
                if (Blocked() && Player.y > 2 * 7) {  // moved from the start (10, 7), then stopped
                    hold(-1);
                    goal = Goal::kTalk;
                }
                break;
            case Goal::kTalk:
                if (GetVariable(2000002) == 0) {
                    if (frame % 10 == 0) tap(kit::kKeyZ);
                } else if (quietFrames > 10) {
                    goal = Goal::kToDoorColumn;
                }
                break;
            case Goal::kToDoorColumn:
                // The hero steps by half tiles: left to the door's column, back should it pass.
                if (Player.x > 2 * kSampleDoorX) {
                    hold(kit::kKeyLeft);
                } else if (Player.x < 2 * kSampleDoorX) {
                    hold(kit::kKeyRight);
                } else {
                    hold(-1);
                    if (!Player.IsMoving()) goal = Goal::kThroughDoor;
                }
                break;
            case Goal::kThroughDoor:
                if (CurrentMap.MapId == 1 && !sawTransition) break;
                if (CurrentMap.MapId == 1 && CurrentRun.TransitionRunning == 0 && quietFrames > 10) {
                    hold(-1);
                    goal = Goal::kToBook;
                } else if (CurrentMap.MapId == 0) {
                    hold(kit::kKeyDown);
                }
                break;
            case Goal::kToBook:
                // Up until the desk's book stops the hero.
                hold(kit::kKeyUp);
                if (Blocked() && Player.y < 2 * kSampleHouseStartY) {
                    hold(-1);
                    goal = Goal::kRead;
                }
                break;
            case Goal::kRead:
                if (!std::filesystem::exists(save)) {
                    if (frame % 10 == 0) tap(kit::kKeyZ);
                } else if (quietFrames > 10) {
                    goal = Goal::kDone;
                    CurrentRun.RunMode = -1;
                }
                break;
            case Goal::kDone: break;
        }
        if (frame > 6000) CurrentRun.RunMode = -1;  // lost: the checks below say where
    };
    RunGame(scene);

    EXPECT_EQ(goal, Goal::kDone) << "stopped at goal " << static_cast<int>(goal) << ", hero at (" << Player.x / 2
                                 << ", " << Player.y / 2 << ") on map " << CurrentMap.MapId;
    EXPECT_TRUE(sawChoice);
    EXPECT_TRUE(sawTransition);
    ASSERT_TRUE(std::filesystem::exists(save));
    // The save as its file holds it, read afresh.
    SaveSlots = SaveCache{};
    EXPECT_EQ(ReadSaveSlotVariable(1, 2000000, kDefaultSaveBaseName), 1);  // the opening ran
    EXPECT_EQ(ReadSaveSlotVariable(1, 2000001, kDefaultSaveBaseName), 2);  // "The library"
    EXPECT_EQ(ReadSaveSlotVariable(1, 2000002, kDefaultSaveBaseName), 1);  // one talk
    for (const auto& e : errors_.errors()) ADD_FAILURE() << e.line1 << " / " << e.line2 << " / " << e.line3;
}

}  // namespace
