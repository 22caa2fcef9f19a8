/*
 * Tests ShowMessageBox through a FakeMessageBox installed by ScopedMessageBoxService. The fake
 * records every box as given and answers from its queue, then from the box's default. A default
 * that names no button of the box is replaced by the first button. Without a display the real box
 * writes to stderr and answers its default.
 */
#include "platform/system/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/fake_message_box.h"

namespace {

using kit::MessageBoxAnswer;
using kit::MessageBoxButtons;

TEST(MessageBox, FakeRecordsEveryBoxAndAnswersFromItsQueueThenTheDefault) {
    FakeMessageBox fake;
    kit::ScopedMessageBoxService guard(fake);
    fake.QueueAnswer(MessageBoxAnswer::kNo);

    // The queued kNo answers this box. The queue is then empty, so the next box gets its default,
    // kYes.
    EXPECT_EQ(kit::ShowMessageBox("ask\r\nnow", "確認", MessageBoxButtons::kYesNo,
                                  MessageBoxAnswer::kYes),
              MessageBoxAnswer::kNo);
    EXPECT_EQ(kit::ShowMessageBox("again", "確認", MessageBoxButtons::kYesNo,
                                  MessageBoxAnswer::kYes),
              MessageBoxAnswer::kYes);
    // Given only text and caption, the box has an OK button and defaults to kOk.
    EXPECT_EQ(kit::ShowMessageBox("plain", "エラー"), MessageBoxAnswer::kOk);

    ASSERT_EQ(fake.shown().size(), 3u);
    EXPECT_EQ(fake.shown()[0].text, "ask\r\nnow");  // recorded as given
    EXPECT_EQ(fake.shown()[0].caption, "確認");
    EXPECT_EQ(fake.shown()[0].buttons, MessageBoxButtons::kYesNo);
    EXPECT_EQ(fake.shown()[2].buttons, MessageBoxButtons::kOk);
    EXPECT_EQ(fake.shown()[2].defaultAnswer, MessageBoxAnswer::kOk);
}

TEST(MessageBox, DefaultThatIsNotAButtonMeansTheFirstButton) {
    struct Case { MessageBoxButtons buttons; MessageBoxAnswer asked, given; };
    constexpr Case kCases[] = {
        {MessageBoxButtons::kYesNo, MessageBoxAnswer::kOk, MessageBoxAnswer::kYes},
        {MessageBoxButtons::kYesNo, MessageBoxAnswer::kNo, MessageBoxAnswer::kNo},
        {MessageBoxButtons::kOkCancel, MessageBoxAnswer::kYes, MessageBoxAnswer::kOk},
        {MessageBoxButtons::kOkCancel, MessageBoxAnswer::kCancel, MessageBoxAnswer::kCancel},
        {MessageBoxButtons::kOk, MessageBoxAnswer::kCancel, MessageBoxAnswer::kOk},
    };
    FakeMessageBox fake;
    kit::ScopedMessageBoxService guard(fake);
    for (const Case& c : kCases) {
        EXPECT_EQ(kit::ShowMessageBox("t", "c", c.buttons, c.asked), c.given);
        EXPECT_EQ(fake.shown().back().defaultAnswer, c.given);
    }
}

TEST(MessageBox, WithoutADisplayTheRealBoxWritesToStderrAndAnswersItsDefault) {
    // The dummy driver has no display, so the real box falls back to stderr.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    testing::internal::CaptureStderr();
    const MessageBoxAnswer answer =
        kit::ShowMessageBox("前回の起動失敗\r\n二行目\n\r三行目", "起動中", MessageBoxButtons::kYesNo,
                            MessageBoxAnswer::kNo);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, MessageBoxAnswer::kNo);
    // The caption comes first, followed by ": ". Both \r\n and \n\r become a single newline, and a
    // final newline ends the text.
    EXPECT_EQ(written, "起動中: 前回の起動失敗\n二行目\n三行目\n");

    testing::internal::CaptureStderr();
    // With an empty caption, only the text and a newline are written.
    EXPECT_EQ(kit::ShowMessageBox("File Convert Error!", ""), MessageBoxAnswer::kOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "File Convert Error!\n");
}

// On X11 SDL's box draws with the X core fonts: without them no box appears at all. They are
// installed with what playing needs, not only with the tests (which see the box on a virtual
// display in the shell's stop-signal test).
TEST(MessageBox, TheXCoreFontsOfTheBoxAreInstalledForPlaying) {
    std::ifstream script(RUVO_SOURCE_DIR "/scripts/install-deps");
    ASSERT_TRUE(script.good());
    std::stringstream text;
    text << script.rdbuf();
    const std::string all = text.str();
    const size_t start = all.find("play_packages=(");
    ASSERT_NE(start, std::string::npos);
    const size_t end = all.find("\n)", start);
    ASSERT_NE(end, std::string::npos);
    // Takes the text from play_packages=( up to the first line that begins with ), which closes
    // that array.
    std::string play = all.substr(start, end - start);
    // Comments name packages too; only the listed words count.
    std::string listed;
    std::istringstream lines(play);
    for (std::string line; std::getline(lines, line);) listed += line.substr(0, line.find('#')) + " ";
    // Padding with spaces makes the search match xfonts-base only as a whole word, even first or
    // last in the list.
    EXPECT_NE((" " + listed + " ").find(" xfonts-base "), std::string::npos) << listed;
}

}  // namespace
