#include "display/text_object.h"

#include <gtest/gtest.h>

#include "common/globals.h"
#include "gamedata/game_info.h"
#include "platform/render/draw.h"
#include "state/system_state.h"

namespace ruvo_test {
namespace {

// Keeps the screen scale, frame length and game data version of one test.
class TextObjectTest : public ::testing::Test {
protected:
    void TearDown() override {
        ScreenScale = scale_;
        TicksPerFrame = ticks_;
        CurrentGameInfo.GameDataVersion() = version_;
        CurrentSystemState.RubyFontSize = ruby_;
    }
    int scale_ = ScreenScale;
    int ticks_ = TicksPerFrame;
    int16_t version_ = CurrentGameInfo.GameDataVersion();
    int32_t ruby_ = CurrentSystemState.RubyFontSize;
};

TEST_F(TextObjectTest, FontSizesAreClampedByScreenScaleAndDataVersion) {
    struct Case {
        int scale;
        int version;
        int requested;
        int used;
    };
    const Case cases[] = {
        {1, 10000, 11, 9},  {1, 10000, 10, 9},   {1, 10000, 1, 4},   {1, 10000, 200, 128}, {1, 10000, 22, 21},
        {1, 10000, 26, 25}, {1, 10000, 24, 24},  {1, 219, 1, 7},     {1, 219, 8, 7},       {2, 10000, 11, 10},
        {2, 10000, 1, 2},   {2, 10000, 4, 3},    {2, 10000, 5, 6},   {2, 10000, 200, 64},  {2, 219, 70, 64},
        {3, 219, 100, 42},  {1, 10000, -50, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + "x, version " + std::to_string(c.version) + ", size " +
                     std::to_string(c.requested));
        ScreenScale = c.scale;
        CurrentGameInfo.GameDataVersion() = static_cast<int16_t>(c.version);
        EXPECT_EQ(ClampFontSize(c.requested), c.used);
    }
}

TEST_F(TextObjectTest, TypingMovesBySpeedAndStopsForWaits) {
    TicksPerFrame = 1;
    TextObject text;
    text.SourceText = "abcdef";
    text.SetText();
    EXPECT_EQ(text.ShownText, "abcdef");
    EXPECT_EQ(text.LastSource, "abcdef");
    text.Advance();
    EXPECT_DOUBLE_EQ(text.Progress, 8.0);  // 240 full-width characters a second: 8 units a frame
    EXPECT_DOUBLE_EQ(text.PreviousProgress, 0.0);

    text.KeyWait = 1;
    text.Advance();
    EXPECT_DOUBLE_EQ(text.Progress, 8.0);
    EXPECT_DOUBLE_EQ(text.PreviousProgress, 8.0);
    text.KeyWait = 0;

    // A timed wait of 16 ticks at two ticks a frame holds the text for eight frames.
    TicksPerFrame = 2;
    text.WaitTicks = 16;
    int held = 0;
    while (text.Advance(), text.Progress == 8.0) ++held;
    EXPECT_EQ(held, 8);
    EXPECT_DOUBLE_EQ(text.Progress, 8.0 + 16.0);

    text.Progress = 49999999.0;
    text.Advance();
    EXPECT_DOUBLE_EQ(text.Progress, 50000000.0);

    // SetText starts afresh; an instant text starts typed out.
    text.KeyWait = 1;
    text.AutoClose = 1;
    text.WaitTicks = 5;
    text.LineWidths = {3};
    text.Instant = 1;
    text.SetText();
    EXPECT_DOUBLE_EQ(text.Progress, 1000000.0);
    EXPECT_EQ(text.KeyWait, 0);
    EXPECT_EQ(text.AutoClose, 0);
    EXPECT_EQ(text.WaitTicks, 0);
    EXPECT_TRUE(text.LineWidths.empty());
}

TEST_F(TextObjectTest, ASpeedMarkerNearTheStartSlowsTheFirstFrame) {
    TicksPerFrame = 1;
    CurrentSystemState.RubyFontSize = 14;
    const std::string speed = std::string("\x01\x06\x0C\x0E\x0E\x1E\x01", 7);  // \sp[16]
    struct Case {
        std::string text;
        double speed;
    };
    const Case cases[] = {
        {speed + "abc", 30.0},                          // at byte 0: (0 + 1) x 30
        {"abc" + speed, 120.0},                         // at byte 3: 4 x 30
        {std::string("\x01\x02\x05", 3) + speed, 120.0},  // behind another marker
        {"abcdefghijk" + speed, 240.0},                 // far enough: the speed stays
        {std::string("\x01\x00\x0C", 3) + "abc", 240.0},  // a broken length: no speed marker
        {std::string("ab\x01\xFF\x0C", 5), 240.0},         // a marker running past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        TextObject text;
        text.SourceText = c.text;
        text.SetText();
        EXPECT_DOUBLE_EQ(text.Speed, c.speed);
        EXPECT_EQ(text.RubySize, 14);
    }
    TicksPerFrame = 2;
    TextObject text;
    text.SourceText = speed;
    text.SetText();
    EXPECT_DOUBLE_EQ(text.Speed, 15.0);
}

TEST_F(TextObjectTest, LineExtentsAndColours) {
    TextObject text;
    text.Scale = 2;
    text.LineIndex = 1;
    text.PenX = 40;
    text.PenY = 30;
    text.RecordLineExtent(22);
    EXPECT_EQ(text.LineWidths, (std::vector<int32_t>{0, 40}));
    EXPECT_EQ(text.LineTops, (std::vector<int32_t>{0, 30}));
    EXPECT_EQ(text.LineHeights, (std::vector<int32_t>{0, 22}));
    EXPECT_EQ(text.MaxRawWidth, 40);
    // A narrower extent keeps the width but takes the new top and height.
    text.PenX = 10;
    text.PenY = 34;
    text.RecordLineExtent(30);
    EXPECT_EQ(text.LineWidths[1], 40);
    EXPECT_EQ(text.LineTops[1], 34);
    EXPECT_EQ(text.LineHeights[1], 30);
    // Layout units at a screen scale of 2 are halved into logical pixels.
    text.Scale = 4;
    text.LineIndex = 2;
    text.PenX = 100;
    text.RecordLineExtent(10);
    EXPECT_EQ(text.LineWidths[2], 50);
    EXPECT_EQ(text.LineRawWidths[2], 100);
    EXPECT_EQ(text.MaxWidth, 50);
    EXPECT_EQ(text.MaxRawWidth, 100);

    text.Colours = {kit::GetColor(255, 0, 0), kit::GetColor(0, 255, 0)};
    EXPECT_EQ(text.GetColour(1), kit::GetColor(0, 255, 0));
    EXPECT_EQ(text.GetColour(-1), kit::GetColor(0, 0, 0));
    EXPECT_EQ(text.GetColour(2), kit::GetColor(0, 0, 0));
}

}  // namespace
}  // namespace ruvo_test
