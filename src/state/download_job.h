#pragma once
// The network download: one job at a time fetches a file or a text over HTTP or HTTPS on a
// worker thread, into a file below the game folder (or the "My Games" folder), into a folder
// as an unpacked zip archive, or into a string variable. The main thread starts it, polls it
// once per frame and aborts it; the worker touches no game state: the text's conversion, its
// text codes and every variable are handled here on the main thread.
//
// The values the job publishes once per frame are read by the game as system values 43 to 48,
// so the record is declared beside the game state; the worker lives in the shell
// (shell/download_job.cpp), which installs StartDownload and IsDownloadRunning at start-up
// (until then no download starts). Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct DownloadJob {
    // Published to the game once per frame: bytes received, bytes announced (-1 unknown), bytes
    // a second, seconds since the start, seconds left, status (0 running, 1 done, -1 failed).
    int32_t ShownReceived = 0;
    int32_t ShownTotal = 0;
    int32_t ShownSpeed = 0;
    int32_t ShownElapsed = 0;
    int32_t ShownRemaining = 0;
    int32_t ShownStatus = 0;
    // Where a text reply's codes are expanded: the event number, the common-event number and
    // the map number of the command that started the download, which stores them before
    // StartDownload.
    std::array<int32_t, 3> TextContext{};
};

extern DownloadJob CurrentDownload;

// Host names (parts of a URL) that downloads are refused for, reported at once. Empty.
extern std::vector<std::string> RefusedDownloadHosts;

// Starts a download of `url` into `folder` (a script path below the game folder, or below the
// "My Games" folder with the "<<MYGAMES>>" marker; given with or without a final "/"), with
// the file name taken from the URL. `target` > 0 is a variable number that receives the reply
// as text; -5 unpacks the reply as a zip archive into the folder; stringOnly keeps the reply
// in memory only. A POST sends postText, or the part after "<<CONTENT_END>>" with the content
// type between "<<CONTENT>>" and it. convertFromLocale converts a text reply from the game's
// legacy code page.
// False only while another job is busy (nothing changes then). True otherwise, also when the
// request is refused (reported at once). jobId, when given, receives the job's id (never 0),
// which IsDownloadRunning answers for.
bool StartDownload(const std::string& url, const std::string& folder, bool stringOnly, int target,
                   uint32_t* jobId, bool post, const std::string& postText, bool convertFromLocale);

// Whether the job of that id is still in progress: true until the poll of the frame after its
// worker ended has delivered its result or reported its failure, or an abort ended it.
bool IsDownloadRunning(uint32_t jobId);

// Once per frame: publishes the job's progress and takes over the worker's result.
void PollDownload();

// Stops a running download, waits for its worker and removes its temporary file; a finished
// job that was not yet polled is dropped undelivered. The status shown becomes -1 at once.
void AbortDownload();

// StartDownload and IsDownloadRunning, as the shell installs them.
struct DownloadAccess {
    bool (*start)(const std::string& url, const std::string& folder, bool stringOnly, int target,
                  uint32_t* jobId, bool post, const std::string& postText, bool convertFromLocale) = nullptr;
    bool (*running)(uint32_t jobId) = nullptr;
};

// Installs access, returning what was installed before.
DownloadAccess InstallDownloadAccess(const DownloadAccess& access);
