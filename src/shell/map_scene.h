#pragma once
// `MapScene`: the one scene object of the player, built once by start-up and kept until the
// run loop ends. It owns the drawing objects of the map (the sprites of the hero, the five
// followers and every map event, the tile-map renderer, the background and the fog), the
// message and choice windows and the pacing fields of the frame loop (FrameScene; the run loop
// dispatches the run modes itself), and draws the map view in its fixed order with a per-row
// draw list that interleaves the characters with the priority-1 tile rows.
//
// Main thread only.
#include <array>
#include <cstdint>
#include <vector>

#include "display/message_window.h"
#include "map/character_sprite.h"
#include "map/map_background.h"
#include "map/tilemap_renderer.h"
#include "shell/frame_scene.h"

// Draw-list codes: 0 and above index the event sprites.
inline constexpr int32_t kDrawHero = -10;
inline constexpr int32_t kDrawFirstFollower = -11;  // -11 to -15: followers 0 to 4
inline constexpr int32_t kDrawEnd = -1;
inline constexpr int32_t kDrawTileRowBase = -1000;  // -1000 - r: the priority-1 tiles of row r

// The characters of the map by draw layer and pixel row, with the cursor that walks them.
struct DrawList {
    // Layer 0: events passed through and not drawn above; 1: the others; 2: drawn above.
    // Each layer is a vector of row buckets holding character codes in insertion order.
    std::array<std::vector<std::vector<int32_t>>, 3> Layers;
    int32_t RowUnit = 0;      // pixels per row: TileSize / 8, 4 for 48-pixel tiles; 0 unset
    int32_t BucketCount = 0;
    int32_t RowOffset = 0;    // rows added while the map is zoomed
    int32_t ScreenRows = 0;   // tile rows of the game screen
    int32_t RowsToVisit = 0;  // tile rows
    int32_t Layer = 0;        // cursor
    int32_t Bucket = 0;
    int32_t Position = 0;
    bool TileRowGiven = false;  // the current bucket's tile row was returned
};

// The row unit for a tile size: 2, 4, 5 and 4 pixels for tiles of 16, 32, 40 and 48; 0 for
// any other size.
int32_t DrawRowUnit(int tileSize);

class MapScene : public FrameScene {
public:
    static constexpr int kFollowerSprites = 5;

    // Builds the scene and its sprites from the current hero and map; points
    // ActiveMessageWindow and ActiveChoiceWindow at its windows.
    MapScene();
    // Destroys the choice window, the message window, then the map members.
    ~MapScene() override;
    MapScene(const MapScene&) = delete;
    MapScene& operator=(const MapScene&) = delete;

    void RebuildSprites() override;
    void ResetWindows() override;
    void DrawMap() override;
    void UpdateBackground() override { background_.Update(); }
    void UpdateFog() override { fog_.Update(); }
    void ReloadEventChips() override;
    void UpdateChipPriorities() override { renderer_.UpdateChipPriorities(); }
    void LoadTileSetImages() override { renderer_.LoadTileSetImages(); }
    void UpdateMessageWindow() override { messageWindow_.Update(); }
    void UpdateChoiceWindow() override { choiceWindow_.Update(); }
    void CloseMessageWindow() override { messageWindow_.Close(); }
    void CloseChoiceWindow() override { choiceWindow_.Close(); }
    void DrawMessageWindow() override { messageWindow_.Draw(); }
    void DrawChoiceWindow() override { choiceWindow_.Draw(); }
    void LoadMessageWindowImages() override { messageWindow_.LoadImages(); }
    void LoadChoiceWindowImages() override { choiceWindow_.LoadImages(); }

    // Releases the map members: draw list, event sprites, fog, background, renderer, follower
    // sprites, hero sprite (the run loop's end, before the scene itself goes).
    void DestroyMapMembers();

    // Sorts every map event, the followers and the hero into the draw list's buckets.
    void BuildDrawList();
    // The next code of the draw list for the map drawn from pixel row `row`; kDrawEnd when
    // every layer is done.
    int32_t NextDrawEntry(int32_t row);

    // The sprite that draws `character` (the commands that reload one sprite), or null.
    CharacterSprite* SpriteOf(const Game_Character* character);

    const DrawList& Draws() const { return drawList_; }
    size_t EventSpriteCount() const { return eventSprites_.size(); }
    size_t FollowerSpriteCount() const { return followerSprites_.size(); }

private:
    int32_t BucketLimit() const;
    int32_t TileRowOfBucket(int32_t bucket, int32_t row) const;

    CharacterSprite heroSprite_;
    std::vector<CharacterSprite> followerSprites_;
    TilemapRenderer renderer_;
    MapBackground background_;
    MapFog fog_;
    std::vector<CharacterSprite> eventSprites_;
    DrawList drawList_;
    MessageWindow messageWindow_;
    ChoiceWindow choiceWindow_;
};
