// Internal sub-commands (10001): restart, folder, high-quality JPEG, copy and the map-setting
// lines of the map images.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/globals.h"
#include "common/report_error.h"
#include "common/text.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_files.h"
#include "platform/files/fs.h"
#include "platform/files/path_resolver.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

enum SubCode : int32_t {
    kRestart = 14,
    kMakeFolder = 16,
    kJpegShot = 17,
    kCopy = 18,
    kMapSetting = 20,
};
constexpr int kHighJpegQuality = 95;
// A base tile's number is below 100,000, so its image number (chip index + 1) is at most
// 99,999 + 33; a line for a higher number could only make the lists huge.
constexpr int64_t kMaxMapImageNumber = 99999 + 33;

// A script's path below the game folder; nullopt when it is refused or leads out of it.
std::optional<std::string> ResolveInGameFolder(const std::string& path) {
    if (path.empty()) return std::nullopt;
    return kit::ResolveScriptPath(path);
}

// Cuts R up to the separator: the field before it; R goes on after it, or, when the separator
// is missing, stays as it is (keepRest) or becomes empty.
std::string_view CutField(std::string_view& rest, char separator, bool keepRest) {
    const size_t at = rest.find(separator);
    if (at == std::string_view::npos) {
        const std::string_view field = rest;
        if (!keepRest) rest = {};
        return field;
    }
    const std::string_view field = rest.substr(0, at);
    rest.remove_prefix(at + 1);
    return field;
}

void ReportMissingSeparator(const char* kind, const char* separator) {
    ReportError(true, std::string(kind) + " Not found \"" + separator + "\"", EventLocationText(), "");
}

void CopyInsideGame(const std::string& text) {
    const size_t at = text.find(">>");
    if (at == std::string::npos) {
        ReportMissingSeparator("[Copy Error]", ">>");
        return;
    }
    const std::optional<std::string> source = ResolveInGameFolder(text.substr(0, at));
    const std::optional<std::string> target = ResolveInGameFolder(text.substr(at + 2));
    if (!source || !target) return;
    // The target is replaced only by a whole copy.
    kit::CopyFile(*source, *target);
}

void ApplyMapSetting(const std::string& text) {
    SystemState& s = CurrentSystemState;
    if (text == "RESET") {
        s.MapImageNames.clear();
        s.MapImageOffsetX.clear();
        s.MapImageOffsetY.clear();
        s.MapImageFrames.clear();
        s.MapImageFrameTicks.clear();
        return;
    }
    const size_t arrow = text.find("=>");
    if (arrow == std::string::npos) {
        ReportMissingSeparator("[MapSetting Error]", "=>");
        return;
    }
    const std::string name = text.substr(0, arrow);
    std::string_view rest = std::string_view(text).substr(arrow + 2);
    const int32_t index = LeadingInt32(CutField(rest, ',', true));
    const int32_t offsetX = LeadingInt32(CutField(rest, ',', true));
    const int32_t offsetY = LeadingInt32(CutField(rest, '/', false));
    const int32_t frames = LeadingInt32(CutField(rest, ',', false));
    const int32_t ticks = LeadingInt32(CutField(rest, ',', false));

    const int64_t j = int64_t{index} + 1;
    if (j <= 1 || j > kMaxMapImageNumber) return;
    const size_t k = static_cast<size_t>(j);
    if (k >= s.MapImageNames.size()) {
        s.MapImageNames.resize(k + 1);
        s.MapImageOffsetX.resize(k + 1, 0);
        s.MapImageOffsetY.resize(k + 1, 0);
        s.MapImageFrames.resize(k + 1, 0);
        s.MapImageFrameTicks.resize(k + 1, 0);
    }
    s.MapImageNames[k] = name;
    s.MapImageOffsetX[k] = offsetX;
    s.MapImageOffsetY[k] = offsetY;
    s.MapImageFrames[k] = std::max(frames, 1);
    s.MapImageFrameTicks[k] = std::max(ticks, 1);
    CurrentRun.TileRefreshRequest = 1;
}

}  // namespace

bool EventInterpreter::CmdInternal() {
    switch (Arg(1)) {
        case kRestart:
            RestartPlayer(RestartKind::kInternal, CommandLine);
            break;
        case kMakeFolder:
            // One folder; failures are silent.
            if (const std::optional<std::string> folder = ResolveInGameFolder(StringArg(0))) kit::CreateFolder(*folder);
            break;
        case kJpegShot:
            if (const std::optional<std::string> file = ResolveInGameFolder(ExpandFileText(*this, StringArg(0)))) {
                SaveDrawnScreen(*file, kHighJpegQuality);
            }
            break;
        case kCopy:
            CopyInsideGame(ExpandFileText(*this, StringArg(0)));
            break;
        case kMapSetting:
            ApplyMapSetting(ExpandFileText(*this, StringArg(0)));
            break;
        default:
            break;
    }
    return true;
}
