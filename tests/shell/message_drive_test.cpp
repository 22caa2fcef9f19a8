// The player on a game made by the writers, driven frame by frame without a display through a
// scene that holds the real message and choice windows: an event's message waits for the
// confirm key, its choices take the cursor keys and hand the chosen case back to the event.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/message_window.h"
#include "gamedata/common_event.h"
#include "gamedata/database_file.h"
#include "interpreter/event_interpreter.h"
#include "platform/input/keyboard.h"
#include "shell/run_loop.h"
#include "state/run_state.h"
#include "state/variable_access.h"
#include "support/common_event_writer.h"
#include "support/event_writer.h"
#include "support/sample_game_drive.h"

namespace {

using ruvo_test::MakeCommand;
using ruvo_test::MakeCommonEvent;
using ruvo_test::WriteCommonEventDat;

// The idle scene with the two windows run and drawn where the map scene runs them.
class WindowScene : public ruvo_test::IdleScene {
public:
    WindowScene() {
        ActiveMessageWindow = &message;
        ActiveChoiceWindow = &choice;
    }
    ~WindowScene() override {
        ActiveMessageWindow = nullptr;
        ActiveChoiceWindow = nullptr;
    }
    void UpdateMessageWindow() override { message.Update(); }
    void UpdateChoiceWindow() override { choice.Update(); }
    void CloseMessageWindow() override { message.Close(); }
    void CloseChoiceWindow() override { choice.Close(); }
    void DrawMessageWindow() override { message.Draw(); }
    void DrawChoiceWindow() override { choice.Draw(); }
    void LoadMessageWindowImages() override { message.LoadImages(); }
    void LoadChoiceWindowImages() override { choice.LoadImages(); }

    MessageWindow message;
    ChoiceWindow choice;
};

class MessageDriveTest : public ruvo_test::SampleGameDrive {
protected:
    WindowScene windows_;
};

TEST_F(MessageDriveTest, AMessageWaitsForConfirmAndItsChoicesHandTheCaseBack) {
    // Runs by itself once: V0 := 1, a message with three choices, then V2 := 7.
    CommonEvent opening = MakeCommonEvent(0, "Opening");
    opening.trigger = 0x21;
    opening.conditionVar = 2000000;
    opening.conditionValue = 0;
    opening.commands = {MakeCommand(kCmdVariableOperation, {2000000, 1, 0, 0}), MakeCommand(kCmdMessage, {}, {"Hello"}),
                        MakeCommand(kCmdChoices, {3}, {"one", "two", "three"}), MakeCommand(kCmdVariableOperation, {2000002, 7, 0, 0}),
                        MakeCommand(kEndMarker)};
    const std::vector<uint8_t> common = WriteCommonEventDat({opening});
    folder_.Put("Data/BasicData/CommonEvent.dat", std::string(common.begin(), common.end()));
    LoadDatabases(false);
    BuildDatabaseNameIndex();
    // Ten normal variables (the system database's type 14 names them).
    if (SystemDatabase.Types.size() < 16) SystemDatabase.Types.resize(16);
    SystemDatabase.SetDataCount(14, 10);

    bool messageOpened = false, choiceOpened = false;
    int32_t chosenCase = 0, v2BeforeConfirm = -1;
    windows_.onFrame = [&](int frame) {
        clock_.AdvanceMs(17);
        messageOpened = messageOpened || windows_.message.Open != 0;
        choiceOpened = choiceOpened || windows_.choice.Open != 0;
        chosenCase = std::max(chosenCase, MainInterpreter.BranchState(0));
        if (frame == 10) input_.Hold(kit::kKeyDown);
        if (frame == 11) input_.Hold(kit::kKeyDown, false);
        if (frame == 14) {
            v2BeforeConfirm = GetVariable(2000002);
            input_.Hold(kit::kKeyZ);
        }
        if (frame == 15) input_.Hold(kit::kKeyZ, false);
        if (frame == 25) CurrentRun.RunMode = -1;
    };
    RunGame(windows_);

    EXPECT_TRUE(messageOpened);
    EXPECT_TRUE(choiceOpened);
    EXPECT_EQ(v2BeforeConfirm, 0);
    EXPECT_EQ(chosenCase, 3);  // the second line
    EXPECT_EQ(GetVariable(2000002), 7);
    EXPECT_EQ(windows_.message.Open, 0);
    EXPECT_EQ(windows_.choice.Open, 0);
    EXPECT_EQ(CurrentRun.WindowShown, 0);
    for (const auto& e : errors_.errors()) ADD_FAILURE() << e.line1 << " / " << e.line2 << " / " << e.line3;
}

}  // namespace
