#include "shell/loading_screen.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>

#include "common/globals.h"
#include "gamedata/game_info.h"
#include "platform/render/draw.h"
#include "platform/files/game_folder.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace {

// A loading screen of 40 x 20 pixels: a white first image over the whole screen and a red
// 20 x 10 progress bar at the top left, both written as PNG files into the data folder.
class LoadingScreenDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::SetGameFolder(folder_.Path());
        GameFolder = folder_.Path() + "/";
        folder_.MakeFolder("Data");
        kit::SetGraphMode(40, 20, 32);
        ScreenWidth = 40;
        ScreenHeight = 20;
        ScreenScale = 1;
        WritePng("Data/first.png", 40, 20, kit::GetColor(255, 255, 255));
        WritePng("Data/bar.png", 20, 10, kit::GetColor(255, 0, 0));
        CurrentGameInfo.SetDefaults();
        CurrentGameInfo.SettingString(9) = "first.png";
        CurrentGameInfo.SettingString(10) = "bar.png";
        CurrentGameInfo.SettingByte(33) = 3;  // fade in from black and out to black
        ShowLoadingScreen(-1000);
    }
    void TearDown() override {
        ShowLoadingScreen(-999);
        CurrentGameInfo.SetDefaults();
        kit::SetGraphMode(640, 480, 32);
        ScreenWidth = 640;
        ScreenHeight = 480;
    }

    void WritePng(const std::string& name, int width, int height, uint32_t colour) {
        const int screen = kit::MakeScreen(width, height);
        kit::SetDrawScreen(screen);
        kit::DrawBox(0, 0, width, height, colour, 1);
        ASSERT_EQ(kit::SaveDrawScreenToPNG(0, 0, width, height, folder_ / name), 0);
        kit::SetDrawScreen(kit::kScreenBack);
        kit::DeleteGraph(screen);
    }
    // The red channel of a pixel of the frame last shown.
    static int RedAt(int x, int y) {
        const kit::Image frame = kit::ReadPresentedFrame();
        return static_cast<int>((frame.pixels[static_cast<size_t>(y * frame.width + x)] >> 16) & 0xFF);
    }
    static int GreenAt(int x, int y) {
        const kit::Image frame = kit::ReadPresentedFrame();
        return static_cast<int>((frame.pixels[static_cast<size_t>(y * frame.width + x)] >> 8) & 0xFF);
    }

    ruvo_test::ScopedGameFolder restoreFolder_;
    ruvo_test::ScratchFolder folder_;
};

TEST_F(LoadingScreenDrawTest, TheBarGrowsWithTheStepAndTheFadesDarkenTheScreen) {
    ShowLoadingScreen(50);  // half the bar: 10 of its 20 pixels
    EXPECT_EQ(RedAt(5, 5), 255);
    EXPECT_EQ(GreenAt(5, 5), 0);
    EXPECT_EQ(GreenAt(15, 5), 255);  // beyond the bar: the first image
    EXPECT_EQ(GreenAt(5, 15), 255);  // below the bar

    ShowLoadingScreen(150);  // fade-out: black at alpha 127
    EXPECT_NEAR(GreenAt(30, 15), 128, 2);
    ShowLoadingScreen(-50);  // fade-in: black at alpha 127, no bar before step 0
    EXPECT_NEAR(GreenAt(30, 15), 128, 2);
    EXPECT_NEAR(GreenAt(5, 5), 128, 2);

    CurrentGameInfo.SettingByte(33) = 0;  // no fades asked for
    ShowLoadingScreen(150);
    EXPECT_EQ(GreenAt(30, 15), 255);
}

// A protected archive is read whole into memory: a sparse archive of 1 TB (a header and no
// data) is refused before its size is reserved.
TEST(PreloadArchiveFileTest, AProtectedArchiveLargerThanMemoryIsRefusedBeforeReserving) {
    ruvo_test::ScopedGameFolder restoreFolder;
    ruvo_test::ScratchFolder folder;
    kit::SetGameFolder(folder.Path());
    std::string header(64, '\0');
    header[0] = 'D';
    header[1] = 'X';
    folder.Put("Data.ruvo", header);
    ASSERT_EQ(::truncate((folder / "Data.ruvo").c_str(), int64_t{1} << 40), 0);
    const int oldMode = ArchiveMode;
    ArchiveMode = 2;
    EXPECT_FALSE(PreloadArchiveFile(folder / "Data.ruvo", 0, ArchiveKeyMaterial{}, "key"));
    ArchiveMode = oldMode;
}

}  // namespace
