#include "shell/test_play_overlays.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "display/picture_draw.h"
#include "display/picture_list.h"
#include "map/game_map.h"
#include "gamedata/database.h"
#include "interpreter/event_interpreter.h"
#include "platform/input/input_source.h"
#include "platform/input/keyboard.h"
#include "platform/font/font.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "shell/error_reporter.h"
#include "state/input_state.h"
#include "shell/start_up.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "state/variable_store.h"
#include "support/fake_clock.h"
#include "support/fake_input.h"
#include "support/image_fixtures.h"
#include "support/reset_world.h"

namespace {

constexpr uint32_t kRgb = 0xFFFFFFu;

struct Line {
    int x;
    int y;
    std::string text;
    uint32_t colour;
};

// The expected picture: the lines drawn on black in the overlays' font.
kit::Image Golden(const std::vector<Line>& lines) {
    kit::SetDrawScreen(kit::kScreenBack);
    kit::ClearDrawScreen();
    SetUpErrorFont(1.0);
    for (const Line& line : lines) kit::DrawString(line.x, line.y, line.text, line.colour);
    kit::ScreenFlip();
    return kit::ReadPresentedFrame();
}

// Whether the text columns (left of the scroll bar) of rows [y0, y1) of two frames agree.
bool RowsAgree(const kit::Image& a, const kit::Image& b, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < 600; ++x) {
            if ((a.pixels[y * a.width + x] & kRgb) != (b.pixels[y * b.width + x] & kRgb)) return false;
        }
    }
    return true;
}

bool AnyLit(const kit::Image& frame, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if ((frame.pixels[y * frame.width + x] & kRgb) != 0) return true;
        }
    }
    return false;
}

class OverlayTest : public testing::Test {
protected:
    void SetUp() override {
        ruvo_test::ResetWorld();
        TestPlay = 1;
        kit::SetGraphMode(640, 480, 32);
        kit::SetWindowSizeExtendRate(1.0);
        CurrentRun.RunMode = 1;
        PictureOverlayPage = 0;
        CurrentInput.Reset();
        CurrentInput.UpdateInput();
        kit::SetDrawScreen(kit::kScreenBack);
        kit::ClearDrawScreen();
    }
    void TearDown() override {
        PictureOverlayPage = 0;
        ruvo_test::ResetWorld();
    }

    FakeInput input_;
    kit::ScopedInputSource scopedInput_{input_};
    FakeClock clock_{1'000'000'000};
    kit::ScopedClock scopedClock_{clock_};
};

TEST(CutUtf8, NeverEndsInsideACharacter) {
    EXPECT_EQ(CutUtf8("abc", 32), "abc");
    EXPECT_EQ(CutUtf8("abcdef", 3), "abc");
    // "あ" takes three bytes: a cut at 4 or 5 bytes keeps "aあ" only when it fits whole.
    EXPECT_EQ(CutUtf8("aあい", 4), "aあ");
    EXPECT_EQ(CutUtf8("aあい", 5), "aあ");
    EXPECT_EQ(CutUtf8("aあい", 3), "a");
    EXPECT_EQ(CutUtf8("😀x", 2), "");
    EXPECT_EQ(CutUtf8(std::string(40, 'z') + "é", 41), std::string(40, 'z'));
}

TEST(PictureOverlayPages, HoldNineEntriesOnA480PixelScreen) {
    EXPECT_EQ(PictureOverlayPerPage(480, 10, 1.0), 9);
    EXPECT_EQ(PictureOverlayPerPage(480, 9, 1.0), 10);
    EXPECT_EQ(PictureOverlayPerPage(20, 10, 1.0), 1);  // never an empty page
}

TEST_F(OverlayTest, GaugeWithoutAnythingToListDrawsItsOutlineOnly) {
    DrawGaugeBar(0, 0, 0);
    kit::ScreenFlip();
    kit::Image frame = kit::ReadPresentedFrame();
    EXPECT_EQ(frame.pixels[470 * 640 + 5] & kRgb, 0xE1E1FFu);    // the outline
    EXPECT_EQ(frame.pixels[475 * 640 + 100] & kRgb, 0u);         // nothing inside
    // Half of the rows shown: the fill reaches the middle.
    DrawGaugeBar(0, 5, 10);
    kit::ScreenFlip();
    frame = kit::ReadPresentedFrame();
    EXPECT_EQ(frame.pixels[475 * 640 + 100] & kRgb, 0x7D7DFFu);
    EXPECT_EQ(frame.pixels[475 * 640 + 400] & kRgb, 0u);
}

TEST_F(OverlayTest, OutsideTestPlayNeitherOverlayDraws) {
    TestPlay = 0;
    const int before = kit::GetPresentedFrameCount();
    DrawPictureInfoOverlay();
    DrawEventInfoOverlay();
    EXPECT_EQ(kit::GetPresentedFrameCount(), before);
}

TEST_F(OverlayTest, PictureListShowsItsTitleAndFooterAndCancelKeepsThePage) {
    Pictures.Items.resize(25);  // three pages of nine
    PictureOverlayPage = 7;     // beyond the last page: the last one is shown
    input_.Hold(kit::kKeyX);    // cancel: leaves at the first poll
    DrawPictureInfoOverlay();
    EXPECT_EQ(PictureOverlayPage, 2);
    const kit::Image shown = kit::ReadPresentedFrame();

    const uint32_t yellow = kit::GetColor(255, 255, 111);
    // Entries of the last page: 25 - 18 = 7, so the footer lies below them at 20 + 7 x 50.
    const kit::Image golden = Golden({{0, 0, "*Picture [Up down key, wheel: switch pages / Cancel,Ctrl: Exit]", yellow},
                                      {0, 370, "****  25 / 25 ****", yellow}});
    EXPECT_TRUE(RowsAgree(shown, golden, 0, 13));    // the title, above the first entry
    EXPECT_TRUE(RowsAgree(shown, golden, 365, 480));  // the footer, below the last one
}

TEST_F(OverlayTest, PictureListWithNoPicturesShowsZeroOfZeroAndConfirmStartsOverNextTime) {
    PictureOverlayPage = 3;
    CurrentInput.UpdateInput();
    input_.Hold(kit::kKeyZ);  // confirm, newly pressed: on the last page it leaves
    DrawPictureInfoOverlay();
    EXPECT_EQ(PictureOverlayPage, 0);
    const kit::Image shown = kit::ReadPresentedFrame();
    const uint32_t yellow = kit::GetColor(255, 255, 111);
    const kit::Image golden = Golden({{0, 0, "*Picture [Up down key, wheel: switch pages / Cancel,Ctrl: Exit]", yellow},
                                      {0, 20, "****  0 / 0 ****", yellow}});
    EXPECT_TRUE(RowsAgree(shown, golden, 0, 480));
    EXPECT_TRUE(AnyLit(shown, 5, 475));  // the scroll bar's outline at the right
}

// ---- The entries of the picture list ----------------------------------------------------

class PictureEntriesTest : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        CurrentMap.ScrollX = CurrentMap.ScrollY = 0;
        // A 32 x 24 image: red left half, yellow right half, a white top row.
        const std::vector<uint32_t> px = ruvo_test::PaintPixels(32, 24, [](int x, int y) {
            return y < 2 ? 0xFFFFFFFFu : x < 16 ? 0xFFE03030u : 0xFFF0E040u;
        });
        const std::string png = ruvo_test::PngBytes(32, 24, px);
        graph_ = kit::CreateGraphFromMem(png.data(), static_cast<int64_t>(png.size()));
    }
    void TearDown() override {
        kit::DeleteGraph(graph_);
        CurrentMap.ScrollX = CurrentMap.ScrollY = 0;
        OverlayTest::TearDown();
    }
    // A shown image picture of 32 x 24 at (x, y), opaque, no change running.
    PictureSlot Image(int32_t number, double x, double y) const {
        PictureSlot s{number};
        s.Hidden = 0;
        s.X = s.StartX = x;
        s.Y = s.StartY = y;
        s.CellWidth = s.StartCellWidth = 32;
        s.CellHeight = s.StartCellHeight = 24;
        s.Opacity = s.StartOpacity = 255;
        s.RemainingFrames = -1;
        s.TotalFrames = 1;
        s.ImageName = "Picture/arrow.png";
        s.DivisionHandles = {graph_};
        return s;
    }
    // Four pictures: one moving on layer 2, a box, one placed by four corners and one fixed to
    // the scrolled map, turned and zoomed; drawn on the screen that the list then covers.
    void ShowFour() {
        PictureSlot moving = Image(1, 40, 30);
        moving.StartX = 100;
        moving.RemainingFrames = 10;
        moving.TotalFrames = 20;
        moving.Opacity = 200;
        moving.Layer = 2;
        moving.LastShowMap = 3;
        moving.LastShowEvent = 5;
        moving.LastShowLine = 12;
        moving.LastMoveCommon = 8;
        moving.LastMoveLine = 4;
        PictureSlot box = Image(3, 400, 300);
        box.DivisionHandles.clear();
        box.ImageName = "<BOX>";
        box.IsSized = 1;
        box.Shape = 0;
        box.DivisionsX = 100;
        box.DivisionsY = 40;
        PictureSlot quad = Image(7, 0, 0);
        quad.FourCorner = 1;
        quad.CornerX = quad.StartCornerX = {80, 180, 85, 175};
        quad.CornerY = quad.StartCornerY = {40, 45, 110, 120};
        quad.LastEffectMap = 3;
        quad.LastEffectEvent = 9;
        quad.LastEffectLine = 0;
        PictureSlot mapped = Image(100000, 300, 150);
        mapped.MapRelative = 1;
        mapped.Anchor = mapped.StartAnchor = 1;
        mapped.Angle = mapped.StartAngle = 450;
        mapped.ZoomX = mapped.StartZoomX = 150;
        mapped.ZoomY = mapped.StartZoomY = 150;
        CurrentMap.ScrollX = 64 * 4;  // 64 map pixels
        Pictures.Items = {moving, box, quad, mapped};
        Pictures.RebuildPictureSampleIndex();
        kit::SetDrawScreen(kit::kScreenBack);
        kit::ClearDrawScreen();
        kit::DrawBox(0, 0, 640, 480, kit::GetColor(40, 90, 160), 1);
        for (PictureSlot& p : Pictures.Items) DrawPicture(p, true);
    }
    int graph_ = -1;
};

// The text of each kind of entry, with the values of the frame of a running change.
TEST_F(PictureEntriesTest, EntryLinesNameEachKindOfPicture) {
    ShowFour();
    PictureSlot text = Image(5, 300, 200);
    text.IsText = 1;
    text.ImageName.clear();
    text.Text.SourceText = "Hello\nworld";
    text.Anchor = 1;
    text.DelayedCommandArgs = {{30, 2}, {60, 2}};  // a queue of two: the first one's wait
    PictureSlot window = Image(9, 10, 20);
    window.IsSized = 1;
    window.Shape = -1;
    window.ImageName = "System/frame.png";
    window.DivisionsX = 120;
    window.DivisionsY = 60;
    window.ZoomX = window.StartZoomX = 50;
    window.Anchor = 9;  // no such anchor: no name
    window.LastShowCommon = 4;
    window.LastShowLine = 2;

    struct Case {
        PictureSlot* picture;
        std::array<std::string, 4> lines;
    };
    const Case cases[] = {
        {&Pictures.Items[0],
         {"*ID: 1  Z:2 / X:70 Y:30 [LU] Size=X:32 Y:24 / File:Picture/arrow.png",
          "  Opacity:227 / Angle:0 / Zoom X100％ Y100％ /Frame:rest 10 (Delay:0)",
          "  Final [Show] Ev [ Map3 Ev5 / 12index ] / Final [Move] Ev [ Common8 / 4index ]", "  Final [Effect] Ev []"}},
        {&Pictures.Items[1],
         {"*ID: 3 / X:400 Y:300 [LU] Size=X:100 Y:40 / File:<BOX>",
          "  Opacity:255 / Angle:0 / Zoom X100％ Y100％ /Frame:rest 0 (Delay:0)",
          "  Final [Show] Ev [] / Final [Move] Ev []", "  Final [Effect] Ev []"}},
        {&Pictures.Items[2],
         {"*ID: 7 / LU[80,40] RU[180,45] LB[85,110] RB[175,120] / Free Trans.:Picture/arrow.png",
          "  Opacity:255 / Angle:0 / Zoom X100％ Y100％ /Frame:rest 0 (Delay:0)",
          "  Final [Show] Ev [] / Final [Move] Ev []", "  Final [Effect] Ev [ Map3 MapEv9 / 0index ]"}},
        {&Pictures.Items[3],
         {"*ID: 100000 / X:236 Y:150 [Center] Size=X:32 Y:24 / File:Picture/arrow.png",
          "  Opacity:255 / Angle:450 / Zoom X150％ Y150％ /Frame:rest 0 (Delay:0)",
          "  Final [Show] Ev [] / Final [Move] Ev []", "  Final [Effect] Ev []"}},
        {&text,
         {"*ID: 5 / X:300 Y:200 [Center] Size=X:32 Y:24 / String:Hello\\nworld",
          "  Opacity:255 / Angle:0 / Zoom X100％ Y100％ /Frame:rest 0 (Delay:30)",
          "  Final [Show] Ev [] / Final [Move] Ev []", "  Final [Effect] Ev []"}},
        {&window,
         {"*ID: 9 / X:10 Y:20 [] Size=X:60 Y:60 / Window:System/frame.png",
          "  Opacity:255 / Angle:0 / Zoom X50％ Y100％ /Frame:rest 0 (Delay:0)",
          "  Final [Show] Ev [ Common4 / 2index ] / Final [Move] Ev []", "  Final [Effect] Ev []"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture->Number);
        EXPECT_EQ(PictureOverlayEntryLines(*c.picture), c.lines);
    }
}

// Values a damaged save can hold: the entry and its map saturate instead of overflowing.
TEST_F(PictureEntriesTest, DamagedPicturesAreListedWithoutFaults) {
    PictureSlot wild = Image(2, std::numeric_limits<double>::quiet_NaN(), 1e300);
    wild.Opacity = INT32_MIN;
    wild.StartOpacity = INT32_MAX;
    wild.RemainingFrames = INT32_MAX;
    wild.TotalFrames = 1;
    wild.ZoomX = wild.StartZoomX = -1e300;
    wild.Anchor = -3;
    Pictures.Items = {wild};
    Pictures.Items[0].DrawnLeft = -1e300;
    Pictures.Items[0].DrawnRight = std::numeric_limits<double>::infinity();
    Pictures.Items[0].DrawnTop = std::numeric_limits<double>::quiet_NaN();
    const std::array<std::string, 4> lines = PictureOverlayEntryLines(Pictures.Items[0]);
    EXPECT_EQ(lines[1].rfind("  Opacity:2147483647 / Angle:0 / Zoom X-2147483648％", 0), 0u) << lines[1];
    input_.Hold(kit::kKeyX);
    DrawPictureInfoOverlay();
    EXPECT_EQ(PictureOverlayPage, 0);
}

// The list over four shown pictures: each entry with its four lines, separator and map of the
// screen; with Shift held at the opening only the two pictures under the cursor.
TEST_F(PictureEntriesTest, ListShowsEveryEntryAndShiftOnlyThoseUnderTheCursor) {
    ShowFour();
    input_.mouseX = 95;
    input_.mouseY = 50;  // over pictures 1 and 7
    CurrentInput.UpdateInput();
    input_.Hold(kit::kKeyX);  // cancel: leaves at the first poll
    DrawPictureInfoOverlay();
    const kit::Image all = kit::ReadPresentedFrame();
    EXPECT_TRUE(ruvo_test::CompareGoldenImage(all, "picture_list_entries", 0));

    ShowFour();
    input_.Hold(kit::kKeyX, false);
    input_.Hold(kit::kKeyLShift);
    CurrentInput.UpdateInput();
    input_.Hold(kit::kKeyLShift, false);
    input_.Hold(kit::kKeyX);
    DrawPictureInfoOverlay();
    const kit::Image filtered = kit::ReadPresentedFrame();
    EXPECT_TRUE(ruvo_test::CompareGoldenImage(filtered, "picture_list_filtered", 0));
    // The filtered list is the full one without the entries of pictures 3 and 100000: its
    // first entry (picture 1) is drawn alike, its second is picture 7's.
    EXPECT_TRUE(RowsAgree(all, filtered, 20, 69));
    EXPECT_FALSE(RowsAgree(all, filtered, 70, 120));
}

TEST_F(OverlayTest, VariableListHeadsItsSectionsAndEndsOnConfirm) {
    MainInterpreter.eventId = 4;
    MainInterpreter.commonId = -1;
    MainInterpreter.commandIndex = 12;
    CurrentInput.UpdateInput();
    input_.Hold(kit::kKeyZ);
    DrawEventInfoOverlay();
    const kit::Image shown = kit::ReadPresentedFrame();
    const uint32_t white = kit::GetColor(255, 255, 255);
    const uint32_t yellow = kit::GetColor(255, 255, 111);
    const kit::Image golden = Golden({{0, 0, "Ev4 CommonEv-1 index12", white},
                                      {0, 10, "* Normal Value-----", yellow},
                                      {0, 20, "* String Value---", yellow},
                                      {0, 30, "* Sys Value-----", yellow},
                                      {0, 40, "* Sys String(Read only)---", yellow}});
    // Above the gauge, which the golden frame leaves out.
    EXPECT_TRUE(RowsAgree(shown, golden, 0, 465));
    MainInterpreter.Reset(true);
    MainInterpreter.eventId = -1;
    MainInterpreter.commandIndex = 0;
}

// Rows with their names; a set whose names type the system database lacks lists nothing; a
// string is cut at 32 bytes (never inside a character) before its name is appended.
TEST_F(OverlayTest, VariableListRowsShowValuesAndNames) {
    SystemDatabase.Types.resize(15);
    SystemDatabase.Definitions.resize(15);
    SystemDatabase.Types[14].Rows.resize(2);
    SystemDatabase.Definitions[14].DataNames = {"hp", "mp"};
    SystemDatabase.Types[4].Rows.resize(1);
    SystemDatabase.Definitions[4].DataNames = {"name"};
    SystemDatabase.Types[5].Rows.clear();
    SystemDatabase.Types[6].Rows.clear();
    GameVariables = VariableStore{};
    GameVariables.VariableSets.assign(2, std::vector<int32_t>(100, 0));
    GameVariables.VariableSets[0][0] = 7;
    GameVariables.VariableSets[0][1] = -3;
    GameVariables.VariableSets[1][0] = 99;  // set 1 has no names type (15): not listed
    GameVariables.StringVariables.assign(1, std::string(30, 'a') + "あいう");
    MainInterpreter.Reset(true);
    MainInterpreter.eventId = -1;  // no event runs
    MainInterpreter.commonId = -1;
    MainInterpreter.commandIndex = 0;
    CurrentInput.UpdateInput();
    input_.Hold(kit::kKeyZ);
    DrawEventInfoOverlay();
    const kit::Image shown = kit::ReadPresentedFrame();
    const uint32_t white = kit::GetColor(255, 255, 255);
    const uint32_t yellow = kit::GetColor(255, 255, 111);
    const kit::Image golden = Golden({{0, 0, "Ev-1 CommonEv-1 index0", white},
                                      {0, 10, "* Normal Value-----", yellow},
                                      {0, 20, "* V0-00:    7(hp)", white},
                                      {0, 30, "* V0-01:   -3(mp)", white},
                                      {0, 40, "* String Value---", yellow},
                                      {0, 50, "* S00:" + std::string(30, 'a') + "(name)", white},
                                      {0, 60, "* Sys Value-----", yellow},
                                      {0, 70, "* Sys String(Read only)---", yellow}});
    EXPECT_TRUE(RowsAgree(shown, golden, 0, 465));
    // The gauge: all three rows shown, so the fill spans the bar, drawn over black.
    EXPECT_EQ(shown.pixels[475 * 640 + 600] & kRgb, 0x5D5DBEu);  // (125, 125, 255) at alpha 190
    SystemDatabase = Database{};
    GameVariables = VariableStore{};
}

}  // namespace
