// File operations (1000), restart (1001) and abort (1002).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/report_error.h"
#include "common/text.h"
#include "display/image_cache.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_files.h"
#include "platform/files/fs.h"
#include "state/run_state.h"
#include "state/save_game.h"

namespace {

// These are the values of element 1 of command 1000, as dispatched by CmdFileOperation.
enum FileOperation : int32_t {
    kJpegShot = 0,
    kMakeFolders = 1,
    kCopyFile = 2,
    kDeleteFile = 3,
    kPngShot = 4,
    kExtraWait = 5,
    kRestart = 6,
};
// This quality is passed to SaveDrawnScreen for JPEG shots; PNG shots pass 0 instead.
constexpr int kJpegQuality = 85;

void ReportPathRefused(const std::string& path) {
    ReportError(true, TranslateText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), path,
                EventLocationText());
}

// The path checked and resolved, or a report and nullopt.
std::optional<ScriptPath> CheckedPath(const std::string& path, bool makeFolders) {
    // When makeFolders is true, the folders along the path are created while the path is resolved.
    // A refused path is reported here, so callers only need to return.
    std::optional<ScriptPath> resolved = ResolveScriptFile(path, makeFolders);
    if (!resolved) ReportPathRefused(path);
    return resolved;
}

// Only ASCII letters are folded to lower case; all other bytes, including multibyte text, must
// match exactly. An empty prefix always matches.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

// A screenshot leaves no stale copy of an older image of the same file in the picture images:
// they know it under the data-folder-relative name, or "../" and the game-folder path.
void DropSavedImage(const std::string& path) {
    // Backslashes become slashes before the prefix test, but this test is case-sensitive, unlike
    // the one in DeleteScriptFile.
    const std::string slashed = ReplaceAll(path, "\\", "/");
    ReleaseImageByName(slashed.starts_with(DataFolderName) ? slashed : "../" + path);
}

void SaveScreenshot(const std::string& path, int quality) {
    const std::optional<ScriptPath> target = CheckedPath(path, true);
    if (!target) return;
    // A failed save is reported, and the cached image is left in place.
    if (!SaveDrawnScreen(target->host, quality)) {
        ReportError(true, TranslateText(u"スクリーンショットの保存に失敗しました."), path, EventLocationText());
        return;
    }
    DropSavedImage(path);
}

void MakeScriptFolders(const std::string& path) {
    if (!IsSafePath(path, 1)) {
        ReportPathRefused(path);
        return;
    }
    // Every folder of the path, the last part included.
    const bool closed = !path.empty() && (path.back() == '/' || path.back() == '\\');
    // The result is thrown away: only the folder creation and any refusal report matter. Example:
    // "a/b" is resolved as "a/b/".
    CheckedPath(closed ? path : path + "/", true);
}

void CopyScriptFile(const std::string& source, const std::string& target) {
    // The source is resolved with folder creation too, and a refused source returns before the
    // target is looked at.
    const std::optional<ScriptPath> from = CheckedPath(source, true);
    if (!from) return;
    const std::optional<ScriptPath> to = CheckedPath(target, true);
    if (!to) return;
    // The copy replaces the target only once it is whole: a missing or unreadable source
    // leaves the target as it was.
    errno = 0;
    if (kit::CopyFile(from->host, to->host)) return;
    const int error = errno;
    ReportError(true, TranslateText(u"ファイルのコピーに失敗しました。"),
                source + " => " + target + "   / Error " + std::to_string(error), EventLocationText());
}

void DeleteScriptFile(const std::string& path) {
    if (!IsSafePath(path, 1)) {
        ReportPathRefused(path);
        return;
    }
    const std::string slashed = ReplaceAll(path, "\\", "/");
    // Any "../" also contains "./", so the second search alone already refuses both forms.
    if (StartsWithIgnoringCase(slashed, DataFolderName) || slashed.find("../") != std::string::npos ||
        slashed.find("./") != std::string::npos) {
        ReportError(true, TranslateText(u"Dataフォルダ内の操作、または上位フォルダ(../)や(./)の指定はできません。"), path,
                    EventLocationText());
        return;
    }
    // Deletion never creates folders while the path is resolved.
    const std::optional<ScriptPath> file = CheckedPath(path, false);
    if (!file) return;
    // A folder is kept, yet the slot is still invalidated, as it also is when no file existed.
    if (!kit::IsFolder(file->host)) kit::RemoveFile(file->host);
    InvalidateSaveSlot(path);
}

}  // namespace

bool EventInterpreter::CmdFileOperation() {
    // Element 1 picks the operation. Unknown values do nothing, and every branch ends by returning
    // true.
    const int32_t operation = Arg(1);
    switch (operation) {
        case kJpegShot:
            SaveScreenshot(ExpandFileText(*this, StringArg(0)), kJpegQuality);
            break;
        case kMakeFolders:
            MakeScriptFolders(ExpandFileText(*this, StringArg(0)));
            break;
        case kCopyFile:
            CopyScriptFile(ExpandFileText(*this, StringArg(0)), ExpandFileText(*this, StringArg(1)));
            break;
        case kDeleteFile:
            DeleteScriptFile(ExpandFileText(*this, StringArg(0)));
            break;
        case kPngShot:
            SaveScreenshot(ExpandFileText(*this, StringArg(0)), 0);
            break;
        case kExtraWait: {
            // The sum is made in 64 bits so it cannot overflow before the clamp. Example:
            // 2,000,000,000 + 500,000,000 is clamped to INT32_MAX, and a negative total becomes 0.
            const int64_t wait = int64_t{CurrentRun.ExtraWaitMs} + GetNumber(Arg(2));
            CurrentRun.ExtraWaitMs = static_cast<int32_t>(std::clamp<int64_t>(wait, 0, INT32_MAX));
            break;
        }
        case kRestart:
            return CmdRestartGame();
        default:
            break;
    }
    return true;
}

bool EventInterpreter::CmdRestartGame() {
    // The expanded string argument 0 is used when the command has one; otherwise the restart gets
    // CommandLine.
    const std::string line = currentCommand != nullptr && !currentCommand->stringArgs.empty()
                                 ? ExpandFileText(*this, StringArg(0))
                                 : CommandLine;
    RestartPlayer(RestartKind::kCommand, line);
    return true;
}

bool EventInterpreter::CmdAbortEvents() {
    // Only a busy main interpreter is flagged; the dispatch returns true right after this call in
    // either case.
    if (!MainInterpreter.IsIdle()) MainInterpreter.abortRequest = 1;
    return true;
}
