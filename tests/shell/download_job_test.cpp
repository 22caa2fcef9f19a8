#include "state/download_job.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "catalog/ui_language.h"
#include "common/globals.h"
#include "common/text_limit.h"
#include "state/variable_access.h"
#include "platform/files/game_folder.h"
#include "shell/start_up.h"
#include "state/run_state.h"
#include "state/variable_access.h"
#include "state/variable_store.h"
#include "platform/system/clock.h"
#include "support/error_recorder.h"
#include "support/fake_clock.h"
#include "support/http_test_server.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"
#include "support/zip_writer.h"
#include "support/reset_world.h"
#include "support/sanitizer_build.h"

namespace {

namespace fs = std::filesystem;
using ruvo_test::HttpTestReply;
using ruvo_test::HttpTestRequest;
using ruvo_test::HttpTestServer;

constexpr int kStringVariable5 = 3000005;
constexpr int kShownTotal = 9000044;
constexpr int kShownStatus = 9000048;
constexpr int kShownReceived = 9000043;
constexpr int kLastHttpStatus = 9000051;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when missing.
int64_t MemoryKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
    }
    return -1;
}

// Sets the process's peak resident memory (VmHWM) back to what it holds now; false where the
// kernel does not allow it.
bool ResetMemoryPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

HttpTestReply Reply(int status, std::string body, bool sendLength = true) {
    HttpTestReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.sendLength = sendLength;
    return reply;
}

// A game folder of its own for every test, direct connections, and the download state, the
// variables and the settings put back afterwards.
class DownloadJobTest : public testing::Test {
protected:
    void SetUp() override {
        ruvo_test::ResetWorld();
        kit::SetGameFolder(folder_.Path());
        GameFolder = kit::GameFolder();
        DataFolderPath = GameFolder + "Data/";
        folder_.MakeFolder("Data");
        Proxy = "NO";
        UiLanguage = 0;  // the texts as the tests spell them
    }
    void TearDown() override {
        AbortDownload();
        PollDownload();
        RefusedDownloadHosts.clear();
        ruvo_test::ResetWorld();
    }

    // Polls once per "frame" until the job is no longer running; the number of polls.
    int RunToEnd(uint32_t jobId) {
        int polls = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (IsDownloadRunning(jobId) && std::chrono::steady_clock::now() < deadline) {
            PollDownload();
            ++polls;
            if (IsDownloadRunning(jobId)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(IsDownloadRunning(jobId)) << "the download did not end";
        PollDownload();  // the frame after: values of the ended job
        return polls;
    }

    // Starts a GET of `url` into `folder` and runs it to its end.
    uint32_t Download(const std::string& url, const std::string& folder, int target = 0, bool stringOnly = false) {
        uint32_t id = 0;
        EXPECT_TRUE(StartDownload(url, folder, stringOnly, target, &id, false, "", false));
        EXPECT_NE(id, 0u);
        RunToEnd(id);
        return id;
    }

    // Every path below the game folder, relative, sorted.
    std::vector<std::string> Tree() const {
        std::vector<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(folder_.Path())) {
            paths.push_back(fs::relative(entry.path(), folder_.Path()).string());
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    ruvo_test::ScopedGameFolder scopedFolder_;
    ruvo_test::ScratchFolder folder_;
    ruvo_test::ScopedErrorRecorder errors_;
};

TEST_F(DownloadJobTest, AFileIsWrittenExactlyAndNoTemporaryFileStays) {
    std::string body;
    for (int i = 0; i < 70000; ++i) body.push_back(static_cast<char>(i * 13 + 1));
    HttpTestServer server([&](const HttpTestRequest&) { return Reply(200, body); });
    folder_.Put("Data/dl/data.bin", "an older file");
    Download(server.Url("/files/data.bin?version=2"), "Data/dl/");
    EXPECT_EQ(folder_.Read("Data/dl/data.bin"), body);
    EXPECT_EQ(folder_.CountEntries("Data/dl"), 1u);  // no "_tmp" file
    EXPECT_EQ(GetVariable(kShownStatus), 1);
    EXPECT_EQ(GetVariable(kShownReceived), 70000);
    EXPECT_EQ(GetVariable(kShownTotal), 70000);
    EXPECT_EQ(GetVariable(kLastHttpStatus), 200);
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(DownloadJobTest, FolderFormsAndFileNamesOfTheUrl) {
    HttpTestServer server([](const HttpTestRequest& request) { return Reply(200, "page " + request.target); });
    struct Case {
        std::string path, folder, file;
    };
    const Case kCases[] = {
        {"/d/", "Data/a/", "Data/a/index.htm"},
        {"/d/page.html?q=/x", "Data\\b\\", "Data/b/page.html"},
        {"/d/no-slash.txt", "Data/c", "Data/c/no-slash.txt"},  // a folder without its final "/"
        {"/root.txt", "", "root.txt"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        Download(server.Url(c.path), c.folder);
        EXPECT_EQ(folder_.Read(c.file), "page " + c.path);
    }
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(DownloadJobTest, ATextArrivesInItsVariableOnTheFrameAfterTheWorkerEnded) {
    HttpTestServer server([](const HttpTestRequest&) { return Reply(200, std::string("text reply\0hidden", 17)); });
    uint32_t id = 0;
    ASSERT_TRUE(StartDownload(server.Url("/t/reply.txt"), "Data/text/", true, kStringVariable5, &id, false, "", false));
    int pollsWithText = 0;
    int pollsWhileRunning = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (IsDownloadRunning(id) && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(GetStringVariable(kStringVariable5), "");
        PollDownload();
        ++pollsWhileRunning;
        if (!IsDownloadRunning(id)) ++pollsWithText;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(pollsWithText, 1);
    EXPECT_EQ(GetStringVariable(kStringVariable5), "text reply");
    // String only: the folder is made, nothing is written into it.
    EXPECT_TRUE(fs::is_directory(folder_ / "Data/text"));
    EXPECT_EQ(folder_.CountEntries("Data/text"), 0u);
}

TEST_F(DownloadJobTest, ATextInTheLegacyCodePageIsConverted) {
    // "日本" in CP932.
    HttpTestServer server([](const HttpTestRequest&) { return Reply(200, "\x93\xFA\x96\x7B"); });
    uint32_t id = 0;
    ASSERT_TRUE(StartDownload(server.Url("/t/sjis.txt"), "", true, kStringVariable5, &id, false, "", true));
    RunToEnd(id);
    EXPECT_EQ(GetStringVariable(kStringVariable5), "\xE6\x97\xA5\xE6\x9C\xAC");
}

TEST_F(DownloadJobTest, ProgressShowsSpeedElapsedAndRemainingTime) {
    FakeClock clock(5'000'000);
    kit::ScopedClock scopedClock(clock);
    std::atomic<bool> release{false};
    HttpTestServer server([&](const HttpTestRequest&) {
        // The reply waits until the test has let two seconds pass.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!release.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        HttpTestReply reply = Reply(200, std::string(1000, 'p'));
        reply.stallAfterBytes = 500;
        return reply;
    });
    uint32_t id = 0;
    ASSERT_TRUE(StartDownload(server.Url("/p.bin"), "Data/", false, 0, &id, false, "", false));
    PollDownload();
    EXPECT_EQ(GetVariable(kShownTotal), 0);  // nothing announced yet
    EXPECT_EQ(GetVariable(9000048), 0);
    clock.AdvanceMs(2000);
    release.store(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (GetVariable(kShownReceived) < 500 && std::chrono::steady_clock::now() < deadline) {
        PollDownload();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(GetVariable(kShownReceived), 500);
    EXPECT_EQ(GetVariable(kShownTotal), 1000);
    EXPECT_EQ(GetVariable(9000045), 250);  // bytes a second
    EXPECT_EQ(GetVariable(9000046), 2);    // seconds since the start
    EXPECT_EQ(GetVariable(9000047), 2);    // seconds left
    AbortDownload();
}

TEST_F(DownloadJobTest, AReplyWithoutLengthShowsTotalMinusOne) {
    HttpTestServer server([](const HttpTestRequest&) { return Reply(200, std::string(40000, 'n'), false); });
    Download(server.Url("/n/stream.bin"), "Data/");
    EXPECT_EQ(GetVariable(kShownStatus), 1);
    EXPECT_EQ(GetVariable(kShownTotal), -1);
    EXPECT_EQ(GetVariable(kShownReceived), 40000);
    EXPECT_EQ(folder_.Read("Data/stream.bin"), std::string(40000, 'n'));
}

TEST_F(DownloadJobTest, A404FailsSilentlyWithItsStatusAndNoFile) {
    HttpTestServer server([](const HttpTestRequest&) { return Reply(404, "not found page"); });
    Download(server.Url("/gone.txt"), "Data/dl/");
    EXPECT_EQ(GetVariable(kLastHttpStatus), 404);
    EXPECT_EQ(GetVariable(kShownStatus), -1);
    EXPECT_EQ(GetVariable(kShownTotal), -1);
    EXPECT_EQ(folder_.CountEntries("Data/dl"), 0u);
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(DownloadJobTest, APostSendsTheMarkedContentTypeAndBody) {
    HttpTestServer server([](const HttpTestRequest&) { return Reply(200, "posted"); });
    uint32_t id = 0;
    ASSERT_TRUE(StartDownload(server.Url("/api/send"), "", true, kStringVariable5, &id, true,
                              "<<CONTENT>>text/plain<<CONTENT_END>>hello", false));
    RunToEnd(id);
    uint32_t plain = 0;
    ASSERT_TRUE(StartDownload(server.Url("/api/form"), "", true, 0, &plain, true, "a=1&b=2", false));
    RunToEnd(plain);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].headers.at("content-type"), "text/plain");
    EXPECT_EQ(requests[0].body, "hello");
    EXPECT_EQ(requests[1].headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[1].body, "a=1&b=2");
    EXPECT_EQ(GetStringVariable(kStringVariable5), "posted");
}

TEST_F(DownloadJobTest, TheProxyComesFromGameIniOrTheEnvironment) {
    // The test server stands in for a proxy: it answers the absolute URL it is asked for.
    HttpTestServer proxy([](const HttpTestRequest& request) { return Reply(200, "via " + request.target); });
    const std::string port = std::to_string(proxy.Port());
    const char* savedEnv = getenv("http_proxy");
    const std::string saved = savedEnv != nullptr ? savedEnv : "";
    struct Case {
        std::string proxy, proxyPort, environment, expected;
    };
    const Case kCases[] = {
        {"127.0.0.1", port, "", "via http://files.example.test/a.txt"},
        {"", "", "http://127.0.0.1:" + port, "via http://files.example.test/a.txt"},
        {"NO", "", "http://127.0.0.1:" + port, ""},  // direct: the name does not resolve
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.proxy + " " + c.environment);
        Proxy = c.proxy;
        ProxyPort = c.proxyPort;
        if (c.environment.empty()) {
            unsetenv("http_proxy");
        } else {
            setenv("http_proxy", c.environment.c_str(), 1);
        }
        uint32_t id = 0;
        ASSERT_TRUE(StartDownload("http://files.example.test/a.txt", "", true, kStringVariable5, &id, false, "", false));
        RunToEnd(id);
        EXPECT_EQ(GetStringVariable(kStringVariable5), c.expected);
        SetStringVariable(kStringVariable5, "");
    }
    if (savedEnv != nullptr) {
        setenv("http_proxy", saved.c_str(), 1);
    } else {
        unsetenv("http_proxy");
    }
    EXPECT_EQ(proxy.Requests().size(), 2u);
}

TEST_F(DownloadJobTest, AnUntrustedServerAndOtherSchemesAreRefused) {
    HttpTestServer tls([](const HttpTestRequest&) { return Reply(200, "secret"); }, true);
    ASSERT_TRUE(tls.Started());
    folder_.Put("local.txt", "local");
    for (const std::string& url : {tls.Url("/s/secure.txt"), "file://" + (folder_ / "local.txt")}) {
        SCOPED_TRACE(url);
        Download(url, "Data/in/");
        EXPECT_EQ(GetVariable(kShownStatus), -1);
        EXPECT_EQ(folder_.CountEntries("Data/in"), 0u);
    }
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(DownloadJobTest, AnAbortShowsMinusOneAtOnceRemovesTheTemporaryFileAndFreesTheJob) {
    HttpTestServer server([](const HttpTestRequest& request) {
        HttpTestReply reply = Reply(200, request.target == "/slow.bin" ? std::string(100000, 's') : "next");
        if (request.target == "/slow.bin") reply.stallAfterBytes = 500;
        return reply;
    });
    uint32_t slow = 0;
    ASSERT_TRUE(StartDownload(server.Url("/slow.bin"), "Data/dl/", false, kStringVariable5, &slow, false, "", false));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (GetVariable(kShownReceived) < 500 && std::chrono::steady_clock::now() < deadline) {
        PollDownload();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(GetVariable(kShownReceived), 500);
    EXPECT_EQ(GetVariable(kShownStatus), 0);
    EXPECT_TRUE(fs::exists(folder_ / "Data/dl/slow.bin_tmp"));
    uint32_t refused = 0;
    EXPECT_FALSE(StartDownload(server.Url("/next.txt"), "Data/dl/", false, 0, &refused, false, "", false));

    SetVariable(kShownStatus, -1);  // the game's abort
    EXPECT_EQ(GetVariable(kShownStatus), -1);
    EXPECT_FALSE(IsDownloadRunning(slow));
    EXPECT_EQ(folder_.CountEntries("Data/dl"), 0u);
    PollDownload();
    EXPECT_EQ(GetVariable(kShownStatus), -1);
    EXPECT_EQ(GetStringVariable(kStringVariable5), "");

    const uint32_t next = Download(server.Url("/next.txt"), "Data/dl/");
    EXPECT_NE(next, slow);
    EXPECT_EQ(GetVariable(kShownStatus), 1);
    EXPECT_EQ(folder_.Read("Data/dl/next.txt"), "next");
    EXPECT_EQ(folder_.CountEntries("Data/dl"), 1u);
    EXPECT_EQ(GetStringVariable(kStringVariable5), "");
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(DownloadJobTest, AFinishedButUndeliveredJobIsDroppedByAnAbort) {
    HttpTestServer server([](const HttpTestRequest&) { return Reply(200, "old run"); });
    uint32_t id = 0;
    ASSERT_TRUE(StartDownload(server.Url("/t.txt"), "Data/t/", false, kStringVariable5, &id, false, "", false));
    // The file is in place just before the worker ends; no poll takes the result.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(folder_ / "Data/t/t.txt") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(folder_.Read("Data/t/t.txt"), "old run");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    AbortDownload();  // a run start
    PollDownload();
    EXPECT_FALSE(IsDownloadRunning(id));
    EXPECT_EQ(GetVariable(kShownStatus), -1);
    EXPECT_EQ(GetStringVariable(kStringVariable5), "");
}

TEST_F(DownloadJobTest, AZipIsUnpackedInsideItsFolderOnly) {
    const std::string zip = ruvo_test::BuildZip({
        {.name = "a/"},
        {.name = "a/b.txt", .content = "bee"},
        {.name = "\x83\x5C/\x83\x5C.txt", .content = "cp932"},
        {.name = "../evil.txt", .content = "evil"},
        {.name = "/abs.txt", .content = "evil"},
        {.name = "..\\evil2.txt", .content = "evil"},
        {.name = "C:/x.txt", .content = "evil"},
    });
    HttpTestServer server([&](const HttpTestRequest&) { return Reply(200, zip); });
    TestPlay = 1;
    Download(server.Url("/pack.zip"), "Data/pack/", -5);
    EXPECT_EQ(GetVariable(kShownStatus), 1);
    const std::vector<std::string> expected = {"Data", "Data/pack", "Data/pack/a", "Data/pack/a/b.txt",
                                               "Data/pack/\xE3\x82\xBD", "Data/pack/\xE3\x82\xBD/\xE3\x82\xBD.txt"};
    EXPECT_EQ(Tree(), expected);
    EXPECT_EQ(folder_.Read("Data/pack/a/b.txt"), "bee");
    // In test play the skipped entries are named.
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_NE(errors_.errors()[0].line2.find("../evil.txt"), std::string::npos);
    EXPECT_NE(errors_.errors()[0].line2.find("C:/x.txt"), std::string::npos);
}

TEST_F(DownloadJobTest, AReplyThatIsNoZipFails) {
    HttpTestServer server([](const HttpTestRequest&) { return Reply(200, "plain text"); });
    Download(server.Url("/broken.zip"), "Data/pack/", -5);
    EXPECT_EQ(GetVariable(kShownStatus), -1);
    EXPECT_EQ(folder_.CountEntries("Data/pack"), 0u);
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_NE(errors_.errors()[0].line1.find("broken.zip"), std::string::npos);
}

TEST_F(DownloadJobTest, RefusedRequestsAreReportedAndLeaveTheJobIdle) {
    HttpTestServer server([](const HttpTestRequest&) { return Reply(200, "x"); });
    RefusedDownloadHosts = {"blocked.test"};
    struct Case {
        std::string url, folder;
        int testPlay;
        std::string line1, line2;  // empty line1: nothing reported
    };
    const Case kCases[] = {
        {"http://user:secret@blocked.test/a.txt", "", 0, "公式サイトのURLには接続できません",
         "URL : http://***@blocked.test/a.txt"},
        {server.Url("/a.txt"), "../up/", 1, "[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。",
         "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"},
        {server.Url("/a.txt"), "C:/x/", 0, "", ""},
        {server.Url("/a.txt"), "/tmp/", 1, "[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。",
         "エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"},
        {"nourl", "", 0, "URLにファイル名が指定されていません", "URL : nourl"},
        {server.Url("/.."), "", 0, "URLにファイル名が指定されていません", "URL : " + server.Url("/..")},
        {server.Url("/a\\b.txt"), "", 0, "URLにファイル名が指定されていません", "URL : " + server.Url("/a\\b.txt")},
        {server.Url("/a\tb.txt"), "", 0, "URLにファイル名が指定されていません", "URL : " + server.Url("/a\tb.txt")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.url + " " + c.folder);
        errors_.Clear();
        TestPlay = c.testPlay;
        uint32_t id = 0;
        EXPECT_TRUE(StartDownload(c.url, c.folder, false, 0, &id, false, "", false));
        EXPECT_FALSE(IsDownloadRunning(id));
        PollDownload();
        EXPECT_EQ(GetVariable(kShownStatus), -1);
        if (c.line1.empty()) {
            EXPECT_TRUE(errors_.errors().empty());
        } else {
            ASSERT_EQ(errors_.errors().size(), 1u);
            EXPECT_EQ(errors_.errors()[0].line1, c.line1);
            EXPECT_EQ(errors_.errors()[0].line2, c.line2);
        }
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(Tree(), std::vector<std::string>{"Data"});
}

TEST_F(DownloadJobTest, AFolderLinkedOutOfTheGameFolderIsRefused) {
    ruvo_test::ScratchFolder outside;
    fs::create_directory_symlink(outside.Path(), folder_ / "Data/out");
    HttpTestServer server([](const HttpTestRequest&) { return Reply(200, "x"); });
    Download(server.Url("/a.txt"), "Data/out/");
    Download(server.Url("/a.txt"), "Data/out/deeper/");
    EXPECT_EQ(outside.CountEntries(), 0u);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DownloadJobTest, TemporaryNamesAreTriedABoundedNumberOfTimes) {
    HttpTestServer server([](const HttpTestRequest&) { return Reply(200, "fresh"); });
    ruvo_test::ScratchFolder outside;
    folder_.MakeFolder("Data/dl");
    // A link in the way is neither followed nor replaced: the next name is taken.
    fs::create_symlink(outside / "victim.txt", folder_ / "Data/dl/f.txt_tmp");
    Download(server.Url("/f.txt"), "Data/dl/");
    EXPECT_EQ(folder_.Read("Data/dl/f.txt"), "fresh");
    EXPECT_EQ(outside.CountEntries(), 0u);
    EXPECT_TRUE(fs::is_symlink(folder_ / "Data/dl/f.txt_tmp"));

    for (int i = 1; i <= 100; ++i) folder_.Put("Data/dl/g.txt_tmp" + std::to_string(i), "taken");
    folder_.Put("Data/dl/g.txt_tmp", "taken");
    Download(server.Url("/g.txt"), "Data/dl/");
    EXPECT_EQ(GetVariable(kShownStatus), -1);
    EXPECT_FALSE(fs::exists(folder_ / "Data/dl/g.txt"));
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, "ネット接続エラー：一時ファイルが作成できませんでした");
    EXPECT_EQ(errors_.errors()[0].line2, folder_ / "Data/dl/g.txt_tmp100");
    EXPECT_EQ(folder_.Read("Data/dl/g.txt_tmp"), "taken");
}

// The body goes into the temporary file as it arrives; an answer broken off leaves the old file
// as it was and no temporary file.
TEST_F(DownloadJobTest, AnAnswerBrokenOffIsReportedAndLeavesTheOldFile) {
    auto server = std::make_unique<HttpTestServer>([](const HttpTestRequest&) {
        HttpTestReply reply = Reply(200, std::string(100000, 'b'));
        reply.stallAfterBytes = 1000;
        return reply;
    });
    folder_.Put("Data/dl/data.bin", "an older file");
    uint32_t id = 0;
    ASSERT_TRUE(StartDownload(server->Url("/data.bin"), "Data/dl/", false, 0, &id, false, "", false));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (GetVariable(kShownReceived) < 1000 && std::chrono::steady_clock::now() < deadline) {
        PollDownload();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(GetVariable(kShownReceived), 1000);
    EXPECT_EQ(folder_.Read("Data/dl/data.bin_tmp"), std::string(1000, 'b'));
    server.reset();  // the connection closes
    RunToEnd(id);
    EXPECT_EQ(GetVariable(kShownStatus), -1);
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, "ファイル data.bin のダウンロードが途中中断されてしまいました");
    EXPECT_EQ(folder_.CountEntries("Data/dl"), 1u);
    EXPECT_EQ(folder_.Read("Data/dl/data.bin"), "an older file");
}

// An answer without end is written to its temporary file as it arrives, and a text is refused as
// soon as it passes the limit of a script's text: the process's resident memory stays within
// 100 MB of what it was before, for a file well past that size. The peak is the kernel's, reset
// first, so what earlier tests in this process held does not count.
TEST_F(DownloadJobTest, AnAnswerWithoutEndStaysOutOfMemory) {
    if (ruvo_test::kSanitizedBuild) GTEST_SKIP() << "a sanitizer keeps freed memory resident";
    HttpTestServer server([](const HttpTestRequest&) {
        HttpTestReply reply = Reply(200, std::string(64 * 1024, 'e'));
        reply.endless = true;
        return reply;
    });
    constexpr int64_t kBoundKb = 100'000'000 / 1024;
    constexpr int32_t kFileBytes = 160 << 20;
    struct Case {
        bool stringOnly;
        int target;
    };
    for (const Case c : {Case{false, 0}, Case{true, kStringVariable5}}) {
        SCOPED_TRACE(c.target);
        errors_.Clear();
        ASSERT_TRUE(ResetMemoryPeak()) << "no reset of the peak resident memory";
        const int64_t beforeKb = MemoryKb("VmRSS");
        uint32_t id = 0;
        ASSERT_TRUE(StartDownload(server.Url("/endless.bin"), "Data/dl/", c.stringOnly, c.target, &id, false, "", false));
        if (c.target == 0) {
            // A file: until well past the bound, then the game's abort.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (GetVariable(kShownReceived) < kFileBytes && std::chrono::steady_clock::now() < deadline) {
                PollDownload();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            EXPECT_GE(GetVariable(kShownReceived), kFileBytes);
            EXPECT_GE(fs::file_size(folder_ / "Data/dl/endless.bin_tmp"), static_cast<uintmax_t>(kFileBytes));
            AbortDownload();
            EXPECT_EQ(folder_.CountEntries("Data/dl"), 0u);
        } else {
            RunToEnd(id);
            EXPECT_EQ(GetStringVariable(kStringVariable5), "");
            ASSERT_EQ(errors_.errors().size(), 1u);
            EXPECT_NE(errors_.errors()[0].line1.find(std::to_string(kMaxScriptTextBytes)), std::string::npos);
        }
        const int64_t peakKb = MemoryKb("VmHWM");
        EXPECT_LT(peakKb - beforeKb, kBoundKb) << "before " << beforeKb << " kB, peak " << peakKb << " kB";
    }
}

TEST_F(DownloadJobTest, FilesLeftInThePendingFolderMoveInAtTheNextStart) {
    folder_.Put("Data/_NetDownloadData/sub/x.txt", "pending x");
    folder_.Put("Data/_NetDownloadData/y.txt", "pending y");
    folder_.Put("Data/y.txt", "old y");
    DeleteDownloadFolder();
    EXPECT_EQ(folder_.Read("Data/sub/x.txt"), "pending x");
    EXPECT_EQ(folder_.Read("Data/y.txt"), "pending y");
    EXPECT_FALSE(fs::exists(folder_ / "Data/_NetDownloadData"));
}

}  // namespace
