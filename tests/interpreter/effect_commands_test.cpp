// Shake, scroll and effect commands: what each sets up for the frames that follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/globals.h"
#include "display/mask_state.h"
#include "display/picture_list.h"
#include "interpreter/interpreter_fixture.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "shell/debug_window.h"
#include "state/system_state.h"

namespace ruvo_test {
namespace {

class EffectCommandsTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        CurrentMap.Width = CurrentMap.Data.header.width = 40;
        CurrentMap.Height = CurrentMap.Data.header.height = 30;
        CurrentMap.Events[0].id = 1;
        CurrentMap.Events[1].id = 6;
        Pictures.Clear(0);
    }
    void TearDown() override {
        Pictures.Clear(0);
        PictureWatchList.clear();
        InterpreterTest::TearDown();
    }
    // Runs one command as map event 1's.
    void Run(EventCommand command) {
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({std::move(command)}));
        Frame(interpreter);
        lastWaitScroll_ = interpreter.waitScroll;
    }
    static EventCommand Effect(int32_t target, int32_t kind, std::vector<int32_t> numbers,
                               std::vector<std::string> strings = {}) {
        numbers.insert(numbers.begin(), target | (kind << 4));
        return MakeCommand(kCmdEffect, numbers, strings);
    }
    Game_Character& Event1() { return CurrentMap.Events[0]; }

    uint8_t lastWaitScroll_ = 0;
};

TEST_F(EffectCommandsTest, ShakeStartsOnItsAxisAndStopsEveryShakeOnlyWithTwo) {
    Run(MakeCommand(kCmdScreenShake, {0x034, 20}));  // vertical, speed 3, amplitude 4, 20 frames
    EXPECT_EQ(CurrentMap.shakeAmplitudeY, 16);
    EXPECT_EQ(CurrentMap.shakeSpeedY, 9);
    EXPECT_EQ(CurrentMap.shakeFramesY, 21);
    Run(MakeCommand(kCmdScreenShake, {0x155, 7}));  // horizontal
    EXPECT_EQ(CurrentMap.shakeFramesX, 8);

    Run(MakeCommand(kCmdScreenShake, {0x300, 5}));  // axis 3: nothing
    EXPECT_EQ(CurrentMap.shakeFramesX, 8);
    EXPECT_EQ(CurrentMap.shakeFramesY, 21);
    Run(MakeCommand(kCmdScreenShake, {0x200, 5}));
    EXPECT_EQ(CurrentMap.shakeFramesX, 0);
    EXPECT_EQ(CurrentMap.shakeFramesY, 0);
}

TEST_F(EffectCommandsTest, ScrollByTilesOrPixelsInQuarterPixelsAndWaitsOnlyWhenAsked) {
    Run(MakeCommand(kCmdScrollScreen, {0x100, 3, -2}));  // by tiles, wait
    EXPECT_EQ(CurrentMap.scrollDirX, 6);
    EXPECT_EQ(CurrentMap.scrollLeftX, 384);
    EXPECT_EQ(CurrentMap.scrollDirY, 8);
    EXPECT_EQ(CurrentMap.scrollLeftY, 256);
    EXPECT_EQ(lastWaitScroll_, 1);

    Run(MakeCommand(kCmdScrollScreen, {0x200, 3, 0}));  // by pixels, no wait
    EXPECT_EQ(CurrentMap.scrollLeftX, 12);
    EXPECT_EQ(lastWaitScroll_, 0);
}

TEST_F(EffectCommandsTest, ScrollBackToTheHeroStaysOnAMapThatDoesNotWrap) {
    CurrentMap.Width = 10;  // narrower than the screen's 20 tiles
    CurrentMap.ScrollX = 200;
    CurrentMap.ScrollY = 0;
    Player.x = 10;
    Player.y = 30;  // the view centre at y 496 px: scroll y 2 x (31 x 32 - 480) = 1024
    Run(MakeCommand(kCmdScrollScreen, {0x001}));
    EXPECT_EQ(CurrentMap.scrollDirX, 4);
    EXPECT_EQ(CurrentMap.scrollLeftX, 200);  // back to x 0
    EXPECT_EQ(CurrentMap.scrollDirY, 2);
    EXPECT_EQ(CurrentMap.scrollLeftY, 1024);

    // A map that wraps goes to the hero whatever its size: 2 x (11 x 32 - 640) = -576.
    CurrentMap.LoopsHorizontally = 1;
    Run(MakeCommand(kCmdScrollScreen, {0x001}));
    EXPECT_EQ(CurrentMap.scrollDirX, 4);
    EXPECT_EQ(CurrentMap.scrollLeftX, 776);
}

TEST_F(EffectCommandsTest, LockAndUnlockNeverWait) {
    Run(MakeCommand(kCmdScrollScreen, {0x102}));
    EXPECT_EQ(CurrentSystemState.ScreenScrollLocked, 1);
    EXPECT_EQ(lastWaitScroll_, 0);
    Run(MakeCommand(kCmdScrollScreen, {0x103}));
    EXPECT_EQ(CurrentSystemState.ScreenScrollLocked, 0);
    EXPECT_EQ(lastWaitScroll_, 0);
}

TEST_F(EffectCommandsTest, CharacterKindsStoreTheirValues) {
    SetV(1, 9);
    // Kind 15 reads its value as an operand (V1 = 9) and clamps it to 6.
    Run(Effect(1, 15, {0, -1, 0, 2000001}));
    EXPECT_EQ(Event1().moveSpeed, 6);
    // Kind 9 with 5 is no direction.
    Event1().direction = 4;
    Run(Effect(1, 9, {0, -1, 0, 5}));
    EXPECT_EQ(Event1().direction, 4);
    Run(Effect(1, 9, {0, -1, 0, 7}));
    EXPECT_EQ(Event1().direction, 7);

    // Kinds that take number 5 as stored: a variable number counts as a large number.
    SetV(1, 0);
    for (int kind : {8, 10, 11, 12, 13, 14}) Run(Effect(1, kind, {0, -1, 0, 2000001}));
    EXPECT_EQ(Event1().alwaysAnimate, 1);
    EXPECT_EQ(Event1().stepAnimation, 1);
    EXPECT_EQ(Event1().walkAnimation, 1);
    EXPECT_EQ(Event1().directionFix, 1);
    EXPECT_EQ(Event1().passThrough, 1);
    EXPECT_EQ(Event1().onTop, 1);
    Run(Effect(1, 18, {0, -1, 0, 2000001}));
    EXPECT_EQ(Event1().stepUnit, 2);
    Run(Effect(1, 18, {0, -1, 0, -5}));
    EXPECT_EQ(Event1().stepUnit, 1);

    // Colours are clamped per channel and packed from 0 .. 200.
    Run(Effect(1, 0, {12, -1, 0, 150, -150, 7}));
    EXPECT_EQ(Event1().flashColour, 200 * 65536 + 0 * 256 + 107);
    EXPECT_EQ(Event1().flashLeft, 12);
    Run(Effect(1, 1, {0, -1, 0, 3, 4, 5}));
    EXPECT_EQ(Event1().shakePeriod, 1);
    EXPECT_EQ(Event1().shakePhase, 2);
}

TEST_F(EffectCommandsTest, GraphicAndOverlayChipOfACharacter) {
    CurrentRun.ChipReloadRequest = 0;
    Run(Effect(1, 50, {0, -2}, {"CharaChip/hero.png"}));
    EXPECT_EQ(Player.graphicName, "CharaChip/hero.png");
    EXPECT_EQ(CurrentRun.ChipReloadRequest, 1);
    Run(Effect(1, 51, {0, -3, 0, 2}, {"over.png"}));
    EXPECT_EQ(Player.Followers[0].overlayNames, (std::vector<std::string>{"", "over.png"}));
    // A character that does not exist changes nothing.
    Run(Effect(1, 50, {0, 99}, {"x.png"}));
    EXPECT_EQ(Player.graphicName, "CharaChip/hero.png");
}

TEST_F(EffectCommandsTest, OpacityOffsetStartsWhereTheRunningChangeHasGot) {
    Event1().opacityOffsetStart = 0;
    Event1().opacityOffsetTarget = -100;
    Event1().opacityOffsetLength = 10;
    Event1().opacityOffsetLeft = 5;  // half way: -50
    Run(Effect(1, 4, {20, -1, 0, 40}));
    EXPECT_EQ(Event1().opacityOffsetStart, -50);
    EXPECT_EQ(Event1().opacityOffsetTarget, 40);
    EXPECT_EQ(Event1().opacityOffsetLeft, 20);
    EXPECT_EQ(Event1().opacityOffsetLength, 20);
}

TEST_F(EffectCommandsTest, PicturesInEitherOrderAndTheWatchTrace) {
    for (int32_t n : {4, 5, 10, 11}) {
        Pictures.Items.emplace_back(n);
        Pictures.Items.back().FlashColour = 7;
    }
    DebugWindowOpen = 1;
    PictureWatchList = {12, 7, 3, 7};
    DebugLogText.clear();
    // Kind 25 sets every effect of the pictures 5 .. 10 back.
    Run(Effect(0, 25, {30, 10, 5, 1, 2, 3}));
    EXPECT_EQ(Pictures.Items[0].FlashColour, 7);
    EXPECT_EQ(Pictures.Items[1].FlashColour, 0);
    EXPECT_EQ(Pictures.Items[2].FlashColour, 0);
    EXPECT_EQ(Pictures.Items[3].FlashColour, 7);
    // Only picture 7 is watched in the range; the trace names where the command ran.
    EXPECT_EQ(DebugLogText.find(u"# PictureWatch=> 7 <"), 0u);
    EXPECT_EQ(DebugLogText.find(u"# PictureWatch=> 7 <", 1), std::u16string::npos);
    EXPECT_NE(DebugLogText.find(u"MapEv1/"), std::u16string::npos);
    EXPECT_EQ(DebugLogChanged, 1);
    DebugWindowOpen = 0;
}

TEST_F(EffectCommandsTest, ScreenZoomAndEffects) {
    Run(Effect(2, 0, {30, 0, 0, 100, 50, 0}));
    EXPECT_EQ(CurrentMap.zoomTarget, 1);
    EXPECT_EQ(CurrentMap.viewTargetX, 100);
    EXPECT_EQ(CurrentMap.viewFramesLeft, 30);

    Run(Effect(2, 11, {10, 0, 0, 40, 50, 60}));
    EXPECT_EQ(CurrentSystemState.EffectLayers[0].HsbTarget, (std::array<int32_t, 3>{40, 50, 60}));
    EXPECT_EQ(CurrentSystemState.EffectsOn, 1);
    Run(Effect(2, 10, {}));
    EXPECT_EQ(CurrentSystemState.EffectLayers[0].HsbTarget, (std::array<int32_t, 3>{0, 0, 0}));
}

TEST_F(EffectCommandsTest, MaskKindsForCharactersAndTheMapLayers) {
    // Kind 7 over -3 .. 1: follower 1, the hero, this event (-1, id 1) and event 1; not event 6.
    Run(Effect(3, 7, {0, 1, -3}));
    EXPECT_EQ(Player.Followers[0].masked, 1);
    EXPECT_EQ(Player.Followers[1].masked, 0);
    EXPECT_EQ(Player.masked, 1);
    EXPECT_EQ(CurrentMap.Events[0].masked, 1);
    EXPECT_EQ(CurrentMap.Events[1].masked, 0);
    Run(Effect(3, 8, {0, -7, 100}));
    EXPECT_EQ(Player.Followers[0].masked, 0);
    EXPECT_EQ(Player.masked, 0);
    EXPECT_EQ(CurrentMap.Events[0].masked, 0);

    Run(Effect(3, 9, {}));
    EXPECT_EQ(CurrentSystemState.MapLayersMasked, 1);
    Run(Effect(3, 10, {}));
    EXPECT_EQ(CurrentSystemState.MapLayersMasked, 0);

    // Pictures use the mask over a range; kind 0 stops every picture using it.
    for (int32_t n : {-3, 2, 9}) Pictures.Items.emplace_back(n);
    Run(Effect(3, 1, {0, 9, 0}));
    EXPECT_EQ(Pictures.Items[0].MaskUse, 0);
    EXPECT_EQ(Pictures.Items[1].MaskUse, 1);
    EXPECT_EQ(Pictures.Items[2].MaskUse, 1);
    Pictures.Items[0].MaskUse = 1;
    Run(Effect(3, 0, {}));
    for (const PictureSlot& p : Pictures.Items) EXPECT_EQ(p.MaskUse, 0);
}

}  // namespace
}  // namespace ruvo_test
