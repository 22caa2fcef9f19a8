// libcurl glue of the HTTP transfer (http_transfer.h).
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

#include "platform/net/http_transfer.h"

namespace kit {
namespace {

// A poll wakes at least this often, so a cancel that came between two polls, or the end of the
// stall limit, is seen soon even if the wake-up call were lost.
constexpr int kPollMs = 200;
// curl counts the redirects it follows; one more than this fails the transfer, which then ends as
// kFailed with curl's message.
constexpr long kMaxRedirects = 10;

// Runs curl_global_init once per process, from the first HttpTransfer's constructor, so it comes
// before any easy or multi handle is made; call_once makes constructors on other threads wait
// until it is done.
void EnsureCurlReady() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// "text/plain\r\nX-A: b" becomes "text/plainX-A: b", so the content type stays a single header
// line.
std::string WithoutLineBreaks(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n') out.push_back(c);
    }
    return out;
}

bool IsHttpScheme(std::string_view url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) return false;
    bool ok = false;
    const std::string text(url);
    if (text.find('\0') == std::string::npos &&
        curl_url_set(parsed, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* scheme = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme != nullptr) {
            const std::string_view s(scheme);
            ok = s == "http" || s == "https";
            curl_free(scheme);
        }
    }
    curl_url_cleanup(parsed);
    return ok;
}

}  // namespace

// The state of one Run. It lives on Run's stack and reaches the callbacks as their user pointer;
// its request and hook pointers are valid only while Run runs.
struct HttpTransfer::Impl {
    using SteadyClock = std::chrono::steady_clock;

    HttpTransfer* self = nullptr;
    const HttpRequest* request = nullptr;
    const ProgressHook* onProgress = nullptr;
    const BodyHook* onBody = nullptr;
    CURL* easy = nullptr;
    std::string body;
    int64_t received = 0;
    // These flags keep why Write returned 0, because curl itself reports only a write error; Run
    // reads them to choose the outcome.
    bool statusChecked = false;
    bool badStatus = false;
    bool tooLarge = false;
    bool refused = false;  // the body hook said no
    // When a byte last came (or a piece of the request body went out).
    SteadyClock::time_point lastByteAt = SteadyClock::now();
    // The upload count Progress last saw; only a change in it counts as a sign of life.
    curl_off_t uploaded = 0;

    bool Stalled() const {
        // With stallLimitMs 60000 and the last byte at t, this is true from t+60s. Run checks it
        // only between polls, so it can be seen up to about kPollMs late.
        return SteadyClock::now() - lastByteAt >= std::chrono::milliseconds(request->stallLimitMs);
    }

    // The status and the announced length, once the first piece of the body is there.
    bool CheckReplyHead() {
        // Set before the checks, so a head that fails them is still checked only once.
        statusChecked = true;
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        self->status_.store(static_cast<int>(code));
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        self->total_.store(length >= 0 ? static_cast<int64_t>(length) : -1);
        // The status is checked before the length, so a 404 announcing 1 GB ends as kHttpError,
        // not kTooLarge.
        if (request->onlyStatus200 && code != 200) {
            badStatus = true;
            return false;
        }
        // An unknown length (-1) passes here; the running count in Write then caps such a body.
        if (length > request->maxBodyBytes) {
            tooLarge = true;
            return false;
        }
        return true;
    }

    // Returning fewer bytes than curl handed over makes curl abort the transfer. The time is
    // stamped before the cancel check, so any arriving byte counts as life.
    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* impl = static_cast<Impl*>(user);
        const size_t bytes = size * count;
        impl->lastByteAt = SteadyClock::now();
        if (impl->self->cancelled_.load()) return 0;
        if (!impl->statusChecked && !impl->CheckReplyHead()) return 0;
        // received never passes maxBodyBytes, so this is not negative. With max 100, received 90
        // and a 20-byte piece, room is 10 and the piece ends the transfer as kTooLarge.
        const uint64_t room = static_cast<uint64_t>(impl->request->maxBodyBytes - impl->received);
        if (bytes > room) {
            impl->tooLarge = true;
            return 0;
        }
        // An empty hook function means the body is collected in memory. Either way received_ and
        // the progress hook hear of a piece only after it was taken.
        if (*impl->onBody) {
            if (!(*impl->onBody)(std::string_view(data, bytes))) {
                impl->refused = true;
                return 0;
            }
        } else {
            impl->body.append(data, bytes);
        }
        impl->received += static_cast<int64_t>(bytes);
        impl->self->received_.store(impl->received);
        if (*impl->onProgress) (*impl->onProgress)(impl->received, impl->self->total_.load());
        return bytes;
    }

    // Every line of a reply's head (also of a redirect's) is a sign of life.
    static size_t Header(char*, size_t size, size_t count, void* user) {
        // A redirect's reply head never reaches Write, so without this a long redirect chain could
        // be taken for a stall.
        static_cast<Impl*>(user)->lastByteAt = SteadyClock::now();
        return size * count;
    }

    // curl calls this regularly, also while it waits for the peer: the cancel point. A request
    // body on its way keeps the transfer alive, so a slow upload is no stall.
    static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploadedNow) {
        auto* impl = static_cast<Impl*>(user);
        // curl calls this repeatedly while it waits; only a change in the upload count resets the
        // stall clock.
        if (uploadedNow != impl->uploaded) {
            impl->uploaded = uploadedNow;
            impl->lastByteAt = SteadyClock::now();
        }
        // A nonzero return makes curl abort; Run still gives kCancelled, because it tests
        // cancelled_ before every other outcome.
        return impl->self->cancelled_.load() ? 1 : 0;
    }
};

HttpTransfer::HttpTransfer() { EnsureCurlReady(); }

HttpTransfer::~HttpTransfer() = default;

// The flag is set before the lock is taken. The lock keeps the multi handle from being freed while
// it is woken: Run clears wakeHandle_ under this same mutex before cleaning up.
void HttpTransfer::Cancel() {
    cancelled_.store(true);
    std::lock_guard lock(wakeMutex_);
    if (wakeHandle_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(wakeHandle_));
}

HttpResult HttpTransfer::Run(const HttpRequest& request, const ProgressHook& onProgress, const BodyHook& onBody) {
    HttpResult result;
    // A Cancel that came before Run makes it end without touching the network.
    if (cancelled_.load()) {
        result.outcome = HttpOutcome::kCancelled;
        return result;
    }
    if (!IsHttpScheme(request.url)) {
        result.outcome = HttpOutcome::kBadUrl;
        result.error = "not an http or https URL";
        return result;
    }

    Impl impl;
    impl.self = this;
    impl.request = &request;
    impl.onProgress = &onProgress;
    impl.onBody = &onBody;
    impl.easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    // Either handle missing ends as kFailed, the result's default outcome.
    if (impl.easy == nullptr || multi == nullptr) {
        if (impl.easy != nullptr) curl_easy_cleanup(impl.easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
        result.error = "the HTTP library could not start";
        return result;
    }
    CURL* easy = impl.easy;
    // curl writes a detail message here; the buffer outlives the easy handle, which is cleaned up
    // before Run returns.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, request.caFile.c_str());
    // Keeps curl from using signals for its timeouts, which a worker thread among others needs.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connectTimeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &impl);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::Header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &impl);
    // Without this, curl never calls Progress, and there would be no cancel point while waiting
    // for the peer.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::Progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &impl);
    // curl also refuses an announced length above the cap, as CURLE_FILESIZE_EXCEEDED, which Run
    // maps to kTooLarge.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    switch (request.proxyMode) {
        case HttpProxyMode::kSystem: break;  // curl reads the environment itself
        // An empty proxy string turns off every proxy, including one set in the environment.
        case HttpProxyMode::kDirect: curl_easy_setopt(easy, CURLOPT_PROXY, ""); break;
        case HttpProxyMode::kNamed: curl_easy_setopt(easy, CURLOPT_PROXY, request.proxy.c_str()); break;
    }
    if (!request.localSocketPath.empty()) {
        curl_easy_setopt(easy, CURLOPT_UNIX_SOCKET_PATH, request.localSocketPath.c_str());
        // The test socket takes every connection, so any proxy is turned off as well.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    }

    curl_slist* headers = nullptr;
    const std::string contentType = "Content-Type: " + WithoutLineBreaks(request.contentType);
    if (request.post) {
        headers = curl_slist_append(headers, contentType.c_str());
        headers = curl_slist_append(headers, "Expect:");  // send the body at once
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        // The size is set before the copy, so curl copies exactly body.size() bytes, including any
        // NUL inside the body.
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    } else {
        headers = curl_slist_append(headers, "Accept: */*");
    }
    // curl keeps a pointer to this list, so it is freed only after the easy handle is cleaned up.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    curl_multi_add_handle(multi, easy);
    {
        // The multi handle is published only after the easy handle was added, so a wake-up from
        // Cancel always finds a transfer to interrupt.
        std::lock_guard lock(wakeMutex_);
        wakeHandle_ = multi;
    }
    CURLcode code = CURLE_OK;
    bool finished = false;
    bool stalled = false;
    while (!finished) {
        int running = 0;
        const CURLMcode step = curl_multi_perform(multi, &running);
        if (step != CURLM_OK) {
            // A multi-level failure is given an easy-level code, so it ends as kFailed with that
            // code's message.
            code = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
                finished = true;
            }
        }
        // running 0 without a DONE message leaves finished false, which ends as kFailed.
        if (finished || running == 0) break;
        if (cancelled_.load()) break;
        if (impl.Stalled()) {
            stalled = true;
            break;
        }
        // Returns after kPollMs at the latest, sooner on activity or on a wake-up from Cancel.
        curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
    {
        // Cleared before cleanup, so a later Cancel does not touch a freed handle.
        std::lock_guard lock(wakeMutex_);
        wakeHandle_ = nullptr;
    }

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status > 0) status_.store(static_cast<int>(status));
    // A reply without a body, such as an empty 200, never reaches Write, so its announced length
    // is read here instead.
    if (finished && !impl.statusChecked && code == CURLE_OK) {
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        total_.store(length >= 0 ? static_cast<int64_t>(length) : -1);
    }
    result.status = status > 0 ? static_cast<int>(status) : -1;

    if (cancelled_.load()) {
        result.outcome = HttpOutcome::kCancelled;
    } else if (impl.badStatus || (finished && code == CURLE_OK && request.onlyStatus200 && status != 200)) {
        result.outcome = HttpOutcome::kHttpError;
    } else if (impl.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.outcome = HttpOutcome::kTooLarge;
    } else if (stalled) {
        result.outcome = HttpOutcome::kFailed;
        result.error = "nothing received for " + std::to_string(request.stallLimitMs) + " ms";
    } else if (impl.refused) {
        result.outcome = HttpOutcome::kFailed;
        result.error = "the body's receiver refused a piece";
    } else if (!finished || code != CURLE_OK) {
        result.outcome = HttpOutcome::kFailed;
        result.error = curl_easy_strerror(code);
        if (errorBuffer[0] != '\0') result.error += std::string(": ") + errorBuffer;
        // curl's messages can quote the URL, user information included.
        result.error = RedactUrlCredentials(result.error);
    } else {
        result.outcome = HttpOutcome::kDone;
        result.body = std::move(impl.body);
    }

    // The easy handle leaves the multi handle before either is cleaned up.
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    return result;
}

}  // namespace kit
