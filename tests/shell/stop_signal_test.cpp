// SIGTERM and SIGINT during start-up and while a message box is up: the player shuts down in
// order, as closing its window would, and leaves no box behind. The real box is tried on a
// virtual X display: it must show its text there (it draws with the X core fonts).
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/frame_call_log.h"
#include "common/process_exit.h"
#include "gamedata/game_info.h"
#include "platform/render/window.h"
#include "platform/system/clock.h"
#include "platform/system/message_box.h"
#include "shell/entry_point.h"
#include "shell/run_loop.h"
#include "support/common_event_writer.h"
#include "support/fake_message_box.h"
#include "support/game_dat_writer.h"
#include "support/scratch_folder.h"
#include "support/virtual_display.h"

extern "C" char** environ;

namespace {

using namespace std::chrono_literals;

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A game that starts, with Game.ini saying that the last start failed: start-up shows its
// notice box before the kit starts.
void PutGameAfterAFailedStart(const ruvo_test::ScratchFolder& game) {
    game.Put("Data/BasicData/Game.dat", AsText(ruvo_test::WriteGameDat(ruvo_test::DefaultGameDatContent())));
    game.Put("Data/BasicData/CommonEvent.dat",
             AsText(ruvo_test::WriteCommonEventDat({ruvo_test::MakeCommonEvent(0, "first")})));
    game.Put("Game.ini", "[Environment]\r\nStart=1\r\n");
}

void ExitAtOnce(int code) {
    std::fflush(nullptr);
    _exit(code);
}

// A box that is up when SIGTERM comes: the signal arrives while the box waits for its answer.
class SignalledBox final : public kit::MessageBoxService {
public:
    kit::MessageBoxAnswer Show(std::string_view, std::string_view caption, kit::MessageBoxButtons,
                               kit::MessageBoxAnswer defaultAnswer) override {
        ++shown;
        captions += std::string(caption) + "\n";
        raise(SIGTERM);
        return defaultAnswer;
    }
    int shown = 0;
    std::string captions;
};

std::vector<int> ExitCodes;
void RecordExit(int code) { ExitCodes.push_back(code); }

// Run in a child process: the stop stays noted in the event pump for the rest of a process.
TEST(StopSignalDeathTest, ASignalDuringAStartUpBoxShutsDownInOrderBeforeTheKitStarts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ruvo_test::ScratchFolder game;
    PutGameAfterAFailedStart(game);
    const auto run = [&game] {
        SignalledBox box;
        kit::ScopedMessageBoxService service(box);
        std::vector<std::string> log;
        FrameCallLog = &log;
        SetProcessExitHook(&RecordExit);
        const int status = RunPlayer({game.Path()});
        FrameCallLog = nullptr;
        // Shutdown's status and Game.ini (Start is 0 again), after the one box; the kit never
        // started, so no loading screen was shown.
        const bool ok = status == 0 && ExitCodes == std::vector<int>{0} && box.shown == 1 &&
                        std::none_of(log.begin(), log.end(), [](const std::string& call) {
                            return call.starts_with("ShowLoadingScreen");
                        }) &&
                        game.Read("Game.ini").find("Start=0\r\n") != std::string::npos;
        if (!ok) {
            std::string calls;
            for (const std::string& call : log) calls += call + "; ";
            std::fprintf(stderr, "status %d, exits %zu, boxes %d: %s calls: %s\n%s\n", status, ExitCodes.size(),
                         box.shown, box.captions.c_str(), calls.c_str(), game.Read("Game.ini").c_str());
        }
        std::_Exit(ok ? 0 : 3);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// A clock whose first wait is cut by SIGTERM: the first wait of start-up is that of the loading
// screen's fade-in, after the kit started.
class SignalledClock final : public kit::Clock {
public:
    int64_t NowMicros() override { return now_; }
    void Sleep(int waitMs) override {
        if (waits_++ == 0) raise(SIGTERM);
        now_ += int64_t{waitMs} * 1000;
    }

private:
    int64_t now_ = 0;
    int waits_ = 0;
};

TEST(StopSignalDeathTest, ASignalDuringTheLoadingScreenEndsStartUpAtItsNextStep) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ruvo_test::ScratchFolder game;
    PutGameAfterAFailedStart(game);
    game.Put("Game.ini", "[DEFAULT]\r\nStart=0\r\n");
    const auto run = [&game] {
        FakeMessageBox boxes;
        kit::ScopedMessageBoxService service(boxes);
        SignalledClock clock;
        kit::ScopedClock clockGuard(clock);
        std::vector<std::string> log;
        FrameCallLog = &log;
        SetProcessExitHook(&RecordExit);
        const int status = RunPlayer({game.Path()});
        FrameCallLog = nullptr;
        std::vector<std::string> steps;
        for (const std::string& call : log) {
            if (call.starts_with("ShowLoadingScreen ")) steps.push_back(call.substr(18));
        }
        // The fade-in stops at the step after the signal; nothing of the rest of start-up runs.
        const bool ok = status == 0 && ExitCodes == std::vector<int>{0} &&
                        steps == std::vector<std::string>{"-1000", "-100"} &&
                        game.Read("Game.ini").find("Start=0\r\n") != std::string::npos;
        if (!ok) {
            std::string seen;
            for (const std::string& step : steps) seen += step + " ";
            std::fprintf(stderr, "status %d, exits %zu, steps %s\n", status, ExitCodes.size(), seen.c_str());
        }
        std::_Exit(ok ? 0 : 3);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// ---- The real box on an X display ------------------------------------------------------

// The player run by this test binary in a process of its own: started by the test below with
// the game folder in RUVO_STOP_CHILD_GAME; skipped otherwise.
TEST(StopSignalChild, DISABLED_RunsThePlayer) {
    const char* folder = std::getenv("RUVO_STOP_CHILD_GAME");
    if (folder == nullptr) GTEST_SKIP() << "run by StopSignalBox tests only";
    SetProcessExitHook(&ExitAtOnce);
    RunPlayer({folder});
    ExitAtOnce(99);
}

// The X side, seen as a user would: the top-level windows and their pixels.
class XScreen {
public:
    explicit XScreen(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
    ~XScreen() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;
    bool Open() const { return display_ != nullptr; }

    // The window whose UTF-8 title is `title`; 0 when none is mapped.
    Window FindByTitle(const std::string& title) {
        const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && found == 0; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display_, children[i], &attributes) == 0 ||
                attributes.map_state != IsViewable) {
                continue;
            }
            Atom type = 0;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* value = nullptr;
            if (XGetWindowProperty(display_, children[i], netName, 0, 1024, False, utf8, &type, &format,
                                   &items, &after, &value) == Success &&
                value != nullptr) {
                if (std::string(reinterpret_cast<char*>(value), strnlen(reinterpret_cast<char*>(value), items)) == title) {
                    found = children[i];
                }
                XFree(value);
            }
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    // How many pixels of the window are neither its background (the colour of its top-left
    // corner) nor near it: the drawn text and the button frames.
    int InkPixels(Window window) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, window, &attributes) == 0) return 0;
        XImage* image = XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (image == nullptr) return 0;
        const unsigned long background = XGetPixel(image, 0, 0);
        int ink = 0;
        // The text lies above the buttons, which take the lower 50 pixels or so.
        for (int y = 0; y < attributes.height - 50; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                if (XGetPixel(image, x, y) != background) ++ink;
            }
        }
        XDestroyImage(image);
        return ink;
    }

private:
    Display* display_;
};

template <class Check>
bool WaitUntil(std::chrono::milliseconds limit, Check check) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The player's process, its status once it ended by itself.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    const bool ended = WaitUntil(limit, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return std::nullopt;
    }
    return status;
}

pid_t StartPlayer(const std::string& display, const std::string& folder) {
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        for (const char* ours : {"DISPLAY=", "SDL_VIDEODRIVER=", "LC_ALL=", "RUVO_STOP_CHILD_GAME="}) {
            if (entry.rfind(ours, 0) == 0) goto skip;
        }
        variables.push_back(entry);
    skip:;
    }
    variables.push_back("DISPLAY=" + display);
    variables.push_back("SDL_VIDEODRIVER=x11");
    variables.push_back("LC_ALL=C.UTF-8");  // the English texts; the box's fonts for UTF-8
    variables.push_back("RUVO_STOP_CHILD_GAME=" + folder);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=StopSignalChild.DISABLED_RunsThePlayer";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);  // gtest's lines
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

TEST(StopSignalBox, ABoxOnTheScreenShowsItsTextAndASignalClosesItAndEndsThePlayerInOrder) {
    const ruvo_test::VirtualDisplay display;
    if (!display.Name()) GTEST_SKIP() << "no X display could be started (Xvfb missing or failed)";
    struct Case {
        const char* what;
        bool gameFolder;  // false: a folder without a game, refused before SDL starts
        std::vector<std::string> captions;  // the game's Game.dat may choose the language
        int status;                         // the refused start keeps its failure status
    };
    const Case kCases[] = {
        {"the notice after a failed start", true,
         {"起動中です、初期化処理を行っています", "Starting up, initializing system"}, 0},
        {"a refused start", false, {"Error!"}, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ruvo_test::ScratchFolder game;
        if (c.gameFolder) PutGameAfterAFailedStart(game);
        XScreen screen(*display.Name());
        ASSERT_TRUE(screen.Open());
        const pid_t player = StartPlayer(*display.Name(), game.Path());
        ASSERT_GT(player, 0);

        // The box is up, its text drawn (no text and no box at all without the X core fonts).
        const auto findBox = [&] {
            for (const std::string& caption : c.captions) {
                if (const Window found = screen.FindByTitle(caption)) return found;
            }
            return Window{0};
        };
        Window box = 0;
        const bool shown = WaitUntil(20s, [&] {
            box = findBox();
            return box != 0 && screen.InkPixels(box) > 300;
        });
        EXPECT_TRUE(shown) << "no box with text (window " << box << ")";

        kill(player, SIGTERM);
        const std::optional<int> status = WaitForExit(player, 15s);
        if (!status) {
            ADD_FAILURE() << "the player did not end after SIGTERM";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status)
            << "exit status " << (WIFEXITED(*status) ? WEXITSTATUS(*status) : -1) << ", signal "
            << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
        // The box went with it: no process of it is left to show it.
        EXPECT_TRUE(WaitUntil(5s, [&] { return findBox() == 0; }));
        if (c.gameFolder) {
            EXPECT_NE(game.Read("Game.ini").find("Start=0\r\n"), std::string::npos) << game.Read("Game.ini");
        }
    }
}

}  // namespace
