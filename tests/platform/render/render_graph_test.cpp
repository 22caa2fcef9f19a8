// Graph and screen handles: loading, the transparent colour, derived graphs sharing pixels,
// counting, stale handles, screens, captures, soft images and image files written.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/render/draw.h"
#include "platform/files/file_read.h"
#include "platform/files/game_folder.h"
#include "platform/render/graph.h"
#include "platform/render/graph_filter.h"
#include "platform/image/image_codec.h"
#include "platform/render/window.h"
#include "render_test_util.h"
#include "support/scratch_folder.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;

class RenderGraphTest : public ruvo_test::RenderTest {
protected:
    // Encodes pixels as PNG bytes in memory, with or without an alpha channel, for the loaders to
    // read; a failed encode flags the test and returns whatever out holds.
    static std::vector<std::byte> Png(int width, int height, const std::vector<uint32_t>& pixels,
                                      bool alpha) {
        kit::Image image{width, height, pixels, alpha};
        std::vector<std::byte> out;
        EXPECT_TRUE(kit::EncodePng(image.View(), out, alpha));
        return out;
    }
    // Reads a whole written file back and decodes it; it returns nullopt when the file cannot be
    // opened, and otherwise returns what DecodeImage gives for the bytes.
    static std::optional<kit::Image> ReadImageFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        // The extra parentheses keep this from being parsed as a function declaration.
        std::vector<char> chars((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        // The bytes are copied because DecodeImage takes std::byte, not char.
        std::vector<std::byte> bytes(chars.size());
        std::memcpy(bytes.data(), chars.data(), chars.size());
        return kit::DecodeImage(bytes);
    }
};

TEST_F(RenderGraphTest, ImagesWithoutAlphaLoseTheirBlackPixelsOnlyWhenDrawnTransparent) {
    // The PNG has no alpha channel: one black pixel, then one red.
    const std::vector<std::byte> png = Png(2, 1, {kBlack, kRed}, false);
    const int graph = kit::CreateGraphFromMem(png.data(), static_cast<int64_t>(png.size()));
    ASSERT_GT(graph, 0);
    const int screen = Screen(2, 2, kWhite);
    // Row 0 is drawn with the transparency flag on, and row 1 with it off.
    kit::DrawGraph(0, 0, graph, 1);
    kit::DrawGraph(0, 1, graph, 0);
    EXPECT_EQ(At(screen, 0, 0), kWhite);  // the transparent colour
    EXPECT_EQ(At(screen, 1, 0), kRed);
    EXPECT_EQ(At(screen, 0, 1), kBlack);  // flag off: drawn as it is
    // An image with an alpha channel keeps its black.
    const int withAlpha = Graph(1, 1, {kBlack}, true);
    kit::DrawGraph(0, 0, withAlpha, 1);
    EXPECT_EQ(At(screen, 0, 0), kBlack);
}

TEST_F(RenderGraphTest, DerivedGraphsShareTheirParentsPixels) {
    // Row 0 is red, green, blue, white; row 1 is white, blue, green, red.
    const int parent = Graph(4, 2, {kRed, kGreen, kBlue, kWhite, kWhite, kBlue, kGreen, kRed});
    // The cell takes columns 1–2 of both rows: green, blue over blue, green, so (0, 0) and (1, 1)
    // are both green.
    const int cell = kit::DerivationGraph(1, 0, 2, 2, parent);
    const int inner = kit::DerivationGraph(1, 1, 1, 1, cell);  // derived from a derived one
    ASSERT_GT(cell, 0);
    ASSERT_GT(inner, 0);
    int w = 0, h = 0;
    EXPECT_EQ(kit::GetGraphSize(cell, &w, &h), 0);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    const int screen = Screen(2, 2);
    kit::DrawGraph(0, 0, cell, 1);
    EXPECT_EQ(At(screen, 0, 0), kGreen);
    EXPECT_EQ(At(screen, 1, 1), kGreen);
    kit::DrawGraph(0, 0, inner, 1);
    EXPECT_EQ(At(screen, 0, 0), kGreen);  // the parent's pixel (2, 1)

    // A change of the parent's pixels shows in the cells; the cells outlive the parent.
    const std::vector<std::byte> png = Png(4, 2, std::vector<uint32_t>(8, kBlue), true);
    // Re-creating replaces the parent's pixels in place with all blue; deleting the parent
    // afterwards still leaves the cell drawable.
    EXPECT_EQ(kit::ReCreateGraphFromMem(png.data(), static_cast<int64_t>(png.size()), parent), 0);
    EXPECT_EQ(kit::DeleteGraph(parent), 0);
    kit::DrawGraph(0, 0, cell, 1);
    EXPECT_EQ(At(screen, 1, 1), kBlue);

    // Rectangles outside the source are refused; re-creating a derived graph is refused.
    EXPECT_EQ(kit::DerivationGraph(1, 1, 2, 2, cell), -1);
    EXPECT_EQ(kit::DerivationGraph(-1, 0, 1, 1, cell), -1);
    EXPECT_EQ(kit::DerivationGraph(0, 0, 0, 1, cell), -1);
    EXPECT_EQ(kit::ReCreateGraphFromMem(png.data(), static_cast<int64_t>(png.size()), cell), -1);
}

TEST_F(RenderGraphTest, ReCreatingASmallerImageClipsItsCells) {
    const int parent = Solid(4, 4, kRed);
    // The cell covers the parent's (2, 2) to (3, 3).
    const int cell = kit::DerivationGraph(2, 2, 2, 2, parent);
    const std::vector<std::byte> small = Png(3, 3, std::vector<uint32_t>(9, kGreen), true);
    // The new parent is only 3 × 3, so the cell keeps just the parent's (2, 2) and becomes 1 × 1.
    ASSERT_EQ(kit::ReCreateGraphFromMem(small.data(), static_cast<int64_t>(small.size()), parent),
              0);
    const int screen = Screen(3, 3);
    EXPECT_EQ(kit::DrawGraph(0, 0, cell, 1), 0);
    // That single pixel draws at screen (0, 0), and the rest of the screen stays untouched.
    EXPECT_EQ(Picture(screen), Rows({"#..", "...", "..."}));
    // Stretched and rotated draws of the clipped cell still succeed.
    EXPECT_EQ(kit::DrawExtendGraph(0, 0, 3, 3, cell, 1), 0);
    EXPECT_EQ(kit::DrawRotaGraph(1, 1, 2.0, 1.0, cell, 1), 0);
}

TEST_F(RenderGraphTest, CountsLiveGraphsAndIgnoresStaleHandles) {
    // Counts are taken relative to the starting number, so graphs made before this point do not
    // matter.
    const int before = kit::GetGraphNum();
    const int a = Solid(2, 2, kRed);
    const int b = kit::DerivationGraph(0, 0, 1, 1, a);
    const int s = kit::MakeScreen(4, 4);
    const int g = kit::MakeGraph(3, 3);
    const int soft = kit::MakeSoftImage(2, 2);
    // a, b, s and g are counted.
    EXPECT_EQ(kit::GetGraphNum(), before + 4);  // soft images are no graphs
    EXPECT_EQ(kit::DeleteGraph(b), 0);
    // The second delete is refused because the handle is already gone.
    EXPECT_EQ(kit::DeleteGraph(b), -1);
    EXPECT_EQ(kit::DeleteGraph(soft), -1);  // another kind
    const int screenToDrop = kit::MakeScreen(2, 2);
    // DeleteDxHandle deletes a screen as well, and also refuses a second time.
    EXPECT_EQ(kit::DeleteDxHandle(screenToDrop), 0);
    EXPECT_EQ(kit::DeleteDxHandle(screenToDrop), -1);
    // b and screenToDrop are gone, leaving a, s and g.
    EXPECT_EQ(kit::GetGraphNum(), before + 3);
    // Handles are never reused.
    const int c = Solid(1, 1, kRed);
    EXPECT_NE(c, b);
    // Handles only grow, so a deleted handle such as b is never issued again.
    EXPECT_GT(c, g);
    // Each call on a dead handle fails without touching its outputs: w keeps 7, and a null height
    // pointer is accepted.
    for (int stale : {0, -1, b, 123456789}) {
        int w = 7;
        EXPECT_EQ(kit::GetGraphSize(stale, &w, nullptr), -1);
        EXPECT_EQ(w, 7);
        EXPECT_EQ(kit::DeleteGraph(stale), -1);
        EXPECT_EQ(kit::SetDrawScreen(stale), -1);
        EXPECT_EQ(kit::GetDrawScreenGraph(0, 0, 1, 1, stale), -1);
        EXPECT_EQ(kit::DerivationGraph(0, 0, 1, 1, stale), -1);
        EXPECT_EQ(kit::ReloadGraph("nothing.png", stale), -1);
        EXPECT_EQ(kit::CreateGraphFromSoftImage(stale), -1);
    }
    EXPECT_EQ(kit::SetDrawScreen(g), -1);  // a plain graph is no screen
    EXPECT_EQ(kit::SetDrawScreen(s), 0);
    // s is the draw screen at this point, so InitGraph removes the current target along with every
    // graph.
    EXPECT_EQ(kit::InitGraph(), 0);
    EXPECT_EQ(kit::GetGraphNum(), 0);
    EXPECT_EQ(kit::GetDrawScreen(), kit::kScreenBack);  // its screen went with it
    int w = 0;
    EXPECT_EQ(kit::GetSoftImageSize(soft, &w, nullptr), 0);  // soft images stay
    EXPECT_EQ(w, 2);
}

TEST_F(RenderGraphTest, BadImagesAndSizesAreRefused) {
    const char junk[] = "not an image at all";
    EXPECT_EQ(kit::CreateGraphFromMem(junk, sizeof junk), -1);
    // A null pointer and a negative size are refused, as well as unreadable bytes.
    EXPECT_EQ(kit::CreateGraphFromMem(nullptr, 10), -1);
    EXPECT_EQ(kit::CreateGraphFromMem(junk, -1), -1);
    EXPECT_EQ(kit::MakeScreen(0, 4), -1);
    // Sides must be at least 1 and at most kMaxImageSide.
    EXPECT_EQ(kit::MakeScreen(4, kit::kMaxImageSide + 1), -1);
    EXPECT_EQ(kit::MakeGraph(-1, 1), -1);
    EXPECT_EQ(kit::MakeSoftImage(1, 0), -1);
    const int graph = Solid(1, 1, kRed);
    EXPECT_EQ(kit::ReCreateGraphFromMem(junk, sizeof junk, graph), -1);
    EXPECT_EQ(kit::LoadGraph("no/such/file.png"), -1);
}

TEST_F(RenderGraphTest, LoadsAndReloadsThroughTheFileFunctions) {
    ruvo_test::ScratchFolder game;
    kit::SetGameFolder(game.Path());
    const std::vector<std::byte> red = Png(2, 1, {kRed, kRed}, true);
    const std::vector<std::byte> green = Png(1, 1, {kGreen}, true);
    game.Put("Data/Picture/a.png",
             std::string(reinterpret_cast<const char*>(red.data()), red.size()));
    game.Put("Data/Picture/b.png",
             std::string(reinterpret_cast<const char*>(green.data()), green.size()));
    // The file is stored as lower-case a.png with forward slashes; this lookup uses backslashes
    // and upper case and still finds it.
    const int graph = kit::LoadGraph("Data\\Picture\\A.PNG");
    ASSERT_GT(graph, 0);
    int w = 0, h = 0;
    kit::GetGraphSize(graph, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    // Reloading keeps the handle but takes the new image's size and pixels, here 1 × 1 green.
    EXPECT_EQ(kit::ReloadGraph("Data/Picture/b.png", graph), 0);
    kit::GetGraphSize(graph, &w, &h);
    EXPECT_EQ(w, 1);
    const int screen = Screen(1, 1);
    kit::DrawGraph(0, 0, graph, 1);
    EXPECT_EQ(At(screen, 0, 0), kGreen);
    EXPECT_EQ(kit::ReloadGraph("Data/Picture/missing.png", graph), -1);
    const int blend = kit::LoadBlendGraph("Data/Picture/b.png");
    EXPECT_GT(blend, 0);
}

TEST_F(RenderGraphTest, ScreensStartClearAndDrawingFollowsTheDrawScreen) {
    // The third argument selects the start: 0 gives opaque black, and 1 gives fully transparent
    // zero pixels.
    const int plain = kit::MakeScreen(2, 1, 0);
    const int alpha = kit::MakeScreen(2, 1, 1);
    EXPECT_EQ(At(plain, 0, 0), kBlack);
    EXPECT_EQ(At(alpha, 0, 0), 0u);
    const int red = Solid(1, 1, kRed);
    kit::SetDrawScreen(alpha);
    EXPECT_EQ(kit::GetDrawScreen(), alpha);
    kit::DrawGraph(1, 0, red, 1);
    EXPECT_EQ(At(alpha, 1, 0), kRed);
    EXPECT_EQ(At(plain, 1, 0), kBlack);
    // A screen is a graph: it can be drawn, derived and cleared.
    kit::SetDrawScreen(plain);
    kit::DrawGraph(0, 0, alpha, 1);
    // The alpha screen's untouched pixel is transparent, so plain keeps its black there.
    EXPECT_EQ(At(plain, 0, 0), kBlack);  // transparent pixel of the alpha screen
    EXPECT_EQ(At(plain, 1, 0), kRed);
    kit::SetDrawScreen(alpha);
    EXPECT_EQ(kit::ClearDrawScreen(), 0);
    EXPECT_EQ(At(alpha, 1, 0), 0u);
    // Drawing a screen onto itself reads the pixels as they were before the draw.
    const int self = Screen(3, 1);
    // Pixels returns the screen's own storage, so assigning here sets the screen directly.
    Pixels(self) = {kRed, kGreen, kBlue};
    // Drawn at x 1, red goes to 1 and green to 2. If the draw read pixels it had already written,
    // position 2 would get red again.
    kit::DrawGraph(1, 0, self, 1);
    EXPECT_EQ(Pixels(self), (std::vector<uint32_t>{kRed, kRed, kGreen}));
}

TEST_F(RenderGraphTest, BackScreenFollowsTheGameScreenAndFlips) {
    // The back screen takes the 4 × 3 game size set here.
    kit::SetGraphMode(4, 3, 32);
    kit::SetDrawScreen(kit::kScreenBack);
    kit::ClearDrawScreen();
    kit::DrawBox(1, 1, 3, 2, kit::GetColor(0, 0, 255), 1);
    EXPECT_EQ(kit::ScreenFlip(), 0);
    kit::Image shown = kit::ReadPresentedFrame();
    ASSERT_EQ(shown.width, 4);
    ASSERT_EQ(shown.height, 3);
    // Index 1 * 4 + 1 is pixel (1, 1), inside the box from (1, 1) to (3, 2).
    EXPECT_EQ(shown.pixels[1 * 4 + 1], kBlue);
    EXPECT_EQ(shown.pixels[0], kBlack);
    // This restores the 640 × 480 mode for the tests that follow.
    kit::SetGraphMode(640, 480, 32);
}

TEST_F(RenderGraphTest, ScreenCapturesRoundTrip) {
    const int screen = Screen(3, 2);
    Pixels(screen) = {kRed, kGreen, kBlue, kWhite, kBlack, kRed};
    // Into a graph, clipped to both.
    const int graph = kit::MakeGraph(2, 2);
    // The request is clipped to the 3 × 2 screen (columns 1–2, rows 0–1) and to the 2 × 2 graph,
    // giving green, blue over black, red.
    EXPECT_EQ(kit::GetDrawScreenGraph(1, 0, 10, 10, graph), 0);
    EXPECT_EQ(Pixels(graph), (std::vector<uint32_t>{kGreen, kBlue, kBlack, kRed}));
    // Into a soft image and back into a new graph.
    const int soft = kit::MakeSoftImage(3, 2);
    EXPECT_EQ(kit::GetDrawScreenSoftImage(0, 0, 3, 2, soft), 0);
    const int copy = kit::CreateGraphFromSoftImage(soft);
    ASSERT_GT(copy, 0);
    EXPECT_EQ(Pixels(copy), Pixels(screen));
    // The copy is independent of the screen and keeps its black (no transparent colour).
    Pixels(screen).assign(6, kWhite);
    const int other = Screen(3, 2, kWhite);
    kit::DrawGraph(0, 0, copy, 1);
    // The copy's (1, 1) is index 4, black. Drawn with the transparency flag on, it still shows,
    // because the copy does not use the transparent colour.
    EXPECT_EQ(At(other, 1, 1), kBlack);
    EXPECT_EQ(kit::DeleteSoftImage(soft), 0);
    // Once the soft image is deleted, capturing into it is refused.
    EXPECT_EQ(kit::GetDrawScreenSoftImage(0, 0, 1, 1, soft), -1);
}

TEST_F(RenderGraphTest, WritesTheScreenAsPngAndJpeg) {
    ruvo_test::ScratchFolder game;
    kit::SetGameFolder(game.Path());
    const int screen = Screen(4, 3, kWhite);
    // Columns 0–1 become red and columns 2–3 stay white.
    kit::DrawBox(0, 0, 2, 3, kit::GetColor(255, 0, 0), 1);
    EXPECT_EQ(kit::SaveDrawScreenToPNG(0, 0, 4, 3, "shot.png"), 0);
    std::optional<kit::Image> png = ReadImageFile(game / "shot.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 4);
    EXPECT_EQ(png->height, 3);
    // PNG is lossless, so the file must match the screen exactly.
    EXPECT_EQ(png->pixels, Pixels(screen));
    // JPEG, of a part of the screen, clipped, in a subfolder that exists.
    Screen(32, 16, kWhite);
    kit::DrawBox(0, 0, 16, 16, kit::GetColor(255, 0, 0), 1);
    // Writing this file makes the Save folder exist before the JPEG is written.
    game.Put("Save/keep.txt", "x");
    // The request from (1, 1) to (100, 100) is clipped to the 32 × 16 screen, leaving 31 × 15.
    EXPECT_EQ(kit::SaveDrawScreenToJPEG(1, 1, 100, 100, "Save/part.jpg", 95), 0);
    std::optional<kit::Image> jpeg = ReadImageFile(game / "Save/part.jpg");
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width, 31);
    EXPECT_EQ(jpeg->height, 15);
    // Output (2, 2) is screen (3, 3), inside the 16-wide red box; output (28, 2) is screen (29,
    // 3), which is white. The tolerance of 24 allows for JPEG loss at quality 95.
    EXPECT_TRUE(ruvo_test::Near(jpeg->pixels[2 * 31 + 2], kRed, 24));
    EXPECT_TRUE(ruvo_test::Near(jpeg->pixels[2 * 31 + 28], kWhite, 24));
    // Nothing to write, or nowhere to write it.
    EXPECT_EQ(kit::SaveDrawScreenToPNG(40, 40, 50, 50, "empty.png"), -1);
    EXPECT_EQ(kit::SaveDrawScreenToPNG(0, 0, 1, 1, "no/such/folder/x.png"), -1);
}

}  // namespace
