/*
 * Keeps the kit's mask screen, the mask images drawn into it, and a record of each fill and draw
 * so the screen can be rebuilt. Fill and ShowMask create the screen on first use. ShowMask
 * resolves the name, loads each full path once through MaskImages, and draws it; each draw is
 * appended to the record, while each fill restarts the record with a single fill entry.
 * RestoreMasks turns recording off, empties the handle map, recreates the screen and replays the
 * record, then turns recording back on.
 */
#include "display/mask_state.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/report_error.h"
#include "common/text.h"
#include "gamedata/game_info.h"
#include "platform/files/path_resolver.h"
#include "platform/render/graph.h"
#include "platform/render/mask.h"
#include "common/construction_order.h"

namespace {

// The full path of a mask name, or nullopt when the name leaves its folder.
std::optional<std::string> MaskPath(const std::string& name) {
    // Names beginning with "<<" are split into a base folder and a part below it, with backslashes
    // turned into slashes; an empty remainder counts as leaving the folder.
    if (name.rfind("<<", 0) == 0) {
        const std::string title = CurrentGameInfo.GameTitle();
        const std::string base = ExpandMyGamesPath(name, title, 1);
        const std::string relative = ReplaceAll(ExpandMyGamesPath(name, title, 2), "\\", "/");
        if (relative.empty()) return std::nullopt;
        return kit::ResolveScriptPath(relative, base);
    }
    // Other names are only checked against the data folder; the path returned is the data folder
    // joined with the name as given.
    if (!kit::ResolveScriptPath(name, DataFolderPath)) return std::nullopt;
    return DataFolderPath + name;
}

}  // namespace

void MaskState::RecordOp(int32_t op, int32_t a, int32_t b, int32_t c, const std::string& name) {
    // RestoreMasks sets Recording to 0 while it replays, so replayed draws are not appended to the
    // record they come from.
    if (Recording <= 0) return;
    if (op == 1) {
        RecordedOps.push_back({a, b, c});
        RecordedNames.push_back(name);
    } else if (op == -1) {
        // A fill covers everything drawn before it, so the record restarts with this one entry;
        // the empty name keeps RecordedNames index-aligned with RecordedOps.
        RecordedOps.assign(1, {kFillMarker, -1, c});
        RecordedNames.assign(1, std::string());
    }
}

void MaskState::CreateScreen() {
    // The screen is created only once, and its creation records a fill of 0, so a replay starts
    // from a clear screen.
    if (MaskScreenInUse != 0) return;
    kit::CreateMaskScreen();
    MaskScreenInUse = 1;
    RecordOp(-1, -1, -1, 0, "");
}

void MaskState::Fill(int32_t value) {
    CreateScreen();
    kit::FillMaskScreen(value);
    RecordOp(-1, -1, -1, value, "");
}

int32_t MaskState::MaskHandle(const std::string& name) {
    const std::optional<std::string> resolved = MaskPath(name);
    // A name that leaves its folder is still keyed, under the data-folder path, so it fails once
    // and is then found in the map.
    const std::string key = resolved ? *resolved : DataFolderPath + name;
    const auto found = MaskImages.find(key);
    if (found != MaskImages.end()) return found->second;
    int32_t handle = -1;
    if (resolved) {
        ReportPathTooLong(resolved->c_str());
        handle = kit::LoadMask(*resolved);
    }
    // Failures are stored as -1 too, so a missing file is reported once per key rather than on
    // every show.
    MaskImages[key] = handle;
    if (handle == -1) {
        ReportError(true, TranslateText(u"■LoadGraphic error:以下のファイルが見つかりません"), key,
                    TranslateText(u"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
    }
    return handle;
}

void MaskState::DrawAt(int32_t x, int32_t y, int32_t mode, int32_t handle, const std::string& name) {
    // Modes other than 0 and 1 are neither drawn nor recorded.
    if (mode != 0 && mode != 1) return;
    kit::DrawMask(x, y, handle, mode);
    RecordOp(1, x, y, mode, name);
}

void MaskState::ShowMask(int32_t x, int32_t y, int32_t mode, int32_t centred, const std::string& name) {
    CreateScreen();
    const int32_t handle = MaskHandle(name);
    // Game pixels become drawing pixels here; a ScreenScale below 1 counts as 1. Example: x 100,
    // scale 2, centred, mask 60 wide: dx = 200 - 30 = 170.
    const int32_t scale = std::max(1, ScreenScale);
    int64_t dx = int64_t{x} * scale;
    int64_t dy = int64_t{y} * scale;
    if (centred == 1) {
        int w = 0, h = 0;
        kit::GetMaskSize(&w, &h, handle);
        dx -= w / 2;
        dy -= h / 2;
    }
    // The lower bound of -9998 keeps a recorded x above kFillMarker (-9999), so RestoreMasks never
    // mistakes a draw for a fill.
    dx = std::clamp<int64_t>(dx, -9998, INT32_MAX);
    dy = std::clamp<int64_t>(dy, INT32_MIN, INT32_MAX);
    DrawAt(static_cast<int32_t>(dx), static_cast<int32_t>(dy), mode, handle, name);
}

void MaskState::DeleteAllMasks() {
    for (const auto& [path, handle] : MaskImages) {
        if (handle != -1) kit::DeleteGraph(handle);
    }
    MaskImages.clear();
    // Only an existing screen is cleared; recording a fill of 0 drops the draws whose images were
    // just deleted.
    if (MaskScreenInUse == 1) {
        kit::FillMaskScreen(0);
        RecordOp(-1, -1, -1, 0, "");
    }
}

void MaskState::RestoreMasks() {
    // Recording is off during the replay, and the handle map is emptied so that each MaskHandle
    // call below loads its image anew.
    Recording = 0;
    MaskImages.clear();
    kit::DeleteMaskScreen();
    kit::InitMask();
    MaskScreenInUse = 0;
    kit::CreateMaskScreen();
    MaskScreenInUse = 1;
    // Entries are replayed in their recorded order; a fill entry carries its value in the third
    // element.
    for (size_t i = 0; i < RecordedOps.size(); ++i) {
        const auto& op = RecordedOps[i];
        if (op[0] == kFillMarker) {
            kit::FillMaskScreen(op[2]);
        } else {
            DrawAt(op[0], op[1], op[2], MaskHandle(i < RecordedNames.size() ? RecordedNames[i] : std::string()),
                   RecordedNames[i]);
        }
    }
    // Recording is only turned back on after the whole record has been replayed.
    Recording = 1;
}

void SetMaskUse(int32_t use) {
    // Before the mask screen exists, every value is ignored.
    if (Masks.MaskScreenInUse == 0) return;
    if (use == 1) {
        kit::SetUseMaskScreenFlag(1);
    } else if (use == 0 || use == -1) {
        kit::SetUseMaskScreenFlag(0);
    }
}

// GCC's init_priority makes the construction order of this global follow kConstructMasks relative
// to other globals.
[[gnu::init_priority(kConstructMasks)]] MaskState Masks;
