// The URL and download command (260), with the browser replaced by a recorder and the downloads
// served by a loopback server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "common/text_limit.h"
#include "interpreter/download_command.h"
#include "interpreter/interpreter_fixture.h"
#include "platform/files/game_folder.h"
#include "shell/game_ini.h"
#include "state/download_job.h"
#include "support/http_test_server.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"
#include "support/zip_writer.h"

namespace ruvo_test {
namespace {

// URLs handed to the browser hook, in call order; SetUp clears it, so each test sees only the
// opens it caused.
std::vector<std::string> Opened;

// Stands in for OpenUrlInBrowser: it keeps the URL and reports success, so no browser is started.
bool RecordOpen(std::string_view url) {
    Opened.emplace_back(url);
    return true;
}

// Only the body is set; every other reply field keeps its HttpTestReply default.
HttpTestReply Reply(std::string body) {
    HttpTestReply reply;
    reply.body = std::move(body);
    return reply;
}

class DownloadCommandTest : public InterpreterTest {
protected:
    // Points the game folder at the scratch folder, so a download saved as a file lands where
    // folder_ can read and count it; the browser hook is installed last.
    void SetUp() override {
        InterpreterTest::SetUp();
        kit::SetGameFolder(folder_.Path());
        GameFolder = kit::GameFolder();
        DataFolderPath = GameFolder + "Data/";
        Proxy = "NO";
        ProxyPort = "";
        CurrentGameInfo.Utf8Data = 1;
        Opened.clear();
        OpenUrlInBrowser = &RecordOpen;
    }
    void TearDown() override {
        // A job left running, for example by a failed assertion, is aborted and polled once before
        // the interpreter fixture tears down; the hook is cleared so nothing calls RecordOpen
        // after the test.
        AbortDownload();
        PollDownload();
        OpenUrlInBrowser = nullptr;
        InterpreterTest::TearDown();
    }
    // 260: flags (bit 0 memory only, bit 1 wait), target, option word; strings URL, folder, body.
    static EventCommand Url(const std::string& url, int32_t target, int32_t flags = 0, int32_t options = 0,
                            const std::string& folder = "", const std::string& body = "") {
        // With the bits above, Url(u, 3000003, 3, 4) is memory only and wait (3 = bits 0 and 1),
        // storing into 3000003 with option word 4.
        return MakeCommand(260, {flags, target, options}, {url, folder, body});
    }
    // One frame on a fresh interpreter with no download poll, so it suits outcomes that show at
    // once: browser opens, refusals and reports.
    static void Run(EventCommand command) {
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({command}));
        Frame(interpreter);
    }
    // Frames (the download poll, then the interpreter) until done() or 15 seconds passed.
    template <class Done>
    static void FramesUntil(EventInterpreter& interpreter, Done done) {
        // The deadline turns a hung server into a failed expectation instead of a hung test; the 1
        // ms sleep leaves time to the server and download threads.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            PollDownload();
            Frame(interpreter);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(done());
    }

    ScopedGameFolder scopedFolder_;
    ScratchFolder folder_;
    ScopedErrorRecorder errors_;
};

TEST_F(DownloadCommandTest, OnlyHttpAndHttpsOpenInTheBrowser) {
    Run(Url("https://example.com/a", -4));
    Run(Url("http://h/p?a b", -1, 0, 4));  // the query percent-encoded, the path left alone
    EXPECT_EQ(Opened, (std::vector<std::string>{"https://example.com/a", "http://h/p?a+b"}));
    for (const std::string url : {"ftp://x", "HTTP://x", "javascript:alert(1)"}) {
        errors_.Clear();
        Run(Url(url, -1));
        ASSERT_EQ(errors_.errors().size(), 1u);
        EXPECT_EQ(errors_.errors()[0].line1,
                  TranslateText(u"【ダウンロード】「http://」または「https://」から始まるURL以外を開くことはできません。"));
        EXPECT_EQ(errors_.errors()[0].line2, url);
    }
    EXPECT_EQ(Opened.size(), 2u);
}

TEST_F(DownloadCommandTest, TheWaitBitHoldsTheEventUntilTheJobEnded) {
    std::atomic<bool> release{false};
    HttpTestServer server([&](const HttpTestRequest&) {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Reply("hello");
    });
    // The server's serving thread is let go before the server is destroyed, whatever happens.
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } releaseAtEnd{release};
    // Memory only, into string variable 3, with the query encoded for the request.
    EventInterpreter interpreter;
    // Flags 3 hold the event until the job ends; the AddTo after the download shows the moment the
    // event resumes.
    StartMapList(interpreter, 1, List({Url(server.Url("/t.txt?q=a b"), 3000003, 3, 4), AddTo(1, 1)}));
    Frame(interpreter);
    ASSERT_NE(interpreter.waitDownload, 0);
    // Five polls and frames while the handler still spins: V1 staying 0 shows the AddTo has not
    // run.
    for (int i = 0; i < 5; ++i) {
        PollDownload();
        Frame(interpreter);
    }
    EXPECT_EQ(V(1), 0);
    // A second download while this one runs is reported and not queued.
    Run(Url(server.Url("/other.txt"), 0));
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, TranslateText(u"前のインターネット接続が未終了です、以下のURLに接続できませんでした"));
    release = true;
    // Once released, the reply arrives, the wait ends and the AddTo runs, which is what the loop
    // waits for.
    FramesUntil(interpreter, [] { return V(1) == 1; });
    EXPECT_EQ(GetStringVariable(3000003), "hello");
    EXPECT_EQ(interpreter.waitDownload, 0);
    const std::vector<HttpTestRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/t.txt?q=a+b");
    // Memory only means nothing is written into the game folder.
    EXPECT_EQ(folder_.CountEntries(), 0u);
}

TEST_F(DownloadCommandTest, AnInterpreterDestroyedWhileWaitingLeavesTheJobToFinish) {
    // The waiting interpreter goes out of scope; a second interpreter, held by a 1000-tick wait
    // (command 180), only keeps frames and polls going until the job stores "late".
    HttpTestServer server([](const HttpTestRequest&) { return Reply("late"); });
    {
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({Url(server.Url("/late.txt"), 3000002, 3)}));
        Frame(interpreter);
        EXPECT_NE(interpreter.waitDownload, 0);
    }
    EventInterpreter next;
    StartMapList(next, 1, List({MakeCommand(180, {1000})}));
    FramesUntil(next, [] { return GetStringVariable(3000002) == "late"; });
}

// A text reply longer than a script's text may be is refused whole: the variable keeps its text.
// Kept in memory only, it is not even received past the limit; saved as a file too, the file
// is written.
TEST_F(DownloadCommandTest, ATextReplyPastTheSizeLimitIsReportedAndStoresNothing) {
    // One byte past the limit is enough to be refused.
    const std::string big(kMaxScriptTextBytes + 1, 'a');
    HttpTestServer server([&](const HttpTestRequest&) { return Reply(big); });
    // Flags 3 keep the reply in memory only; flags 2 also save it as a file, both with the wait
    // bit.
    for (const int32_t flags : {3, 2}) {
        SCOPED_TRACE(flags);
        errors_.Clear();
        SetStringVariable(3000003, "old");
        SetV(1, 0);
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({Url(server.Url("/big.txt"), 3000003, flags), AddTo(1, 1)}));
        FramesUntil(interpreter, [] { return V(1) == 1; });
        EXPECT_EQ(GetStringVariable(3000003), "old");
        ASSERT_EQ(errors_.errors().size(), 1u);
        // The report's first line names the limit in bytes.
        EXPECT_NE(errors_.errors()[0].line1.find(std::to_string(kMaxScriptTextBytes)), std::string::npos)
            << errors_.errors()[0].line1;
    }
    // The flags-2 pass saved the whole reply, named after the URL's last path part, in the game
    // folder root since the folder string is empty.
    EXPECT_EQ(folder_.Read("big.txt").size(), big.size());
}

// A "..", an absolute path or a "." step is refused before any connection: the server receives no
// request at all.
TEST_F(DownloadCommandTest, DestinationsOutsideTheGameFolderConnectNowhere) {
    HttpTestServer server([](const HttpTestRequest&) { return Reply("x"); });
    for (const std::string folder : {"../x/", "/tmp/", "a/./b/"}) {
        errors_.Clear();
        Run(Url(server.Url("/f.txt"), 0, 0, 0, folder));
        ASSERT_EQ(errors_.errors().size(), 1u);
        EXPECT_EQ(errors_.errors()[0].line1,
                  TranslateText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"));
        EXPECT_EQ(errors_.errors()[0].line2, folder);
    }
    EXPECT_TRUE(server.Requests().empty());
}

// Both passes use flags 2 (wait, saved as a file). Target -5 unpacks into "u/" keeping the inner
// path; target -2 keeps p.zip whole in "k/" and unpacks nothing, so that file reads as
// "<missing>".
TEST_F(DownloadCommandTest, ZipArchivesUnpackOnlyForTargetMinusFive) {
    const std::string zip = BuildZip({{.name = "in/z.txt", .content = "zipped"}});
    HttpTestServer server([&](const HttpTestRequest&) { return Reply(zip); });
    for (const int32_t target : {-5, -2}) {
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({Url(server.Url("/p.zip"), target, 2, 0, target == -5 ? "u/" : "k/"), AddTo(1, 1)}));
        SetV(1, 0);
        FramesUntil(interpreter, [] { return V(1) == 1; });
    }
    EXPECT_EQ(folder_.Read("u/in/z.txt"), "zipped");
    EXPECT_EQ(folder_.Read("k/p.zip"), zip);
    EXPECT_EQ(folder_.Read("k/in/z.txt"), "<missing>");
    EXPECT_TRUE(errors_.errors().empty());
}

// The three option bits together send a POST whose body "a=1 2&b" arrives encoded as "a=1+2&b".
// Target 1600006 names self string 6; run in common event 2, the reply lands in string variable
// 15000206.
TEST_F(DownloadCommandTest, PostBodiesAreSentEncodedOnRequestAndSelfVariablesAreThisEventsOwn) {
    HttpTestServer server([](const HttpTestRequest&) { return Reply("ok"); });
    // Common event 2 receives the answer in its own self string 6.
    EventInterpreter interpreter;
    StartCommon(interpreter, 2,
                List({Url(server.Url("/post.txt"), 1600006, 3, 0x10 | 0x20 | 0x40, "", "a=1 2&b"), AddTo(1, 1)}));
    FramesUntil(interpreter, [] { return V(1) == 1; });
    EXPECT_EQ(GetStringVariable(15000206), "ok");
    const std::vector<HttpTestRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "a=1+2&b");
}

}  // namespace
}  // namespace ruvo_test
