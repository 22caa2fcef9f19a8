// Feeds bytes to the HTTP transfer as the server's answers: the status line, the headers (the
// announced length, chunked bodies, redirects) and the body, read by the transfer code as it
// reads a real reply, from a server on a Unix-domain socket in place of the URL's host (no
// network). The answers for successive connections (each redirect opens one) are separated by
// "@@@@"; the last answer serves every connection after it.
//
// The first byte chooses the request: bit 0 POST, bit 1 any status kept, bit 2 a body cap of
// 100 bytes, bit 3 a URL with a user name and password, which no error text may show.
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/http_transfer.h"
#include "support/local_answer_server.h"

namespace {

// The answers for successive connections, at most 8.
std::vector<std::string> SplitAnswers(std::string_view all) {
    constexpr std::string_view kSeparator = "@@@@";
    std::vector<std::string> answers;
    for (;;) {
        const size_t at = all.find(kSeparator);
        answers.emplace_back(all.substr(0, at));
        if (at == std::string_view::npos || answers.size() == 8) break;
        all.remove_prefix(at + kSeparator.size());
    }
    return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    if (size < 1 || size > 64 * 1024) return 0;
    const uint8_t options = data[0];
    static ruvo_test::LocalAnswerServer server;
    if (!server.Started()) __builtin_trap();
    server.Serve(SplitAnswers(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)));

    kit::HttpRequest request;
    request.url = (options & 8) != 0 ? "http://someone:Secret7@files.example:8080/data/a.txt?x=1"
                                     : "http://files.example/data/a.txt?x=1";
    request.post = (options & 1) != 0;
    request.contentType = "application/x-www-form-urlencoded";
    request.body = "a=1&b=2";
    request.userAgent = "RUVO RPG EDITOR";
    request.onlyStatus200 = (options & 2) == 0;
    request.maxBodyBytes = (options & 4) != 0 ? 100 : 64 * 1024 * 1024;
    request.connectTimeoutSeconds = 5;
    request.localSocketPath = server.Path();

    kit::HttpTransfer transfer;
    int64_t lastReceived = 0;
    const kit::HttpResult result = transfer.Run(request, [&](int64_t received, int64_t total) {
        // Progress only grows, and never past the cap.
        if (received < lastReceived || received > request.maxBodyBytes || total < -1) __builtin_trap();
        lastReceived = received;
    });
    server.EndConnections();
    if (result.outcome == kit::HttpOutcome::kDone) {
        if (static_cast<int64_t>(result.body.size()) > request.maxBodyBytes) __builtin_trap();
        if (request.onlyStatus200 && result.status != 200) __builtin_trap();
        if (transfer.Received() != static_cast<int64_t>(result.body.size())) __builtin_trap();
    } else if (!result.body.empty()) {
        __builtin_trap();  // a failed transfer hands no body on
    }
    if (result.error.find("Secret7") != std::string::npos) __builtin_trap();
    return 0;
}
