// URL and download command (260): opens an http or https address in the desktop's web browser,
// or hands a GET or POST request to the network download, whose answer goes into a file below the
// game folder, into a string variable, or is unpacked there as a zip archive. With its wait bit
// the interpreter keeps the job's id and the runner holds it until that job has ended.
#include "interpreter/download_command.h"

#include <cstdint>
#include <string>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/report_error.h"
#include "common/text.h"
#include "common/text_markers.h"
#include "display/text_expand.h"
#include "gamedata/game_info.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_paths.h"
#include "platform/system/desktop.h"
#include "state/download_job.h"

namespace {

// The address with the part after its first "?" percent-encoded.
std::string EncodeQuery(const std::string& url) {
    const size_t question = url.find('?');
    if (question == std::string::npos) return url;
    return url.substr(0, question + 1) + UrlEncode(std::string_view(url).substr(question + 1));
}

std::string ToLocale(const std::string& text) {
    return Utf8ToLocale(text.c_str(), LocaleNames[static_cast<size_t>(CodePageIndex)]);
}

}  // namespace

bool EventInterpreter::CmdOpenUrl() {
    const auto expandValues = [this](const std::string& text) {
        return ExpandValueCodes(text, eventId, commonId, mapId);
    };
    const std::string url = expandValues(StringArg(0));
    const std::string folder = MarkersToEscapeText(expandValues(StringArg(1)));
    const int32_t flags = Arg(1);
    const int32_t options = Arg(3);
    const bool utf8Data = CurrentGameInfo.Utf8Data == 1;
    int32_t target = Arg(2);
    if (target >= 1600000 && target <= 1699999) {
        target = static_cast<int32_t>(int64_t{15000000} + int64_t{commonId} * 100 + (target - 1600000));
    }

    if (target == -4 || target == -1) {
        // The browser takes the address as UTF-8; only what goes over the network is converted.
        const std::string address = (options & 4) != 0 ? EncodeQuery(url) : url;
        if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0) {
            ReportError(true, TranslateText(u"【ダウンロード】「http://」または「https://」から始まるURL以外を開くことはできません。"),
                        address, EventLocationText());
            return true;
        }
        if (OpenUrlInBrowser != nullptr) {
            OpenUrlInBrowser(address);
        } else {
            kit::OpenWithDefaultProgram(address);
        }
        return true;
    }

    std::string address = (options & 2) != 0 && utf8Data ? url : ToLocale(url);
    if ((options & 4) != 0) address = EncodeQuery(address);
    const bool convertText = !((options & 0x100) != 0 && utf8Data);
    const bool post = (options & 0x10) != 0 && currentCommand->stringArgs.size() >= 3;
    std::string body;
    if (post) {
        body = MarkersToEscapeText(expandValues(StringArg(2)));
        const bool keepBody = utf8Data && ((options & 0x20) != 0 || currentCommand->intArgs.size() < 4);
        if (!keepBody) body = ToLocale(body);
        if ((options & 0x40) != 0) body = UrlEncode(body);
    }
    if (!IsSafePath(folder, 1) || !ResolveScriptFilePath(folder)) {
        ReportError(true, TranslateText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
                    folder, EventLocationText());
        return true;
    }
    CurrentDownload.TextContext = {eventId, commonId, mapId};
    uint32_t jobId = 0;
    const bool wait = (flags & 2) != 0;
    if (!StartDownload(address, folder, (flags & 1) != 0, target, wait ? &jobId : nullptr, post, body, convertText)) {
        ReportError(true, TranslateText(u"前のインターネット接続が未終了です、以下のURLに接続できませんでした"), StringArg(0), "");
        return true;
    }
    // The runner asks for this job each frame; an interpreter that goes away only drops the id.
    if (wait) waitDownload = static_cast<int32_t>(jobId);
    return true;
}
