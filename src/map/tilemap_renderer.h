#pragma once
// `TilemapRenderer`: draws the three tile layers of CurrentMap on the game screen in three
// passes so that the map scene can put the characters between them: pass 0 before the
// characters, pass 1 once for every tile row while the characters are drawn row by row,
// pass 2 after them. Each chip has a drawing priority from its flags (0x10: 2, above the
// characters; 0x100: 1, drawn with its row; else 0); a cell draws its layers bottom-up and
// waits at the first chip whose priority is above the pass, so a layer above a waiting chip
// waits as well and no layer is drawn twice in a frame. Scroll, wrap-around, zoom and shake
// apply here; autotiles animate with the map's frame counter.
//
// The drawing window (screen cells, with the offsets into the 200 x 200 tables) is computed
// once per frame at pass 0 and kept in CurrentRun.RendererRows: left, top, right, bottom,
// offsetX, offsetY; left = kRendererWindowUnset asks for a new one.
//
// Main thread only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kRendererWindowUnset = -99999;

class TilemapRenderer;
// The renderer of the map scene, set at every pass (command 124 queries autotiles through it).
extern TilemapRenderer* ActiveTilemapRenderer;

class TilemapRenderer {
public:
    static constexpr int kTable = 200;

    // Loads the tile-set images of the current map and derives the chip priorities.
    TilemapRenderer();
    // A renderer that loads nothing (the scene's members after the run ended).
    struct Unloaded {};
    explicit TilemapRenderer(Unloaded);
    ~TilemapRenderer();
    TilemapRenderer(const TilemapRenderer&) = delete;
    TilemapRenderer& operator=(const TilemapRenderer&) = delete;
    TilemapRenderer(TilemapRenderer&& other) noexcept;
    TilemapRenderer& operator=(TilemapRenderer&& other) noexcept;

    // Loads the tile-set images, then recomputes every chip's priority from the map's flags.
    void UpdateChipPriorities();
    // Loads the base and autotile images of the map's tile set through the image cache.
    void LoadTileSetImages();
    // Pass 0, 1 (tile row `row` of the map) or 2.
    void DrawLayers(int pass, int row);
    // The same passes in image mode (system value 121 = 1): every chip drawn with an image of
    // its own (the system state's map-image lists, by chip index + 1).
    void DrawImageLayers(int pass, int row);
    // Facts of the cell under half tile (x, y) of a layer (x, y inside the map; the caller
    // checks): 0 the quarter's pattern digit + 1 (with `quarter`), else pattern code + 1111;
    // 1 the animation column + 1; 2 the frame count; 3 the cache element of the quarter's
    // piece (with `quarter`, else -1); 4 the frame count x 20; 5 `value`.
    int QueryAutotile(int query, int value, int x, int y, int layer, bool quarter) const;

    int32_t drawX = 0;  // map pixel at the screen's top-left corner
    int32_t drawY = 0;

    int32_t ChipPriority(int64_t chip) const {
        return chip >= 0 && chip < static_cast<int64_t>(chipPriority_.size()) ? chipPriority_[static_cast<size_t>(chip)] : 0;
    }

private:
    void ComputeWindow(int32_t extraTop);
    void LoadMapImages();
    void DrawImageRow(int pass, int32_t r);
    void DrawRow(int pass, int32_t r);
    void Place(int handle, int32_t x, int32_t y, int32_t size);
    int32_t AutotilePiece(int32_t autotile, int32_t digit, int32_t quarter) const;

    std::string loadedBaseName_;
    std::array<std::string, 31> loadedAutotileNames_;
    std::array<int32_t, 32> imageIndex_{};
    std::array<int32_t, 31> autotileFrames_{};
    std::array<uint8_t, 31> autotileLoaded_{};
    std::vector<uint8_t> chipPriority_;
    int32_t animationStep_ = 0;
    std::vector<int8_t> drawnLayer_;  // kTable x kTable, -1 none; shared by both modes
    std::vector<int32_t> mapImageHandles_;             // image mode: whole image per number, 0 none
    std::vector<std::vector<int32_t>> mapImageCells_;  // image mode: animation cells per number
    bool stopped_ = false;            // a negative cell ended the drawing
};
