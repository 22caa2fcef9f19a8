// The picture command over the live picture list: ranges, values by zoom mode and colour word,
// show flags, the walk over existing pictures, the delayed commands, the show limit and the
// watch trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/globals.h"
#include "display/picture_list.h"
#include "interpreter/interpreter_fixture.h"
#include "platform/render/window.h"
#include "shell/debug_window.h"
#include "support/error_recorder.h"
#include "support/image_fixtures.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace ruvo_test {
namespace {

constexpr int32_t kRange = 0x1000000;
constexpr int32_t kSized = 3 << 4;  // a shape of the given size: no file needed

class PictureCommandTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        kit::SetGraphMode(640, 480, 32);
        Pictures.Clear(1);
    }
    void TearDown() override {
        Pictures.Clear(1);
        PictureWatchList.clear();
        DebugWindowOpen = 0;
        InterpreterTest::TearDown();
    }
    // A command of `elements` elements (the code included): element 1 the word, element 4 and
    // 5 a shape's size, the others 0 unless given.
    static EventCommand Picture(int32_t word, std::map<size_t, int32_t> values, size_t elements = 26,
                                std::vector<std::string> strings = {"<SQUARE>"}) {
        std::vector<int32_t> args(elements - 1, 0);
        args[0] = word;
        if (elements > 5) args[3] = args[4] = 8;
        for (const auto& [element, value] : values) args[element - 1] = value;
        return MakeCommand(kCmdPicture, args, strings);
    }
    void Run(EventCommand command) {
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({std::move(command)}));
        Frame(interpreter);
    }
    static std::vector<int32_t> Numbers() {
        std::vector<int32_t> numbers;
        for (const PictureSlot& slot : Pictures.Items) numbers.push_back(slot.Number);
        return numbers;
    }
    static PictureSlot& At(int32_t number) {
        for (PictureSlot& slot : Pictures.Items) {
            if (slot.Number == number) return slot;
        }
        ADD_FAILURE() << "no picture " << number;
        static PictureSlot none;
        return none;
    }

    ScopedErrorRecorder errors_;
};

TEST_F(PictureCommandTest, ShowsMakeEveryNumberOfTheRangeFromTheSmallerOne) {
    Run(Picture(kSized | kRange, {{2, 7}, {15, 3}}));
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{3, 4, 5, 6, 7}));
    EXPECT_EQ(At(5).LastShowMap, 3);
    EXPECT_EQ(At(5).LastShowEvent, 1);
    // Without the range bit, or with a show too short for its range end, one number only.
    Run(Picture(kSized, {{2, 20}, {15, 30}}));
    Run(Picture(kSized | kRange, {{2, 40}}, 15));
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{3, 4, 5, 6, 7, 20, 40}));
    // A range over existing pictures adds the missing ones in between, in number order.
    Run(Picture(kSized | kRange, {{2, 1}, {15, 25}}));
    const std::vector<int32_t> numbers = Numbers();
    EXPECT_EQ(numbers.size(), 26u);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    for (const RecordedError& e : errors_.errors()) ADD_FAILURE() << e.line1 << " | " << e.line2;
}

TEST_F(PictureCommandTest, MovesErasesAndClearsWalkOnlyTheExistingPictures) {
    Run(Picture(kSized, {{2, 5}}));
    Run(Picture(kSized, {{2, 50}}));
    Run(Picture(kRange | 1, {{2, 1}, {15, 100}, {8, 30}, {9, 40}, {10, 100}, {7, 255}}));
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{5, 50}));
    EXPECT_EQ(At(50).X, 30.0);
    EXPECT_EQ(At(5).Y, 40.0);
    EXPECT_EQ(At(5).LastMoveLine, 0);

    // Delayed moves wait in the queue until the clearing drops them; the picture stays.
    Run(Picture(1, {{2, 5}, {8, 99}, {10, 100}, {14, 30}}));
    ASSERT_EQ(At(5).DelayedCommandArgs.size(), 1u);
    Run(Picture(kRange | 3, {{2, 9}, {3, 1}}, 4));
    EXPECT_TRUE(At(5).DelayedCommandArgs.empty());
    EXPECT_TRUE(At(5).DelayedCommandTexts.empty());
    EXPECT_EQ(At(5).X, 30.0);

    // Erase over 3 .. 60 (range end in element 6) at once.
    Run(Picture(kRange | 2, {{2, 60}, {3, 0}, {4, 0}, {6, 3}}, 7));
    EXPECT_EQ(At(5).Erased, 1);
    EXPECT_EQ(At(50).Erased, 1);
}

TEST_F(PictureCommandTest, ZoomModesColourWordsAndFlags) {
    Run(Picture(kSized | 0x100000, {{2, 1}, {10, 150}}));
    EXPECT_EQ(At(1).ZoomX, 100.0);
    EXPECT_EQ(At(1).ZoomY, 150.0);
    Run(Picture(kSized | 0x300000, {{2, 2}, {10, 150}, {19, 70}}));
    EXPECT_EQ(At(2).ZoomX, 150.0);
    EXPECT_EQ(At(2).ZoomY, 70.0);
    Run(Picture(kSized | 0x400000, {{2, 2}, {10, 10}}));  // keeps the present zoom
    EXPECT_EQ(At(2).ZoomX, 150.0);
    EXPECT_EQ(At(2).ZoomY, 70.0);

    // Bit 25 of the colour word: the colour from three values clamped to 0 .. 200.
    Run(Picture(kSized, {{2, 3}, {13, 0x2000000}, {16, 250}, {17, -5}, {18, 100}}));
    EXPECT_EQ(At(3).ColourRed, 255);
    EXPECT_EQ(At(3).ColourGreen, -255);
    EXPECT_EQ(At(3).ColourBlue, 0);

    // Map-relative and a repeated frame: the repeat wins, at a screen position.
    Run(Picture(kSized | 0x2000000 | 0x8000000, {{2, 4}}));
    EXPECT_EQ(At(4).FrameTiled, 1);
    EXPECT_EQ(At(4).MapRelative, 0);
    Run(Picture(kSized | 0x2000000, {{2, 5}}));
    EXPECT_EQ(At(5).MapRelative, 1);
    // Kinds above 4 show nothing.
    Run(Picture(5 << 4, {{2, 6}}));
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(PictureCommandTest, TextShowsAndFourCornerShowsAndMoves) {
    Run(Picture(2 << 4, {{2, 8}, {8, 11}, {10, 100}}, 26, {"hello"}));
    EXPECT_EQ(At(8).IsText, 1);
    EXPECT_EQ(At(8).X, 11.0);

    ScopedGameFolder restore;
    ScratchFolder folder;
    folder.Put("Data/Picture/a.png", PngBytes(4, 4, std::vector<uint32_t>(16, 0xFF808080u)));
    kit::SetGameFolder(folder.Path());
    GameFolder = kit::GameFolder();
    DataFolderPath = GameFolder + DataFolderName;
    const int32_t quad = 0x4000000;
    Run(Picture(quad, {{2, 9}, {4, 1}, {5, 1}, {8, 1}, {9, 2}, {20, 30}, {21, 4}, {22, 5}, {23, 60}, {24, 70}, {25, 80}},
                26, {"Picture/a.png"}));
    EXPECT_EQ(At(9).FourCorner, 1);
    EXPECT_EQ(At(9).CornerX, (std::array<double, 4>{1, 30, 5, 70}));
    EXPECT_EQ(At(9).CornerY, (std::array<double, 4>{2, 4, 60, 80}));
    Run(Picture(quad | 1, {{2, 9}, {8, 10}, {9, 20}, {20, 30}, {21, 40}, {22, 50}, {23, 60}, {24, 70}, {25, 80}}));
    EXPECT_EQ(At(9).CornerX, (std::array<double, 4>{10, 30, 50, 70}));
    for (const RecordedError& e : errors_.errors()) ADD_FAILURE() << e.line1 << " | " << e.line2;
}

TEST_F(PictureCommandTest, AShowOverTooManyNumbersIsRefusedButAMoveOverThemFinishes) {
    SetV(1, 2147483647);
    SetV(2, -2147483647);
    Run(Picture(kSized | kRange, {{2, 1}, {15, 2000001}}));
    EXPECT_TRUE(Pictures.Items.empty());
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_NE(errors_.errors()[0].line2.find("2147483647"), std::string::npos);

    Run(Picture(kSized, {{2, -5}}));
    Run(Picture(kRange | 1, {{2, 2000002}, {15, 2000001}, {8, 12}, {10, 100}}));
    EXPECT_EQ(At(-5).X, 12.0);
    EXPECT_EQ(errors_.errors().size(), 1u);
}

TEST_F(PictureCommandTest, TheWatchTraceComesBeforeTheOperationAlsoWithoutAPicture) {
    DebugWindowOpen = 1;
    PictureWatchList = {4, 9};
    DebugLogText.clear();
    Run(Picture(kSized, {{2, 9}}));
    DebugLogText.clear();
    Run(Picture(kRange | 1, {{2, 1}, {15, 10}, {14, 3}, {10, 100}}));
    EXPECT_EQ(DebugLogText.find(u"# PictureWatch=> 4 <Move(D3)>"), 0u);
    EXPECT_NE(DebugLogText.find(u"# PictureWatch=> 9 <Move(D3)>"), std::u16string::npos);
}

}  // namespace
}  // namespace ruvo_test
