/*
 * Tests three queries over the global picture list: the file name a picture number reports, the F2
 * copy of picture or choice text to the clipboard, and the trace line written for a watched
 * delayed picture command. Each test fills slots through the PictureTest fixture and then sets the
 * globals these queries read: mouse position, clipboard switches, the open debug window, the watch
 * list and the current event, common and line. The clipboard test installs a FakeClipboard for its
 * own scope so that writes can be counted and their text read back.
 */
#include "display/picture_queries.h"

#include <gtest/gtest.h>

#include "catalog/ui_language.h"
#include "display/picture_fixture.h"
#include "display/text_seams.h"
#include "interpreter/event_interpreter.h"
#include "shell/debug_window.h"
#include "shell/game_ini.h"
#include "state/run_state.h"
#include "support/fake_clipboard.h"

namespace ruvo_test {
namespace {

class PictureQueriesTest : public PictureTest {
protected:
    // A text picture of 50 x 20 at (0, 0), last drawn at `opacity`.
    void ShownText(int32_t number, const std::string& text, int32_t opacity) {
        PictureSlot& p = PictureNumbered(number);
        p.IsText = 1;
        p.Hidden = 0;
        p.Text.SourceText = text;
        p.CellWidth = p.StartCellWidth = 50;
        p.CellHeight = p.StartCellHeight = 20;
        p.Opacity = p.StartOpacity = 255;
        p.RemainingFrames = -1;
        p.TotalFrames = 1;
        p.LastDrawnOpacity = opacity;
    }
};

TEST_F(PictureQueriesTest, FileNamesOfPicturesTextsAndGaps) {
    // A number with no picture reports the same marker as an unused, past-the-end or negative
    // number.
    EXPECT_EQ(PictureFileName(4), "<<NotFound>>");
    // Registering the file shows nothing under number 4, so that number is still reported as not
    // found below.
    PutImage("pic/a.png", 4, 4);
    Show(PictureNumbered(2), "pic/a.png");
    ShownText(6, "Hello\x01\x02\x01", 255);
    EXPECT_EQ(PictureFileName(2), "pic/a.png");
    EXPECT_EQ(PictureFileName(6), "Hello\x01\x02\x01");  // markers kept
    EXPECT_EQ(PictureFileName(4), "<<NotFound>>");
    EXPECT_EQ(PictureFileName(7), "<<NotFound>>");
    EXPECT_EQ(PictureFileName(-1), "<<NotFound>>");
}

TEST_F(PictureQueriesTest, F2CopiesTheChoiceLineOrTheTopVisibleTextUnderTheMouse) {
    FakeClipboard clipboard;
    kit::ScopedClipboardService installed(clipboard);
    CurrentInput.MouseX = 10;
    CurrentInput.MouseY = 10;
    ShownText(3, "three", 255);
    // Both texts cover (0, 0) to (50, 20), so the mouse at (10, 10) is over both.
    ShownText(8, "eight", 255);
    // Picture 3 is put on a higher layer, yet picture 8 is still the one copied.
    Pictures.Items[0].Layer = 5;  // layers play no part

    SelectedText_to_ClipBoard_F2 = 1;
    ClipBoard_Use = 0;
    // Copying needs both ClipBoard_Use and SelectedText_to_ClipBoard_F2; with either at 0, nothing
    // is written.
    CopyTopTextPictureToClipboard();
    EXPECT_EQ(clipboard.writeCount, 0);
    ClipBoard_Use = 1;
    SelectedText_to_ClipBoard_F2 = 0;
    CopyTopTextPictureToClipboard();
    EXPECT_EQ(clipboard.writeCount, 0);

    SelectedText_to_ClipBoard_F2 = 1;
    CopyTopTextPictureToClipboard();
    EXPECT_EQ(clipboard.text, "eight");
    Pictures.Items[1].LastDrawnOpacity = 0;  // faded out
    CopyTopTextPictureToClipboard();
    EXPECT_EQ(clipboard.text, "three");
    // At x 80 the mouse is past both 50-wide pictures; the text is cleared and the count stays at
    // the two writes ("eight", "three"), which shows no further write happened.
    CurrentInput.MouseX = 80;  // over neither
    clipboard.text.clear();
    CopyTopTextPictureToClipboard();
    EXPECT_EQ(clipboard.writeCount, 2);

    // After a choice closed with its cursor on line 2, that line is copied.
    CurrentRun.ChoiceLineTexts[2] = "Go \x01\x03\x05\x01left";
    CurrentRun.ChoiceCursorIndex = 2;
    // The mouse is still over neither picture, so the choice line is copied on its own account;
    // its marker sequence is dropped from the copied text.
    CopyTopTextPictureToClipboard();
    EXPECT_EQ(clipboard.text, "Go left");
}

TEST_F(PictureQueriesTest, TracesOfWatchedDelayedCommands) {
    PictureSlot five(5);
    // A trace is produced only while the debug window is open and the slot's number is on
    // PictureWatchList; otherwise the result is empty.
    EXPECT_EQ(TracePictureCommand(five, 0), "");  // debug window closed
    DebugWindowOpen = 1;
    EXPECT_EQ(TracePictureCommand(five, 0), "");  // nothing watched
    PictureWatchList = {2, 5};
    EXPECT_EQ(TracePictureCommand(PictureSlot(3), 0), "");

    UiLanguage = 0;
    CurrentCommonId = 12;
    CurrentLine = 3;
    // The second argument picks the command word: 0 gives New, 1 Move, 2 Delete. UiLanguage picks
    // the wording of the location part.
    EXPECT_EQ(TracePictureCommand(five, 0), "# PictureWatch=> 5 <New/D>\r\n     -->[ｺﾓﾝ12/3行]");
    UiLanguage = 1;
    EXPECT_EQ(TracePictureCommand(five, 0), "# PictureWatch=> 5 <New/D>\r\n     -->[Common12/3line]");
    CurrentEventId = 7;
    // With CurrentCommonId at -1 the location names the map event instead of a common.
    CurrentCommonId = -1;
    EXPECT_EQ(TracePictureCommand(five, 1), "# PictureWatch=> 5 <Move/D>\r\n     -->[MapEv7/3line]");
    EXPECT_EQ(TracePictureCommand(five, 2), "# PictureWatch=> 5 <Delete/D>\r\n     -->[MapEv7/3line]");
}

}  // namespace
}  // namespace ruvo_test
