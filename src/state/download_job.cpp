// The download record, and the download's start and state through the access the shell installs.
#include "state/download_job.h"

#include "common/construction_order.h"

[[gnu::init_priority(kConstructDownload)]] DownloadJob CurrentDownload;

namespace {

DownloadAccess gAccess;

}  // namespace

DownloadAccess InstallDownloadAccess(const DownloadAccess& access) {
    const DownloadAccess previous = gAccess;
    gAccess = access;
    return previous;
}

bool StartDownload(const std::string& url, const std::string& folder, bool stringOnly, int target,
                   uint32_t* jobId, bool post, const std::string& postText, bool convertFromLocale) {
    return gAccess.start != nullptr &&
           gAccess.start(url, folder, stringOnly, target, jobId, post, postText, convertFromLocale);
}

bool IsDownloadRunning(uint32_t jobId) { return gAccess.running != nullptr && gAccess.running(jobId); }
