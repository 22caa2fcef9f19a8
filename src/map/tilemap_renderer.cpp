/*
 * Draws the map's three layers row by row, either from a base tileset plus up to 31 autotile
 * images or, in image mode, from one image per chip. Loading records image indices and frame
 * counts, and UpdateChipPriorities turns each chip's flags into a priority of 0 to 2. DrawLayers
 * and DrawImageLayers compute a cell window once into CurrentRun.RendererRows, then hand each row
 * to DrawRow or DrawImageRow. A chip is drawn only when its priority is at most the pass number.
 * drawnLayer_ keeps, per window cell, the highest layer drawn so far, so a later pass resumes
 * above it. Place scales and zooms each piece around the view point.
 */
#include "map/tilemap_renderer.h"

#include <algorithm>
#include <string>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/frame_call_log.h"
#include "common/globals.h"
#include "common/process_exit.h"
#include "common/report_error.h"
#include "display/image_cache.h"
#include "display/mask_state.h"
#include "gamedata/map_data.h"
#include "map/game_map.h"
#include "platform/render/draw.h"
#include "platform/render/graph.h"
#include "platform/render/mask.h"
#include "state/run_state.h"
#include "state/system_state.h"

// Non-owning. Each draw call sets it to the drawing renderer, and it is cleared when that renderer
// is destroyed or moved.
TilemapRenderer* ActiveTilemapRenderer = nullptr;

namespace {

// Cell values at or above this encode autotiles, as (k + 1) × 100000 plus a pattern.
constexpr int32_t kAutotileBase = 100000;

// 0x10 gives 2, otherwise 0x100 gives 1, otherwise 0. Example: flags 0x110 give 2.
int32_t Priority(int32_t flags) { return (flags & 0x10) != 0 ? 2 : (flags & 0x100) != 0 ? 1 : 0; }

const std::vector<int32_t>* ImageAt(int32_t index) {
    // Returns nullptr for -1 and other unloaded indices. The pointer points into
    // Images.ImageHandles, so it holds only until that vector grows.
    if (index < 0 || index >= static_cast<int32_t>(Images.ImageHandles.size())) return nullptr;
    return &Images.ImageHandles[static_cast<size_t>(index)];
}

// The cell (x, y) of layer `layer`, or kNoTile where the layer holds none.
int32_t CellAt(int layer, int32_t x, int32_t y) {
    // Same lookup as the passability helper, but it always reads CurrentMap.
    const auto& columns = CurrentMap.Data.layers[static_cast<size_t>(layer)];
    if (x < 0 || x >= static_cast<int32_t>(columns.size())) return MapData::kNoTile;
    const auto& column = columns[static_cast<size_t>(x)];
    if (y < 0 || y >= static_cast<int32_t>(column.size())) return MapData::kNoTile;
    return column[static_cast<size_t>(y)];
}

void LogDrawLayers(int pass, int row) {
    // The entry string is built only when a log is attached.
    if (FrameCallLog == nullptr) return;
    const std::string entry = "TilemapRenderer::DrawLayers(" + std::to_string(pass) + "," + std::to_string(row) + ")";
    LogFrameCall(entry.c_str());
}

}  // namespace

// -1 in drawnLayer_ means no layer is drawn yet, and -1 in imageIndex_ means no image is loaded.
// This constructor also loads images and priorities.
TilemapRenderer::TilemapRenderer() : drawnLayer_(static_cast<size_t>(kTable) * kTable, -1) {
    imageIndex_.fill(-1);
    UpdateChipPriorities();
}

// Skips loading, so chipPriority_ stays empty until UpdateChipPriorities runs.
TilemapRenderer::TilemapRenderer(Unloaded) : drawnLayer_(static_cast<size_t>(kTable) * kTable, -1) {
    imageIndex_.fill(-1);
}

TilemapRenderer::~TilemapRenderer() {
    if (ActiveTilemapRenderer == this) ActiveTilemapRenderer = nullptr;
}

TilemapRenderer::TilemapRenderer(TilemapRenderer&& other) noexcept { *this = std::move(other); }

TilemapRenderer& TilemapRenderer::operator=(TilemapRenderer&& other) noexcept {
    if (this == &other) return *this;
    // Neither address may stay active once state has moved between them.
    if (ActiveTilemapRenderer == &other || ActiveTilemapRenderer == this) ActiveTilemapRenderer = nullptr;
    drawX = other.drawX;
    drawY = other.drawY;
    loadedBaseName_ = std::move(other.loadedBaseName_);
    loadedAutotileNames_ = std::move(other.loadedAutotileNames_);
    imageIndex_ = other.imageIndex_;
    autotileFrames_ = other.autotileFrames_;
    autotileLoaded_ = other.autotileLoaded_;
    chipPriority_ = std::move(other.chipPriority_);
    animationStep_ = other.animationStep_;
    drawnLayer_ = std::move(other.drawnLayer_);
    mapImageHandles_ = std::move(other.mapImageHandles_);
    mapImageCells_ = std::move(other.mapImageCells_);
    // Keeps kTable × kTable entries even when the source's vector was already emptied, because
    // DrawRow indexes it without a size check.
    if (drawnLayer_.empty()) drawnLayer_.assign(static_cast<size_t>(kTable) * kTable, -1);
    stopped_ = other.stopped_;
    return *this;
}

// Images are loaded first because loading a base tileset can grow ChipFlags. The priority table
// grows to match ChipFlags but never shrinks, so entries past ChipFlags keep their older values.
void TilemapRenderer::UpdateChipPriorities() {
    LogFrameCall("TilemapRenderer::UpdateChipPriorities");
    LoadTileSetImages();
    const std::vector<int32_t>& flags = CurrentMap.ChipFlags;
    if (chipPriority_.size() < flags.size()) chipPriority_.resize(flags.size(), 0);
    for (size_t i = 0; i < flags.size(); ++i) chipPriority_[i] = static_cast<uint8_t>(Priority(flags[i]));
}

void TilemapRenderer::LoadTileSetImages() {
    LogFrameCall("TilemapRenderer::LoadTileSetImages");
    // In image mode the map images replace the tileset and autotiles altogether.
    if (CurrentSystemState.TileImageMode == 1) {
        LoadMapImages();
        return;
    }
    // The names are recorded so DrawLayers can notice a tileset change and reload.
    loadedBaseName_ = CurrentMap.baseImageName;
    loadedAutotileNames_ = CurrentMap.autotileImageNames;
    const std::string tooSmall = TranslateText(u"このままでは強制終了の可能性があります。");
    const std::string advice = TranslateText(u"「タイルセット設定」で適切なタイル用ファイルを選択してください");
    if (!loadedBaseName_.empty() && TileSize > 0) {
        // The base sheet is cut into TileSize squares and must be eight tiles wide. A wrong width
        // is reported, but the sheet stays loaded.
        if (LoadImageCached(TileSize, TileSize, 1, loadedBaseName_)) {
            imageIndex_[0] = CachedImageIndex(loadedBaseName_);
            int w = 0;
            int h = 0;
            kit::GetGraphSize((*ImageAt(imageIndex_[0]))[0], &w, &h);
            if (w != 8 * TileSize) {
                ReportError(true,
                            FormatText(TranslateText(u"基本タイルセットの横サイズが%dピクセルになっていません！ => 横%dピクセル"),
                                       8 * TileSize, w),
                            tooSmall, advice);
            }
            // Eight chips per sheet row, plus 32 entries ahead of them for the autotile indices.
            // Example: TileSize 32 and a 256×512 sheet give 16 rows, so 160 entries.
            const size_t needed = static_cast<size_t>(h / TileSize) * 8 + 32;
            if (CurrentMap.ChipFlags.size() < needed) CurrentMap.ChipFlags.resize(needed, 0);
        } else {
            // A failed load leaves -1, so ImageAt gives nullptr and DrawRow draws no base tiles.
            // An empty name leaves the old index in place.
            imageIndex_[0] = -1;
        }
    }
    // Autotile i uses imageIndex_[i], while its loaded flag and frame count sit at i − 1.
    for (int i = 1; i <= 31; ++i) {
        const std::string& name = loadedAutotileNames_[static_cast<size_t>(i - 1)];
        autotileLoaded_[static_cast<size_t>(i - 1)] = 0;
        if (name.empty() || TileSize < 2) continue;
        // Autotiles are cut into half-tile pieces.
        if (!LoadImageCached(TileSize / 2, TileSize / 2, 1, name)) continue;
        autotileLoaded_[static_cast<size_t>(i - 1)] = 1;
        imageIndex_[static_cast<size_t>(i)] = CachedImageIndex(name);
        int w = 0;
        int h = 0;
        kit::GetGraphSize((*ImageAt(imageIndex_[static_cast<size_t>(i)]))[0], &w, &h);
        // One frame per tile of width. Example: a 96-pixel-wide image at TileSize 32 has 3 frames.
        autotileFrames_[static_cast<size_t>(i - 1)] = w / TileSize;
        // The minimum is one tile wide by five tiles high. A smaller image is reported but still
        // used.
        if (w < TileSize || h < 5 * TileSize) {
            ReportError(true,
                        FormatText(TranslateText(u"オートタイル「%s」が既定値より小さいサイズです！ => 横%d x 縦%dピクセル(既定 %d x %d)"),
                                   name, w, h, TileSize, 5 * TileSize),
                        tooSmall, advice);
        }
    }
}

void TilemapRenderer::LoadMapImages() {
    SystemState& s = CurrentSystemState;
    const size_t n = s.MapImageNames.size();
    // Handle 0 marks a slot with no image, and DrawImageRow skips such slots.
    mapImageHandles_.assign(n, 0);
    mapImageCells_.assign(n, {});
    s.MapImageSizes.resize(n, 0);
    for (size_t j = 0; j < n; ++j) {
        const std::string& name = s.MapImageNames[j];
        if (name.empty()) continue;
        // A frame count of 0 or below (set by a script) counts as 1.
        const int32_t frames = j < s.MapImageFrames.size() ? std::max(1, s.MapImageFrames[j]) : 1;
        if (!LoadImageCached(1, frames, 0, name)) continue;
        const std::vector<int32_t>* handles = ImageAt(CachedImageIndex(name));
        if (handles == nullptr || handles->empty()) continue;
        // Element 0 becomes the slot's handle, and the remaining elements are its frame cells.
        mapImageHandles_[j] = (*handles)[0];
        mapImageCells_[j].assign(handles->begin() + 1, handles->end());
        int w = 0;
        int h = 0;
        if (handles->size() > 1) kit::GetGraphSize((*handles)[1], &w, &h);
        // Width and height are packed as w·10000 + h. Example: 32×48 gives 320048, which
        // DrawImageRow unpacks with /10000 and %10000.
        s.MapImageSizes[j] = w * 10000 + h;
    }
}

void TilemapRenderer::ComputeWindow(int32_t extraTop) {
    auto& win = CurrentRun.RendererRows;  // left, top, right, bottom, offsetX, offsetY
    // The window is computed only once. Later calls return until win[0] is set back to
    // kRendererWindowUnset.
    if (win[0] != kRendererWindowUnset) return;
    const int32_t T = TileSize;
    const int32_t scale = std::max(1, ScreenScale);
    // Columns run from win[0] to win[2] − 1 and rows from win[1] to win[3] − 1. win[4] and win[5]
    // shift them into the kTable grid. These defaults remain when MapBeyondEdges is neither 0 nor
    // 1 and extraTop is 0.
    win = {-1, -1, 21, 16, 1, 2};
    if (CurrentSystemState.MapBeyondEdges == 0 && extraTop == 0) {
        auto cells = [&](int32_t pixels) {
            // Rounds up to whole tiles plus one, then adds one more when that still ends less than
            // 32 pixels past the screen. Example: 640 pixels at T 16 gives 41, and 640 − 656 + 32
            // = 16 makes it 42.
            int32_t n = pixels / T + (pixels % T != 0 ? 1 : 0) + 1;
            if (pixels - n * T + 32 >= 1) ++n;
            return n;
        };
        win[2] = cells(ScreenWidth / scale);
        win[3] = cells(ScreenHeight / scale);
    } else if (CurrentSystemState.MapBeyondEdges == 1 || extraTop != 0) {
        const int32_t z = CurrentMap.zoom;
        // Capping at 100 makes the margins grow only when zoomed out: zoom 50 gives m 2 and e 6,
        // while zoom 100 or more gives 1 and 3.
        const int32_t zc = std::min(z, 100);
        const int32_t m = 100 / zc;
        const int32_t e = 300 / zc;
        auto axis = [&](int32_t centre, int32_t screen, int32_t minOffset, int32_t extra, int32_t& low, int32_t& high,
                        int32_t& offset) {
            // Example: zoom 200, centre 320, T 32 and a 640-pixel screen give low = 1000 / 200 − 1
            // = 4 and high = 480 / 32 + 3 = 18, which covers the visible pixels 160 to 480.
            low = static_cast<int32_t>((int64_t{z - 100} * centre / T) / z) - m;
            high = static_cast<int32_t>((int64_t{screen / scale - centre} * 100 / z + centre) / T) + e;
            if (screen - int64_t{T} * z * high / 100 + 32 >= 1) high += 1 + m;
            // Only the vertical axis receives extra rows above. DrawImageLayers passes 10.
            low -= extra;
            // A span of 150 or more is recentred to 150 cells around its midpoint.
            if (high - low >= 150) {
                const int32_t mid = (high + low) / 2;
                low = mid - 75;
                high = mid + 75;
            }
            // The offset is at least minOffset and large enough for low + offset to index the
            // table from 0.
            offset = std::max(minOffset, -low);
            high = std::min(high, low + 149);
        };
        axis(CurrentMap.viewX, ScreenWidth, 1, 0, win[0], win[2], win[4]);
        axis(CurrentMap.viewY, ScreenHeight, 2, extraTop, win[1], win[3], win[5]);
    }
}

void TilemapRenderer::DrawLayers(int pass, int row) {
    LogDrawLayers(pass, row);
    // A mask setting of -1 or 0 turns the mask screen off and 1 turns it on. Other values leave it
    // as it is.
    if (Masks.MaskScreenInUse == 1) {
        const int32_t masked = CurrentSystemState.MapLayersMasked;
        if (masked == -1 || masked == 0) kit::SetUseMaskScreenFlag(0);
        if (masked == 1) kit::SetUseMaskScreenFlag(1);
    }
    if (TileSize <= 0) return;
    if (CurrentSystemState.TileImageMode == 1) {
        DrawImageLayers(pass, row);
        return;
    }
    // A changed tileset name reloads the images and recomputes priorities before drawing.
    if (loadedBaseName_ != CurrentMap.baseImageName) UpdateChipPriorities();
    if (CurrentMap.zoom <= 0 || stopped_) return;
    ActiveTilemapRenderer = this;
    const int32_t T = TileSize;
    const int32_t H = CurrentMap.Height * T;
    if (pass == 0) {
        // Pass 0 folds a drawY of -H or more into 0 to H − 1: with H 480, -32 becomes 448. The
        // shake offsets are then subtracted for this frame, and the layer record is reset.
        if (H > 0) drawY = (drawY + (drawY < 0 ? H : 0)) % H;
        drawX -= CurrentMap.shakeOffsetX;
        drawY -= CurrentMap.shakeOffsetY;
        std::fill(drawnLayer_.begin(), drawnLayer_.end(), int8_t{-1});
    } else if (H > 0) {
        // In later passes a negative drawY stays negative after %.
        drawY %= H;
    }
    // Autotile frames advance once every 20 frame-counter ticks.
    animationStep_ = CurrentMap.frameCounter / 20;
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    ComputeWindow(0);
    const auto& win = CurrentRun.RendererRows;

    const bool wrapsY = CurrentMap.LoopsVertically != 0;
    if (pass == 1) {
        // Pass 1 draws only the row that row maps to. H is added back when drawY is still negative
        // after the shake offset is restored.
        const int32_t d = (drawY < 0 && drawY + CurrentMap.shakeOffsetY < 0) ? drawY + H : drawY;
        const int32_t r = row - d / T;
        if (r > win[3]) return;
        const int64_t mapRow = drawY / T + int64_t{r};
        if (!wrapsY && (mapRow < 0 || mapRow >= CurrentMap.Height)) return;
        if (r + win[5] < 0 || r + win[5] >= kTable) return;
        DrawRow(pass, r);
        return;
    }
    for (int32_t r = win[1]; r < win[3] && !stopped_; ++r) {
        const int64_t mapRow = drawY / T + int64_t{r};
        if (!wrapsY && (mapRow < 0 || mapRow >= CurrentMap.Height)) continue;
        // Unlike the map-row test above, a row outside the table ends the loop rather than
        // skipping one row.
        if (r + win[5] < 0 || r + win[5] >= kTable) return;
        DrawRow(pass, r);
    }
}

// Image-mode counterpart of DrawLayers. It has no mask handling and no wrapping of drawY, and it
// computes the window with 10 extra rows on top.
void TilemapRenderer::DrawImageLayers(int pass, int row) {
    // Zoom 0 or below draws nothing (the window's arithmetic divides by it).
    if (CurrentMap.zoom <= 0 || TileSize <= 0) return;
    ActiveTilemapRenderer = this;
    const int32_t T = TileSize;
    if (pass == 0) {
        drawX -= CurrentMap.shakeOffsetX;
        drawY -= CurrentMap.shakeOffsetY;
        std::fill(drawnLayer_.begin(), drawnLayer_.end(), int8_t{-1});
        // Empty stretches are not skipped by a chain here: every window cell is looked at.
        CurrentRun.TileCellCacheInvalid = 0;
    }
    animationStep_ = CurrentMap.frameCounter / 20;
    kit::SetDrawBlendMode(kit::kBlendModeNoBlend, 255);
    ComputeWindow(10);
    const auto& win = CurrentRun.RendererRows;
    const bool wrapsY = CurrentMap.LoopsVertically != 0;
    auto drawRow = [&](int32_t r) {
        const int64_t mapRow = drawY / T + int64_t{r};
        if (!wrapsY && (mapRow < 0 || mapRow >= CurrentMap.Height)) return;
        if (r + win[5] < 0 || r + win[5] >= kTable) return;
        DrawImageRow(pass, r);
    };
    if (pass == 1) {
        // Unlike DrawLayers, pass 1 here converts row with drawY as it is.
        const int32_t r = row - drawY / T;
        if (r <= win[3]) drawRow(r);
        return;
    }
    for (int32_t r = win[1]; r < win[3]; ++r) drawRow(r);
}

void TilemapRenderer::DrawImageRow(int pass, int32_t r) {
    const SystemState& s = CurrentSystemState;
    const auto& win = CurrentRun.RendererRows;
    const int32_t T = TileSize;
    const int32_t W = CurrentMap.Width;
    const int32_t Hc = CurrentMap.Height;
    if (W <= 0 || Hc <= 0) return;
    const bool wrapsX = CurrentMap.LoopsHorizontally != 0;
    const int64_t count = static_cast<int64_t>(mapImageHandles_.size());
    const int32_t mapRow = WrapIndex(drawY / T + int64_t{r}, Hc);
    const int32_t y = r * T - drawY % T;
    auto listValue = [](const std::vector<int32_t>& list, int64_t j, int32_t fallback) {
        return j >= 0 && j < static_cast<int64_t>(list.size()) ? list[static_cast<size_t>(j)] : fallback;
    };
    const int32_t scale = std::max(1, ScreenScale);
    const double factor = (CurrentMap.zoom - 100) / 100.0;
    const double vx = static_cast<double>(CurrentMap.viewX) * scale;
    const double vy = static_cast<double>(CurrentMap.viewY) * scale;
    for (int32_t col = win[0]; col < win[2]; ++col) {
        const int32_t tableCol = col + win[4];
        if (tableCol < 0 || tableCol >= kTable) continue;
        const int64_t mapColumn = drawX / T + int64_t{col};
        if (!wrapsX && (mapColumn < 0 || mapColumn >= W)) continue;
        const size_t k = static_cast<size_t>(r + win[5]) * kTable + static_cast<size_t>(tableCol);
        const int32_t x = col * T - drawX % T;
        const int32_t column = WrapIndex(mapColumn, W);
        // Only layers above the one already drawn in this cell are visited, so pass 1 continues
        // where pass 0 stopped.
        for (int L = drawnLayer_[k] + 1; L <= 2; ++L) {
            const int32_t v = CellAt(L, column, mapRow);
            // The cell values 100000 and 104444 are skipped without drawing or marking the cell.
            if (v == kAutotileBase || v == 104444) continue;
            // A base value v selects slot v + 33 and an autotile value selects slot v / 100000.
            // Example: 5 gives slot 38, and 300000 gives slot 3.
            const int64_t j = v < kAutotileBase ? int64_t{v} + 33 : v / kAutotileBase;
            if (j < 0 || j >= count || mapImageHandles_[static_cast<size_t>(j)] == 0) continue;
            // A chip whose priority exceeds the pass stops this cell's walk, so layers above it
            // wait for a later pass.
            if (pass < ChipPriority(j + 1)) break;
            // The layer counts as drawn even when the slot has no cells or no frame is in range.
            drawnLayer_[k] = static_cast<int8_t>(L);
            const std::vector<int32_t>& cells = mapImageCells_[static_cast<size_t>(j)];
            if (cells.empty()) continue;
            // Frame counts and frames per cell of 0 or below (set by a script) count as 1.
            const int32_t ticks = std::max(1, listValue(s.MapImageFrameTicks, j, 1));
            const int32_t frames = std::max(1, listValue(s.MapImageFrames, j, 1));
            // Example: counter 100, 8 ticks per frame and 4 frames give frame 12 % 4 = 0. A
            // negative counter gives a negative frame, which the next line skips.
            const int32_t cell = (CurrentMap.frameCounter / ticks) % frames;
            if (cell < 0 || cell >= static_cast<int32_t>(cells.size())) continue;
            const int32_t size = listValue(s.MapImageSizes, j, 0);
            const double px = static_cast<double>(x + listValue(s.MapImageOffsetX, j, 0)) * scale;
            const double py = static_cast<double>(y + listValue(s.MapImageOffsetY, j, 0)) * scale;
            const double w = static_cast<double>(size / 10000) * scale;
            const double h = static_cast<double>(size % 10000) * scale;
            // Zoom scales distances from the scaled view point: at zoom 200, a point 10 pixels
            // right of it lands 20 pixels right.
            auto zx = [&](double p) { return static_cast<float>(p + (p - vx) * factor); };
            auto zy = [&](double p) { return static_cast<float>(p + (p - vy) * factor); };
            kit::DrawExtendGraphF(zx(px), zy(py), zx(px + w), zy(py + h), cells[static_cast<size_t>(cell)], 1);
        }
    }
}

int32_t TilemapRenderer::AutotilePiece(int32_t autotile, int32_t digit, int32_t quarter) const {
    const int32_t l = autotileFrames_[static_cast<size_t>(autotile - 1)];
    if (l <= 0 || digit < 0) return -1;
    const int32_t f = animationStep_ % l;
    // Quarters 0 and 1 take row 2·digit and quarters 2 and 3 take row 2·digit + 1, each row
    // holding l frames. The result is then doubled for the left and right pieces.
    const int64_t base = quarter < 2 ? int64_t{f} + 2 * int64_t{l} * digit : int64_t{f} + int64_t{l} * (2 * digit + 1);
    // The + 1 steps past element 0 of the piece list. Example: l 3, frame 1, digit 2 and quarter 3
    // give base 16 and element 34.
    const int64_t element = 2 * base + 1 + (quarter & 1);
    // Returns -1 when there are no frames or the digit is negative, and also when the element
    // would exceed the int32_t range.
    return element > INT32_MAX ? -1 : static_cast<int32_t>(element);
}

void TilemapRenderer::DrawRow(int pass, int32_t r) {
    const auto& win = CurrentRun.RendererRows;
    const int32_t T = TileSize;
    const int32_t W = CurrentMap.Width;
    const int32_t Hc = CurrentMap.Height;
    if (W <= 0 || Hc <= 0) return;
    const bool wrapsX = CurrentMap.LoopsHorizontally != 0;
    const std::vector<int32_t>* base = ImageAt(imageIndex_[0]);
    // P counts the base chips, which is every handle except element 0.
    const int64_t P = base != nullptr && !base->empty() ? static_cast<int64_t>(base->size()) - 1 : 0;
    const int32_t mapRow = WrapIndex(drawY / T + int64_t{r}, Hc);
    const int32_t y = r * T - drawY % T;
    for (int32_t col = win[0]; col < win[2]; ++col) {
        const int32_t tableCol = col + win[4];
        if (tableCol < 0 || tableCol >= kTable) continue;
        const size_t k = static_cast<size_t>(r + win[5]) * kTable + static_cast<size_t>(tableCol);
        const int64_t mapColumn = drawX / T + int64_t{col};
        if (!wrapsX && (mapColumn < 0 || mapColumn >= W)) continue;
        const int32_t x = col * T - drawX % T;
        const int32_t column = WrapIndex(mapColumn, W);
        for (int L = drawnLayer_[k] + 1; L <= 2; ++L) {
            const int32_t v = CellAt(L, column, mapRow);
            // A negative cell is reported and stops this renderer, then the process exits with
            // code 1.
            if (v < 0) {
                ReportError(true, TranslateText(u"【エラー】"),
                            TranslateText(u"存在しないタイル番号でマップを表示しています、指定箇所を今使用中のチップで上書きしてください"),
                            FormatText(TranslateText(u"　=>　タイルID %d 　座標(レイヤー%d X:%d Y:%d)"), v, L + 1,
                                       static_cast<int32_t>(mapColumn), drawY / T + r));
                stopped_ = true;
                EndProcess(1);
                return;
            }
            if (v < kAutotileBase) {
                // A base tile beyond the sheet is skipped without marking the cell.
                if (v >= P) continue;
                // The priority index v + 32 is the base tile's chip index.
                if (pass < ChipPriority(int64_t{v} + 32)) break;
                drawnLayer_[k] = static_cast<int8_t>(L);
                Place((*base)[static_cast<size_t>(v) + 1], x, y, T);
                continue;
            }
            const int32_t a = v / kAutotileBase - 1;
            if (pass < ChipPriority(a)) break;
            // An autotile outside 1 to 31, or one not loaded, is skipped unmarked. Its priority is
            // still checked first.
            if (a < 1 || a > 31 || autotileLoaded_[static_cast<size_t>(a - 1)] == 0) continue;
            drawnLayer_[k] = static_cast<int8_t>(L);
            const std::vector<int32_t>* pieces = ImageAt(imageIndex_[static_cast<size_t>(a)]);
            if (pieces == nullptr) continue;
            const int32_t pattern = v % kAutotileBase;
            // The pattern's four decimal digits choose a piece per quarter, starting with the
            // thousands digit. Example: 301234 is autotile 2 with digits 1, 2, 3 and 4.
            const int32_t digits[4] = {pattern / 1000 % 10, pattern / 100 % 10, pattern / 10 % 10, pattern % 10};
            const int32_t half = T / 2;
            for (int32_t q = 0; q < 4; ++q) {
                const int32_t element = AutotilePiece(a, digits[q], q);
                if (element < 1 || element >= static_cast<int32_t>(pieces->size())) continue;
                // Quarter 0 is drawn upper-left, 1 upper-right, 2 lower-left and 3 lower-right.
                Place((*pieces)[static_cast<size_t>(element)], x + (q & 1) * half, y + (q >> 1) * half, half);
            }
        }
    }
}

void TilemapRenderer::Place(int handle, int32_t x, int32_t y, int32_t size) {
    const int32_t scale = std::max(1, ScreenScale);
    const int32_t zoom = CurrentMap.zoom;
    // With no scaling and zoom 100, the piece is drawn at its own size without any arithmetic.
    if (scale == 1 && zoom == 100) {
        kit::DrawGraph(x, y, handle, 1);
        return;
    }
    const double factor = (zoom - 100) / 100.0;
    const double cx = static_cast<double>(CurrentMap.viewX) * scale;
    const double cy = static_cast<double>(CurrentMap.viewY) * scale;
    auto zx = [&](double p) { return p + (p - cx) * factor; };
    auto zy = [&](double p) { return p + (p - cy) * factor; };
    const double x1 = zx(static_cast<double>(x) * scale);
    const double y1 = zy(static_cast<double>(y) * scale);
    const double x2 = zx(static_cast<double>(x + size) * scale);
    const double y2 = zy(static_cast<double>(y + size) * scale);
    // Smooth zoom keeps fractional corners. Otherwise the corners are truncated to whole pixels.
    if (CurrentSystemState.SmoothMapZoom == 1) {
        kit::DrawExtendGraphF(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                              static_cast<float>(y2), handle, 1);
    } else {
        kit::DrawExtendGraph(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2),
                             handle, 1);
    }
}

int TilemapRenderer::QueryAutotile(int query, int value, int x, int y, int layer, bool quarter) const {
    // Query 5, and any layer outside 0 to 2, returns value unchanged.
    if (query == 5) return value;
    if (layer < 0 || layer > 2 || TileSize <= 0) return value;
    const int32_t v = CellAt(layer, x / 2, y / 2);
    const int32_t pattern = v % kAutotileBase;
    // x and y are half-tile coordinates, so q picks the quarter the same way DrawRow places them.
    const int32_t q = (x & 1) + 2 * (y & 1);
    const int32_t digits[4] = {pattern / 1000 % 10, pattern / 100 % 10, pattern / 10 % 10, pattern % 10};
    const int32_t a = v / kAutotileBase - 1;
    const int32_t frames = a >= 1 && a <= 31 ? autotileFrames_[static_cast<size_t>(a - 1)] : 0;
    const int32_t framesAtLeastOne = std::max(1, frames);
    switch (query) {
        // Each result is 1-based. Example: pattern 1234 gives 2345, and quarter 2 gives 4.
        case 0: return quarter ? digits[q] + 1 : pattern + 1111;
        // The current animation frame, counted from 1.
        case 1: return animationStep_ % framesAtLeastOne + 1;
        // For a cell that is not an autotile, frames is 0.
        case 2: return frames;
        case 3: {
            // Gives the same element as AutotilePiece, but with the frame count raised to at least
            // 1.
            if (!quarter || a < 1 || a > 31) return -1;
            const int32_t f = animationStep_ % framesAtLeastOne;
            const int32_t l = framesAtLeastOne;
            const int32_t d = digits[q];
            const int64_t b = q < 2 ? int64_t{f} + 2 * int64_t{l} * d : int64_t{f} + int64_t{l} * (2 * d + 1);
            return static_cast<int>(2 * b + 1 + (q & 1));
        }
        // Ticks per full animation cycle, since the frame advances every 20 ticks.
        case 4: return frames * 20;
        default: return value;
    }
}
