#pragma once
// One HTTP or HTTPS request, run to its end on the calling thread (a worker), with progress
// and cancellation that other threads may read and trigger.
//
// Only the http and https schemes are spoken, also on redirects. The peer's certificate and
// host name are always verified against the system's CA store (or the CA file a test names);
// a failure ends the transfer as kFailed. The reply body is collected in memory, or handed
// piece by piece to the caller's body hook, up to a cap; a reply announcing or sending more
// fails as kTooLarge, so no announced or missing length can make anything overflow. A peer
// that stops sending ends the transfer as kFailed once nothing came for the stall limit.
//
// Thread use: Run once per object, on one thread. Cancel, Received, Total, Status and
// Cancelled from any thread, also while Run runs. Destroy the object only after Run returned
// (or when it never ran).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kit {

// The longest time a transfer waits without receiving a byte (of a reply's head or body; a
// request body on its way counts too) before it ends as kFailed.
inline constexpr int kHttpStallLimitMs = 60 * 1000;

enum class HttpProxyMode {
    kSystem,  // the proxy of the environment (http_proxy, https_proxy, no_proxy)
    kDirect,  // no proxy at all, whatever the environment says
    kNamed,   // `proxy` ("host:port")
};

struct HttpRequest {
    std::string url;
    bool post = false;
    // POST only. CR and LF are removed from the content type before it is sent, so it cannot
    // add header lines.
    std::string contentType;
    std::string body;
    std::string userAgent;
    HttpProxyMode proxyMode = HttpProxyMode::kSystem;
    std::string proxy;
    // The largest reply body kept (or handed to the body hook), in bytes.
    int64_t maxBodyBytes = 64 * 1024 * 1024;
    // Only a reply with status 200 has its body collected; any other status ends the transfer
    // as kHttpError once the status is known.
    bool onlyStatus200 = true;
    // Certificates to trust instead of the system's store (PEM file); empty for the system's.
    std::string caFile;
    int connectTimeoutSeconds = 60;
    // Milliseconds without a byte, counted from the start, that end the transfer (kFailed).
    int stallLimitMs = kHttpStallLimitMs;
    // Tests and fuzzing, which speak to no network: when not empty, every connection of the
    // transfer (the first and each redirect's, whatever host they name) goes to the server on
    // this Unix-domain socket in place of the URL's host; no name is looked up and no proxy is
    // used.
    std::string localSocketPath;
};

enum class HttpOutcome {
    kDone,        // status 200 (or any status without onlyStatus200); the body is complete
    kBadUrl,      // not a URL, or a scheme other than http or https
    kFailed,      // name lookup, connection, TLS (certificate or host name), a broken or
                  // stalled reply, or a body hook that refused a piece
    kHttpError,   // a status other than 200 with onlyStatus200
    kTooLarge,    // the body would pass maxBodyBytes
    kCancelled,   // Cancel was called
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::kFailed;
    int status = -1;    // the final HTTP status; -1 when no reply came
    std::string body;   // the reply body (kDone without a body hook only)
    std::string error;  // what failed, for a log; never holds the URL's credentials
};

class HttpTransfer {
public:
    // Progress after each piece of the body: bytes so far and the announced length (-1 none).
    using ProgressHook = std::function<void(int64_t receivedBytes, int64_t totalBytes)>;
    // Takes each piece of the body, once the status and the announced length passed their
    // checks and before the progress hook hears of it; false ends the transfer as kFailed.
    using BodyHook = std::function<bool(std::string_view piece)>;

    HttpTransfer();
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Runs the request to its end. The hooks, when given, are called on this thread; with
    // onBody the body goes to it alone and HttpResult::body stays empty.
    HttpResult Run(const HttpRequest& request, const ProgressHook& onProgress = {}, const BodyHook& onBody = {});

    // Ends a running transfer as soon as possible (and a later Run at once). Any thread.
    void Cancel();
    bool Cancelled() const { return cancelled_.load(); }

    int64_t Received() const { return received_.load(); }
    // The announced length of the body; -1 while unknown or when none was announced.
    int64_t Total() const { return total_.load(); }
    // The final HTTP status; -1 until a reply's status is known.
    int Status() const { return status_.load(); }

    struct Impl;

private:
    std::atomic<bool> cancelled_{false};
    std::atomic<int64_t> received_{0};
    std::atomic<int64_t> total_{-1};
    std::atomic<int> status_{-1};
    std::mutex wakeMutex_;       // guards wakeHandle_ between Run and Cancel
    void* wakeHandle_ = nullptr;  // the transfer's poll handle while Run runs
    friend struct Impl;
};

// The URL with the user information before the host ("user:password@") replaced by "***@",
// for every text that shows or logs a URL.
std::string RedactUrlCredentials(std::string_view url);

}  // namespace kit
