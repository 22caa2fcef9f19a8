#include "platform/input/mouse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/render/window.h"
#include "platform/render/window_sdl.h"
#include "platform/system/event_pump.h"

namespace {

// The window lasts for the process: each case runs in its own.
class MouseDeathTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void Expect(bool holds, const char* what, int x, int y) {
    if (holds) return;
    std::fprintf(stderr, "%s at %d,%d\n", what, x, y);
    std::exit(1);
}

// Every point put with SetMousePoint is read back by GetMousePoint, whatever the window's
// scale and bars.
void ExpectPointsComeBack(const char* what) {
    const int points[][2] = {{0, 0}, {1, 1}, {100, 50}, {101, 51}, {160, 120}, {213, 7}, {318, 238}, {319, 239}};
    for (const auto& p : points) {
        kit::SetMousePoint(p[0], p[1]);
        int x = -1;
        int y = -1;
        kit::GetMousePoint(&x, &y);
        Expect(x == p[0] && y == p[1], what, p[0], p[1]);
    }
}

TEST_F(MouseDeathTest, SetMousePointWarpsToThePixelThatReadsBack) {
    EXPECT_EXIT(
        {
            kit::SetGraphMode(320, 240, 32);
            kit::SetWindowSizeExtendRate(2.0);
            kit::ChangeWindowMode(1);
            Expect(kit::DxLib_Init() == 0, "the kit did not start", 0, 0);
            ExpectPointsComeBack("a window at twice the size");
            // As the window manager would: 800 x 500 shows the picture 667 x 500 from x 66, a
            // scale that is no whole number.
            kit::ResizeNativeWindow(800, 500);
            kit::ProcessMessage();
            ExpectPointsComeBack("a window with bars");
            kit::DxLib_End();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
