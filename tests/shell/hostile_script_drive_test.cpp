// The player on games whose scripts would freeze or exhaust it, driven frame by frame without a
// display: a string doubled without bound is reported and the game goes on; a download whose
// answer comes late lets the frames go on while its event waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/text_limit.h"
#include "gamedata/common_event.h"
#include "gamedata/database_file.h"
#include "shell/run_loop.h"
#include "state/run_state.h"
#include "state/variable_access.h"
#include "support/common_event_writer.h"
#include "support/event_writer.h"
#include "support/http_test_server.h"
#include "support/sample_game_drive.h"

namespace {

using ruvo_test::MakeCommand;
using ruvo_test::MakeCommonEvent;

constexpr int32_t kString = 3000000;

// V[i] op= value with literal operands: assign 0 sets, 1 adds.
EventCommand Op(int32_t i, int32_t value, int assign, uint8_t indent = 0) {
    return MakeCommand(kCmdVariableOperation, {2000000 + i, value, 0, assign << 8}, {}, indent);
}

class HostileScriptDriveTest : public ruvo_test::SampleGameDrive {
protected:
    void SetUp() override {
        SampleGameDrive::SetUp();
        savedProxy_ = Proxy;
        Proxy = "NO";
    }
    void TearDown() override {
        Proxy = savedProxy_;
        SampleGameDrive::TearDown();
    }

    // The opening event (once, while V0 = 0) runs `opening` and then sets V5 := 1; the parallel
    // event counts the frames in V2.
    void WriteScripts(std::vector<EventCommand> opening) {
        CommonEvent first = MakeCommonEvent(0, "Opening");
        first.trigger = 0x21;
        first.conditionVar = 2000000;
        first.conditionValue = 0;
        opening.insert(opening.begin(), Op(0, 1, 0));
        opening.push_back(Op(5, 1, 0));
        opening.push_back(MakeCommand(kEndMarker));
        first.commands = std::move(opening);
        CommonEvent clock = MakeCommonEvent(1, "Clock");
        clock.trigger = 0x03;
        clock.commands = {Op(2, 1, 1), MakeCommand(kEndMarker)};
        const std::vector<uint8_t> bytes = ruvo_test::WriteCommonEventDat({first, clock});
        folder_.Put("Data/BasicData/CommonEvent.dat", std::string(bytes.begin(), bytes.end()));
        LoadDatabases(false);
        BuildDatabaseNameIndex();
        if (SystemDatabase.Types.size() < 16) SystemDatabase.Types.resize(16);
        SystemDatabase.SetDataCount(14, 10);  // ten normal variables
    }

public:
    // What a game held by a late download did: the frames counted and the opening event's end
    // flag before the answer, and the answer.
    struct HeldDownload {
        int32_t framesCounted = -1;
        int32_t endFlag = -1;
        std::string answer;
    };

    // Runs the game with `opening`, each of whose download commands names a path on a server
    // that holds its answer ("late") until the 60th frame has run; the frames are counted from
    // the one that found the request asked.
    HeldDownload RunWithALateAnswer(std::vector<EventCommand> opening, int32_t answerVariable) {
        ruvo_test::HeldBackHttpServer server;
        EXPECT_TRUE(server.Started());
        for (EventCommand& command : opening) {
            if (!command.intArgs.empty() && command.intArgs[0] == kCmdOpenUrl) command.stringArgs[0] = server.Url(command.stringArgs[0]);
        }
        WriteScripts(std::move(opening));

        HeldDownload held;
        int32_t countedAtRequest = 0;
        bool answered = false;
        scene_.onFrame = [&](int frame) {
            clock_.AdvanceMs(17);
            if (frame == 3) {
                // Waits (bounded) until the worker has asked; the server answers nothing yet.
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!server.Asked() && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                countedAtRequest = GetVariable(2000002);
            }
            if (frame == 60) {
                held.framesCounted = GetVariable(2000002) - countedAtRequest;
                held.endFlag = GetVariable(2000005);
                server.Release();
            }
            // After the release, frames until the answer came (each poll may find the worker
            // still at work), then the end.
            if (frame > 60 && GetStringVariable(answerVariable) == "late") answered = true;
            if (frame > 60 && !answered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (answered || frame > 60 + 60000) CurrentRun.RunMode = -1;
        };
        RunGame(scene_);
        held.answer = GetStringVariable(answerVariable);
        for (const auto& e : errors_.errors()) ADD_FAILURE() << e.line1 << " / " << e.line2 << " / " << e.line3;
        return held;
    }

protected:
    std::string savedProxy_;
};

TEST_F(HostileScriptDriveTest, AStringDoubledWithoutBoundIsReportedAndTheGameGoesOn) {
    // Forty doublings of one byte within one frame: without a limit a terabyte.
    WriteScripts({MakeCommand(kCmdStringOperation, {kString + 1, 0x000}, {"a"}), MakeCommand(kCmdLoopCount, {40}),
                  MakeCommand(kCmdStringOperation, {kString + 1, 0x101, kString + 1}, {}, 1), MakeCommand(kCmdLoopEnd)});
    int32_t framesCounted = 0;
    scene_.onFrame = [&](int frame) {
        clock_.AdvanceMs(17);
        if (frame == 10) {
            framesCounted = GetVariable(2000002);
            CurrentRun.RunMode = -1;
        }
    };
    RunGame(scene_);

    EXPECT_EQ(GetVariable(2000005), 1);  // the opening event went on past the loop
    EXPECT_GE(framesCounted, 8);         // and so did the frames
    EXPECT_EQ(GetStringVariable(kString + 1).size(), kMaxScriptTextBytes);
    // One report for each doubling from the one that would pass the limit on.
    ASSERT_EQ(errors_.errors().size(), 40u - 26u);
    for (const auto& e : errors_.errors()) {
        EXPECT_NE(e.line1.find(std::to_string(kMaxScriptTextBytes)), std::string::npos) << e.line1;
    }
}

TEST_F(HostileScriptDriveTest, FramesGoOnWhileAnEventWaitsForALateDownload) {
    // Into string variable 5, memory only, with the wait bit.
    const HeldDownload held =
        RunWithALateAnswer({MakeCommand(kCmdOpenUrl, {3, kString + 5, 0}, {"/late.txt", "", ""})}, kString + 5);
    EXPECT_EQ(held.framesCounted, 57);  // a count for every frame meanwhile
    EXPECT_EQ(held.endFlag, 0);         // while the event waited
    EXPECT_EQ(held.answer, "late");
}

TEST_F(HostileScriptDriveTest, APlainWaitEndsOnTimeWhileADownloadRuns) {
    // Without the wait bit: the event goes on to a wait of five frames and ends.
    const HeldDownload held = RunWithALateAnswer(
        {MakeCommand(kCmdOpenUrl, {1, kString + 6, 0}, {"/late.txt", "", ""}), MakeCommand(kCmdWait, {5})}, kString + 6);
    EXPECT_EQ(held.framesCounted, 57);
    EXPECT_EQ(held.endFlag, 1);
    EXPECT_EQ(held.answer, "late");
}

TEST_F(HostileScriptDriveTest, ADownloadedTextPastTheLimitIsReportedAtTheLineThatAskedForIt) {
    // An answer without end into string variable 5, memory only, without the wait bit: the
    // refusal comes frames later, while the parallel event runs.
    ruvo_test::HttpTestServer server([](const ruvo_test::HttpTestRequest&) {
        ruvo_test::HttpTestReply reply;
        reply.body = std::string(64 * 1024, 'e');
        reply.endless = true;
        return reply;
    });
    WriteScripts({MakeCommand(kCmdOpenUrl, {1, kString + 5, 0}, {server.Url("/endless.txt"), "", ""})});
    scene_.onFrame = [&](int frame) {
        clock_.AdvanceMs(17);
        if (!errors_.errors().empty() || frame > 100000) {
            CurrentRun.RunMode = -1;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    RunGame(scene_);
    ASSERT_EQ(errors_.errors().size(), 1u);
    const std::string& location = errors_.errors()[0].line3;
    // The opening event (common event 0), at line 1: its download command.
    EXPECT_NE(location.find(FormatText(TranslateText(u"コモンEv %d "), 0)), std::string::npos) << location;
    EXPECT_NE(location.find(FormatText(TranslateText(u"行 %d 】"), 1)), std::string::npos) << location;
    EXPECT_GT(GetVariable(2000002), 1);  // frames went on meanwhile
}

}  // namespace
