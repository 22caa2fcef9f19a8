/*
 * Tests PictureSlot itself: a fresh record and what Reset keeps, the show commands and their name
 * options, moves, erasing, the GetPictureProperty getter, and the per-frame Update with its
 * delayed command queue, pattern animation and shakes. Most tests drive a free-standing numbered
 * slot directly. Those that use PictureNumbered and UpdatePictures go through the global Pictures
 * list, where an erased slot is removed on the next update. Several cases set
 * CurrentGameInfo.GameDataVersion() or TicksPerFrame, because erase, hit testing and delays behave
 * differently by those values.
 */
#include "display/picture_slot.h"

#include <gtest/gtest.h>

#include "display/picture_fixture.h"

namespace ruvo_test {
namespace {

// Passed as the colour argument, this leaves the current colour as it is (see the colour test). It
// is one above the largest 24-bit value.
constexpr int kKeepColour = 0x1000000;

using PictureSlotTest = PictureTest;

// ---- The record -------------------------------------------------------------------------

TEST(PictureSlotRecord, AFreshSlotAndWhatResetKeeps) {
    PictureSlot s;
    EXPECT_EQ(s.Number, -1);
    EXPECT_EQ(s.Hidden, 1);
    EXPECT_EQ(s.TintTarget, 0x646464);
    EXPECT_EQ(s.TintStart, 0x646464);
    EXPECT_EQ(s.ZoomX, 100.0);
    EXPECT_EQ(s.StartZoomY, 100.0);
    EXPECT_EQ(s.ExtraZoomTarget2, 100);
    EXPECT_EQ(s.ZoomPointPercentStart, 100);
    EXPECT_EQ(s.DrawnLeft, -100.0);
    EXPECT_EQ(s.DrawnBottom, -100.0);
    EXPECT_EQ(s.LastDrawnOpacity, -1);
    EXPECT_EQ(s.LineWidth, 1);
    EXPECT_EQ(s.Filled, 1);
    EXPECT_EQ(s.Shape, -1);
    EXPECT_EQ(s.MoviePosition, -1);
    EXPECT_EQ(s.FilterScreen, -1);
    EXPECT_EQ(s.LastShowLine, -1);

    s.Number = 4;
    s.Text.SourceText = "text";
    s.ImageName = s.RegisteredImageName = "a.png";
    s.DivisionHandles = {5, 6};
    s.Filters = {{1, 2, 3, 4, 5}};
    s.MovieVolume = 30;
    s.MovieSpeed = 150;
    s.ReloadPending = 1;
    s.X = 9;
    s.ShakeCount = 3;
    s.DelayedCommandArgs = {{1, 3, 0, 0}};
    s.DelayedCommandTexts = {{""}};
    // A copy carries the delayed command queue, the filters and the text.
    const PictureSlot copy = s;
    EXPECT_EQ(copy.DelayedCommandArgs, s.DelayedCommandArgs);
    EXPECT_EQ(copy.Filters, s.Filters);
    EXPECT_EQ(copy.Text.SourceText, "text");

    // Reset returns the number, position, shake and command queue to fresh values, but keeps the
    // text, image names, cell handles, filters, movie volume and speed and the reload flag.
    s.Reset();
    EXPECT_EQ(s.Number, -1);
    EXPECT_EQ(s.X, 0.0);
    EXPECT_EQ(s.ShakeCount, 0);
    EXPECT_TRUE(s.DelayedCommandArgs.empty());
    EXPECT_EQ(s.Text.SourceText, "text");
    EXPECT_EQ(s.ImageName, "a.png");
    EXPECT_EQ(s.RegisteredImageName, "a.png");
    EXPECT_EQ(s.DivisionHandles, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(s.Filters.size(), 1u);
    EXPECT_EQ(s.MovieVolume, 30);
    EXPECT_EQ(s.MovieSpeed, 150);
    EXPECT_EQ(s.ReloadPending, 1);
}

// ---- Show -------------------------------------------------------------------------------

TEST_F(PictureSlotTest, DivisionLimitsAreCheckedIn64Bits) {
    PutImage("a.png", 200, 200);
    struct Case {
        int dx, dy;
        bool shown;
    };
    // 100 x 100 is 10000 cells and is refused, while 99 x 101 is 9999 and is shown. 65536 x 65536
    // is 4294967296, which would wrap to 0 in 32 bits; it is refused only because the product is
    // taken in 64 bits. A zero or negative count does not trip the limit.
    const Case kCases[] = {{100, 100, false}, {99, 101, true}, {65536, 65536, false}, {0, -3, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.dx << " x " << c.dy);
        // Reports are cleared for each case, so the count checked belongs to that case alone.
        errors_.Clear();
        PictureSlot s(1);
        Show(s, "a.png", {.dx = c.dx, .dy = c.dy});
        EXPECT_EQ(s.Erased, c.shown ? 0 : 1);
        if (!c.shown) {
            ASSERT_EQ(errors_.errors().size(), 1u);
            EXPECT_EQ(errors_.errors()[0].line2, Tr(u"このピクチャは表示されません。分割数は1万個以内にしてください！"));
        }
    }
}

TEST_F(PictureSlotTest, ANewPictureFadesInAtItsFinalPlace) {
    PutImage("a.png", 10, 10);
    PictureSlot& p = PictureNumbered(1);
    Show(p, "a.png", {.x = 50, .y = 60, .opacity = 200, .frames = 60});
    EXPECT_EQ(GetPictureProperty(p, 0), 50);
    EXPECT_EQ(GetPictureProperty(p, 1), 60);
    // The show puts the picture at its final place at once but starts from opacity 0. Halfway
    // through the 60 frames the opacity is 100 and at the end it is 200, while x stays 50.
    EXPECT_EQ(GetPictureProperty(p, 5), 0);
    for (int i = 0; i < 30; ++i) UpdatePictures();
    EXPECT_EQ(GetPictureProperty(Pictures.Items[0], 5), 100);
    for (int i = 0; i < 30; ++i) UpdatePictures();
    EXPECT_EQ(GetPictureProperty(Pictures.Items[0], 5), 200);
    EXPECT_EQ(GetPictureProperty(Pictures.Items[0], 0), 50);
}

TEST_F(PictureSlotTest, TheCutOptionShowsARectangleOfTheCell) {
    PutImage("a.png", 100, 100);
    PictureSlot s(1);
    // The option gives x from 0 to 32 and y from 16 to 48, so the cell is 32 x 32, and it is
    // stripped from the name.
    Show(s, "<CUT/X0-32/Y16-48>a.png");
    EXPECT_EQ(s.Erased, 0);
    EXPECT_EQ(s.ImageName, "a.png");
    EXPECT_EQ(s.Cut, 1);
    EXPECT_EQ(s.CutX, 0);
    EXPECT_EQ(s.CutY, 16);
    EXPECT_EQ(s.CellWidth, 32);
    EXPECT_EQ(s.CellHeight, 32);

    PictureSlot past(2);
    Show(past, "<CUT/X90-200/Y0-10>a.png");
    // The cut from x 90 to 200 runs past the 100-wide image, so its width is shortened to 100 - 90
    // = 10.
    EXPECT_EQ(past.CutWidth, 10);  // shortened to the cell
    EXPECT_EQ(past.CellWidth, 10);

    // Thirteen characters: no option, the whole name is a (missing) file.
    PictureSlot whole(3);
    Show(whole, "<CUT/X0-1/Y0>");
    EXPECT_EQ(whole.Erased, 1);
    EXPECT_EQ(whole.Cut, 0);
    ASSERT_EQ(errors_.errors().size(), 1u);
    // The report names the whole string as the missing file.
    EXPECT_NE(errors_.errors()[0].line2.find("<CUT/X0-1/Y0>"), std::string::npos);
}

TEST_F(PictureSlotTest, SizedShowsDrawShapesOrFramesOfTheGivenSize) {
    PutImage("frame.png", 30, 30);
    struct Case {
        std::string name;
        int shape;
        int parameter;
        int filled;
        int lineWidth;
        size_t reports;
        bool erased;
    };
    const Case kCases[] = {
        {"<SQUARE>", 0, -1, 1, 1, 0, false},        {"<SQUARE>FRAME", 0, -1, 0, 1, 0, false},
        {"<LINE-0>", 1, -1, 1, 1, 0, false},        {"<LINE-5>", 1, -1, 1, 5, 0, false},
        {"<CIRCLE>FRAME", 2, -1, 0, 1, 0, false},   {"<TRI-UP>", 3, 4, 1, 1, 0, false},
        {"<TRI-SIDE>", 3, -1, 1, 1, 1, false},      {"<GRADX-999-000>", 4, 999000, 1, 1, 0, false},
        {"<GRADY-911-119>", 5, 911119, 1, 1, 0, false}, {"<GRADX-99-000>", -1, -1, 1, 1, 1, true},
        {"frame.png", -1, -1, 1, 1, 0, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        errors_.Clear();
        PictureSlot s(1);
        // With kind 4, dx and dy give the drawn size, 120 x 80, instead of a cell count.
        Show(s, c.name, {.dx = 120, .dy = 80, .kind = 4});
        EXPECT_EQ(errors_.errors().size(), c.reports);
        EXPECT_EQ(s.Erased, c.erased ? 1 : 0);
        if (c.erased) continue;
        EXPECT_EQ(s.Shape, c.shape);
        EXPECT_EQ(s.ShapeParameter, c.parameter);
        EXPECT_EQ(s.Filled, c.filled);
        EXPECT_EQ(s.LineWidth, c.lineWidth);
        EXPECT_EQ(s.IsSized, 1);
        EXPECT_EQ(s.DivisionsX, 120);
        EXPECT_EQ(s.DivisionsY, 80);
        EXPECT_EQ(GetPictureProperty(s, 2), 120);
    }
}

TEST_F(PictureSlotTest, AShownPictureStaysInPlaceWhenItsAnchorChanges) {
    PutImage("a.png", 64, 32);
    PictureSlot s(1);
    Show(s, "a.png", {.x = 100, .y = 100});
    Show(s, "a.png", {.x = 100, .y = 100, .anchor = 1});
    // Moving the anchor from 0 to 1 on a 64 x 32 image moves the stored point by half the size, to
    // 100 + 32 and 100 + 16, so the drawn picture does not move.
    EXPECT_EQ(s.StartX, 132.0);
    EXPECT_EQ(s.StartY, 116.0);
    EXPECT_EQ(s.Anchor, 1);
}

TEST_F(PictureSlotTest, APatternBeyondTheCellsReportsAndKeepsTheFrameCounts) {
    PutImage("a.png", 64, 64);
    PictureSlot s(1);
    Show(s, "a.png", {.dx = 2, .dy = 2, .frames = 10});
    Show(s, "a.png", {.dx = 2, .dy = 2, .pattern = 4, .frames = 20});
    // A 2 x 2 cut has four patterns, so pattern 4 is in range and the new frame count is taken.
    EXPECT_EQ(s.TotalFrames, 20);
    EXPECT_TRUE(errors_.errors().empty());
    Show(s, "a.png", {.dx = 2, .dy = 2, .pattern = 5, .frames = 30});
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line2, Tr(u"※ディレイが設定されていた場合は、↓の位置とは異なります"));
    // Pattern 5 is out of range: it reports, and the frame count of the previous show stays, while
    // Pattern is still set to 5.
    EXPECT_EQ(s.TotalFrames, 20);
    EXPECT_EQ(s.Pattern, 5);
}

TEST_F(PictureSlotTest, AShowDuringAMoveStartsFromWhereThePictureIs) {
    PutImage("a.png", 10, 10);
    PictureSlot s(1);
    Show(s, "a.png");
    s.Move({.x0 = 100, .pattern = 1, .opacity = 255, .blend = 0, .frames = 10, .zoomX = 100, .zoomY = 100, .angle = 0});
    for (int i = 0; i < 5; ++i) s.Update();
    // The command is taken as of the end of this frame: 4 of 10 frames left.
    Show(s, "a.png", {.x = 10, .relative = 1});
    // The move from 0 to 100 over 10 frames, with 4 frames left, would show 100 + (0 - 100) * 4 /
    // 10 = 60 next. The relative show starts from 60 and adds its 10, giving 70.
    EXPECT_EQ(s.StartX, 60.0);
    EXPECT_EQ(s.X, 70.0);

    // A text show always starts afresh, from opacity 0 at its own place.
    PictureSlot t(2);
    ShowTextPicture(t, 5, 6, 1, 255, 0, 0, 100, 100, 0, 0, kKeepColour, 0, 0, "one");
    ShowTextPicture(t, 30, 40, 1, 255, 0, 20, 100, 100, 0, 0, kKeepColour, 0, 0, "two");
    // The second text show starts from its own position (30, 40), not from where the first one is.
    EXPECT_EQ(t.StartX, 30.0);
    EXPECT_EQ(t.StartY, 40.0);
    EXPECT_EQ(t.StartOpacity, 0);
    EXPECT_EQ(t.Text.SourceText, "two");
    EXPECT_EQ(t.IsText, 1);
    EXPECT_TRUE(t.ImageName.empty());
}

TEST_F(PictureSlotTest, ColourArgumentsReachTheWholeOffsetRange) {
    PutImage("a.png", 10, 10);
    PictureSlot s(1);
    // Each component from 0 to 200 maps to an offset of (c - 100) * 255 / 100: red 200 gives 255,
    // green 100 gives 0 and blue 0 gives -255.
    Show(s, "a.png", {.colour = 200 * 65536 + 100 * 256 + 0});
    EXPECT_EQ(s.ColourRed, 255);
    EXPECT_EQ(s.ColourGreen, 0);
    EXPECT_EQ(s.ColourBlue, -255);
    Show(s, "a.png", {.colour = kKeepColour});
    // With the keep value, the previous offsets stay as they are.
    EXPECT_EQ(s.ColourBlue, -255);
}

TEST_F(PictureSlotTest, TextPicturesAreMeasuredAndTypeOn) {
    PictureSlot t(1);
    CurrentSystemState.PictureTextSpeed = 30;  // one half-width unit a frame
    ShowTextPicture(t, 10, 20, 1, 255, 0, 0, 100, 100, 0, 0, kKeepColour, 0, 0, "ABCD");
    int width = -1;
    int height = -1;
    t.Text.Measure(&width, &height);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    // The cell size of a text picture is the measured size of its text, and the show position
    // becomes the text origin.
    EXPECT_EQ(t.CellWidth, width);
    EXPECT_EQ(t.CellHeight, height);
    EXPECT_EQ(t.StartCellWidth, width);
    EXPECT_EQ(t.Text.OriginX, 10.0f);
    EXPECT_EQ(t.Text.OriginY, 20.0f);
    EXPECT_EQ(t.Text.Speed, 30.0);
    std::vector<int> typedOut;
    for (int frame = 0; frame < 5; ++frame) {
        t.Update();
        // Property 10 reads whether the text has finished typing (1) or not (0).
        typedOut.push_back(GetPictureProperty(t, 10));
    }
    // Out once the four units are typed (one frame of typing is allowed for, plus one).
    EXPECT_EQ(typedOut, (std::vector<int>{0, 0, 0, 1, 1}));
}

// ---- Move, erase, properties --------------------------------------------------------------

TEST_F(PictureSlotTest, MovesCarryTheRunningChangeOver) {
    PutImage("a.png", 10, 10);
    PictureSlot s(1);
    Show(s, "a.png", {.zoomX = 120, .zoomY = 130});
    s.Move({.zoomX = 200});
    EXPECT_EQ(s.ZoomX, 120.0);  // zoom y kept: neither changes
    EXPECT_EQ(s.ZoomY, 130.0);

    s.Move({.x0 = 100, .frames = 10, .zoomX = 100, .zoomY = 100});
    for (int i = 0; i < 5; ++i) s.Update();
    // This is the position the next frame would show with 4 of the 10 frames left: 100 + (0 - 100)
    // * 4 / 10 = 60. The relative move starts there and ends at 70 after its own 10 frames.
    const int shownNext = 100 + (0 - 100) * 4 / 10;
    s.Move({.x0 = 10, .frames = 10, .zoomX = 100, .zoomY = 100, .relative = 1});
    EXPECT_EQ(s.StartX, shownNext);
    for (int i = 0; i < 10; ++i) s.Update();
    EXPECT_EQ(GetPictureProperty(s, 0), shownNext + 10);
}

TEST_F(PictureSlotTest, FourCornerPicturesKeepTheirShape) {
    PutImage("a.png", 10, 10);
    PictureSlot s(1);
    ShowPictureQuad(s, 1, 1, 0, 0, 41, 0, 0, 21, 41, 21, 1, 255, 0, 0, 100, 100, 0, 0, kKeepColour, 0, 0, 5, "a.png");
    EXPECT_EQ(s.FourCorner, 1);
    s.Move({.x0 = 100, .y0 = 50, .zoomX = 100, .zoomY = 100});
    // Centre of the start corners: (82 / 4, 42 / 4) = (20, 10).
    EXPECT_EQ(s.CornerX, (std::array<double, 4>{80, 121, 80, 121}));
    EXPECT_EQ(s.CornerY, (std::array<double, 4>{40, 40, 61, 61}));
    // Property 0 of a four-corner picture is the average corner x, 402 / 4 = 100. Properties 15
    // and 20 give single corner coordinates, and property 13 gives -1 on a plain picture.
    EXPECT_EQ(GetPictureProperty(s, 0), (80 + 121 + 80 + 121) / 4);
    EXPECT_EQ(GetPictureProperty(s, 15), 121);
    EXPECT_EQ(GetPictureProperty(s, 20), 61);

    // A plain picture moved by corners becomes a four-corner one.
    PictureSlot plain(2);
    Show(plain, "a.png", {.x = 10, .y = 20});
    EXPECT_EQ(GetPictureProperty(plain, 13), -1);
    plain.MoveEx({.x1 = 5, .y2 = 5, .x3 = 5, .y3 = 5, .pattern = 1, .opacity = 255, .blend = 0, .zoomX = 100,
                  .zoomY = 100, .angle = 0, .relative = 1});
    // A move by corners turns the plain picture into a four-corner one, with the given offsets
    // added to its corners.
    EXPECT_EQ(plain.FourCorner, 1);
    EXPECT_EQ(plain.CornerX, (std::array<double, 4>{10, 25, 10, 25}));  // 10 + 0.5 -> 20, + 5 offsets
}

TEST_F(PictureSlotTest, EraseEndsAtOnceOrFadesOnce) {
    PutImage("a.png", 10, 10);
    PictureSlot& p = PictureNumbered(1);
    Show(p, "a.png");
    p.Layer = 3;
    p.ShakeCount = 5;
    p.Erase(0, 0, kKeepColour);
    EXPECT_EQ(p.Erased, 1);
    // An immediate erase clears the image handle, the layer and the shake at once; the next
    // UpdatePictures removes the slot from the list.
    EXPECT_EQ(p.ImageHandle, 0);
    EXPECT_EQ(p.Layer, 0);
    EXPECT_EQ(p.ShakeCount, 0);
    UpdatePictures();
    EXPECT_TRUE(Pictures.Items.empty());

    // Under game data version 329, an erase leaves the layer and the shake count as they were.
    CurrentGameInfo.GameDataVersion() = 329;
    PictureSlot old(2);
    Show(old, "a.png");
    old.Layer = 3;
    old.ShakeCount = 5;
    old.Erase(0, 0, kKeepColour);
    EXPECT_EQ(old.Layer, 3);
    EXPECT_EQ(old.ShakeCount, 5);

    PictureSlot fading(3);
    Show(fading, "a.png");
    fading.Erase(30, 0, kKeepColour);
    for (int i = 0; i < 10; ++i) fading.Update();
    // While a fade is running, a second erase is ignored, so the frame count stays 30.
    fading.Erase(60, 0, kKeepColour);  // ignored: the first fade goes on
    EXPECT_EQ(fading.TotalFrames, 30);
    for (int i = 0; i < 19; ++i) fading.Update();
    EXPECT_EQ(fading.Erased, 0);
    // After 10 + 19 = 29 of the 30 frames the picture is still shown (property 9 reads 1); the
    // 30th update erases it.
    EXPECT_EQ(GetPictureProperty(fading, 9), 1);
    fading.Update();
    EXPECT_EQ(fading.Erased, 1);
    EXPECT_EQ(GetPictureProperty(fading, 9), 0);
}

TEST_F(PictureSlotTest, PropertiesAnswerTheirTable) {
    PictureSlot s(1);
    s.ZoomX = s.StartZoomX = 100;
    s.ZoomY = s.StartZoomY = 150;
    EXPECT_EQ(GetPictureProperty(s, 7), 150);
    s.ZoomX = s.StartZoomX = 120;
    // With x zoom 100, property 7 gives the y zoom 150; with x zoom 120 it gives 120.
    EXPECT_EQ(GetPictureProperty(s, 7), 120);
    struct AnchorCase {
        int16_t anchor;
        int code;
    };
    for (const AnchorCase c : {AnchorCase{0, 0}, {1, 11}, {2, 2}, {3, 20}, {4, 22}, {5, 10}, {6, 12}, {9, 0}}) {
        s.Anchor = c.anchor;
        // Anchors 0 to 6 map to the codes listed, and the unknown anchor 9 gives 0.
        EXPECT_EQ(GetPictureProperty(s, 24), c.code) << c.anchor;
    }
    s.Layer = 7;
    EXPECT_EQ(GetPictureProperty(s, 23), 7);
    // Property 10 gives -1 on a picture that is not text, and indexes outside 0 to 24 give -1.
    EXPECT_EQ(GetPictureProperty(s, 10), -1);  // not a text
    EXPECT_EQ(GetPictureProperty(s, 25), -1);
    EXPECT_EQ(GetPictureProperty(s, -1), -1);
    // A map-relative picture answers screen positions.
    s.MapRelative = 1;
    s.X = s.StartX = 300;
    CurrentMap.ScrollX = 400;  // quarter pixels
    // The scroll is 400 quarter pixels, which is 100 pixels, so the stored x of 300 reads back as
    // screen x 200.
    EXPECT_EQ(GetPictureProperty(s, 0), 200);
}

TEST_F(PictureSlotTest, TheMouseIsOverATurnedPictureOnlyInsideItsOutline) {
    PictureSlot s(1);
    s.Hidden = 0;
    // Drawn at 100..200 both ways.
    s.X = s.StartX = s.Y = s.StartY = 100;
    s.CellWidth = s.StartCellWidth = s.CellHeight = s.StartCellHeight = 100;
    s.Angle = s.StartAngle = 450;  // 45 degrees
    struct Case {
        int x, y, version, over;
    };
    // The square turned 45 degrees around (150, 150) reaches about 70.7 from its centre along the
    // axes. From version 230, (105, 105) is outside that outline, while (150, 215) is inside it
    // even though it lies below the square's bounds. At version 229 the unturned square is tested,
    // which reverses both answers.
    const Case kCases[] = {{150, 150, 230, 1}, {105, 105, 230, 0}, {150, 215, 230, 1},
                           {105, 105, 229, 1}, {150, 215, 229, 0}, {300, 300, 230, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " v" << c.version);
        CurrentGameInfo.GameDataVersion() = static_cast<int16_t>(c.version);
        CurrentInput.MouseX = c.x;
        CurrentInput.MouseY = c.y;
        EXPECT_EQ(GetPictureProperty(s, 8), c.over);
    }

    // A four-corner picture: on a corner itself (a vector of length 0) counts as over it.
    CurrentGameInfo.GameDataVersion() = 350;
    PictureSlot q(2);
    q.FourCorner = 1;
    q.DrawnCorners = {10, 10, 50, 10, 50, 50, 10, 50};
    // Inside the drawn square from 10 to 50, a corner and the centre count as over it; x 60 does
    // not.
    for (const Case& c : {Case{10, 10, 0, 1}, Case{30, 30, 0, 1}, Case{60, 30, 0, 0}}) {
        CurrentInput.MouseX = c.x;
        CurrentInput.MouseY = c.y;
        EXPECT_EQ(GetPictureProperty(q, 8), c.over) << c.x << "," << c.y;
    }
    q.Erased = 1;
    CurrentInput.MouseX = CurrentInput.MouseY = 30;
    // An erased picture never counts as under the mouse.
    EXPECT_EQ(GetPictureProperty(q, 8), 0);
}

// ---- Per-frame update ---------------------------------------------------------------------

TEST_F(PictureSlotTest, DelayedCommandsRunWhenTheirWaitIsOver) {
    PutImage("a.png", 10, 10);
    for (const int ticks : {1, 2}) {
        SCOPED_TRACE(ticks);
        TicksPerFrame = ticks;
        PictureSlot s(1);
        Show(s, "a.png");
        s.Move({.x0 = 50, .zoomX = 100, .zoomY = 100, .delay = 3});
        int ranIn = -1;
        for (int frame = 0; frame < 6 && ranIn < 0; ++frame) {
            s.Update();
            if (s.X == 50) ranIn = frame;
        }
        // The same delay of 3 runs after four updates at one tick a frame, and after three updates
        // at two ticks a frame.
        EXPECT_EQ(ranIn, ticks == 1 ? 3 : 2);
    }
    // TicksPerFrame is global, so it is put back for the cases below and for later tests.
    TicksPerFrame = 1;

    // Delays 5 then 2: the second runs first; equal delays run in queue order.
    PictureSlot s(1);
    Show(s, "a.png");
    s.Move({.x0 = 5, .zoomX = 100, .zoomY = 100, .delay = 5});
    s.Move({.x0 = 2, .zoomX = 100, .zoomY = 100, .delay = 2});
    s.Move({.x0 = 7, .zoomX = 100, .zoomY = 100, .delay = 6});
    s.Move({.x0 = 8, .zoomX = 100, .zoomY = 100, .delay = 6});
    std::vector<int> seen;
    for (int frame = 0; frame < 8; ++frame) {
        s.Update();
        if (seen.empty() || seen.back() != static_cast<int>(s.X)) seen.push_back(static_cast<int>(s.X));
    }
    // Delay 2 shows x 2 first, then delay 5 shows 5. Both delay-6 moves run in the same frame in
    // queue order, so 7 is overwritten by 8 before it is ever seen.
    EXPECT_EQ(seen, (std::vector<int>{0, 2, 5, 8}));
    EXPECT_TRUE(s.DelayedCommandArgs.empty());
    EXPECT_TRUE(s.DelayedCommandTexts.empty());
}

// Every kind of queued command runs as the same command given without a delay would.
TEST_F(PictureSlotTest, QueuedCommandsRunWithTheirStoredArguments) {
    PutImage("a.png", 40, 40);
    PutImage("b.png", 20, 20);
    using Call = void (*)(PictureSlot&, int);
    const std::pair<const char*, Call> kCases[] = {
        {"show", [](PictureSlot& s, int d) { Show(s, "b.png", {.dx = 2, .dy = 2, .x = 7, .y = 8, .pattern = 3, .opacity = 90, .flags = 0x101, .frames = 12, .zoomX = 150, .zoomY = 70, .angle = 30, .anchor = 4, .colour = 0x966432, .delay = d}); }},
        {"sized show", [](PictureSlot& s, int d) { Show(s, "<TRI-LEFT>", {.dx = 30, .dy = 20, .x = 5, .frames = 4, .delay = d, .relative = 1, .kind = 4}); }},
        {"text show", [](PictureSlot& s, int d) { ShowTextPicture(s, 3, 4, 1, 77, 2, 9, 110, 120, 15, 1, 0x646464, d, 0, "hello"); }},
        {"four-corner show", [](PictureSlot& s, int d) { ShowPictureQuad(s, 1, 1, 1, 2, 30, 3, 4, 40, 50, 60, 1, 200, 0, 6, 100, 100, 0, 0, kKeepColour, d, 0, 5, "b.png"); }},
        {"move", [](PictureSlot& s, int d) { s.Move({.x0 = 50, .y0 = 60, .pattern = 1, .opacity = 128, .blend = 1, .frames = 10, .zoomX = 200, .zoomY = 50, .angle = 90, .colour = 0x00C800, .delay = d, .relative = 1}); }},
        {"move by corners", [](PictureSlot& s, int d) { s.MoveEx({.x1 = 9, .y1 = 1, .x2 = 2, .y2 = 9, .x3 = 11, .y3 = 12, .pattern = 1, .opacity = 40, .blend = 3, .frames = 8, .zoomX = 100, .zoomY = 100, .angle = 0, .delay = d}); }},
        {"erase", [](PictureSlot& s, int d) { s.Erase(5, d, 0x000000); }},
    };
    for (const auto& [what, call] : kCases) {
        SCOPED_TRACE(what);
        PictureSlot now(1);
        PictureSlot later(1);
        // Both slots start alike. "now" gets the command without a delay after one update, "later"
        // gets it queued with delay 1; each then has two updates in all before the fields are
        // compared.
        for (PictureSlot* s : {&now, &later}) Show(*s, "a.png", {.x = 100, .y = 100, .frames = 20});
        now.Update();
        call(now, 0);
        now.Update();
        call(later, 1);
        later.Update();
        later.Update();
        EXPECT_TRUE(later.DelayedCommandArgs.empty());
        EXPECT_EQ(later.X, now.X);
        EXPECT_EQ(later.Y, now.Y);
        EXPECT_EQ(later.StartX, now.StartX);
        EXPECT_EQ(later.CornerX, now.CornerX);
        EXPECT_EQ(later.CornerY, now.CornerY);
        EXPECT_EQ(later.ImageName, now.ImageName);
        EXPECT_EQ(later.Text.SourceText, now.Text.SourceText);
        EXPECT_EQ(later.Pattern, now.Pattern);
        EXPECT_EQ(later.Opacity, now.Opacity);
        EXPECT_EQ(later.BlendMode, now.BlendMode);
        EXPECT_EQ(later.ZoomX, now.ZoomX);
        EXPECT_EQ(later.ZoomY, now.ZoomY);
        EXPECT_EQ(later.Angle, now.Angle);
        EXPECT_EQ(later.Anchor, now.Anchor);
        EXPECT_EQ(later.ColourRed, now.ColourRed);
        EXPECT_EQ(later.ColourBlue, now.ColourBlue);
        EXPECT_EQ(later.RemainingFrames, now.RemainingFrames);
        EXPECT_EQ(later.TotalFrames, now.TotalFrames);
        EXPECT_EQ(later.Erasing, now.Erasing);
        EXPECT_EQ(later.IsText, now.IsText);
        EXPECT_EQ(later.IsSized, now.IsSized);
        EXPECT_EQ(later.FourCorner, now.FourCorner);
        EXPECT_EQ(later.MapRelative, now.MapRelative);
        EXPECT_EQ(later.Shape, now.Shape);
        EXPECT_EQ(later.DivisionsX, now.DivisionsX);
    }
    // None of the queued commands may report anything.
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(PictureSlotTest, MapRelativeShowsAddTheScroll) {
    PutImage("a.png", 10, 10);
    CurrentMap.ScrollX = 400;  // quarter pixels: 100 px
    CurrentMap.ScrollY = -80;
    PictureSlot s(1);
    Show(s, "a.png", {.x = 10, .y = 10, .flags = 0x100});
    EXPECT_EQ(s.MapRelative, 1);
    // Flag 0x100 makes the picture map-relative: x = 10 + 400 / 4 = 110 and y = 10 + (-80) / 4 =
    // -10. Property 0 still reads the screen x, 10.
    EXPECT_EQ(s.X, 110.0);
    EXPECT_EQ(s.Y, -10.0);
    EXPECT_EQ(GetPictureProperty(s, 0), 10);
    Show(s, "a.png", {.x = 5, .flags = 0x100, .relative = 1});  // already on the map: offset only
    EXPECT_EQ(s.X, 115.0);
    Show(s, "a.png", {.x = 0, .flags = 0, .relative = 1});  // back to the screen
    EXPECT_EQ(s.MapRelative, 0);
    // Clearing the flag takes the scroll back out: 115 - 100 = 15.
    EXPECT_EQ(s.X, 15.0);
}

TEST_F(PictureSlotTest, ADelayedShowBringsAFadingPictureBack) {
    PutImage("a.png", 10, 10);
    PictureSlot& p = PictureNumbered(1);
    Show(p, "a.png");
    p.Erase(30, 1, kKeepColour);
    Show(p, "a.png", {.delay = 11});
    // The fade-out starts after its delay of 1, and the show with delay 11 runs while it is still
    // fading. After 40 frames the picture is back, neither erasing nor erased.
    for (int frame = 0; frame < 40; ++frame) UpdatePictures();
    ASSERT_EQ(Pictures.Items.size(), 1u);
    EXPECT_EQ(Pictures.Items[0].Erasing, 0);
    EXPECT_EQ(Pictures.Items[0].Erased, 0);
    EXPECT_EQ(GetPictureProperty(Pictures.Items[0], 9), 1);
}

TEST_F(PictureSlotTest, PatternAnimationsStepByTheirMode) {
    struct Case {
        int mode, first, last;
        std::vector<int> shown;
    };
    // Mode 1 loops back to the first pattern, mode 2 turns round at each end, and a first pattern
    // above the last counts down. Mode 0 stops at the last pattern and stays there.
    const Case kCases[] = {{1, 1, 4, {2, 3, 4, 1, 2, 3}},
                           {2, 1, 4, {2, 3, 4, 3, 2, 1, 2}},
                           {1, 4, 1, {3, 2, 1, 4, 3}},
                           {0, 1, 3, {2, 3, 3, 3}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mode);
        PictureSlot s(1);
        s.Pattern = 1;
        s.AnimFirst = c.first;
        s.AnimLast = c.last;
        s.AnimPattern = c.first;
        s.AnimMode = c.mode;
        s.AnimStepFrames = 2;
        s.AnimCountdown = 2;
        std::vector<int> shown;
        // With a step of 2 frames, each pair of updates advances the animation by one pattern.
        for (size_t i = 0; i < c.shown.size(); ++i) {
            s.Update();
            s.Update();
            shown.push_back(s.AnimPattern);
        }
        EXPECT_EQ(shown, c.shown);
        // Only the "once" animation writes the pattern.
        EXPECT_EQ(s.Pattern, c.mode == 0 ? 3 : 1);
    }
}

TEST_F(PictureSlotTest, ShakesCountTheirHalfSwings) {
    PictureSlot s(1);
    s.ShakeCount = 3;
    s.ShakeHalfPeriod = 2;
    s.ShakeCounter = 4;
    int frames = 0;
    while (s.ShakeCount > 0 && frames < 100) {
        s.Update();
        ++frames;
    }
    // Three half-swings, each taking twice the half period of 2, last 3 * 2 * 2 = 12 frames.
    EXPECT_EQ(frames, 12);  // three swings of twice the half period

    PictureSlot endless(2);
    endless.ShakeCount = 100000;
    endless.ShakeHalfPeriod = 1;
    endless.ShakeCounter = 2;
    for (int i = 0; i < 1000; ++i) endless.Update();
    // A count of 100000 drops by at most one over 1000 frames, while a count of 3 runs out in 12.
    EXPECT_GE(endless.ShakeCount, 99999);
}

}  // namespace
}  // namespace ruvo_test
