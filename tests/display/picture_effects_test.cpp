// Picture effects: what SetEffect stores, and how the effects run and draw.
#include <gtest/gtest.h>

#include <vector>

#include "display/picture_effects.h"
#include "display/picture_fixture.h"
#include "state/system_state.h"

namespace {

using ruvo_test::PictureTest;

class PictureEffectTest : public PictureTest {
protected:
    // A shown 10 x 10 picture at (0, 0) with one cell and nothing running.
    static PictureSlot Shown() {
        PictureSlot s{1};
        s.Hidden = 0;
        s.CellWidth = s.StartCellWidth = s.CellHeight = s.StartCellHeight = 10;
        s.Opacity = s.StartOpacity = 255;
        s.RemainingFrames = -1;
        s.TotalFrames = 1;
        s.DivisionHandles = {kit::MakeGraph(10, 10)};
        return s;
    }
};

TEST_F(PictureEffectTest, ColourArgumentsAndFramesAtTheFrameRate) {
    PictureSlot s = Shown();
    // Channel arguments 150, 300 and -7 are stored in one packed value: the first channel in bits
    // 16 to 23, the second in bits 8 to 15 and the third in the low byte. The out-of-range 300
    // still yields a value that fits in a byte.
    s.SetEffect(0, 150, 300, -7, 60);
    EXPECT_EQ(s.FlashColour, (175 << 16) | (200 << 8) | 97);
    // At the start rate of ticks per frame, the frame argument of 60 is stored unchanged.
    EXPECT_EQ(s.FlashRemainingFrames, 60);

    // With two ticks per frame, the duration is divided: 60 becomes 30. A duration of 1 stays 1
    // instead of dropping to 0.
    TicksPerFrame = 2;
    s.SetEffect(0, 0, 0, 0, 60);
    EXPECT_EQ(s.FlashRemainingFrames, 30);
    s.SetEffect(0, 0, 0, 0, 1);
    EXPECT_EQ(s.FlashRemainingFrames, 1);
    // Effect 26 appends one filter entry. Its leading 5 is the kind that PictureFilterCallFor maps
    // to the levels filter.
    s.SetEffect(26, 0, 255, 0, 255);
    ASSERT_EQ(s.Filters.size(), 1u);
    EXPECT_EQ(s.Filters.back(), (std::vector<int32_t>{5, 0, 255, 0, 127}));

    // Texts, shapes and movies take no filter.
    PictureSlot shape = Shown();
    // Setting Shape makes the slot a shape, so effect 24 leaves its filter list empty.
    shape.Shape = 0;
    shape.SetEffect(24, 0, 0, 0, 0);
    EXPECT_TRUE(shape.Filters.empty());
}

TEST_F(PictureEffectTest, NewTweensStartFromWhereTheRunningOneStands) {
    PictureSlot s = Shown();
    s.SetEffect(1, 200, 0, 0, 10);
    // With 5 of 10 frames left, red stands halfway from the neutral 100 to the first target of
    // 200. The second tween therefore starts at 150. The untouched channels stay at 100.
    s.TintRemainingFrames = 5;  // halfway
    s.SetEffect(1, -200, 0, 0, 10);
    EXPECT_EQ(s.TintStart, (150 << 16) | (100 << 8) | 100);
    EXPECT_EQ(s.TintTarget, (0 << 16) | (100 << 8) | 100);

    // The point of a zoom jumps while no zoom shows, and glides under one of 150 %.
    PictureSlot z = Shown();
    // No zoom is showing here (percent start 100), so the point is set straight to (10, 20) with
    // no glide.
    z.SetEffect(4, 10, 20, 150, 10);
    EXPECT_EQ(z.ZoomPointStart1, 10);
    EXPECT_EQ(z.ZoomPointPercentStart, 100);
    // This simulates a finished zoom left at 150 %. The new point and percent then become targets,
    // and the start keeps the old point and 150.
    z.ZoomPointRemainingFrames = 0;
    z.ZoomPointPercentStart = 150;
    z.SetEffect(4, 50, 60, 200, 10);
    EXPECT_EQ(z.ZoomPointStart1, 10);
    EXPECT_EQ(z.ZoomPointStart2, 20);
    EXPECT_EQ(z.ZoomPointPercentStart, 150);
}

// The sign of the shake's offset frame by frame, runs of one sign folded into one entry.
std::vector<int> ShakeSwings(PictureSlot& s, int frames) {
    std::vector<int> signs;
    for (int i = 0; i < frames; ++i) {
        // Drawing before Update counts the first frame's offset.
        DrawPicture(s, false);
        const int sign = s.DrawnLeft > 0 ? 1 : s.DrawnLeft < 0 ? -1 : 0;
        // Zero offsets are skipped, so passing through the centre does not split a run: for
        // example +, +, 0, -, - gives {1, -1}.
        if (sign != 0 && (signs.empty() || signs.back() != sign)) signs.push_back(sign);
        s.Update();
    }
    return signs;
}

TEST_F(PictureEffectTest, ShakesSwingToAlternateSides) {
    PictureSlot s = Shown();
    s.SetEffect(3, 10, 0, 3, 2);
    // A count of 3 gives exactly three swings (right, left, right) within 20 frames. The count
    // then reaches 0.
    EXPECT_EQ(ShakeSwings(s, 20), (std::vector<int>{1, -1, 1}));
    EXPECT_EQ(s.ShakeCount, 0);

    PictureSlot endless = Shown();
    // A count this large is still above zero after 40 frames. The expected runs start to the left.
    endless.SetEffect(3, 10, 0, 100000, 2);
    const std::vector<int> signs = ShakeSwings(endless, 40);
    ASSERT_GE(signs.size(), 5u);
    EXPECT_EQ(signs[0], -1);
    EXPECT_GT(endless.ShakeCount, 0);
}

TEST_F(PictureEffectTest, PatternAnimationsOnce) {
    PictureSlot s = Shown();
    s.DivisionHandles = {kit::MakeGraph(10, 10), kit::MakeGraph(10, 10), kit::MakeGraph(10, 10),
                         kit::MakeGraph(10, 10)};
    // With four cells, patterns step every 10 frames from 1 to 4. The samples at frames 10, 20 and
    // 30 see 2, 3 and 4 while AnimStepFrames is positive. At frame 40 the animation has stopped,
    // and -4 marks the resting Pattern 4.
    s.SetEffect(8, 1, 4, 0, 10);
    std::vector<int32_t> shown;
    for (int frame = 1; frame <= 40; ++frame) {
        s.Update();
        if (frame % 10 == 0) shown.push_back(s.AnimStepFrames > 0 ? s.AnimPattern : -s.Pattern);
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{2, 3, 4, -4}));

    PictureSlot same = Shown();
    same.Pattern = 1;
    // When the start and end pattern are both 3, the animation has stopped after 10 updates and
    // Pattern stays at its earlier 1.
    same.SetEffect(8, 3, 3, 0, 10);
    for (int frame = 0; frame < 10; ++frame) same.Update();
    EXPECT_EQ(same.AnimStepFrames, 0);
    EXPECT_EQ(same.Pattern, 1);
}

TEST_F(PictureEffectTest, ClearingKeepsFiltersMovieAndLayer) {
    PictureSlot s = Shown();
    s.SetEffect(0, 200, 0, 0, 10);
    s.SetEffect(12, 200, 50, 0, 10);
    s.SetEffect(28, 3, 0, 0, 0);
    s.SetEffect(21, 30, 0, 0, 0);
    s.SetEffect(20, 50, 0, 0, 0);
    // Effect 25 clears the flash count and resets the extra zoom target to 100. The layer, the
    // single filter entry, the movie volume and the layers-in-use flag set by the earlier calls
    // all survive it.
    s.SetEffect(25, 0, 0, 0, 0);
    EXPECT_EQ(s.FlashRemainingFrames, 0);
    EXPECT_EQ(s.ExtraZoomTarget1, 100);
    EXPECT_EQ(s.Layer, 3);
    EXPECT_EQ(s.Filters.size(), 1u);
    EXPECT_EQ(s.MovieVolume, 50);
    EXPECT_EQ(PictureLayersInUse, 1);
}

TEST_F(PictureEffectTest, MovieVolumeCurve) {
    CurrentSystemState.BgmMasterVolume = 100;
    // The curve is not linear: half volume gives 8750 of 10000, not 5000.
    EXPECT_EQ(PictureMovieVolume(100), 10000);
    EXPECT_EQ(PictureMovieVolume(50), 8750);
    EXPECT_EQ(PictureMovieVolume(0), 0);
    CurrentSystemState.BgmMasterVolume = 50;
    // Picture 100 under master 50 equals picture 50 under master 100. The two percentages enter
    // the result the same way.
    EXPECT_EQ(PictureMovieVolume(100), 8750);
}

}  // namespace
