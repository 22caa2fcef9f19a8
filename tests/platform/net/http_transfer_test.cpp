/*
 * Runs kit::HttpTransfer against local test servers to pin down its behaviour: bodies with and
 * without an announced length, the status check, POST headers, the schemes allowed also on
 * redirects, TLS checks with an explicit CA file, a body cap, a body hook that streams pieces, a
 * stall limit, cancelling from another thread, routing every connection through a local socket,
 * and the hiding of URL credentials. Most tests build a request with Get, run one transfer to its
 * end on the test thread and then compare the HttpResult, the transfer's counters and the requests
 * the server recorded.
 */
#include "platform/net/http_transfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/http_test_server.h"
#include "support/local_answer_server.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::HttpTestReply;
using ruvo_test::HttpTestRequest;
using ruvo_test::HttpTestServer;

// A plain GET with a fixed user agent and kHttpProxyMode::kDirect for the proxy mode, the base
// every test changes as it needs.
kit::HttpRequest Get(const std::string& url) {
    kit::HttpRequest request;
    request.url = url;
    request.userAgent = "RUVO RPG EDITOR";
    request.proxyMode = kit::HttpProxyMode::kDirect;
    return request;
}

// sendLength false leaves the length out of the reply, the case of a body whose size is unknown
// until it ends.
HttpTestReply Reply(int status, std::string body, bool sendLength = true) {
    HttpTestReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.sendLength = sendLength;
    return reply;
}

TEST(HttpTransferTest, GetReceivesTheBodyExactlyWithItsLength) {
    std::string body;
    // i * 7 cast to char runs through every byte value, zero included, so the body cannot pass as
    // a C string.
    for (int i = 0; i < 100000; ++i) body.push_back(static_cast<char>(i * 7));  // NULs included
    HttpTestServer server([&](const HttpTestRequest&) { return Reply(200, body); });
    ASSERT_TRUE(server.Started());
    kit::HttpTransfer transfer;
    int64_t lastProgress = 0;
    const kit::HttpResult result = transfer.Run(Get(server.Url("/d/file.bin?x=1")),
                                                [&](int64_t received, int64_t) { lastProgress = received; });
    ASSERT_EQ(result.outcome, kit::HttpOutcome::kDone) << result.error;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, body);
    // Total is the announced length, Received what actually came.
    EXPECT_EQ(transfer.Total(), 100000);
    EXPECT_EQ(transfer.Received(), 100000);
    EXPECT_EQ(lastProgress, 100000);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/d/file.bin?x=1");
    // The test server keys header names in lower case.
    EXPECT_EQ(requests[0].headers.at("accept"), "*/*");
    EXPECT_EQ(requests[0].headers.at("user-agent"), "RUVO RPG EDITOR");
}

TEST(HttpTransferTest, AReplyWithoutLengthHasNoTotalAndStillArrivesWhole) {
    HttpTestServer server([](const HttpTestRequest&) { return Reply(200, std::string(50000, 'z'), false); });
    kit::HttpTransfer transfer;
    const kit::HttpResult result = transfer.Run(Get(server.Url("/n")));
    ASSERT_EQ(result.outcome, kit::HttpOutcome::kDone) << result.error;
    EXPECT_EQ(result.body.size(), 50000u);
    // -1 marks a total that was never announced.
    EXPECT_EQ(transfer.Total(), -1);
}

TEST(HttpTransferTest, AStatusOtherThan200FailsWithoutABody) {
    // 204 is included: only 200 counts as done, and whatever the status, no body is handed back.
    for (int status : {404, 500, 204}) {
        SCOPED_TRACE(status);
        HttpTestServer server([&](const HttpTestRequest&) { return Reply(status, status == 204 ? "" : "not here"); });
        kit::HttpTransfer transfer;
        const kit::HttpResult result = transfer.Run(Get(server.Url("/missing.txt")));
        EXPECT_EQ(result.outcome, kit::HttpOutcome::kHttpError);
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(transfer.Status(), status);
        EXPECT_TRUE(result.body.empty());
    }
}

TEST(HttpTransferTest, PostSendsItsBodyAndAContentTypeWithoutLineBreaks) {
    HttpTestServer server([](const HttpTestRequest&) { return Reply(200, "ok"); });
    kit::HttpRequest request = Get(server.Url("/post"));
    request.post = true;
    request.contentType = "text/plain\r\nX-Injected: 1";
    request.body = "hello";
    kit::HttpTransfer transfer;
    const kit::HttpResult result = transfer.Run(request);
    ASSERT_EQ(result.outcome, kit::HttpOutcome::kDone) << result.error;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "hello");
    EXPECT_EQ(requests[0].headers.at("content-type"), "text/plainX-Injected: 1");
    EXPECT_EQ(requests[0].headers.count("x-injected"), 0u);
}

TEST(HttpTransferTest, OnlyHttpAndHttpsAreSpokenAlsoOnRedirects) {
    ruvo_test::ScratchFolder folder;
    folder.Put("secret.txt", "local secret");
    // A file URL, an ftp URL, text that is no URL and the empty string are all refused as kBadUrl,
    // with no body.
    for (const std::string& url : {"file://" + (folder / "secret.txt"), std::string("ftp://127.0.0.1/x"),
                                  std::string("no url at all"), std::string("")}) {
        SCOPED_TRACE(url);
        kit::HttpTransfer transfer;
        const kit::HttpResult result = transfer.Run(Get(url));
        EXPECT_EQ(result.outcome, kit::HttpOutcome::kBadUrl);
        EXPECT_TRUE(result.body.empty());
    }

    HttpTestServer target([](const HttpTestRequest&) { return Reply(200, "moved here"); });
    const std::string fileUrl = "file://" + (folder / "secret.txt");
    // Redirects /to-file to the local file's URL and any other path to the second server.
    HttpTestServer server([&](const HttpTestRequest& request) {
        HttpTestReply reply = Reply(302, "");
        reply.location = request.target == "/to-file" ? fileUrl : target.Url("/final");
        return reply;
    });
    kit::HttpTransfer toFile;
    const kit::HttpResult refused = toFile.Run(Get(server.Url("/to-file")));
    // A redirect to a file URL must not succeed, and the file's text must not reach the body.
    EXPECT_NE(refused.outcome, kit::HttpOutcome::kDone);
    EXPECT_EQ(refused.body.find("local secret"), std::string::npos);

    kit::HttpTransfer toHttp;
    const kit::HttpResult followed = toHttp.Run(Get(server.Url("/to-http")));
    ASSERT_EQ(followed.outcome, kit::HttpOutcome::kDone) << followed.error;
    EXPECT_EQ(followed.body, "moved here");
}

TEST(HttpTransferTest, TlsVerifiesTheCertificateAndTheHostName) {
    // true starts the server with TLS and a self-signed certificate, exported by CertificatePem.
    HttpTestServer server([](const HttpTestRequest&) { return Reply(200, "secure"); }, true);
    ASSERT_TRUE(server.Started());
    // Self-signed: the system's store does not know it.
    kit::HttpTransfer untrusted;
    const kit::HttpResult refused = untrusted.Run(Get(server.Url("/s.txt")));
    EXPECT_EQ(refused.outcome, kit::HttpOutcome::kFailed);
    EXPECT_TRUE(refused.body.empty());

    ruvo_test::ScratchFolder folder;
    folder.Put("ca.pem", server.CertificatePem());
    kit::HttpRequest trusted = Get(server.Url("/s.txt"));
    // caFile trusts just this server's certificate, so the same request now succeeds.
    trusted.caFile = folder / "ca.pem";
    kit::HttpTransfer withCa;
    const kit::HttpResult accepted = withCa.Run(trusted);
    ASSERT_EQ(accepted.outcome, kit::HttpOutcome::kDone) << accepted.error;
    EXPECT_EQ(accepted.body, "secure");

    // A trusted certificate made for another name is refused all the same.
    HttpTestServer otherName([](const HttpTestRequest&) { return Reply(200, "wrong host"); }, true,
                             "files.example.test");
    // This certificate is made for "files.example.test", while the URL reaches the server under
    // its local address, so the names differ.
    folder.Put("other.pem", otherName.CertificatePem());
    kit::HttpRequest mismatch = Get(otherName.Url("/s.txt"));
    mismatch.caFile = folder / "other.pem";
    kit::HttpTransfer hostCheck;
    EXPECT_EQ(hostCheck.Run(mismatch).outcome, kit::HttpOutcome::kFailed);
}

TEST(HttpTransferTest, ABodyPastTheCapFailsWhetherAnnouncedOrNot) {
    // Four runs: length announced or not, body hook or none; the cap must hold in each.
    for (bool sendLength : {true, false}) {
        for (bool hook : {false, true}) {
            SCOPED_TRACE(std::to_string(sendLength) + " " + std::to_string(hook));
            HttpTestServer server(
                [&](const HttpTestRequest&) { return Reply(200, std::string(300000, 'q'), sendLength); });
            kit::HttpRequest request = Get(server.Url("/big"));
            // 300000 bytes are sent against a cap of 100000.
            request.maxBodyBytes = 100000;
            kit::HttpTransfer transfer;
            size_t handedOn = 0;
            const kit::HttpResult result =
                hook ? transfer.Run(request, {}, [&](std::string_view piece) { return (handedOn += piece.size(), true); })
                     : transfer.Run(request);
            EXPECT_EQ(result.outcome, kit::HttpOutcome::kTooLarge);
            EXPECT_TRUE(result.body.empty());
            // The transfer stops before it takes bytes past the cap, and the hook never sees more
            // than the cap either.
            EXPECT_LE(transfer.Received(), 100000);
            EXPECT_LE(handedOn, 100000u);
        }
    }
}

// With a body hook the pieces go to it as they come, and the transfer keeps none of them.
TEST(HttpTransferTest, ABodyHookTakesEveryPieceAndCanEndAnAnswerWithoutEnd) {
    std::string body;
    for (int i = 0; i < 100000; ++i) body.push_back(static_cast<char>(i * 11));
    HttpTestServer server([&](const HttpTestRequest& request) {
        HttpTestReply reply = Reply(200, request.target == "/endless" ? std::string(16384, 'e') : body);
        reply.endless = request.target == "/endless";
        return reply;
    });
    kit::HttpTransfer whole;
    std::string handedOn;
    int64_t progressSeen = 0;
    const kit::HttpResult done = whole.Run(
        Get(server.Url("/whole")), [&](int64_t received, int64_t) { progressSeen = received; },
        [&](std::string_view piece) {
            handedOn.append(piece);
            // The progress tells of a piece once the hook has it.
            EXPECT_EQ(progressSeen + static_cast<int64_t>(piece.size()), static_cast<int64_t>(handedOn.size()));
            return true;
        });
    ASSERT_EQ(done.outcome, kit::HttpOutcome::kDone) << done.error;
    EXPECT_EQ(handedOn, body);
    // With a hook the result's body stays empty.
    EXPECT_TRUE(done.body.empty());
    EXPECT_EQ(progressSeen, 100000);

    // A hook that refuses a piece ends the transfer; the cap (64 MiB) would end it much later.
    kit::HttpTransfer endless;
    int64_t taken = 0;
    const kit::HttpResult refused = endless.Run(Get(server.Url("/endless")), {}, [&](std::string_view piece) {
        // Refuses the first piece that comes once 1 << 20 = 1048576 bytes have been taken.
        if (taken >= 1 << 20) return false;
        taken += static_cast<int64_t>(piece.size());
        return true;
    });
    // A refusal ends as kFailed with the status already read, and Received counts only the pieces
    // the hook took, not the refused one.
    EXPECT_EQ(refused.outcome, kit::HttpOutcome::kFailed);
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(endless.Received(), taken);
}

// A peer that stops sending, before its reply's head or within the body, ends the transfer
// once nothing came for the stall limit: a failure, with the status when one came.
TEST(HttpTransferTest, AReplyThatStallsFailsOnceNothingCameForTheLimit) {
    // release lets the silent handler answer once the test is over; heldToTheBound records that it
    // gave up after 60 s, meaning the transfer waited past its stall limit.
    std::atomic<bool> release{false};
    std::atomic<bool> heldToTheBound{false};
    HttpTestServer server([&](const HttpTestRequest& request) {
        if (request.target == "/silent") {
            // No head until the test has its result (a bound for a transfer that would wait on).
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!release.load() && !heldToTheBound.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                heldToTheBound = std::chrono::steady_clock::now() > bound;
            }
        }
        HttpTestReply reply = Reply(200, std::string(100000, 's'));
        reply.stallAfterBytes = 1000;
        return reply;
    });
    // Sets release when the test leaves this scope, also on a failed ASSERT, so the server's
    // handler never waits out its full bound.
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } releaseAtEnd{release};
    struct Case {
        std::string path;
        int status;
        int64_t received;
    };
    // /silent sends no head, so the status stays -1 and nothing is received; /stalls sends its
    // head with 200 and 1000 body bytes, then nothing more.
    const Case kCases[] = {{"/silent", -1, 0}, {"/stalls", 200, 1000}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        kit::HttpRequest request = Get(server.Url(c.path));
        // 300 ms without any byte ends the transfer.
        request.stallLimitMs = 300;
        kit::HttpTransfer transfer;
        const kit::HttpResult result = transfer.Run(request);
        // Fails if the handler had to give up on its own, that is, if the transfer waited on.
        EXPECT_FALSE(heldToTheBound.load());
        EXPECT_EQ(result.outcome, kit::HttpOutcome::kFailed);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(transfer.Received(), c.received);
        EXPECT_TRUE(result.body.empty());
    }
}

TEST(HttpTransferTest, CancelEndsAStalledTransferAtOnce) {
    HttpTestServer server([](const HttpTestRequest&) {
        HttpTestReply reply = Reply(200, std::string(100000, 's'));
        reply.stallAfterBytes = 1000;
        return reply;
    });
    kit::HttpTransfer transfer;
    kit::HttpResult result;
    // Run blocks until the end, so it runs on a worker while this thread watches Received and
    // calls Cancel.
    std::thread worker([&] { result = transfer.Run(Get(server.Url("/slow"))); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits up to 10 s for the 1000 bytes the server sends before it stalls.
    while (transfer.Received() < 1000 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(transfer.Received(), 1000);
    const auto cancelAt = std::chrono::steady_clock::now();
    transfer.Cancel();
    worker.join();
    // Cancel must end the transfer within 500 ms, though the peer sends nothing and no stall limit
    // is set.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelAt, std::chrono::milliseconds(500));
    EXPECT_EQ(result.outcome, kit::HttpOutcome::kCancelled);

    // A cancelled transfer object never starts again.
    EXPECT_EQ(transfer.Run(Get(server.Url("/slow"))).outcome, kit::HttpOutcome::kCancelled);
}

// A local socket in place of the URL's host: each connection of the transfer (the first and a
// redirect's, to another host) reaches the local server, and no name is looked up on the way.
TEST(HttpTransferTest, ALocalSocketServesEveryConnectionAlsoAfterARedirect) {
    ruvo_test::LocalAnswerServer server;
    ASSERT_TRUE(server.Started());
    // One canned answer per connection, in order: a redirect to another host, then a 200 with a
    // five-byte body.
    server.Serve({"HTTP/1.1 302 Found\r\nLocation: http://elsewhere.invalid/b.txt\r\nContent-Length: 0\r\n\r\n",
                  "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"});
    // Names under .invalid never resolve, so success here shows that no name was looked up.
    kit::HttpRequest request = Get("http://files.invalid/a.txt");
    request.localSocketPath = server.Path();
    kit::HttpTransfer transfer;
    const kit::HttpResult result = transfer.Run(request);
    ASSERT_EQ(result.outcome, kit::HttpOutcome::kDone) << result.error;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "hello");
    // Two connections: the first request and the redirect's.
    EXPECT_EQ(server.Connections(), 2);
}

TEST(HttpTransferTest, RedactUrlCredentialsHidesUserInformation) {
    struct Case {
        std::string_view text, redacted;
    };
    // Only the user information between the scheme and the host becomes ***; an @ in the path or
    // the query stays, and every URL in a longer text is handled.
    constexpr Case kCases[] = {
        {"http://user:pw@host/a@b?c=@", "http://***@host/a@b?c=@"},
        {"https://me@host:8080/", "https://***@host:8080/"},
        {"http://host/path", "http://host/path"},
        {"failed for http://a:b@x.test and https://c:d@y.test/z", "failed for http://***@x.test and https://***@y.test/z"},
        {"no url", "no url"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::RedactUrlCredentials(c.text), c.redacted);
    }
}

}  // namespace
