// The network download (state/download_job.h): the request checks and the result handling on
// the main thread, the transfer and the file work on one worker thread per job.
//
// Every download has its own job object, owned by the main thread and shared with its worker
// only through the transfer's and the job's atomic fields; the worker's plain results are read
// only after it has said that it ended. An abort cancels the transfer (the worker's poll wakes
// at once) and joins the worker before anything of the job is touched or a new job may start.
#include "state/download_job.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/frame_call_log.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/report_error.h"
#include "common/text.h"
#include "common/text_limit.h"
#include "display/text_expand.h"
#include "gamedata/game_info.h"
#include "platform/files/fs.h"
#include "platform/files/new_file.h"
#include "platform/files/path_resolver.h"
#include "platform/files/zip_extract.h"
#include "platform/net/http_transfer.h"
#include "platform/system/clock.h"
#include "shell/installed_services.h"
#include "shell/start_up.h"
#include "state/run_state.h"
#include "state/variable_access.h"

std::vector<std::string> RefusedDownloadHosts;

namespace {

constexpr const char* kUserAgent = "RUVO RPG EDITOR";
constexpr std::string_view kContentMarker = "<<CONTENT>>";
constexpr std::string_view kContentEndMarker = "<<CONTENT_END>>";
constexpr const char* kDefaultContentType = "application/x-www-form-urlencoded";
constexpr int kZipTarget = -5;
// The largest reply saved as a file; it is written to its temporary file as it arrives.
constexpr int64_t kMaxDownloadBytes = 512ll * 1024 * 1024;
// How many numbered names are tried after the temporary file's own name is taken.
constexpr int kTempNameAttempts = 100;
constexpr size_t kMaxFileNameBytes = 255;
constexpr size_t kUrlShownBytes = 240;
constexpr const char* kPendingFolderName = "_NetDownloadData";
// Not through the catalogue, as the player has it.
constexpr const char* kCopyFailedText =
    "[ダウンロード] ファイルがダウンロードできませんでした。以下のファイルが読み取り専用になっていないかご確認下さい。";

// The text of a reply for a string variable, gathered as the body arrives: the bytes before the
// first NUL, held while they fit a script's text and only counted past that.
class ReplyText {
public:
    void Add(std::string_view piece) {
        if (ended_) return;
        const size_t nul = piece.find('\0');
        if (nul != std::string_view::npos) {
            piece = piece.substr(0, nul);
            ended_ = true;
        }
        length_ += piece.size();
        if (length_ > kMaxScriptTextBytes) {
            std::string().swap(text_);
            return;
        }
        if (length_ > text_.capacity()) {
            // Capacities are powers of two up to the limit, itself one: the last growth copies
            // at most half the limit, so a reply that never ends holds no more than the limit.
            text_.reserve(std::min(kMaxScriptTextBytes, std::bit_ceil(std::max<size_t>(length_, 2 * text_.capacity()))));
        }
        text_.append(piece);
    }
    // The length of the text, also past the limit.
    uint64_t Length() const { return length_; }
    // The text itself, once the reply is whole; empty when it was longer than the limit.
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
    uint64_t length_ = 0;
    bool ended_ = false;
};

// One download, from its start to the poll that takes its result.
struct DownloadWork {
    // Written by the main thread before the worker starts; read-only afterwards.
    kit::HttpRequest request;
    std::string fileName;
    std::string destFolder;  // absolute, ending in "/"
    bool stringOnly = false;
    int target = 0;
    int startMs = 0;
    std::string shownUrl;  // credentials redacted
    std::string tempFailedText, interruptedText, failedText;
    // Main thread only: how a text reply is handed to the game, and the event line that asked
    // for it, which a refusal of the text names.
    bool convertFromLocale = false;
    std::array<int32_t, 3> textContext{};
    std::string textLocation;

    // Shared while the worker runs.
    kit::HttpTransfer transfer;
    std::atomic<bool> stop{false};
    std::atomic<int32_t> status{0};
    std::atomic<int32_t> speed{0}, elapsedSeconds{0}, remainingSeconds{0};
    std::atomic<bool> ended{false};

    // The worker's results: read by the main thread only once `ended` is true.
    std::string text;
    uint64_t textTooLong = 0;  // the length of a text reply longer than a script's text may be
    std::string tempPath;
    std::string errorText, errorDetail;
    std::vector<std::string> skippedEntries;
};

// The values shown to the game, kept from one poll to the next (also after a job ended).
struct JobValues {
    int32_t received = 0, total = 0, speed = 0, elapsed = 0, remaining = 0, status = 0;
};

struct LiveDownload {
    std::unique_ptr<DownloadWork> work;
    std::thread thread;
    uint32_t jobId = 0;

    ~LiveDownload() {
        // The process never ends with a live worker.
        if (work) {
            work->stop.store(true);
            work->transfer.Cancel();
        }
        if (thread.joinable()) thread.join();
    }
};

LiveDownload Live;
JobValues Values;
uint32_t LastJobId = 0;

int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The first `maxBytes` bytes of a UTF-8 text, never cutting a character in two.
std::string CutUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

std::string UrlLine(const std::string& url) {
    return FormatText("URL : %s", CutUtf8(kit::RedactUrlCredentials(url), kUrlShownBytes));
}

// One path segment that can only name a file inside the destination folder.
bool IsSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxFileNameBytes) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || u < 0x20 || u == 0x7F;
    });
}

// The file name of the URL: the text after its last "/" (the query cut off), "index.htm"
// for a URL ending in "/"; empty when the URL names none.
std::string FileNameOfUrl(const std::string& url) {
    const std::string cut = url.substr(0, url.find('?'));
    const size_t slash = cut.rfind('/');
    if (slash == std::string::npos || slash == 0) return std::string();
    if (slash + 1 == cut.size()) return "index.htm";
    return cut.substr(slash + 1);
}

void RemoveTemporaryFile(DownloadWork& work) {
    if (!work.stringOnly && !work.tempPath.empty()) kit::RemoveFile(work.tempPath);
    work.tempPath.clear();
}

// The reset of a failed or aborted job: its temporary file goes, the values shown become -1
// and the job is idle again. The worker must have ended.
void ResetJob() {
    if (Live.work) RemoveTemporaryFile(*Live.work);
    Live.work.reset();
    Values.total = Values.received = Values.status = -1;
}

void SetError(const std::string& text, const std::string& detail, const std::string& location) {
    if (!text.empty() || !detail.empty() || !location.empty()) ReportError(true, text, detail, location);
    ResetJob();
}

void JoinWorker() {
    if (Live.thread.joinable()) Live.thread.join();
}

// ---- The worker -------------------------------------------------------------------------

void Fail(DownloadWork& work, std::string text, std::string detail) {
    work.errorText = std::move(text);
    work.errorDetail = std::move(detail);
    work.status.store(-1);
}

bool CreateTemporaryFile(DownloadWork& work, kit::NewFile& file) {
    const std::string base = work.destFolder + work.fileName + "_tmp";
    std::string path = base;
    for (int attempt = 0; attempt <= kTempNameAttempts; ++attempt) {
        if (attempt > 0) path = base + std::to_string(attempt);
        if (file.Create(path)) {
            work.tempPath = path;
            return true;
        }
        if (work.stop.load()) break;
    }
    Fail(work, work.tempFailedText, path);
    return false;
}

void UpdateProgress(DownloadWork& work, int64_t received, int64_t total) {
    const int elapsedMs = static_cast<int>(static_cast<uint32_t>(kit::GetNowCount()) - static_cast<uint32_t>(work.startMs));
    const int64_t elapsed = std::max(0, elapsedMs) / 1000;
    const int64_t speed = received / std::max<int64_t>(1, elapsed);
    work.elapsedSeconds.store(ClampToInt32(elapsed));
    work.speed.store(ClampToInt32(speed));
    if (total >= 0) work.remainingSeconds.store(ClampToInt32(std::max<int64_t>(0, total - received) / std::max<int64_t>(1, speed)));
}

void RunDownload(DownloadWork& work) {
    kit::NewFile file;
    if (!work.stringOnly && !CreateTemporaryFile(work, file)) return;

    // The body goes into the temporary file as it arrives; only a text target's text is held.
    ReplyText text;
    bool writeFailed = false;
    const kit::HttpResult reply = work.transfer.Run(
        work.request, [&work](int64_t received, int64_t total) { UpdateProgress(work, received, total); },
        [&](std::string_view piece) {
            if (work.target > 0) text.Add(piece);
            if (!work.stringOnly && !file.Write(piece)) writeFailed = true;
            return !writeFailed;
        });
    if (work.stop.load() || reply.outcome == kit::HttpOutcome::kCancelled) {
        work.status.store(-1);
        return;
    }
    const std::string destination = work.destFolder + work.fileName;
    if (writeFailed) {
        Fail(work, kCopyFailedText, destination);
        return;
    }
    switch (reply.outcome) {
        case kit::HttpOutcome::kDone: break;
        case kit::HttpOutcome::kTooLarge:
            if (work.stringOnly && work.target > 0) {
                // Held to the size of a script's text: the text is refused, not cut.
                work.textTooLong = static_cast<uint64_t>(
                    std::max<int64_t>({work.transfer.Received(), work.transfer.Total(), int64_t{kMaxScriptTextBytes} + 1}));
                work.status.store(-1);
                return;
            }
            Fail(work, work.interruptedText, std::string());
            return;
        case kit::HttpOutcome::kFailed:
            // Broken off after the reply began: the data came only in part.
            if (reply.status == 200) {
                Fail(work, work.interruptedText, std::string());
            } else {
                work.status.store(-1);
            }
            return;
        default:  // no http or https URL, no connection, a status other than 200: silent
            work.status.store(-1);
            return;
    }

    if (work.target > 0) {
        if (FitsScriptText(text.Length())) {
            work.text = text.Take();
        } else {
            work.textTooLong = text.Length();
        }
    }
    if (work.stringOnly) {
        work.status.store(1);
        return;
    }
    const bool written = file.Finish();
    if (work.stop.load()) {
        work.status.store(-1);
        return;
    }
    if (work.target == kZipTarget) {
        const kit::ZipExtractResult unpacked = kit::ExtractZipToFolder(work.tempPath, work.destFolder, {}, &work.stop);
        kit::RemoveFile(work.tempPath);
        work.tempPath.clear();
        work.skippedEntries = unpacked.skipped;
        if (!written || !unpacked.opened) {
            Fail(work, work.failedText, work.shownUrl);
            return;
        }
        work.status.store(work.stop.load() ? -1 : 1);
        return;
    }
    if (!written || !kit::RenameReplacingFile(work.tempPath, destination)) {
        Fail(work, kCopyFailedText, destination);
        return;
    }
    work.tempPath.clear();
    work.status.store(1);
}

void DownloadThreadProc(DownloadWork* work) {
    RunDownload(*work);
    work->ended.store(true, std::memory_order_release);
}

// ---- The request ------------------------------------------------------------------------

// The destination folder of a request, absolute and ending in "/", with its folders made;
// nullopt when the folder may not be used.
std::optional<std::string> PrepareDestination(const std::string& folder) {
    const std::string title = CurrentGameInfo.GameTitle();
    const std::string base = ExpandMyGamesPath(folder, title, 1);
    std::string relative = ReplaceAll(ExpandMyGamesPath(folder, title, 2), "\\", "/");
    if (!kit::IsAllowedScriptPath(relative)) return std::nullopt;
    // A folder given without its final "/" is still the folder, not a file name.
    if (!relative.empty() && relative.back() != '/') relative.push_back('/');
    if (base != GetExeFolder()) {
        // The "My Games" folder of the game may not exist yet.
        for (size_t slash = base.find('/', 1); slash != std::string::npos; slash = base.find('/', slash + 1)) {
            kit::CreateFolder(base.substr(0, slash));
        }
    }
    // Checked before anything is made: a link on the way could lead the new folders out.
    if (!kit::ResolveScriptPath(relative, base)) return std::nullopt;
    CreateFolderPath(relative, base);
    std::optional<std::string> dest = kit::ResolveScriptPath(relative, base);
    if (!dest || !kit::IsFolder(*dest)) return std::nullopt;
    if (dest->back() != '/') dest->push_back('/');
    return dest;
}

void SplitPostText(const std::string& postText, kit::HttpRequest& request) {
    request.contentType = kDefaultContentType;
    request.body = postText;
    const size_t open = postText.find(kContentMarker);
    if (open == std::string::npos) return;
    const size_t typeStart = open + kContentMarker.size();
    const size_t close = postText.find(kContentEndMarker, typeStart);
    if (close == std::string::npos) return;
    request.contentType = postText.substr(typeStart, close - typeStart);
    request.body = postText.substr(close + kContentEndMarker.size());
}

kit::HttpProxyMode ProxyModeOfSettings() {
    if (Proxy == "NO") return kit::HttpProxyMode::kDirect;
    if (!Proxy.empty()) return kit::HttpProxyMode::kNamed;
    return kit::HttpProxyMode::kSystem;
}

// The report or the silent end of a request whose folder may not be used.
void RefuseFolder() {
    if (TestPlay == 1) {
        SetError(TranslateText(u"[ダウンロード] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
                 TranslateText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                 EventLocationText());
    } else {
        SetError(std::string(), std::string(), std::string());
    }
}

void DeliverResult(const DownloadWork& work) {
    if (work.target <= 0) return;
    if (work.textTooLong != 0) {
        ReportTextTooLong(work.textTooLong, work.textLocation);
        return;
    }
    std::string text = work.text;
    if (work.convertFromLocale && CodePageIndex >= 0 && CodePageIndex < static_cast<int>(LocaleNames.size())) {
        text = LocaleToUtf8(text.c_str(), nullptr, LocaleNames[CodePageIndex]);
    }
    text = ExpandTextCodes(text, work.textContext[0], work.textContext[1], work.textContext[2]);
    SetStringVariable(work.target, text);
}

}  // namespace

bool StartDownloadJob(const std::string& url, const std::string& folder, bool stringOnly, int target, uint32_t* jobId,
                   bool post, const std::string& postText, bool convertFromLocale) {
    if (Live.work) return false;
    Live.jobId = ++LastJobId;
    if (Live.jobId == 0) Live.jobId = ++LastJobId;
    if (jobId != nullptr) *jobId = Live.jobId;

    auto work = std::make_unique<DownloadWork>();
    work->stringOnly = stringOnly;
    work->target = target;
    work->shownUrl = kit::RedactUrlCredentials(url);
    // Until the checks pass, the job exists so that a refusal resets it as a failure does.
    Live.work = std::move(work);
    DownloadWork& job = *Live.work;
    job.request.url = url;
    job.request.post = post;
    if (post) SplitPostText(postText, job.request);
    job.request.userAgent = kUserAgent;
    job.request.proxyMode = ProxyModeOfSettings();
    job.request.proxy = ProxyPort.empty() ? Proxy : Proxy + ":" + ProxyPort;
    // A reply kept only as a text is never longer than a script's text may be.
    job.request.maxBodyBytes = stringOnly && target > 0 ? static_cast<int64_t>(kMaxScriptTextBytes) : kMaxDownloadBytes;
    job.request.onlyStatus200 = true;
    job.convertFromLocale = convertFromLocale;
    job.textContext = CurrentDownload.TextContext;
    // The result arrives on a later frame, while another event may run.
    if (target > 0) job.textLocation = EventLocationText();

    for (const std::string& host : RefusedDownloadHosts) {
        if (!host.empty() && url.find(host) != std::string::npos) {
            SetError(TranslateText(u"公式サイトのURLには接続できません"), UrlLine(url), EventLocationText());
            return true;
        }
    }
    if (folder.find(':') != std::string::npos || folder.find("..") != std::string::npos) {
        RefuseFolder();
        return true;
    }
    const std::string fileName = FileNameOfUrl(url);
    if (!IsSafeFileName(fileName)) {
        SetError(TranslateText(u"URLにファイル名が指定されていません"), UrlLine(url), std::string());
        return true;
    }
    const std::optional<std::string> dest = PrepareDestination(folder);
    if (!dest) {
        RefuseFolder();
        return true;
    }
    job.fileName = fileName;
    job.destFolder = *dest;
    job.tempFailedText = TranslateText(u"ネット接続エラー：一時ファイルが作成できませんでした");
    job.interruptedText = FormatText(TranslateText(u"ファイル %s のダウンロードが途中中断されてしまいました"), fileName);
    job.failedText = FormatText(TranslateText(u"ファイル %s のダウンロードに失敗しました"), fileName);
    job.startMs = kit::GetNowCount();
    Values = JobValues{};
    CurrentRun.LastHttpStatus = -1;
    try {
        Live.thread = std::thread(DownloadThreadProc, &job);
    } catch (const std::system_error&) {
        // No thread to be had: the job fails as a download that could not begin.
        SetError(job.failedText, job.shownUrl, std::string());
    }
    return true;
}

bool DownloadJobRunning(uint32_t jobId) { return jobId != 0 && Live.work && Live.jobId == jobId; }

void PollDownload() {
    LogFrameCall("PollDownload");
    DownloadWork* work = Live.work.get();
    if (work != nullptr && Live.thread.joinable()) {
        const kit::HttpTransfer& transfer = work->transfer;
        const int httpStatus = transfer.Status();
        Values.received = ClampToInt32(transfer.Received());
        Values.total = httpStatus == -1 ? 0 : transfer.Total() < 0 ? -1 : ClampToInt32(transfer.Total());
        Values.speed = work->speed.load();
        Values.elapsed = work->elapsedSeconds.load();
        Values.remaining = work->remainingSeconds.load();
        Values.status = work->status.load();
        if (httpStatus != -1) CurrentRun.LastHttpStatus = httpStatus;
    }
    CurrentDownload.ShownReceived = Values.received;
    CurrentDownload.ShownTotal = Values.total;
    CurrentDownload.ShownSpeed = Values.speed;
    CurrentDownload.ShownElapsed = Values.elapsed;
    CurrentDownload.ShownRemaining = Values.remaining;
    CurrentDownload.ShownStatus = Values.status;

    if (work == nullptr || !work->ended.load(std::memory_order_acquire)) return;
    JoinWorker();
    if (work->status.load() != 1) {
        if (work->textTooLong != 0) ReportTextTooLong(work->textTooLong, work->textLocation);
        SetError(work->errorText, work->errorDetail, std::string());
        return;
    }
    if (TestPlay == 1 && !work->skippedEntries.empty()) {
        std::string names;
        for (const std::string& name : work->skippedEntries) names += (names.empty() ? "" : ", ") + name;
        ReportError(true, TranslateText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                    CutUtf8(names, kUrlShownBytes), std::string());
    }
    DeliverResult(*work);
    Live.work.reset();
}

void AbortDownload() {
    LogFrameCall("AbortDownload");
    if (!Live.work) return;
    Live.work->stop.store(true);
    Live.work->transfer.Cancel();
    JoinWorker();
    ResetJob();
    CurrentDownload.ShownStatus = -1;
}

void DeleteDownloadFolder() {
    const std::string pending = DataFolderPath + kPendingFolderName;
    const std::optional<std::string> host = kit::ResolveDataPath(pending);
    if (!host || !kit::IsFolder(*host) || kit::IsSymlink(*host)) return;
    std::string dataFolder = DataFolderPath;
    while (!dataFolder.empty() && (dataFolder.back() == '/' || dataFolder.back() == '\\')) dataFolder.pop_back();
    MoveFolderTree(pending.c_str(), dataFolder.c_str());
    kit::RemoveEmptyFolder(*host);
}
