/*
 * Runs file commands against a scratch game folder while capturing their side effects instead of
 * letting them act on the process. SetUp points the game folder globals at the scratch folder,
 * sets the screen, routes the frame call log into calls_ and swaps in an exit hook that appends
 * each status to ExitCodes(); TearDown restores each of these. The restart recorder is installed
 * through restartGuard_ for the fixture's whole life, so any restart a command attempts ends in
 * Replace. Because Replace inspects the folder and the call log at the moment it is called, tests
 * can check what had happened before the restart.
 */
#pragma once
// A fixture for the file commands: the interpreter fixture's small world in a scratch game
// folder, a 640 x 480 back screen, a recorder of error reports, and a recorder of restarts that
// keeps the argument list (and whether Game.ini and the slot writes were done by then) in place
// of starting anything; the process exit it is followed by returns its status instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/frame_call_log.h"
#include "common/globals.h"
#include "common/process_exit.h"
#include "interpreter/interpreter_fixture.h"
#include "platform/files/game_folder.h"
#include "platform/image/image_codec.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "platform/system/restart.h"
#include "shell/run_loop.h"
#include "shell/start_up.h"
#include "support/error_recorder.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace ruvo_test {

struct RecordedRestart {
    std::string executable;
    std::vector<std::string> arguments;
    bool gameIniWritten = false;
    bool slotWritesFlushed = false;
};

class RestartRecorder final : public kit::ProcessReplacer {
public:
    explicit RestartRecorder(const ScratchFolder& folder) : folder_(folder) {}
    // Returning true reports the replacement as done; a replacer that returns false makes the
    // player exit with status 1.
    bool Replace(const std::string& executable, const std::vector<std::string>& arguments) override {
        RecordedRestart r{executable, arguments};
        r.gameIniWritten = std::filesystem::exists(folder_ / "Game.ini");
        // The null check covers calls made while no fixture has set the log.
        r.slotWritesFlushed = FrameCallLog != nullptr &&
                              std::find(FrameCallLog->begin(), FrameCallLog->end(), "FlushSaveSlotWrites") !=
                                  FrameCallLog->end();
        restarts.push_back(std::move(r));
        return true;
    }
    std::vector<RecordedRestart> restarts;

private:
    // Held by reference, so the folder must outlive the recorder; folder_ is declared before
    // restarter_ and is therefore built first and destroyed last.
    const ScratchFolder& folder_;
};

// A function-local static, so the exit hook lambda in SetUp can reach it without capturing
// anything.
inline std::vector<int>& ExitCodes() {
    static std::vector<int> codes;
    return codes;
}

class FileCommandTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        kit::SetGameFolder(folder_.Path());
        GameFolder = kit::GameFolder();
        DataFolderPath = GameFolder + DataFolderName;
        kit::SetGraphMode(640, 480, 32);
        kit::SetDrawScreen(kit::kScreenBack);
        FrameCallLog = &calls_;
        ExitCodes().clear();
        // The previous hook is kept and put back in TearDown.
        previousExit_ = SetProcessExitHook([](int code) { ExitCodes().push_back(code); });
        // Restart tests change CommandLine and UseDebugWindow; both are saved here and restored in
        // TearDown.
        savedCommandLine_ = CommandLine;
        savedDebugWindow_ = UseDebugWindow;
    }
    void TearDown() override {
        SetProcessExitHook(previousExit_);
        FrameCallLog = nullptr;
        CommandLine = savedCommandLine_;
        UseDebugWindow = savedDebugWindow_;
        // A restart sets ShuttingDown to 1; it is reset so the next test starts running.
        ShuttingDown = 0;
        InterpreterTest::TearDown();
    }

    void Run(EventCommand command) {
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({std::move(command)}));
        Frame(interpreter);
    }
    static EventCommand FileOp(int32_t operation, std::vector<std::string> strings, int32_t value = 0) {
        return MakeCommand(kCmdFileOperation, {operation, value}, std::move(strings));
    }
    static EventCommand Internal(int32_t subCode, std::string text = "") {
        return MakeCommand(kCmdInternal, {subCode}, {std::move(text)});
    }
    std::optional<kit::Image> ReadImage(std::string_view relative) const {
        const std::string bytes = folder_.Read(relative);
        // An absent file reads as placeholder text, which fails to decode and gives no image.
        return kit::DecodeImage(std::as_bytes(std::span(bytes.data(), bytes.size())));
    }
    bool Exists(std::string_view relative) const { return std::filesystem::exists(folder_ / relative); }

    ScopedGameFolder gameFolder_;
    ScratchFolder folder_;
    ScopedErrorRecorder errors_;
    std::vector<std::string> calls_;
    RestartRecorder restarter_{folder_};
    // Declared after restarter_, so the guard is destroyed first and the recorder is never reached
    // after it is gone.
    kit::ScopedProcessReplacer restartGuard_{restarter_};

private:
    ProcessExitHook previousExit_ = nullptr;
    std::string savedCommandLine_;
    int savedDebugWindow_ = 0;
};

}  // namespace ruvo_test
