// The drawing step of pictures: this frame's values, placement, the kit calls of each kind,
// and golden frames of what they draw.
#include "display/picture_draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/font_cache.h"
#include "display/mask_state.h"
#include "platform/font/font.h"
#include "platform/font/font_match.h"
#include "display/picture_fixture.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "shell/run_loop.h"
#include "shell/start_up.h"

namespace {

using ruvo_test::PictureTest;

// Fixture that routes every kit call DrawPicture makes into log_ as one text line each, so a test
// can read back which calls were made, in what order and with which arguments. TearDown puts back
// the blend mode, brightness and draw screen, so a failed test does not leave the global draw
// state changed for the next one.
class PictureDrawTest : public PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        Masks.MaskScreenInUse = 0;
        // The mask flag is cleared before the log is hooked up, so each test starts with no mask
        // screen and an empty log.
        PictureKitCallLog = &log_;
    }
    void TearDown() override {
        // Unhooked first, so the resets below are not written into log_ and later code never
        // writes into this fixture's vector once it is destroyed.
        PictureKitCallLog = nullptr;
        Masks.MaskScreenInUse = 0;
        kit::SetDrawBlendMode(0, 255);
        kit::SetDrawBright(255, 255, 255);
        kit::SetDrawScreen(kit::kScreenBack);
        PictureTest::TearDown();
    }

    // A shown image picture of one cell of w x h at (x, y), fully opaque, nothing running.
    static PictureSlot Image(int32_t number, int w, int h, double x = 0, double y = 0, int graph = 0) {
        // Each Start value equals its current value, so anything read between start and target
        // gives the same number. RemainingFrames -1 with TotalFrames 1 means no move is under way.
        // graph 0 makes a new w x h graph for the single cell.
        PictureSlot s{number};
        s.Hidden = 0;
        s.X = s.StartX = x;
        s.Y = s.StartY = y;
        s.CellWidth = s.StartCellWidth = w;
        s.CellHeight = s.StartCellHeight = h;
        s.Opacity = s.StartOpacity = 255;
        s.RemainingFrames = -1;
        s.TotalFrames = 1;
        s.DivisionHandles = {graph != 0 ? graph : kit::MakeGraph(w, h)};
        return s;
    }
    // A shape or nine-part frame of w x h.
    static PictureSlot Sized(int32_t number, int shape, int w, int h, double x = 0, double y = 0) {
        // Passing graph -1 keeps Image from making a graph. DivisionsX and DivisionsY then carry
        // the width and height, and the cell list is emptied because a shape has no cells.
        PictureSlot s = Image(number, 1, 1, x, y, -1);
        s.DivisionHandles.clear();
        s.IsSized = 1;
        s.Shape = shape;
        s.DivisionsX = w;
        s.DivisionsY = h;
        return s;
    }
    // rfind(prefix, 0) == 0 is a starts-with test. "Rota " with its trailing space therefore
    // matches only the plain turn call, not "Rota3".
    std::vector<std::string> Lines(const char* prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : log_) {
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        }
        return out;
    }

    std::vector<std::string> log_;
};

// ---- The pipeline's values ---------------------------------------------------------------

TEST_F(PictureDrawTest, MoveFramesAndTheEraseFade) {
    PictureSlot s = Image(1, 10, 10, 50, 0);
    // A TotalFrames of 0 would be a divisor in the move fraction; the assertion below shows
    // DrawPicture raises it to 1.
    s.TotalFrames = 0;
    s.RemainingFrames = 0;
    DrawPicture(s, true);
    EXPECT_EQ(s.TotalFrames, 1);

    // Erasing: the picture stands at its target and fades over the countdown.
    PictureSlot e = Image(2, 10, 10, 50, 20);
    e.StartX = 0;
    e.Opacity = 200;
    e.StartOpacity = 200;
    e.Erasing = 1;
    e.RemainingFrames = 5;
    e.TotalFrames = 10;
    DrawPicture(e, true);
    // 200 opacity x 5 of 10 frames left = 100. DrawnLeft shows X is used as it stands, with no
    // blend from StartX 0, and StartX is then set to the target of 50.
    EXPECT_EQ(e.LastDrawnOpacity, 100);
    EXPECT_EQ(e.DrawnLeft, 50);
    EXPECT_EQ(e.StartX, 50);
}

// Every way to an invisible picture must return before any kit call, so log_ stays empty and
// LastDrawnOpacity keeps its -1.
TEST_F(PictureDrawTest, NothingDrawnSetsNoKitState) {
    struct Case {
        const char* what;
        int opacity, startOpacity, left, frames, pattern;
    };
    const Case kCases[] = {
        {"opacity 0", 0, 0, -1, 1, 1},
        {"a current opacity that truncates to 0", 0, 1, 1, 2, 1},
        {"pattern 0", 255, 255, -1, 1, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        PictureSlot s = Image(1, 10, 10);
        s.Opacity = c.opacity;
        s.StartOpacity = c.startOpacity;
        s.RemainingFrames = c.left;
        s.TotalFrames = c.frames;
        s.Pattern = c.pattern;
        DrawPicture(s, true);
        EXPECT_TRUE(log_.empty());
        EXPECT_EQ(s.LastDrawnOpacity, -1);
    }
}

TEST_F(PictureDrawTest, PatternsBeyondTheCellsDrawTheLastCell) {
    // Three cells a, b, c. Pattern 2 picks b, and 3 picks c. Patterns 4 and 99 run past the last
    // cell and -1 falls below the first; all three of these give c.
    const int a = kit::MakeGraph(4, 4), b = kit::MakeGraph(4, 4), c = kit::MakeGraph(4, 4);
    for (const int pattern : {2, 3, 4, 99, -1}) {
        SCOPED_TRACE(pattern);
        log_.clear();
        PictureSlot s = Image(1, 4, 4, 0, 0, a);
        s.DivisionHandles = {a, b, c};
        s.Pattern = pattern;
        DrawPicture(s, true);
        const int expected = pattern == 2 ? b : c;
        EXPECT_EQ(Lines("Extend"), std::vector<std::string>{"Extend 0 0 4 4 " + std::to_string(expected)});
    }
    // A running pattern animation shows its own pattern.
    log_.clear();
    PictureSlot s = Image(1, 4, 4, 0, 0, a);
    s.DivisionHandles = {a, b, c};
    // With an animation step set, AnimPattern 1 takes the place of Pattern and picks cell a.
    s.AnimStepFrames = 5;
    s.AnimPattern = 1;
    DrawPicture(s, true);
    EXPECT_EQ(Lines("Extend"), std::vector<std::string>{"Extend 0 0 4 4 " + std::to_string(a)});
}

TEST_F(PictureDrawTest, ColourOffsetsTintAndToneMakeTheBrightnessAndTheAddedPass) {
    // Tint of red 150: E = 255, a first pass unchanged and an added pass of red.
    PictureSlot s = Image(1, 10, 10);
    s.TintTarget = s.TintStart = (150 << 16) | (100 << 8) | 100;
    DrawPicture(s, true);
    // A tint sets a first pass at full brightness (blend 1), then an added pass (blend 2) with
    // only red lit, then puts back brightness 255 and blend 0. That makes two Extend calls.
    EXPECT_EQ(Lines("Bright"), (std::vector<std::string>{"Bright 255 255 255", "Bright 255 0 0", "Bright 255 255 255"}));
    EXPECT_EQ(Lines("Blend"), (std::vector<std::string>{"Blend 1 255", "Blend 2 255", "Blend 0 255"}));
    EXPECT_EQ(Lines("Extend").size(), 2u);

    // A white picture under a tint of red 0 draws red 0 (single precision: 2.55f x 100 = 255;
    // the kit clamps the brightness at 0).
    log_.clear();
    s.TintTarget = s.TintStart = (0 << 16) | (100 << 8) | 100;
    DrawPicture(s, true);
    // Red 0 against the neutral 100 gives -255 on red. No added pass is needed, so there is only
    // one draw and then the reset.
    EXPECT_EQ(Lines("Bright"), (std::vector<std::string>{"Bright -255 255 255", "Bright 255 255 255"}));

    // A flash of 200 starts at +510; a negative colour offset only darkens.
    log_.clear();
    s.TintTarget = s.TintStart = 0x646464;
    s.FlashColour = (200 << 16) | (100 << 8) | 100;
    s.FlashTotalFrames = s.FlashRemainingFrames = 30;
    s.ColourGreen = s.StartColourGreen = -100;
    DrawPicture(s, true);
    // Green -100 takes the first pass from 255 to 155. The flash goes into the added pass as red
    // 510.
    EXPECT_EQ(Lines("Bright"),
              (std::vector<std::string>{"Bright 255 155 255", "Bright 510 0 0", "Bright 255 255 255"}));

    // The screen tone darkens pictures of the map from game data 306 on.
    struct Case {
        int version;
        const char* bright;
    };
    for (const Case c : {Case{306, "Bright 155 255 255"}, Case{305, "Bright 255 255 255"}}) {
        SCOPED_TRACE(c.version);
        log_.clear();
        // GameDataVersion() returns a reference, so this assignment sets the version that
        // DrawPicture reads.
        CurrentGameInfo.GameDataVersion() = static_cast<int16_t>(c.version);
        CurrentSystemState.ToneCurrent = {-100, 0, 50};
        PictureSlot m = Image(-5, 10, 10);
        DrawPicture(m, true);
        ASSERT_FALSE(Lines("Bright").empty());
        // At 306, tone red -100 brings red down to 155 while blue +50 is dropped, since the tone
        // only darkens. At 305 the tone is not applied.
        EXPECT_EQ(Lines("Bright")[0], c.bright);
    }
}

TEST_F(PictureDrawTest, BlendKindsAndTheirTable) {
    // Kinds 0 to 4 map to kit modes 1, 2, 3, 11 and 10. The out-of-range kinds 9 and -1 fall back
    // to the same mode as kind 0.
    const int kExpected[] = {1, 2, 3, 11, 10, 1, 1};
    const int kKinds[] = {0, 1, 2, 3, 4, 9, -1};
    for (size_t i = 0; i < std::size(kKinds); ++i) {
        SCOPED_TRACE(kKinds[i]);
        log_.clear();
        PictureSlot s = Image(1, 10, 10);
        s.BlendMode = kKinds[i];
        s.Opacity = 128;
        s.StartOpacity = 128;
        DrawPicture(s, true);
        ASSERT_FALSE(Lines("Blend").empty());
        // The picture's opacity is passed as the blend parameter, here 128.
        EXPECT_EQ(Lines("Blend")[0], "Blend " + std::to_string(kExpected[i]) + " 128");
    }
}

TEST_F(PictureDrawTest, MaskAndSamplingPerPicture) {
    struct Case {
        int maskScreen, maskUse, nearest, smooth;
        std::vector<std::string> calls;
    };
    const Case kCases[] = {
        {1, 1, 0, 0, {"Mask 1"}},
        {1, -1, 0, 0, {"Mask 0"}},
        {1, 2, 0, 0, {}},
        {0, 1, 0, 0, {}},
        {0, 0, 1, 1, {"DrawMode 0", "DrawMode 1"}},
        {0, 0, 1, 0, {"DrawMode 0", "DrawMode 0"}},
    };
    // SmoothDrawing is a global, so it is saved and restored to keep the other tests unaffected.
    const int savedSmooth = SmoothDrawing;
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.maskScreen << " " << c.maskUse << " " << c.nearest << " " << c.smooth);
        log_.clear();
        Masks.MaskScreenInUse = static_cast<uint8_t>(c.maskScreen);
        SmoothDrawing = c.smooth;
        PictureSlot s = Image(1, 4, 4);
        s.MaskUse = c.maskUse;
        s.NearestNeighbour = c.nearest;
        DrawPicture(s, true);
        std::vector<std::string> calls = Lines("Mask");
        for (const std::string& l : Lines("DrawMode")) calls.push_back(l);
        EXPECT_EQ(calls, c.calls);
    }
    SmoothDrawing = savedSmooth;
    Masks.MaskScreenInUse = 0;
}

TEST_F(PictureDrawTest, UprightPicturesAboveTheScreenAreCulled) {
    ScreenWidth = 640;
    ScreenHeight = 480;
    for (const int y : {-21, -20}) {
        SCOPED_TRACE(y);
        log_.clear();
        PictureSlot s = Image(1, 10, 10, 0, y);
        DrawPicture(s, true);
        // A 10-high picture at y -21 ends at -11 and is culled; at -20 it ends at -10 and is
        // drawn. DrawnBottom is set in both cases.
        EXPECT_EQ(Lines("Extend").size(), y == -21 ? 0u : 1u);
        EXPECT_EQ(s.DrawnBottom, y + 10);
    }
}

TEST_F(PictureDrawTest, LayersDrawTheirClassInDrawOrderAndSwitchTheMaskOff) {
    Masks.MaskScreenInUse = 1;
    // Even with no pictures in a layer, the layer switches off a mask that is in use.
    DrawPictureLayer(5);
    EXPECT_EQ(log_, std::vector<std::string>{"Mask 0"});

    Pictures.Items = {Image(1, 4, 4), Image(2, 4, 4), Image(100000, 4, 4), Image(-3, 4, 4)};
    Pictures.Items[1].Layer = -1;
    PictureLayersInUse = 1;
    PictureOrderDirty = 1;
    // PictureOrderDirty makes UpdatePictures rebuild the draw order before the layer reads it.
    UpdatePictures();
    std::vector<std::string> frame;
    FrameCallLog = &frame;
    DrawPictureLayer(0);
    FrameCallLog = nullptr;
    // Only pictures 1 and 2 belong to layer 0 here. They differ only in Layer, and picture 2 with
    // Layer -1 is drawn before picture 1.
    EXPECT_EQ(frame, (std::vector<std::string>{"DrawPictureLayer(0)", "DrawPicture 2", "DrawPicture 1"}));
}

// ---- Placement ---------------------------------------------------------------------------

TEST_F(PictureDrawTest, UprightPlacementByAnchorAndMove) {
    struct Case {
        const char* what;
        int width, anchor;
        double x, startX;
        int left, frames;
        double drawnLeft, drawnRight;
    };
    const Case kCases[] = {
        {"centre", 100, 1, 10, 10, -1, 1, -40, 60},
        {"bottom-right", 100, 4, 10, 10, -1, 1, -90, 10},
        {"a move with 3 of 10 frames left", 10, 0, 100, 0, 3, 10, 70, 80},
        {"an odd width about the centre", 11, 1, -15, -15, -1, 1, -20, -9},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        PictureSlot s = Image(1, c.width, 10, c.x, 40);
        s.StartX = c.startX;
        s.Anchor = s.StartAnchor = static_cast<int16_t>(c.anchor);
        s.RemainingFrames = c.left;
        s.TotalFrames = c.frames;
        // false lays out the picture and fills the Drawn fields without drawing it, which is why
        // log_ stays empty below.
        DrawPicture(s, false);
        EXPECT_EQ(s.DrawnLeft, c.drawnLeft);
        EXPECT_EQ(s.DrawnRight, c.drawnRight);
    }
    EXPECT_TRUE(log_.empty());
}

TEST_F(PictureDrawTest, MapRelativePicturesScrollAndWrap) {
    PictureSlot s = Image(1, 10, 10, 500, 0);
    s.MapRelative = 1;
    CurrentMap.ScrollX = 1000;
    DrawPicture(s, false);
    // With a scroll of 1000, the map picture at 500 is placed at 250.
    EXPECT_EQ(s.DrawnLeft, 250);

    ScreenWidth = 640;
    TileSize = 32;
    CurrentMap.Data.header.width = 20;
    CurrentMap.Data.header.height = 15;
    CurrentMap.LoopsHorizontally = 1;
    CurrentMap.ScrollX = 0;
    PictureSlot w = Image(2, 10, 10, -10, 0);
    w.MapRelative = 1;
    DrawPicture(w, false);
    EXPECT_EQ(w.DrawnLeft, 630);
    // The map is 20 tiles of 32 pixels, so 640 wide. A picture at -10 on a map that loops sideways
    // is placed one map width over, at 630.
    EXPECT_EQ(w.WrapOffsetX, 640);
}

TEST_F(PictureDrawTest, TurnedPicturesOfTopCentreAnchorByDataVersion) {
    // 229 and 230 are the two versions either side of the change in the turn centre for anchor 5.
    for (const int version : {229, 230}) {
        SCOPED_TRACE(version);
        log_.clear();
        CurrentGameInfo.GameDataVersion() = static_cast<int16_t>(version);
        PictureSlot s = Image(1, 40, 20, 100, 50);
        s.Anchor = s.StartAnchor = 5;
        s.Angle = s.StartAngle = 1800;
        DrawPicture(s, true);
        // 229 turns about the box's top-right corner, 230 about its centre (100, 60).
        if (version == 229) {
            EXPECT_EQ(Lines("Rota "), std::vector<std::string>{"Rota 120 50 1 3.14159"});
        } else {
            // Rota3 gets the centre (100, 60), the half sizes 20 and 10, scale 1 and angle 1800,
            // which is logged as pi.
            EXPECT_EQ(Lines("Rota3"), std::vector<std::string>{"Rota3 100 60 20 10 1 1 3.14159"});
        }
        // Turning does not change the upright box: anchor 5 puts the 40-wide box at 100 - 20 = 80,
        // with its top at y 50.
        EXPECT_EQ(s.DrawnLeft, 80);
        EXPECT_EQ(s.DrawnTop, 50);
    }
}

// ---- Shapes, frames and texts ------------------------------------------------------------

TEST_F(PictureDrawTest, ShapesPlaceTheirBoxAndSkipEmptyOnes) {
    PictureSlot box = Sized(1, 0, 100, 50, 160, 120);
    // Centre anchor: 160 - 50 = 110 and 120 - 25 = 95. The box is drawn white and filled.
    box.Anchor = box.StartAnchor = 1;
    DrawPicture(box, true);
    EXPECT_EQ(box.DrawnLeft, 110);
    EXPECT_EQ(box.DrawnRight, 210);
    EXPECT_EQ(box.DrawnTop, 95);
    EXPECT_EQ(box.DrawnBottom, 145);
    EXPECT_EQ(Lines("Box"), std::vector<std::string>{"Box 110 95 210 145 ffffff 1"});

    log_.clear();
    PictureSlot flat = Sized(2, 0, 100, 0);
    DrawPicture(flat, true);
    PictureSlot line = Sized(3, 1, 100, 0);
    line.LineWidth = 5;
    DrawPicture(line, true);
    EXPECT_TRUE(Lines("Box").empty());
    // A filled box of height 0 draws nothing, but a line of height 0 is still drawn, at width 5.
    EXPECT_EQ(Lines("Line"), std::vector<std::string>{"Line 0 0 100 0 ffffff 5"});
    // Both still set and put back the draw state.
    EXPECT_EQ(Lines("Blend").size(), 4u);
}

TEST_F(PictureDrawTest, GradientsDrawStripsOfOnePixel) {
    PictureSlot g = Sized(1, 4, 4, 2);
    // Width 4 gives five strips, the last one empty, with red 255 x i/4 = 0, 0x3f, 0x7f, 0xbf,
    // 0xff.
    g.ShapeParameter = 900;  // red from digit 0 to digit 9
    DrawPicture(g, true);
    EXPECT_EQ(Lines("Box"), (std::vector<std::string>{"Box 0 0 1 2 000000 1", "Box 1 0 2 2 3f0000 1",
                                                      "Box 2 0 3 2 7f0000 1", "Box 3 0 4 2 bf0000 1",
                                                      "Box 4 0 4 2 ff0000 1"}));
    log_.clear();
    PictureSlot v = Sized(2, 5, 2, 2);
    v.ShapeParameter = 900009;
    DrawPicture(v, true);
    // Height 2 gives three rows, going from red through a 0x80/0x7f blend to blue.
    EXPECT_EQ(Lines("Box"), (std::vector<std::string>{"Box 0 0 2 1 ff0000 1", "Box 0 1 2 2 80007f 1",
                                                      "Box 0 2 2 2 0000ff 1"}));
}

TEST_F(PictureDrawTest, TiledFramesCentreTheirPattern) {
    PictureSlot f = Sized(1, -1, 100, 80);
    f.FrameTiled = 1;
    f.CellWidth = f.CellHeight = 16;
    for (int i = 0; i < 9; ++i) f.DivisionHandles.push_back(kit::MakeGraph(16, 16));
    f.Angle = f.StartAngle = 900;
    DrawPicture(f, true);
    // The four corners are stretched with Extend. The four edges and the centre are tiled, and
    // only the centre carries the turn, 900 as 1.5708 radians.
    EXPECT_EQ(Lines("Extend").size(), 4u);
    EXPECT_EQ(Lines("Tile"), (std::vector<std::string>{
                                 "Tile 0 16 16 64 0 0 1 0", "Tile 84 16 100 64 0 0 1 0", "Tile 16 0 84 16 10 0 1 0",
                                 "Tile 16 16 84 64 10 0 1 1.5708", "Tile 16 64 84 80 10 0 1 0"}));

    // A frame image of fewer than nine cells draws nothing.
    log_.clear();
    // Cutting the list to four cells leaves too few to form a nine-part frame.
    f.DivisionHandles.resize(4);
    DrawPicture(f, true);
    EXPECT_TRUE(Lines("Extend").empty());
    EXPECT_TRUE(Lines("Tile").empty());
}

TEST_F(PictureDrawTest, TextPicturesTurnAboutTheirBoxCentre) {
    struct Case {
        const char* what;
        int anchor, angle, scale, scroll;
        double x, y;
        const char* origin;
    };
    const Case kCases[] = {
        {"top-left", 0, 0, 1, 0, 50, 50, "Text 50 50 "},
        {"turned half round", 0, 1800, 1, 0, 50, 50, "Text 150 70 "},
        {"centre anchor, turned", 1, 1800, 1, 0, 100, 60, "Text 150 70 "},
        {"centre anchor", 1, 0, 1, 0, 100, 60, "Text 50 50 "},
        {"map-relative at scale 2", 0, 0, 2, 40, 100, 0, "Text 180 0 "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        ScreenScale = c.scale;
        CurrentMap.ScrollX = c.scroll;
        PictureSlot t = Image(1, 100, 20, c.x, c.y, -1);
        t.DivisionHandles.clear();
        t.IsText = 1;
        t.MapRelative = c.scroll != 0 ? 1 : 0;
        t.Anchor = t.StartAnchor = static_cast<int16_t>(c.anchor);
        t.Angle = t.StartAngle = c.angle;
        DrawPicture(t, true);
        ASSERT_EQ(Lines("Text").size(), 1u);
        // Only the origin prefix is checked, so the rest of the logged Text arguments may vary.
        EXPECT_EQ(Lines("Text")[0].rfind(c.origin, 0), 0u) << Lines("Text")[0];
    }
}

// ---- Golden frames -----------------------------------------------------------------------

class PictureGoldenTest : public PictureDrawTest {
protected:
    // Golden frames draw on a 160 x 120 screen of their own with logging off, and the result is
    // compared pixel by pixel.
    void SetUp() override {
        PictureDrawTest::SetUp();
        PictureKitCallLog = nullptr;
        ScreenWidth = 160;
        ScreenHeight = 120;
        ScreenScale = 1;
        screen_ = kit::MakeScreen(160, 120);
        kit::SetDrawScreen(screen_);
        // A grey-blue gradient ground, so that every blend kind shows.
        for (int x = 0; x < 160; ++x) kit::DrawBox(x, 0, x + 1, 120, kit::GetColor(x * 255 / 159, 96, 255 - x * 255 / 159), 1);
    }
    void TearDown() override {
        kit::SetDrawScreen(kit::kScreenBack);
        kit::DeleteGraph(screen_);
        PictureDrawTest::TearDown();
    }
    // A 24 x 24 image: a white disc of soft alpha over a red square edge.
    static int SoftImage() {
        // Inside radius 8 (d2 < 64) the pixels are opaque white. From 8 to 12 they are white at
        // alpha 128. Outside that they are opaque red.
        std::vector<uint32_t> px(24 * 24);
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                const int d2 = (x - 12) * (x - 12) + (y - 12) * (y - 12);
                const uint32_t a = d2 < 64 ? 255u : d2 < 144 ? 128u : 255u;
                const uint32_t rgb = d2 < 144 ? 0xFFFFFFu : 0xE02020u;
                px[static_cast<size_t>(y) * 24 + x] = (a << 24) | rgb;
            }
        }
        const std::string png = ruvo_test::PngBytes(24, 24, px, true);
        return kit::CreateGraphFromMem(png.data(), static_cast<int64_t>(png.size()));
    }
    int screen_ = -1;
};

TEST_F(PictureGoldenTest, BlendKindsOpacitiesAndColourOffsets) {
    const int graph = SoftImage();
    ASSERT_GT(graph, 0);
    // Row 1 at opacity 255, row 2 at 128: blend kinds 0 to 4. Row 3: colour offsets +, -.
    for (int kind = 0; kind < 5; ++kind) {
        for (int row = 0; row < 2; ++row) {
            PictureSlot s = Image(1, 24, 24, 6 + kind * 30, 6 + row * 36, graph);
            s.BlendMode = kind;
            s.Opacity = s.StartOpacity = row == 0 ? 255 : 128;
            DrawPicture(s, true);
        }
    }
    PictureSlot up = Image(2, 24, 24, 36, 84, graph);
    up.ColourBlue = up.StartColourBlue = 200;
    DrawPicture(up, true);
    PictureSlot down = Image(3, 24, 24, 96, 84, graph);
    down.ColourRed = down.StartColourRed = -200;
    DrawPicture(down, true);
    EXPECT_TRUE(ruvo_test::CompareGolden(screen_, "picture_blends", 1));
}

TEST_F(PictureGoldenTest, ShapesGradientsAndFrames) {
    // The colour is given as offsets from white. For 0xFF4040 that is red 0, and green and blue 64
    // - 255 = -191.
    auto draw = [](PictureSlot s, int colour = 0) {
        if (colour != 0) {
            s.ColourRed = s.StartColourRed = (colour >> 16) - 255;
            s.ColourGreen = s.StartColourGreen = ((colour >> 8) & 0xFF) - 255;
            s.ColourBlue = s.StartColourBlue = (colour & 0xFF) - 255;
        }
        DrawPicture(s, true);
    };
    draw(Sized(1, 0, 30, 20, 4, 4), 0xFF4040);
    PictureSlot outline = Sized(2, 0, 30, 20, 40, 4);
    outline.Filled = 0;
    draw(outline);
    draw(Sized(3, 2, 30, 20, 76, 4), 0x40FF40);
    PictureSlot ring = Sized(4, 2, 30, 20, 112, 4);
    ring.Filled = 0;
    draw(ring);
    PictureSlot thin = Sized(5, 1, 30, 20, 4, 30);
    draw(thin);
    PictureSlot thick = Sized(6, 1, 30, 20, 40, 30);
    thick.LineWidth = 5;
    draw(thick, 0xFFFF40);
    for (int dir = 1; dir <= 4; ++dir) {
        // Triangles take their direction from ShapeParameter 1 to 4, and every other one is
        // filled.
        PictureSlot tri = Sized(7 + dir, 3, 14, 14, 76 + (dir - 1) * 20, 30);
        tri.ShapeParameter = dir;
        tri.Filled = dir % 2;
        draw(tri, 0x40C0FF);
    }
    PictureSlot gx = Sized(20, 4, 70, 20, 4, 56);
    gx.ShapeParameter = 900009;
    draw(gx);
    PictureSlot gy = Sized(21, 5, 70, 20, 84, 56);
    gy.ShapeParameter = 911119;
    draw(gy);

    // Nine-part frames of 8 x 8 cells: stretched, tiled, tiled with the centre turned.
    std::vector<uint32_t> px(24 * 24);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            const bool edge = x < 8 || x >= 16 || y < 8 || y >= 16;
            const bool stripe = ((x + y) / 2) % 2 == 0;
            px[static_cast<size_t>(y) * 24 + x] = edge ? (stripe ? 0xFFFFD040u : 0xFF806000u)
                                                       : (stripe ? 0xFF4060FFu : 0xFF102060u);
        }
    }
    const std::string png = ruvo_test::PngBytes(24, 24, px);
    const int image = kit::CreateGraphFromMem(png.data(), static_cast<int64_t>(png.size()));
    std::vector<int32_t> cells;
    for (int r = 0; r < 3; ++r) {
        // The cells are cut in row order, 8 x 8 each, so index 4 is the centre of the 24 x 24
        // image.
        for (int c = 0; c < 3; ++c) cells.push_back(kit::DerivationGraph(c * 8, r * 8, 8, 8, image));
    }
    for (int k = 0; k < 3; ++k) {
        PictureSlot frame = Sized(30 + k, -1, 46, 36, 4 + k * 52, 80);
        frame.DivisionHandles = cells;
        frame.CellWidth = frame.CellHeight = 8;
        frame.FrameTiled = k > 0 ? 1 : 0;
        if (k == 2) frame.Angle = frame.StartAngle = 450;
        draw(frame);
    }
    EXPECT_TRUE(ruvo_test::CompareGolden(screen_, "picture_shapes", 1));
}

TEST_F(PictureGoldenTest, PlacementAnchorsTurnsCornersAndCuts) {
    // An arrow-like image: red left half, yellow right, a white top row.
    std::vector<uint32_t> px(16 * 12);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) px[static_cast<size_t>(y) * 16 + x] = y < 2 ? 0xFFFFFFFFu : x < 8 ? 0xFFE03030u : 0xFFF0E040u;
    }
    const std::string png = ruvo_test::PngBytes(16, 12, px);
    const int graph = kit::CreateGraphFromMem(png.data(), static_cast<int64_t>(png.size()));
    // Anchors 0 to 6 at the points of one row, each marked by a one-pixel line.
    for (int anchor = 0; anchor <= 6; ++anchor) {
        // Every anchor's point is 22 pixels from the last. The one-pixel mark shows where each
        // anchor places the image against its point.
        const int x = 12 + anchor * 22;
        kit::DrawBox(x, 20, x + 1, 21, kit::GetColor(0, 0, 0), 1);
        PictureSlot s = Image(1, 16, 12, x, 20, graph);
        s.Anchor = s.StartAnchor = static_cast<int16_t>(anchor);
        DrawPicture(s, true);
    }
    // Turned pictures of anchor 5 under data 229 and 230.
    for (int k = 0; k < 2; ++k) {
        CurrentGameInfo.GameDataVersion() = static_cast<int16_t>(k == 0 ? 229 : 230);
        PictureSlot s = Image(1, 16, 12, 20 + k * 40, 50, graph);
        s.Anchor = s.StartAnchor = 5;
        s.Angle = s.StartAngle = 450;
        s.NearestNeighbour = 1;
        DrawPicture(s, true);
    }
    // The version is set back before the later pictures, so only the two turned ones use 229 and
    // 230.
    CurrentGameInfo.GameDataVersion() = 350;
    // Four corners turned by 900.
    PictureSlot q = Image(2, 16, 12, 0, 0, graph);
    q.FourCorner = 1;
    q.CornerX = q.StartCornerX = {100, 130, 100, 130};
    q.CornerY = q.StartCornerY = {40, 40, 64, 64};
    q.Angle = q.StartAngle = 900;
    q.NearestNeighbour = 1;
    DrawPicture(q, true);
    // A cut rectangle (the yellow half without the white row), stretched to its box.
    PictureSlot c = Image(3, 8, 10, 10, 80, graph);
    // The cut takes the 8 x 10 region at (8, 2), below the white rows. Zoom 300 then stretches it
    // to three times its size.
    c.Cut = 1;
    c.CutX = 8;
    c.CutY = 2;
    c.CutWidth = 8;
    c.CutHeight = 10;
    c.ZoomX = c.StartZoomX = 300;
    c.ZoomY = c.StartZoomY = 300;
    DrawPicture(c, true);
    EXPECT_TRUE(ruvo_test::CompareGolden(screen_, "picture_placement", 1));
}

// One four-corner picture at 0, 90 and 45 degrees, half transparent, so that a pixel drawn by
// both of its triangles would come out brighter and one left out would show the ground.
TEST_F(PictureGoldenTest, FourCornerPicturesTurnedShareTheirDiagonal) {
    const std::vector<uint32_t> px = ruvo_test::PaintPixels(16, 12, [](int x, int y) {
        return y < 2 ? 0xFFFFFFFFu : x < 8 ? (y < 7 ? 0xFFE03030u : 0xFF30A030u) : (y < 7 ? 0xFFF0E040u : 0xFF3060E0u);
    });
    const std::string png = ruvo_test::PngBytes(16, 12, px);
    const int graph = kit::CreateGraphFromMem(png.data(), static_cast<int64_t>(png.size()));
    const int angles[] = {0, 900, 450};
    for (int k = 0; k < 3; ++k) {
        PictureSlot q = Image(1 + k, 16, 12, 0, 0, graph);
        q.FourCorner = 1;
        const double x = 8 + k * 52;
        q.CornerX = q.StartCornerX = {x, x + 36, x, x + 36};
        q.CornerY = q.StartCornerY = {40, 40, 68, 68};
        q.Angle = q.StartAngle = angles[k];
        // At opacity 160, a pixel drawn by both triangles comes out brighter and one that neither
        // draws shows the ground.
        q.Opacity = q.StartOpacity = 160;
        q.NearestNeighbour = 1;
        DrawPicture(q, true);
    }
    EXPECT_TRUE(ruvo_test::CompareGolden(screen_, "picture_four_corners", 0));
}

TEST_F(PictureGoldenTest, TextPicturesTurnAboutTheirBox) {
    // The font is registered for this test only.
    const std::optional<kit::FaceSource> face = kit::FindInstalledFace("IPAGothic");
    ASSERT_TRUE(face.has_value());
    // The face must be installed and load, or there is nothing to compare. The setting strings 3
    // to 6 are pointed at it and the font cache is rebuilt so that text uses it.
    ASSERT_GT(kit::AddFontResourceEx(face->path), 0);
    const GameInfo savedInfo = CurrentGameInfo;
    for (int i = 3; i <= 6; ++i) CurrentGameInfo.SettingString(i) = "IPAGothic";
    Fonts = FontCache();
    Fonts.SetUpFonts();
    for (int k = 0; k < 2; ++k) {
        PictureSlot t = Image(1, 1, 1, 20, 30 + k * 40, -1);
        t.DivisionHandles.clear();
        t.IsText = 1;
        t.Text.Instant = 1;
        t.Text.SourceText = "Ruvo 1800";
        int w = 0, h = 0;
        // The picture's cell size is taken from the measured text, so the box below outlines
        // exactly the area that text fills.
        t.Text.Measure(&w, &h);
        t.CellWidth = t.StartCellWidth = w;
        t.CellHeight = t.StartCellHeight = h;
        kit::DrawBox(20, 30 + k * 40, 20 + w, 30 + k * 40 + h, kit::GetColor(255, 255, 255), 0);
        t.Angle = t.StartAngle = k * 1800;
        DrawPicture(t, true);
    }
    // The settings and fonts are put back before the compare, so a failed compare does not leave
    // the test font in place.
    CurrentGameInfo = savedInfo;
    Fonts = FontCache();
    Fonts.SetUpFonts();
    EXPECT_TRUE(ruvo_test::CompareGolden(screen_, "picture_text_turned", 1));
}

TEST_F(PictureGoldenTest, EveryEffectAtAChosenMoment) {
    const int graph = SoftImage();
    std::vector<PictureSlot> shown;
    auto at = [&](int k) {
        // Five pictures per row, 30 apart, with rows 38 apart. Each effect below has its counter
        // fixed, so the frame shows one set moment.
        PictureSlot s = Image(10 + k, 24, 24, 8 + (k % 5) * 30, 6 + (k / 5) * 38, graph);
        return s;
    };
    PictureSlot flash = at(0);
    flash.SetEffect(0, 200, -200, -200, 30);  // at its start: +510 red
    PictureSlot inOut = at(1);
    inOut.SetEffect(17, -200, 200, -200, 20);
    inOut.PulseRemainingFrames = 10;  // the peak
    PictureSlot tint = at(2);
    tint.SetEffect(1, -200, -200, 200, 10);
    tint.TintRemainingFrames = 5;  // halfway
    PictureSlot tinted = at(3);
    tinted.SetEffect(1, 100, -100, -100, 10);
    tinted.TintRemainingFrames = 0;  // after
    PictureSlot shift = at(4);
    shift.SetEffect(2, 6, 6, 0, 0);
    PictureSlot shake = at(5);
    shake.SetEffect(3, 6, 0, 3, 4);
    shake.ShakeCounter = 4;  // a swing's top
    PictureSlot point = at(6);
    point.SetEffect(4, 60, 50, 70, 0);
    PictureSlot blink = at(7);
    blink.SetEffect(5, 200, 200, -200, 10);
    PictureSlot saw = at(8);
    saw.SetEffect(6, -200, 200, 200, 10);
    saw.BlinkPhase = 5;
    PictureSlot pulse = at(9);
    pulse.SetEffect(7, 40, 40, 0, 5);
    pulse.SwingCounter = 5;  // its top
    PictureSlot pivot = at(10);
    pivot.Angle = pivot.StartAngle = 300;
    pivot.SetEffect(11, 8, 0, 0, 0);
    pivot.TweenPivotActive = 1;
    PictureSlot extra = at(11);
    extra.SetEffect(12, 50, 120, 0, 0);
    extra.TweenScaleActive = 1;
    PictureSlot turn = at(12);
    // Two effects are set on one slot, kinds 13 and 14, so both act in the same draw.
    turn.SetEffect(13, 450, 0, 0, 0);
    turn.SetEffect(14, -128, 0, 0, 0);
    turn.TweenTurnActive = 1;
    PictureSlot fade = at(13);
    fade.Erasing = 1;
    fade.RemainingFrames = 5;
    fade.TotalFrames = 10;
    // The second cell is the top-left 12 x 12 quarter of the image.
    const std::vector<int32_t> cells = {graph, kit::DerivationGraph(0, 0, 12, 12, graph)};
    PictureSlot anim = at(14);
    anim.DivisionHandles = cells;
    anim.SetEffect(9, 1, 2, 0, 10);
    anim.AnimPattern = 2;
    for (PictureSlot* s : {&flash, &inOut, &tint, &tinted, &shift, &shake, &point, &blink, &saw, &pulse, &pivot,
                           &extra, &turn, &fade, &anim}) {
        DrawPicture(*s, true);
    }
    EXPECT_TRUE(ruvo_test::CompareGolden(screen_, "picture_effects", 1));
}

}  // namespace

namespace {

TEST_F(PictureDrawTest, DamagedRecordsDrawWithoutFaults) {
    // A flash in and out of length 1 has half length 0: it adds nothing.
    PictureSlot s = Image(1, 10, 10);
    s.PulseColour = 0xC8C8C8;
    s.PulseTotalFrames = s.PulseRemainingFrames = 1;
    // Divisors of zero from a damaged save, and positions and zooms far out of range.
    s.TintTarget = 0xC86464;
    s.TintRemainingFrames = 5;
    s.TintTotalFrames = 0;
    s.ShakeCount = 1;
    s.ShakeHalfPeriod = 0;
    s.ShakeAmount1 = 5;
    s.ZoomPointPercentTarget = s.ZoomPointPercentStart = 150;
    s.ZoomPointRemainingFrames = 3;
    s.ZoomPointTotalFrames = 0;
    s.FlashRemainingFrames = 4;
    s.FlashTotalFrames = 0;
    DrawPicture(s, true);
    // Coordinates of 4e12 and a zoom of 3e9 are far beyond any screen. The picture is drawn once
    // turned and once upright, so both placement paths meet them.
    PictureSlot far = Image(2, 10, 10, 4e12, -4e12);
    far.ZoomX = far.StartZoomX = 3e9;
    far.Angle = far.StartAngle = 450;
    DrawPicture(far, true);
    far.Angle = far.StartAngle = 0;
    DrawPicture(far, true);
    // The three draws together log a single Extend call, and none of them faults.
    EXPECT_EQ(Lines("Extend").size(), 1u);
}

}  // namespace
