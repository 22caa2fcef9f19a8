// The system state's screen tone, flash and screen effects: their transitions, and the pixels
// they give.
#include <gtest/gtest.h>

#include "common/globals.h"
#include "platform/render/graph_state.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/render_test_util.h"
#include "state/state_fixture.h"

namespace {

// The kit's draw state as the renderer's tests start it.
void ResetKit() {
    kit::InitGraph();
    kit::SetDrawScreen(kit::kScreenBack);
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    kit::SetDrawBright(255, 255, 255);
}

class SystemStateTest : public ruvo_test::StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        ResetKit();
        ScreenWidth = 4;
        ScreenHeight = 4;
    }
    void TearDown() override {
        CurrentSystemState.EffectScreen = -1;
        ResetKit();
    }
    // A small screen filled with one colour, made the draw screen.
    static int Screen(uint32_t fill) {
        const int screen = kit::MakeScreen(ScreenWidth, ScreenHeight, 0);
        kit::SetDrawScreen(screen);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        kit::SetDrawBright(255, 255, 255);
        kit::DrawBox(0, 0, ScreenWidth, ScreenHeight, fill, 1);
        return screen;
    }
    static uint32_t At(int graph, int x = 1, int y = 1) {
        kit::render::FlushDraws();
        const kit::Image& image = kit::render::FindGraph(graph)->store->image;
        return image.pixels[static_cast<size_t>(y) * image.width + x] | 0xFF000000u;
    }
    // What the map looks like under the tone: a box in `map` drawn with the tone's brightness,
    // then the tone's additive box.
    static uint32_t ToneOver(std::array<int16_t, 3> tone, uint32_t map, std::array<int32_t, 3>* bright) {
        const int screen = Screen(0xFF000000u);
        SystemState state;
        state.ToneCurrent = tone;
        state.DrawScreenTone(false, false, bright);
        kit::DrawBox(0, 0, ScreenWidth, ScreenHeight, map, 1);
        state.DrawScreenTone(true, false);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        state.DrawScreenTone(false, true);
        return At(screen);
    }
};

TEST_F(SystemStateTest, ToneDarkensWithBrightnessAndLightensWithAnAddedBox) {
    std::array<int32_t, 3> bright{};
    EXPECT_EQ(ToneOver({-255, 0, 0}, 0xFFFFFFFFu, &bright), 0xFF00FFFFu);
    EXPECT_EQ(bright, (std::array<int32_t, 3>{0, 255, 255}));
    EXPECT_EQ(ToneOver({255, 0, -255}, 0xFF808080u, &bright), 0xFFFF8000u);
    EXPECT_EQ(bright, (std::array<int32_t, 3>{255, 255, 0}));
    // All three channels above 0: nothing before the map, the box after it.
    bright = {7, 7, 7};
    EXPECT_EQ(ToneOver({10, 20, 30}, 0xFF404040u, &bright), 0xFF4A545Eu);
    EXPECT_EQ(bright, (std::array<int32_t, 3>{7, 7, 7}));
}

TEST_F(SystemStateTest, FlashFadesOutLinearlyAndClampsItsColour) {
    struct Case { int16_t remaining, total; uint32_t pixel; };
    constexpr Case kCases[] = {{10, 10, 0xFFFF0000u}, {5, 10, 0xFF7F0000u}, {0, 10, 0xFF000000u}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.remaining);
        const int screen = Screen(0xFF000000u);
        SystemState state;
        state.FlashColor = {510, -20, 0};  // 200 percent red
        state.FlashRemaining = c.remaining;
        state.FlashTotal = c.total;
        state.DrawFlash();
        EXPECT_TRUE(ruvo_test::Near(At(screen), c.pixel, 2)) << std::hex << At(screen);
    }
}

TEST_F(SystemStateTest, ToneTransitionTiming) {
    // At one tick a frame, n ticks: the start tone at the first update, the target at update n + 2.
    CurrentSystemState = SystemState{};
    StartScreenTone(-100, 50, 0, 3);
    std::vector<int16_t> red;
    for (int i = 0; i < 6; ++i) {
        CurrentSystemState.UpdateScreenEffects();
        red.push_back(CurrentSystemState.ToneCurrent[0]);
    }
    EXPECT_EQ(red, (std::vector<int16_t>{0, -25, -50, -75, -100, -100}));
    EXPECT_EQ(CurrentSystemState.ToneRemaining, -1);

    // Two ticks a frame, 30 ticks: the target at the 17th update.
    TicksPerFrame = 2;
    CurrentSystemState = SystemState{};
    StartScreenTone(200, 0, 0, 30);
    for (int i = 1; i <= 17; ++i) {
        CurrentSystemState.UpdateScreenEffects();
        EXPECT_EQ(CurrentSystemState.ToneCurrent[0] == 200, i == 17) << i;
    }

    // Fewer than one tick: the divisor is 1 and the target comes at the next update; a huge
    // length is cut to what 16 bits hold, never wrapped.
    TicksPerFrame = 1;
    for (int ticks : {-1, -7}) {
        CurrentSystemState = SystemState{};
        StartScreenTone(30, 30, 30, ticks);
        CurrentSystemState.UpdateScreenEffects();
        EXPECT_EQ(CurrentSystemState.ToneCurrent[0], ticks == -1 ? 30 : 0) << ticks;
    }
    CurrentSystemState = SystemState{};
    StartScreenTone(30, 30, 30, 1 << 20);
    EXPECT_EQ(CurrentSystemState.ToneTotal, INT16_MAX);
    CurrentSystemState.ToneCurrent = {0, 0, 0};
    CurrentSystemState.UpdateScreenEffects();
    EXPECT_EQ(CurrentSystemState.ToneCurrent[0], 0);
    EXPECT_EQ(CurrentSystemState.ToneRemaining, INT16_MAX - 1);
}

TEST_F(SystemStateTest, EffectLayersFilterTheFrameOnTheBackScreen) {
    const kit::Image& back = kit::render::BackScreen().image;
    ScreenWidth = back.width;
    ScreenHeight = back.height;
    const auto frame = [&](SystemState& state) {
        state.ApplyScreenEffects(0);
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
        kit::DrawBox(0, 0, ScreenWidth, ScreenHeight, 0xFF808080u, 1);
        state.ApplyScreenEffects(1);
        state.ApplyScreenEffects(2);
        kit::render::FlushDraws();
        return back.pixels[back.width + 1] | 0xFF000000u;
    };
    SystemState state;
    // Type 1 with 0 frames and all targets 0 in the shifting mode: nothing is applied.
    state.StartScreenEffect(1, 0, 0, 0, 0);
    EXPECT_EQ(state.EffectsOn, 1);
    EXPECT_NE(state.EffectScreen, -1);
    EXPECT_EQ(frame(state), 0xFF808080u);
    // Brightness -255 at once: black.
    state.StartScreenEffect(1, 0, 0, -255, 0);
    EXPECT_EQ(frame(state), 0xFF000000u);
    // Over 10 frames: half way after five updates, then settled.
    state.StartScreenEffect(-1, 0, 0, 0, 0);
    state.StartScreenEffect(1, 0, 0, -255, 10);
    for (int i = 0; i < 5; ++i) state.UpdateScreenEffects();
    EXPECT_TRUE(ruvo_test::Near(frame(state), 0xFF404040u, 2)) << std::hex << frame(state);
    for (int i = 0; i < 5; ++i) state.UpdateScreenEffects();
    EXPECT_EQ(frame(state), 0xFF000000u);
    // Cleared: the frame goes straight to the back screen.
    state.StartScreenEffect(-1, 0, 0, 0, 0);
    EXPECT_EQ(frame(state), 0xFF808080u);
}

}  // namespace
