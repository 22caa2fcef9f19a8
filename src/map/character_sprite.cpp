/*
 * Draws one map character per frame. Each call resolves the hero, a follower or a map event from
 * the sprite's target kind and index. When the character's graphic fields change, the sprite
 * reloads its chip, shadow and overlay images through the image cache. It then picks a cell from
 * direction and pattern, places it with zoom and map shake, and draws it with blend, opacity, bush
 * cut, a shadow and flash or pulse colour passes. Load runs at construction and at the start of
 * every UpdateAndDraw. The fields it sets (kind_, columns_, cell sizes, image indexes) drive the
 * cell choice and drawing that follow, and it writes cell sizes and the loaded shadow number back
 * onto the character.
 */
#include "map/character_sprite.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/frame_call_log.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "display/image_cache.h"
#include "display/mask_state.h"
#include "gamedata/database.h"
#include "gamedata/game_info.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "map/tilemap_renderer.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

// Game settings byte read by Patterns(). Its value, floored at 1, drives the column counts of chip
// and shadow sheets.
constexpr int kPatternByte = 7;
// Shadows are loaded and drawn only while this settings byte equals 1.
constexpr int kShadowByte = 5;

// The floor of 1 keeps shadowColumns_, which divides the shadow sheet's width, from ever being
// zero.
int32_t Patterns() { return std::max<int32_t>(1, CurrentGameInfo.SettingByte(kPatternByte)); }

// Returns the cached handle list for an image index, or null for any index outside the cache, such
// as the -1 that means nothing is loaded.
const std::vector<int32_t>* ImageAt(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(Images.ImageHandles.size())) return nullptr;
    return &Images.ImageHandles[static_cast<size_t>(index)];
}

// Handle 0 of a list is measured as the whole image; the divided cells follow from index 1. Both
// sizes stay 0 when there is no image or the list is empty.
void ImageSize(int32_t index, int& w, int& h) {
    w = h = 0;
    const std::vector<int32_t>* handles = ImageAt(index);
    if (handles != nullptr && !handles->empty()) kit::GetGraphSize((*handles)[0], &w, &h);
}

// Worked example with 3 patterns: kind 1 gives 8 columns with eight directions and 4 without. Kind
// 2 gives 12 or 6, other kinds give 6 or 3, and kind -1 (a single undivided image) always gives 1.
int32_t ColumnsFor(int32_t kind, const Game_Character& c) {
    const int32_t p = Patterns();
    int32_t n = kind == 1 ? 2 * p + 2 : kind == 2 ? 4 * p : 2 * p;
    if (c.eightDirections == 0) n /= 2;
    return kind == -1 ? 1 : std::max(1, n);
}

// One colour channel's change of the flash and pulse: packed component v is colour + 100.
int32_t ChannelDelta(int32_t packedFlash, int32_t packedPulse, int shift, int64_t wf, int64_t wp) {
    // Each channel is one byte of the packed colour minus 100, so a byte of 0..255 gives
    // -100..155. The weights wf and wp are in thousandths. For example, fv = 100 with wf = 500
    // gives 255 × 50 / 100 = 127.
    const int64_t fv = ((packedFlash >> shift) & 0xFF) - 100;
    const int64_t pv = ((packedPulse >> shift) & 0xFF) - 100;
    // int(2.55 x t) for integer t, without the rounding of 2.55 as a double.
    return static_cast<int32_t>(255 * (wp * pv / 1000) / 100 + 255 * (wf * fv / 1000) / 100);
}

}  // namespace

// Loads at once so that Frame, Columns and Failed reflect the character right after construction.
// If the character does not exist, Load returns early and the defaults stay.
CharacterSprite::CharacterSprite(Target target, int32_t index) : target_(target), index_(index) { LoadChip(); }

// Resolved on every call. The Follower index is checked against kFollowerCount and the Event index
// against the current event list, so a stale index yields null rather than a dangling reference.
Game_Character* CharacterSprite::Character() const {
    switch (target_) {
        case Target::Hero: return &Player;
        case Target::Follower:
            return index_ >= 0 && index_ < Game_Player::kFollowerCount ? &Player.Followers[static_cast<size_t>(index_)]
                                                                       : nullptr;
        case Target::Event:
            return index_ >= 0 && index_ < static_cast<int32_t>(CurrentMap.Events.size())
                       ? &CurrentMap.Events[static_cast<size_t>(index_)]
                       : nullptr;
        default: return nullptr;
    }
}

// The cell count is the handle count minus the whole-image entry at index 0, and 0 when no image
// is loaded.
int32_t CharacterSprite::ChipCellCount() const {
    const std::vector<int32_t>* handles = ImageAt(imageIndex_);
    return handles == nullptr ? 0 : static_cast<int32_t>(handles->size()) - 1;
}

void CharacterSprite::LoadChip() {
    LogFrameCall("CharacterSprite::LoadChip");
    Load();
}

void CharacterSprite::Load() {
    Game_Character* character = Character();
    if (character == nullptr) return;
    Game_Character& c = *character;
    // A pending reload request forces every sprite that loads while it is set to reload its chip
    // and all its overlays. This function only reads the request.
    const bool graphicsChanged = CurrentRun.ChipReloadRequest != 0;
    // The graphic is reloaded when the tile, name or kind differs from what the last reload
    // stored.
    const bool reload = graphicsChanged || c.tileGraphic != loadedTile_ || c.graphicName != loadedName_ ||
                        c.graphicKind != kind_;
    // The previous kind is kept so that a change of layout reloads every overlay below, not only
    // overlays whose names changed.
    const int32_t kindBefore = kind_;
    if (reload) {
        loadedTile_ = c.tileGraphic;
        loadedName_ = c.graphicName;
        // Cleared on each reload, so a graphic that failed before can draw again once it loads.
        failed_ = 0;
        // A negative tileGraphic means a chip image by name. Otherwise the character shows one
        // tile of the map's base image.
        if (c.tileGraphic < 0) {
            kind_ = 0;
            columns_ = ColumnsFor(0, c);
            imageIndex_ = -1;
            cellWidth_ = cellHeight_ = 0;
            if (!c.graphicName.empty()) {
                kind_ = c.graphicKind;
                columns_ = ColumnsFor(kind_, c);
                // Kind -1 is cached as one undivided cell. Every other kind is divided into
                // columns_ × 4 cells, one row per facing group.
                const bool loaded = kind_ == -1 ? LoadImageCached(1, 1, 0, c.graphicName)
                                                : LoadImageCached(columns_, 4, 0, c.graphicName);
                // A failed load returns before cell sizes, shadow and overlays are set.
                // UpdateAndDraw then skips the character until a later reload succeeds.
                if (!loaded) {
                    failed_ = 1;
                    return;
                }
                imageIndex_ = CachedImageIndex(c.graphicName);
                int w = 0, h = 0;
                ImageSize(imageIndex_, w, h);
                // For example, a 288 × 256 sheet with 6 columns gives cells of 48 × 64.
                cellWidth_ = kind_ == -1 ? w : w / columns_;
                cellHeight_ = kind_ == -1 ? h : h / 4;
            } else {
                shadowIndex_ = -1;
            }
        } else {
            imageIndex_ = -1;
            // The base image is divided into TileSize squares. Cell 1 is the first tile because
            // handle 0 is the whole image, so the frame is tileGraphic + 1, which makes tile 0
            // frame 1.
            if (TileSize > 0 && LoadImageCached(TileSize, TileSize, 1, CurrentMap.baseImageName)) {
                imageIndex_ = CachedImageIndex(CurrentMap.baseImageName);
            }
            frame_ = c.tileGraphic + 1;
            cellWidth_ = cellHeight_ = TileSize;
            columns_ = 8;
        }
        // The cell is later drawn centred on the screen X, with its bottom edge on the screen Y.
        halfWidth_ = cellWidth_ / 2;
        height_ = cellHeight_;
        // Cell sizes are written back onto the character for code that reads them there.
        c.cellWidth = cellWidth_;
        c.cellHeight = cellHeight_;
    }

    // Shadow.
    if (c.tileGraphic >= 0) {
        // Tile graphics never get a shadow. Setting loadedShadow to -1 ensures that the number
        // check below differs again once a chip is shown.
        shadowIndex_ = -1;
        c.loadedShadow = -1;
    } else {
        // The shadow number is the first extra setting, or 0 when the character has none.
        const int32_t number = c.extraSettings.empty() ? 0 : c.extraSettings[0];
        // The shadow reloads with the graphic, or when only the shadow number changed on a
        // character that has a chip name.
        if (reload || (number != c.loadedShadow && !c.graphicName.empty())) {
            c.loadedShadow = static_cast<int16_t>(number);
            shadowColumns_ = c.eightDirections != 0 ? 2 * Patterns() : Patterns();
            shadowIndex_ = -1;
            // A shadow number the system database has no row for gives no shadow.
            if (number != 255 && CurrentGameInfo.SettingByte(kShadowByte) == 1 && number >= 0 &&
                number < SystemDatabase.GetDataCount(9)) {
                std::string file;
                // The shadow's file name is field 0 of that database row. An empty name or a
                // failed load leaves the character with no shadow.
                SystemDatabase.GetString(file, 9, number, 0);
                if (!file.empty() && LoadImageCached(shadowColumns_, 4, 0, file)) {
                    shadowIndex_ = CachedImageIndex(file);
                    int w = 0, h = 0;
                    ImageSize(shadowIndex_, w, h);
                    // For example, a 192 × 128 shadow sheet with 6 columns gives a half width of
                    // 16 and a cell height of 32.
                    shadowHalfWidth_ = w / shadowColumns_ / 2;
                    shadowHeight_ = h / 4;
                }
            }
        }
    }

    if (c.overlaysChanged != 0) {
        // Overlays are revisited only when the character flags them as changed. All of them are
        // reloaded when the base layout changed, a reload was forced, or the overlay count
        // differs, because stored names and size checks no longer hold.
        LoadOverlays(c, kind_ != kindBefore || graphicsChanged || c.overlayNames.size() != overlayNames_.size());
    }
}

void CharacterSprite::LoadOverlays(Game_Character& c, bool reloadAll) {
    // The parallel per-overlay vectors track the character's overlay count. New slots start with
    // no image, so unchanged names keep their loaded data unless reloadAll is set.
    const size_t count = c.overlayNames.size();
    overlayIndexes_.resize(count, -1);
    overlayNames_.resize(count);
    overlayHalfWidths_.resize(count, 0);
    overlayHeights_.resize(count, 0);
    overlayWidths_.resize(count, 0);
    overlayCellHeights_.resize(count, 0);
    for (size_t i = 0; i < count; ++i) {
        if (!reloadAll && overlayNames_[i] == c.overlayNames[i]) continue;
        overlayNames_[i] = c.overlayNames[i];
        overlayIndexes_[i] = -1;
        const std::string& name = overlayNames_[i];
        if (name.empty()) continue;
        // Overlays cannot sit on a tile graphic. The name is cleared on both the character and the
        // sprite, so the error is reported once and the slot stays empty.
        if (c.tileGraphic >= 0) {
            ReportError(true, TranslateText(u"タイル画像には重ねキャラチップは使えません！"), name, EventLocationText());
            c.overlayNames[i].clear();
            overlayNames_[i].clear();
            continue;
        }
        // The overlay is divided exactly like the base chip, so cell k of an overlay lines up with
        // cell k of the base.
        const bool loaded = kind_ == -1 ? LoadImageCached(1, 1, 0, name) : LoadImageCached(columns_, 4, 0, name);
        if (!loaded) {
            // A failed overlay load marks the whole sprite failed, and nothing is drawn until the
            // next reload clears the mark.
            failed_ = 1;
            continue;
        }
        const int32_t index = CachedImageIndex(name);
        int w = 0, h = 0;
        ImageSize(index, w, h);
        // A divided overlay must match the base sheet exactly, for example 6 × 48 = 288 wide and 4
        // × 64 = 256 tall. A mismatch is reported and the overlay is dropped.
        if (kind_ != -1 && (w != columns_ * cellWidth_ || h != 4 * cellHeight_)) {
            ReportError(true,
                        FormatText(TranslateText(u"重ねキャラチップのサイズがベースと異なります！ > 横%d 縦%d (ベース %d x %d)"), w,
                                   h, columns_ * cellWidth_, 4 * cellHeight_),
                        name, EventLocationText());
            c.overlayNames[i].clear();
            overlayNames_[i].clear();
            continue;
        }
        const int32_t cw = kind_ == -1 ? w : w / columns_;
        const int32_t ch = kind_ == -1 ? h : h / 4;
        overlayIndexes_[i] = index;
        overlayWidths_[i] = cw;
        overlayCellHeights_[i] = ch;
        overlayHalfWidths_[i] = cw / 2;
        overlayHeights_[i] = ch;
    }
    // Clearing the flag makes later Loads skip overlays until the character changes them again.
    c.overlaysChanged = 0;
}

void CharacterSprite::DrawCell(int handle, int cellW, int cellH, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               bool inBush, int32_t cutPixels, int bushMode, int bushParam, int mode, int param) const {
    const int32_t scale = std::max(1, ScreenScale);
    // When zoom is 100, the screen scale is 1 and the target rectangle equals the cell, the cell
    // is copied pixel for pixel. Every other case stretches the rectangle multiplied by
    // ScreenScale.
    const bool plain = CurrentMap.zoom == 100 && scale == 1 && x2 - x1 == cellW && y2 - y1 == cellH;
    auto place = [&](int h, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        if (plain) {
            kit::DrawGraph(ax, ay, h, 1);
        } else {
            kit::DrawExtendGraph(ax * scale, ay * scale, bx * scale, by * scale, h, 1);
        }
    };
    if (!inBush) {
        kit::SetDrawBlendMode(mode, param);
        place(handle, x1, y1, x2, y2);
        return;
    }
    if (cellH <= cutPixels) {
        // A cell shorter than the cut: all of it is the lower part.
        kit::SetDrawBlendMode(mode, param);
        place(handle, x1, y1, x2, y2);
        return;
    }
    // The bottom cutPixels rows form the lower part. For example, a 64 px cell with a 16 px cut
    // over a zoomed rectangle 128 px tall splits at y1 + 128 × 48 / 64 = y1 + 96. The int64
    // product avoids overflow.
    const int32_t upperH = cellH - cutPixels;
    const int32_t splitY = y1 + static_cast<int32_t>(int64_t{y2 - y1} * upperH / cellH);
    // Both parts are derived as temporary sub-images. The upper part uses the bush blend, the
    // lower part the caller's mode and parameter, and both are deleted once drawn.
    const int upper = kit::DerivationGraph(0, 0, cellW, upperH, handle);
    const int lower = kit::DerivationGraph(0, upperH, cellW, cutPixels, handle);
    kit::SetDrawBlendMode(bushMode, bushParam);
    if (upper > 0) place(upper, x1, y1, x2, splitY);
    kit::SetDrawBlendMode(mode, param);
    if (lower > 0) place(lower, x1, splitY, x2, y2);
    kit::DeleteGraph(upper);
    kit::DeleteGraph(lower);
}

void CharacterSprite::UpdateAndDraw() {
    Game_Character* character = Character();
    // The log string, which includes the character's address, is built only while frame-call
    // logging is active.
    if (FrameCallLog != nullptr) {
        const std::string entry = "CharacterSprite::UpdateAndDraw " + std::to_string(reinterpret_cast<uintptr_t>(character));
        LogFrameCall(entry.c_str());
    }
    // No character, or no map loaded (MapId < 0), means nothing is drawn.
    if (character == nullptr || CurrentMap.MapId < 0) return;
    // Loading each frame makes graphic changes take effect at the next draw.
    Load();
    if (failed_ != 0) return;
    Game_Character& c = *character;
    SetMaskUse(c.masked);
    // While the character is busy or always animates, kinds 1 and 2 use their walking columns
    // instead of the standing cell.
    const bool animating = c.IsBusy() || c.alwaysAnimate == 1;

    // The cell.
    if (c.tileGraphic < 0) {
        if (kind_ == -1) {
            frame_ = 1;
        } else {
            const int32_t n = columns_;
            const int32_t p = Patterns();
            const int32_t d = c.direction;
            const bool diagonal = c.eightDirections != 0 && (d == 1 || d == 3 || d == 7 || d == 9);
            if (diagonal) {
                // Diagonal rows are 1→0, 3→1, 7→2, 9→3, and their cells start halfway along the
                // row. For example, kind 0 with 6 columns, d = 9 and pattern 1 gives frame 6×3 + 3
                // + 1 + 1 = 23.
                const int32_t r = d == 1 ? 0 : d == 3 ? 1 : d == 7 ? 2 : 3;
                if (kind_ == 1) frame_ = n * r + n / 2 + (animating ? c.pattern + 2 : 1);
                else if (kind_ == 2) frame_ = (animating ? n / 4 : 0) + c.pattern + n * r + n / 2 + 1;
                else frame_ = n * r + n / 2 + c.pattern + 1;
            } else {
                // Straight rows are 2→0, 4→1, 6→2, 8→3. For example, kind 0 with 6 columns, d = 6
                // and pattern 1 gives frame 1 + 12 + 1 = 14. Kind 1 shows column 0 while idle and
                // walks from column 1.
                const int32_t r = std::clamp((d - 2) / 2, 0, 3);
                if (kind_ == 1) frame_ = (animating ? c.pattern + 2 : 1) + r * n;
                else if (kind_ == 2) frame_ = (animating ? (c.eightDirections != 0 ? p : n / 2) : 0) + c.pattern + r * n + 1;
                else frame_ = c.pattern + r * n + 1;
            }
            const int32_t sr = diagonal ? (d == 1 ? 0 : d == 3 ? 1 : d == 7 ? 2 : 3) : std::clamp((d - 2) / 2, 0, 3);
            // The shadow uses the same row rule on its own sheet, with diagonal cells starting
            // halfway along. For example, 6 shadow columns, d = 2 and pattern 0 give shadow cell
            // 1.
            shadowFrame_ = c.pattern + sr * shadowColumns_ + 1 + (diagonal ? shadowColumns_ / 2 : 0);
        }
        // A fixed cell from 1 up to the last cell overrides the computed frame. Out-of-range
        // values are ignored.
        if (c.fixedCell >= 1 && c.fixedCell < ChipCellCount()) frame_ = c.fixedCell;
    }

    // Map shake moves the drawn position and the sort key together, so draw order follows the
    // shaken ground line.
    screenX_ = c.GetScreenX(true) + CurrentMap.shakeOffsetX;
    screenY_ = c.GetScreenY(true) + CurrentMap.shakeOffsetY;
    sortY_ = c.GetSortY() + CurrentMap.shakeOffsetY;
    priority_ = c.onTop != 0 ? 999 : 0;

    // Opacity with the running offset transition, clamped to what can be drawn.
    int64_t o = std::min<int64_t>(c.opacity, 255 - (SoftModeFlag == 1 ? 1 : 0));
    // The offset eases from its start to its target as opacityOffsetLeft counts down. For example,
    // start 0, target -100, length 20 and 5 left give -100 + 25 = -75, and the length is floored
    // at 1.
    o += c.opacityOffsetTarget -
         int64_t{c.opacityOffsetTarget - c.opacityOffsetStart} * c.opacityOffsetLeft / std::max(1, c.opacityOffsetLength);
    opacity_ = static_cast<int32_t>(std::clamp<int64_t>(o, 0, 255));
    blend_ = c.blend;
    // A fully transparent character draws nothing, including its shadow.
    if (opacity_ <= 0) return;

    // The bush cut applies only on a bush cell, while not mid-jump and not raised. In that case
    // the lower part is drawn at a third of the opacity.
    const bool inBush = CurrentMap.IsBushAt(c.x, c.y) && c.jumpLeft <= 0 && c.altitude < 1;
    const int q = inBush ? 3 : 1;
    int mode = kit::kBlendModeAlpha;
    int param = opacity_ / q;
    switch (blend_) {
        case 1: mode = kit::kBlendModeAdd; break;
        case 2: mode = kit::kBlendModeSub; break;
        case 3: mode = kit::kBlendModeMulA; break;
        default:
            // An opaque character with normal blend, outside a bush, is drawn with no blending at
            // all.
            if (opacity_ == 255 && !inBush) {
                mode = kit::kBlendModeNoBlend;
                param = 255;
            }
            break;
    }
    // The upper part of a cut cell: the character's blend at its full opacity.
    const int bushMode = blend_ == 1 ? kit::kBlendModeAdd : blend_ == 2 ? kit::kBlendModeSub
                                                          : blend_ == 3 ? kit::kBlendModeMul : kit::kBlendModeAlpha;

    const std::vector<int32_t>* handles = ImageAt(imageIndex_);
    // A frame outside the handle list draws nothing. Index 0, the whole image, is never drawn as a
    // cell.
    if (handles == nullptr || frame_ < 1 || frame_ >= static_cast<int32_t>(handles->size())) return;

    const int32_t z = CurrentMap.zoom;
    const int32_t vx = CurrentMap.viewX;
    const int32_t vy = CurrentMap.viewY;
    // Zoom scales distances from the view point. For example, z = 200, viewX = 160 and screenX =
    // 200 give X = 200 + 100 × 40 / 100 = 240.
    const int32_t X = screenX_ + (z - 100) * (screenX_ - vx) / 100;
    int32_t Y = screenY_ + (z - 100) * (screenY_ - vy) / 100;
    int32_t G = sortY_ + (z - 100) * (sortY_ - vy) / 100;
    auto zoomed = [z](int32_t size) { return static_cast<int32_t>(int64_t{size} * z / 100); };
    const int32_t hw = zoomed(halfWidth_);
    const int32_t h = zoomed(height_);
    const int32_t cw = zoomed(cellWidth_);
    const int32_t ch = zoomed(cellHeight_);
    const int32_t scale = std::max(1, ScreenScale);
    const int32_t W = ScreenWidth / scale;
    const int32_t H = ScreenHeight / scale;
    // Culling uses a one-tile margin on the sides and bottom. The ground line may sit up to four
    // tiles above the top before the sprite is skipped.
    if (X + cw < -TileSize || X - cw > W + TileSize || G < -4 * TileSize || Y - ch > H + TileSize) return;
    // The system-wide character Y offset is added only after culling, so it moves the drawing but
    // not the visibility test.
    Y += CurrentSystemState.CharacterOffsetY;
    G += CurrentSystemState.CharacterOffsetY;

    // Colour effects.
    std::array<int32_t, 3> delta{};
    const bool effects = c.flashLeft >= 1 || c.pulsePeriod >= 1;
    if (effects) {
        // The flash weight is the share of flash time left in thousandths, so 10 of 20 frames left
        // gives 500. In pulse mode 1 the pulse weight falls from 1000 at phase 0; in other modes
        // it is |phase − period| / period.
        const int64_t wf = int64_t{c.flashLeft} * 1000 / std::max(1, c.flashLength);
        const int64_t period = std::max(1, c.pulsePeriod);
        const int64_t wp = c.pulsePeriod < 1 ? 0
                           : c.pulseMode == 1 ? int64_t{c.pulsePeriod - c.pulsePhase} * 1000 / period
                                              : std::llabs(int64_t{c.pulsePhase} - c.pulsePeriod) * 1000 / period;
        for (int ch3 = 0; ch3 < 3; ++ch3) {
            // Shifts 16, 8 and 0 take the channels from the packed colour's high byte down to its
            // low byte.
            delta[static_cast<size_t>(ch3)] = ChannelDelta(c.flashColour, c.pulseColour, 16 - 8 * ch3, wf, wp);
        }
        // Negative deltas darken the main pass by lowering the draw brightness per channel to 255
        // + delta.
        if (delta[0] < 0 || delta[1] < 0 || delta[2] < 0) {
            kit::SetDrawBright(255 + std::min(0, delta[0]), 255 + std::min(0, delta[1]), 255 + std::min(0, delta[2]));
        }
    }

    // Shadow: centred on X, its bottom edge on the ground line; a raised character's is smaller.
    if (shadowIndex_ != -1 && CurrentGameInfo.SettingByte(kShadowByte) == 1) {
        const std::vector<int32_t>* shadow = ImageAt(shadowIndex_);
        if (shadow != nullptr && shadow->size() > 1) {
            const int32_t cells = static_cast<int32_t>(shadow->size()) - 1;
            // The shadow frame is clamped into the shadow sheet, whose cell count can be smaller
            // than the frame computed above.
            shadowFrame_ = std::clamp(shadowFrame_, 1, cells);
            const int32_t a = std::max(0, c.altitude);
            int32_t sw = zoomed(shadowHalfWidth_);
            int32_t sh = zoomed(shadowHeight_);
            // Altitude shrinks the shadow: the half width loses a/4, capped at two fifths, and the
            // height loses a/8, capped at half. For example, sw = 16 and a = 40 give 16 − min(6,
            // 10) = 10.
            sw -= std::min(sw * 2 / 5, a / 4);
            sh -= std::min(sh / 2, a / 8);
            // The shadow is drawn before the body with the body's blend mode and parameter, so the
            // body covers it.
            kit::SetDrawBlendMode(mode, param);
            const int shadowCell = (*shadow)[static_cast<size_t>(shadowFrame_)];
            int cellW = 0, cellH = 0;
            kit::GetGraphSize(shadowCell, &cellW, &cellH);
            if (scale == 1 && 2 * sw == cellW && sh == cellH) {
                kit::DrawGraph(X - sw, G - sh, shadowCell, 1);  // unscaled: placed pixel for pixel
            } else {
                kit::DrawExtendGraph((X - sw) * scale, (G - sh) * scale, (X + sw) * scale, G * scale, shadowCell, 1);
            }
        }
    }

    // The bush cut is half a tile measured in unzoomed cell pixels. DrawCell maps it onto the
    // zoomed rectangle.
    const int32_t cut = TileSize / 2;
    // The base cell and every overlay share the ground line Y and are each centred on X by their
    // own half width. Overlays of kind -1 always use their single cell 1.
    auto drawAll = [&](int drawMode, int drawParam, int upperMode, int upperParam) {
        DrawCell((*handles)[static_cast<size_t>(frame_)], cellWidth_, cellHeight_, X - hw, Y - h, X - hw + cw, Y, inBush,
                 cut, upperMode, upperParam, drawMode, drawParam);
        for (size_t i = 0; i < overlayIndexes_.size(); ++i) {
            const std::vector<int32_t>* overlay = ImageAt(overlayIndexes_[i]);
            if (overlay == nullptr) continue;
            const int32_t cell = kind_ == -1 ? 1 : frame_;
            if (cell < 1 || cell >= static_cast<int32_t>(overlay->size())) continue;
            const int32_t ohw = zoomed(overlayHalfWidths_[i]);
            const int32_t oh = zoomed(overlayHeights_[i]);
            DrawCell((*overlay)[static_cast<size_t>(cell)], overlayWidths_[i], overlayCellHeights_[i], X - ohw, Y - oh,
                     X - ohw + zoomed(overlayWidths_[i]), Y, inBush, cut, upperMode, upperParam, drawMode, drawParam);
        }
    };
    drawAll(mode, param, bushMode, opacity_);

    if (effects) {
        // Positive deltas add a second additive pass of the same cells at brightness delta,
        // clamped to 0..255, which lightens the character toward the effect colour.
        if (delta[0] > 0 || delta[1] > 0 || delta[2] > 0) {
            kit::SetDrawBright(std::clamp(delta[0], 0, 255), std::clamp(delta[1], 0, 255), std::clamp(delta[2], 0, 255));
            drawAll(kit::kBlendModeAdd, 255, kit::kBlendModeAdd, 255);
        }
        CurrentSystemState.DrawScreenTone(false, false);
    }
    // The blend mode is reset so later draws do not inherit the character's blending.
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
}
