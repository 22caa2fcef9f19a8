// The picture command: ranges, values by zoom mode and colour word, the show limit, the walk
// over existing pictures and the watch trace, seen through the calls it makes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/frame_call_log.h"
#include "common/globals.h"
#include "display/picture_list.h"
#include "interpreter/interpreter_fixture.h"
#include "shell/debug_window.h"

namespace ruvo_test {
namespace {

class PictureCommandTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        Pictures = PictureList{};
        FrameCallLog = &calls_;
    }
    void TearDown() override {
        FrameCallLog = nullptr;
        Pictures = PictureList{};
        PictureWatchList.clear();
        DebugWindowOpen = 0;
        InterpreterTest::TearDown();
    }
    // A command of `elements` elements (the code included), element 1 the word, the others 0
    // unless given.
    static EventCommand Picture(int32_t word, std::map<size_t, int32_t> values, size_t elements = 26,
                                std::vector<std::string> strings = {"pic.png"}) {
        std::vector<int32_t> args(elements - 1, 0);
        args[0] = word;
        for (const auto& [element, value] : values) args[element - 1] = value;
        return MakeCommand(150, args, strings);
    }
    // The calls of the command that act on pictures.
    std::vector<std::string> Run(EventCommand command) {
        calls_.clear();
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({std::move(command)}));
        Frame(interpreter);
        std::vector<std::string> acting;
        for (const std::string& call : calls_) {
            if (call.find("Picture") != std::string::npos || call.starts_with("ClearDelayed")) acting.push_back(call);
        }
        return acting;
    }
    static bool Has(const std::vector<std::string>& calls, const std::string& part) {
        for (const std::string& call : calls) {
            if (call.find(part) != std::string::npos) return true;
        }
        return false;
    }

    std::vector<std::string> calls_;
};

constexpr int32_t kRange = 0x1000000;

TEST_F(PictureCommandTest, RangesRunFromTheSmallerNumberAndNeedTheirRangeEnd) {
    EXPECT_TRUE(Has(Run(Picture(kRange, {{2, 7}, {15, 3}})), "ShowPictureRange 3-7 <pic.png>"));
    // Without the range bit the range end is not read.
    EXPECT_TRUE(Has(Run(Picture(0, {{2, 7}, {15, 3}})), "ShowPictureRange 7-7"));
    // A show of 15 elements has no range end.
    EXPECT_TRUE(Has(Run(Picture(kRange, {{2, 7}}, 15)), "ShowPictureRange 7-7"));
}

TEST_F(PictureCommandTest, MovesEraseAndClearingWalkOnlyTheExistingPictures) {
    Pictures.Items = {PictureSlot{5}, PictureSlot{50}, PictureSlot{101}};
    const std::vector<std::string> moved = Run(Picture(kRange | 1, {{2, 100}, {15, 1}, {8, 30}, {9, 40}}));
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].rfind("PictureSlot::Move 5 to 30,40", 0), 0u);
    EXPECT_EQ(moved[1].rfind("PictureSlot::Move 50 ", 0), 0u);
    EXPECT_EQ(Pictures.Items.size(), 3u);

    // Erase: range end in element 6, delay in element 4, the present colour kept.
    const std::vector<std::string> erased = Run(Picture(kRange | 2, {{2, 3}, {3, 20}, {4, 5}, {6, 60}}, 7));
    EXPECT_EQ(erased, (std::vector<std::string>{"PictureSlot::Erase 5 frames 20 delay 5 colour 16777216",
                                                "PictureSlot::Erase 50 frames 20 delay 5 colour 16777216"}));
    // Clearing the delayed commands: range end in element 3.
    EXPECT_EQ(Run(Picture(kRange | 3, {{2, 101}, {3, 50}}, 4)),
              (std::vector<std::string>{"ClearDelayed 50", "ClearDelayed 101"}));
}

TEST_F(PictureCommandTest, ZoomModesAndTheColourWord) {
    EXPECT_TRUE(Has(Run(Picture(0x100000, {{2, 1}, {10, 150}})), "zoom 100x150"));
    EXPECT_TRUE(Has(Run(Picture(0x200000, {{2, 1}, {10, 150}})), "zoom 150x100"));
    EXPECT_TRUE(Has(Run(Picture(0x300000, {{2, 1}, {10, 150}, {19, 70}})), "zoom 150x70"));
    EXPECT_TRUE(Has(Run(Picture(0x400000, {{2, 1}, {10, 150}})), "zoom -1000000x-1000000"));
    EXPECT_TRUE(Has(Run(Picture(0x500000, {{2, 1}, {10, 150}})), "zoom 100x100"));

    // Bit 25 of the colour word builds the colour from three values clamped to 0 .. 200.
    EXPECT_TRUE(Has(Run(Picture(0, {{2, 1}, {13, 0x2000000}, {16, 250}, {17, -5}, {18, 100}})),
                    "colour " + std::to_string(200 * 65536 + 0 + 100)));
    // A show of fewer than 14 elements is neutral; an erase keeps the colour.
    EXPECT_TRUE(Has(Run(Picture(0, {{2, 1}, {13, 0x112233}}, 13)), "colour " + std::to_string(0x646464)));
}

TEST_F(PictureCommandTest, ShowFlagsAndKinds) {
    // Map-relative with a repeated frame: the repeat wins and the show is not map-relative.
    EXPECT_TRUE(Has(Run(Picture(0x2000000 | 0x8000000 | (3 << 4) | (2 << 8), {{2, 1}})), "flags 514"));
    EXPECT_TRUE(Has(Run(Picture(0x2000000 | (1 << 8), {{2, 1}})), "flags 257"));
    // Kind 3 is sized; kinds above 4 show nothing.
    EXPECT_TRUE(Has(Run(Picture(3 << 4, {{2, 1}})), "sized 1"));
    EXPECT_TRUE(Run(Picture(5 << 4, {{2, 1}})).empty());
    // Kind 1 takes the name from the string variable of element 12.
    GameVariables.SetStringVariable(3000002, nullptr, "from.png");
    EXPECT_TRUE(Has(Run(Picture(1 << 4, {{2, 1}, {12, 3000002}})), "<from.png>"));
    // The four-corner form keeps the zoom and the angle.
    EXPECT_TRUE(Has(Run(Picture(0x4000000, {{2, 1}, {8, 1}, {9, 2}, {20, 3}, {25, 8}, {10, 50}, {11, 90}})),
                    "corners 1,2 3,0 0,0 0,8 pattern 0 opacity 0 frames 0 zoom -1000000x-1000000 angle -1000000"));
}

TEST_F(PictureCommandTest, AShowOverTooManyNumbersIsRefusedButAMoveOverThemFinishes) {
    ScopedErrorRecorder errors;
    SetV(1, 2147483647);
    SetV(2, -2147483647);
    EXPECT_TRUE(Run(Picture(kRange, {{2, 1}, {15, 2000001}})).empty());
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_NE(errors.errors()[0].line2.find("2147483647"), std::string::npos);
    // 100,000 numbers are still shown.
    EXPECT_TRUE(Has(Run(Picture(kRange, {{2, 1}, {15, 100000}})), "ShowPictureRange 1-100000"));

    Pictures.Items = {PictureSlot{-5}, PictureSlot{7}};
    EXPECT_EQ(Run(Picture(kRange | 1, {{2, 2000002}, {15, 2000001}})).size(), 2u);
    EXPECT_EQ(errors.errors().size(), 1u);
}

TEST_F(PictureCommandTest, TheWatchTraceComesBeforeTheOperation) {
    DebugWindowOpen = 1;
    PictureWatchList = {4, 9};
    DebugLogText.clear();
    Pictures.Items = {PictureSlot{9}};
    Run(Picture(kRange | 1, {{2, 1}, {15, 10}, {14, 3}}));
    EXPECT_EQ(DebugLogText.find(u"# PictureWatch=> 4 <Move(D3)>"), 0u);  // no picture 4: traced still
    EXPECT_NE(DebugLogText.find(u"# PictureWatch=> 9 <Move(D3)>"), std::u16string::npos);
}

}  // namespace
}  // namespace ruvo_test
