/*
 * Draws the map's background or fog as one image wrapped across the screen, with positions kept in
 * eighths of a pixel. Its settings are references into the system and run state, chosen by fog_.
 * Each Draw first reloads: by name when the reload flag is set, or by number when loadedId differs
 * from the current number. It then draws from the shift that Update computes. A failed load is
 * reported without being retried every frame.
 */
#include "map/map_background.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "common/text.h"
#include "common/text_markers.h"
#include "display/image_cache.h"
#include "gamedata/database.h"
#include "map/game_map.h"
#include "map/tilemap_renderer.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "state/run_state.h"
#include "state/system_state.h"


namespace {

// Remainder in 0 .. m-1 even for a negative a: -3 mod 8 is 5; an m of 0 or less gives 0.
int64_t FloorMod(int64_t a, int64_t m) {
    if (m <= 0) return 0;
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

}  // namespace

// Each accessor returns a reference, so a write through it changes the stored setting itself.
int32_t& MapDistantImage::Id() const { return fog_ ? CurrentSystemState.FogNumber : CurrentSystemState.BackgroundNumber; }
std::string& MapDistantImage::FileText() const {
    return fog_ ? CurrentSystemState.FogGraphic : CurrentSystemState.BackgroundGraphic;
}
int32_t& MapDistantImage::SpeedX() const { return fog_ ? CurrentSystemState.FogSpeedX : CurrentSystemState.BackgroundSpeedX; }
int32_t& MapDistantImage::SpeedY() const { return fog_ ? CurrentSystemState.FogSpeedY : CurrentSystemState.BackgroundSpeedY; }
int32_t& MapDistantImage::Parallax() const { return fog_ ? CurrentSystemState.FogParallax : CurrentSystemState.BackgroundParallax; }
uint8_t& MapDistantImage::ReloadFlag() const {
    return fog_ ? CurrentRun.FogReloadRequest : CurrentRun.BackgroundReloadRequest;
}

// An out-of-range cache index, or an entry without handles, gives -1, which Draw treats as no
// image.
int MapDistantImage::Handle() const {
    if (cacheIndex < 0 || cacheIndex >= static_cast<int32_t>(Images.ImageHandles.size())) return -1;
    const std::vector<int32_t>& handles = Images.ImageHandles[static_cast<size_t>(cacheIndex)];
    return handles.empty() ? -1 : handles[0];
}

void MapDistantImage::LoadImage() {
    shiftX = shiftY = travelX = travelY = 0;
    cacheIndex = -1;
    width = height = 2;
    const int32_t id = Id();
    if (id == -1) {
        FileText().clear();
        loadedId = id;
        return;
    }
    std::string name;
    if (id == -2) {
        name = MarkersToEscapeText(FileText());
    } else if (id >= 0) {
        // A numbered image takes its name and speeds from items 0 to 2 of row id of type 13, and
        // its parallax from item 3 only when that item exists.
        SystemDatabase.GetString(name, 13, id, 0);
        SpeedX() = SystemDatabase.GetNumber(13, id, 1);
        SpeedY() = SystemDatabase.GetNumber(13, id, 2);
        if (SystemDatabase.Types.size() > 13 && SystemDatabase.GetItemCount(13) >= 4) {
            Parallax() = SystemDatabase.GetNumber(13, id, 3);
        }
    }
    if (!name.empty()) {
        if (!LoadImageCached(1, 1, 0, name)) {
            ReportError(true,
                        FormatText(TranslateText(fog_ ? u"フォグ画像%d番に変更されましたが、画像がありません！"
                                                      : u"遠景画像%d番に変更されましたが、画像がありません！"),
                                   id),
                        name, "");
            FileText().clear();
            // Recording the id even on failure keeps Draw from retrying the load and reporting
            // again each frame.
            loadedId = id;
            return;
        }
        cacheIndex = CachedImageIndex(name);
        kit::GetGraphSize(Handle(), &width, &height);
        FileText() = name;
    }
    loadedId = id;
    if (Handle() > 0) Update();
}

void MapDistantImage::LoadByName() {
    // Cleared first, so a failed load is not retried until it is requested again.
    ReloadFlag() = 0;
    std::string text = FileText();
    std::string name;
    // One line is the whole name. More lines give the name, then speed x, speed y and parallax,
    // each from its line's leading integer, with the parallax clamped to -999 .. 999; for example
    // the lines sky.png, 8, 0, 4.
    if (text.find('\n') == std::string::npos) {
        name = MarkersToEscapeText(text);
    } else {
        text = ReplaceAll(text, "\r", "");
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t lf = text.find('\n'); ; lf = text.find('\n', start)) {
            lines.push_back(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
            if (lf == std::string::npos) break;
            start = lf + 1;
        }
        name = MarkersToEscapeText(lines[0]);
        if (lines.size() > 1) SpeedX() = LeadingInt32(lines[1], LeadingBlanks::kSpaceAndTab);
        if (lines.size() > 2) SpeedY() = LeadingInt32(lines[2], LeadingBlanks::kSpaceAndTab);
        if (lines.size() > 3) Parallax() = std::clamp(LeadingInt32(lines[3], LeadingBlanks::kSpaceAndTab), -999, 999);
    }
    if (name.empty()) {
        Id() = -1;
        return;
    }
    if (!LoadImageCached(1, 1, 0, name)) {
        ReportError(true,
                    TranslateText(fog_ ? u"フォグ画像が変更されましたが、以下の画像はありません！"
                                       : u"遠景画像が変更されましたが、以下の画像はありません！"),
                    name, "");
        cacheIndex = -1;
        return;
    }
    cacheIndex = CachedImageIndex(name);
    kit::GetGraphSize(Handle(), &width, &height);
    const int32_t scale = std::max(1, ScreenScale);
    if (width < ScreenWidth / scale || height < ScreenHeight / scale) {
        ReportError(true,
                    FormatText(TranslateText(fog_ ? u"変更されたフォグ画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)"
                                                  : u"変更された遠景画像が、１画面以上のサイズになっていません！ > 横%d 縦%d (必須 %dx%d以上)"),
                               width, height, ScreenWidth / scale, ScreenHeight / scale),
                    name, TranslateText(u"このままでは正常に表示されません、画像のサイズを１画面分に増やしてください"));
    }
    shiftX = shiftY = travelX = travelY = 0;
    // Both are set to -2 so that Draw does not call LoadImage, which would read the whole text as
    // one name.
    Id() = -2;
    loadedId = -2;
}

void MapDistantImage::Update() {
    if (Id() == -1 || Handle() <= 0) return;
    const int64_t W = int64_t{width} * 8;
    const int64_t H = int64_t{height} * 8;
    const int64_t ticks = std::max(1, TicksPerFrame);
    int64_t tx = travelX;
    int64_t ty = travelY;
    // The fog's speed is divided by the ticks per frame, the background's multiplied, and a whole
    // turn is added. Example: width 100 (W 800), travel 0, speed 10, one tick, no parallax or
    // shake. Then x = 810, the turn-off takes 1600 and leaves travelX at -790, and shiftX = 1610
    // mod 800 = 10; the next frame gives shiftX 20.
    if (fog_) {
        tx += SpeedX() / ticks + W;
        ty += SpeedY() / ticks + H;
    } else {
        tx += int64_t{SpeedX()} * ticks + W;
        ty += int64_t{SpeedY()} * ticks + H;
    }
    const int32_t parallax = Parallax();
    // The scroll times -2 over the parallax, truncated toward zero: scroll 100 with parallax 4
    // gives -50; a parallax of 0 ignores the scroll.
    const int64_t px = parallax != 0 ? (-2 * int64_t{CurrentMap.ScrollX}) / parallax : 0;
    const int64_t py = parallax != 0 ? (-2 * int64_t{CurrentMap.ScrollY}) / parallax : 0;
    const int64_t x = tx + px + CurrentMap.shakeOffsetX;
    const int64_t y = ty + py + CurrentMap.shakeOffsetY;
    // The travel stays bounded: whole turns of the image are taken off.
    if (W > 0 && x + W > W) tx -= (x + W) / W * W;
    if (H > 0 && y + H > H) ty -= (y + H) / H * H;
    travelX = static_cast<int32_t>(std::clamp<int64_t>(tx, INT32_MIN, INT32_MAX));
    travelY = static_cast<int32_t>(std::clamp<int64_t>(ty, INT32_MIN, INT32_MAX));
    // A non-negative remainder also for a large scroll jump with parallax.
    shiftX = static_cast<int32_t>(FloorMod(x + W, W));
    shiftY = static_cast<int32_t>(FloorMod(y + H, H));
}

void MapDistantImage::Draw() {
    if (ReloadFlag() != 0) LoadByName();
    if (loadedId != Id()) LoadImage();
    const int handle = Handle();
    if (Id() == -1 || handle <= 0) return;
    // Soft mode caps the opacity at 254 and draws the background with alpha at 254.
    const int soft = SoftModeFlag == 1 ? 1 : 0;
    if (fog_) {
        const int p = std::clamp(CurrentSystemState.FogOpacity, 0, 255 - soft);
        const int mode = CurrentSystemState.FogBlendMode;
        kit::SetDrawBlendMode(mode <= 0   ? kit::kBlendModeAlpha
                              : mode == 1 ? kit::kBlendModeAdd
                              : mode == 2 ? kit::kBlendModeSub
                                          : kit::kBlendModeMul,
                              p);
    } else if (soft == 0) {
        kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    } else {
        kit::SetDrawBlendMode(kit::kBlendModeAlpha, 254);
    }
    const int trans = fog_ ? 1 : 0;
    const int32_t scale = std::max(1, ScreenScale);
    const int32_t zoom = CurrentMap.zoom;
    int32_t ex = shiftX;
    int32_t ey = shiftY;
    const bool plain = zoom * scale == 100;
    // Zoomed or scaled drawing rounds the shift to whole pixels, halves up: 13 eighths becomes 16.
    if (!plain) {
        if (ex % 8 >= 4) ex = ex / 8 * 8 + 8;
        if (ey % 8 >= 4) ey = ey / 8 * 8 + 8;
    }
    const int32_t sx = std::min(ex / 8, width);
    const int32_t sy = std::min(ey / 8, height);
    const int32_t w = width;
    const int32_t h = height;
    // The image is cut at (w - sx, h - sy) and its parts swapped, so one copy is drawn shifted by
    // (sx, sy) with wrap-around. With w 320 and sx 16, source 0 .. 304 lands at 16 and source 304
    // .. 320 at 0. Empty parts are skipped.
    struct Piece {
        int32_t srcX, srcY, pw, ph, dx, dy;
    } pieces[4] = {
        {0, 0, w - sx, h - sy, sx, sy},
        {w - sx, h - sy, sx, sy, 0, 0},
        {w - sx, 0, sx, h - sy, 0, sy},
        {0, h - sy, w - sx, sy, sx, 0},
    };
    for (const Piece& piece : pieces) {
        if (piece.pw <= 0 || piece.ph <= 0) continue;
        if (plain) {
            kit::DrawRectGraph(piece.dx, piece.dy, piece.srcX, piece.srcY, piece.pw, piece.ph, handle, trans);
            continue;
        }
        // Points are scaled, then stretched about the view: zoom 200, scale 1 and viewX 160 map 0
        // to -160 and 320 to 480.
        auto mapX = [&](int64_t p) {
            return static_cast<int>(scale * p + (p - CurrentMap.viewX) * (zoom - 100) * scale / 100);
        };
        auto mapY = [&](int64_t p) {
            return static_cast<int>(scale * p + (p - CurrentMap.viewY) * (zoom - 100) * scale / 100);
        };
        // The part's temporary sub-image is drawn stretched, then deleted in the same frame.
        const int cut = kit::DerivationGraph(piece.srcX, piece.srcY, piece.pw, piece.ph, handle);
        if (cut <= 0) continue;
        kit::DrawExtendGraph(mapX(piece.dx), mapY(piece.dy), mapX(piece.dx + piece.pw), mapY(piece.dy + piece.ph), cut,
                             trans);
        kit::DeleteGraph(cut);
    }
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
}
