/*
 * Draws one frame of the map and owns the objects that do it: the hero, follower and event
 * sprites, the tilemap renderer, the background, the fog and the message and choice windows. The
 * constructor and RebuildSprites publish their addresses in globals (ActiveMessageWindow,
 * ActiveChoiceWindow, FindCharacterSprite, ActiveTilemapRenderer, CurrentRun's background and
 * fog), and the destructor withdraws those that are still its own. DrawMap draws in a fixed order:
 * the background, low pictures, tile layer 0, pictures, the characters mixed with the rows of tile
 * layer 1, then tile layer 2 and the fog. The characters come from a bucketed draw list that
 * BuildDrawList fills and NextDrawEntry walks, one entry per call.
 */
#include "shell/map_scene.h"

#include <algorithm>

#include "common/globals.h"
#include "display/mask_state.h"
#include "display/picture_list.h"
#include "interpreter/event_interpreter.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "platform/render/draw.h"
#include "platform/render/mask.h"
#include "shell/run_loop.h"
#include "state/run_state.h"
#include "shell/start_up.h"
#include "state/system_state.h"

namespace {

// Layer 0 holds pass-through events, layer 1 the normal characters and the tile rows between them,
// and layer 2 on-top events.
constexpr int kDrawLayers = 3;
// The renderer's "no row yet" value for the current draw row.
constexpr int32_t kNoDrawRow = -99999;
// Pictures drawn with the map: below the tiles up to this number, above them the rest below 0.
constexpr int32_t kLowestTilePicture = -100000;
constexpr int32_t kHighestTilePicture = -99999;
// Tile rows the draw list may walk beyond the screen's.
constexpr int32_t kExtraWalkRows = 30;

// The screen tone's brightness for what is drawn under it: each channel of 0 or below darkens
// (255 + value), a positive one leaves 255; a tone whose three channels are all positive does
// not touch the brightness (it adds light later) and gives 255 for the characters.
std::array<int, 3> ToneBrightness(bool& applies) {
    const auto& tone = CurrentSystemState.ToneCurrent;
    applies = !(tone[0] > 0 && tone[1] > 0 && tone[2] > 0);
    std::array<int, 3> bright{255, 255, 255};
    if (!applies) return bright;
    // For example, a tone of (-50, 0, 30) has a channel at or below 0, so it applies and gives a
    // brightness of (205, 255, 255).
    for (int c = 0; c < 3; ++c) {
        if (tone[c] <= 0) bright[c] = 255 + tone[c];
    }
    return bright;
}

void ApplyToneBrightness() {
    bool applies = false;
    const std::array<int, 3> bright = ToneBrightness(applies);
    // When the tone does not apply, the brightness set earlier is left as it is.
    if (applies) kit::SetDrawBright(bright[0], bright[1], bright[2]);
}

// Draws the pictures numbered lowest..highest, in draw order when it is in use.
void DrawMapPictures(int32_t lowest, int32_t highest) {
    // With picture layers in use, pictures follow PictureDrawOrder, and indices outside the
    // picture list are skipped. Otherwise they are drawn in storage order.
    auto drawIfInRange = [&](PictureSlot& picture) {
        if (picture.Number >= lowest && picture.Number <= highest) DrawPicture(picture, true);
    };
    if (PictureLayersInUse != 0) {
        for (const int32_t index : PictureDrawOrder) {
            if (index >= 0 && index < static_cast<int32_t>(Pictures.Items.size())) drawIfInRange(Pictures.Items[index]);
        }
        return;
    }
    for (PictureSlot& picture : Pictures.Items) drawIfInRange(picture);
}

void SwitchMaskOffWhenInUse() {
    if (Masks.MaskScreenInUse != 0) kit::SetUseMaskScreenFlag(0);
}

}  // namespace

// Tile sizes 16, 32 and 40 give 2, 4 and 5 pixels per bucket (8 buckets per tile), and 48 gives 4
// (12 per tile). Any other size gives 0, which leaves the draw list empty, so no characters are
// drawn.
int32_t DrawRowUnit(int tileSize) {
    switch (tileSize) {
        case 16:
        case 32:
        case 40: return tileSize / 8;
        case 48: return 48 / 12;
        default: return 0;
    }
}

MapScene::MapScene() {
    // RowUnit is set only here, which is why DestroyMapMembers carries it over.
    drawList_.RowUnit = DrawRowUnit(TileSize);
    ActiveMessageWindow = &messageWindow_;
    ActiveChoiceWindow = &choiceWindow_;
    // The lambda captures this. The destructor clears it, so that it is never called on a
    // destroyed scene.
    FindCharacterSprite = [this](const Game_Character* character) { return SpriteOf(character); };
    RebuildSprites();
}

MapScene::~MapScene() {
    // Each global is cleared only if it still points into this scene, so another scene's windows
    // are left in place.
    if (ActiveMessageWindow == &messageWindow_) ActiveMessageWindow = nullptr;
    if (ActiveChoiceWindow == &choiceWindow_) ActiveChoiceWindow = nullptr;
    FindCharacterSprite = nullptr;
    // The run state must not keep the addresses of the background and fog that go with us.
    if (CurrentRun.BackgroundObject == &background_) CurrentRun.BackgroundObject = nullptr;
    if (CurrentRun.FogObject == &fog_) CurrentRun.FogObject = nullptr;
}

void MapScene::DestroyMapMembers() {
    // The reset would zero RowUnit, and nothing but the constructor sets it again.
    const int32_t rowUnit = drawList_.RowUnit;
    drawList_ = DrawList();
    drawList_.RowUnit = rowUnit;
    eventSprites_.clear();
    fog_ = MapFog();
    background_ = MapBackground();
    renderer_ = TilemapRenderer(TilemapRenderer::Unloaded{});
    followerSprites_.clear();
    heroSprite_ = CharacterSprite();
}

void MapScene::RebuildSprites() {
    heroSprite_ = CharacterSprite(CharacterSprite::Target::Hero, 0);
    heroSprite_.UpdateAndDraw();

    followerSprites_.clear();
    // Followers take sprite indices 0 to kFollowerSprites - 1, in the same order that SpriteOf
    // searches.
    for (int i = 0; i < kFollowerSprites; ++i) {
        followerSprites_.emplace_back(CharacterSprite::Target::Follower, i);
        followerSprites_.back().UpdateAndDraw();
    }

    eventSprites_.clear();
    // Sprite pointers from SpriteOf point into these vectors, so they stay valid only until the
    // next RebuildSprites or DestroyMapMembers clears them.
    eventSprites_.reserve(CurrentMap.Events.size());
    for (size_t i = 0; i < CurrentMap.Events.size(); ++i) {
        eventSprites_.emplace_back(CharacterSprite::Target::Event, static_cast<int32_t>(i));
    }
    // All event sprites exist before the first one is updated and drawn.
    for (CharacterSprite& sprite : eventSprites_) sprite.UpdateAndDraw();

    // New renderer, background and fog objects are made for the map, and their addresses are
    // published for the interpreter's run state.
    renderer_ = TilemapRenderer();
    ActiveTilemapRenderer = &renderer_;
    background_ = MapBackground();
    fog_ = MapFog();
    CurrentRun.BackgroundObject = &background_;
    CurrentRun.FogObject = &fog_;
}

CharacterSprite* MapScene::SpriteOf(const Game_Character* character) {
    if (character == nullptr) return nullptr;
    // The hero is matched by Player's address. Followers and events are matched by the character
    // each sprite follows, searched in turn, and nullptr comes back when nothing matches.
    if (character == &Player) return &heroSprite_;
    for (CharacterSprite& sprite : followerSprites_) {
        if (sprite.Character() == character) return &sprite;
    }
    for (CharacterSprite& sprite : eventSprites_) {
        if (sprite.Character() == character) return &sprite;
    }
    return nullptr;
}

void MapScene::ResetWindows() {
    messageWindow_.LoadImages();
    choiceWindow_.LoadImages();
    // The mask screen is created again and left off until something turns it on.
    kit::CreateMaskScreen();
    kit::SetUseMaskScreenFlag(0);
}

void MapScene::ReloadEventChips() {
    for (CharacterSprite& sprite : eventSprites_) sprite.LoadChip();
}

void MapScene::DrawMap() {
    ApplyToneBrightness();
    background_.Draw();
    DrawMapPictures(INT32_MIN, kLowestTilePicture);

    SwitchMaskOffWhenInUse();
    ApplyToneBrightness();
    kit::SetDrawMode(CurrentSystemState.SmoothMapZoom == 1 ? kit::kDrawModeAnisotropic : kit::kDrawModeNearest);
    // Marks the renderer as having no draw row yet, before layer 0 is drawn.
    CurrentRun.RendererRows[0] = kNoDrawRow;
    // The scroll is divided by 4 to give the draw position, for example ScrollX 128 gives drawX
    // 32.
    renderer_.drawX = CurrentMap.ScrollX / 4;
    renderer_.drawY = CurrentMap.ScrollY / 4;
    renderer_.DrawLayers(0, -1);

    kit::SetDrawMode(SmoothDrawing == 1 ? kit::kDrawModeBilinear : kit::kDrawModeNearest);
    DrawMapPictures(kHighestTilePicture, -1);

    SwitchMaskOffWhenInUse();
    // Characters are drawn with bilinear smoothing when SmoothMapZoom is 1, while the tiles above
    // used anisotropic filtering.
    kit::SetDrawMode(CurrentSystemState.SmoothMapZoom == 1 ? kit::kDrawModeBilinear : kit::kDrawModeNearest);
    ApplyToneBrightness();

    BuildDrawList();
    bool toneApplies = false;
    // The brightness is worked out once and set again before every entry, so each character and
    // tile row starts from the tone's brightness, whatever the previous draw left.
    const std::array<int, 3> characterBright = ToneBrightness(toneApplies);

    const int32_t mapPixelHeight = CurrentMap.Height * TileSize;
    int32_t row = CurrentMap.ScrollY / 4;
    if (mapPixelHeight > 0) {
        // With a map of 20 rows of 16-pixel tiles (320 pixels) in TileImageMode 0, a row of -40
        // becomes 280. In mode 1 the row is lowered below the last full screen: a 240-pixel screen
        // holds 15 tiles, so the limit is 80, and 300 becomes -20.
        row %= mapPixelHeight;
        if (CurrentSystemState.TileImageMode == 0) {
            while (row < 0) row += mapPixelHeight;
        } else if (CurrentSystemState.TileImageMode == 1) {
            const int32_t lowest = (CurrentMap.Height - ScreenHeight / std::max(1, TileSize)) * TileSize;
            while (row > lowest) row -= mapPixelHeight;
        }
    }

    for (;;) {
        kit::SetDrawBright(characterBright[0], characterBright[1], characterBright[2]);
        const int32_t code = NextDrawEntry(row);
        if (code == kDrawEnd) break;
        if (code >= 0) {
            // Codes 0 and above are event indices. One without a sprite is skipped.
            if (code < static_cast<int32_t>(eventSprites_.size())) eventSprites_[code].UpdateAndDraw();
        } else if (code == kDrawHero) {
            heroSprite_.UpdateAndDraw();
        } else if (code <= kDrawFirstFollower && code > kDrawFirstFollower - kFollowerSprites) {
            // Follower codes run downward from kDrawFirstFollower, so kDrawFirstFollower - 1 is
            // the sprite at index 1.
            const size_t index = static_cast<size_t>(kDrawFirstFollower - code);
            if (index < followerSprites_.size()) followerSprites_[index].UpdateAndDraw();
        } else if (code <= kDrawTileRowBase) {
            // The code carries the tile row: kDrawTileRowBase - 5 draws tile row 5 of layer 1.
            renderer_.DrawLayers(1, kDrawTileRowBase - code);
        }
    }

    // The on-top tiles and then the fog go over every character.
    renderer_.DrawLayers(2, -1);
    fog_.Draw();
}

void MapScene::BuildDrawList() {
    DrawList& d = drawList_;
    // Resets the walking cursor that NextDrawEntry moves, so this must run before the first
    // NextDrawEntry of each frame.
    d.Layer = 0;
    d.Bucket = 0;
    d.Position = 0;
    d.TileRowGiven = false;
    for (auto& layer : d.Layers) layer.clear();
    if (d.RowUnit <= 0 || TileSize <= 0) {
        d.BucketCount = 0;
        return;
    }
    const int32_t rowsPerTile = TileSize / d.RowUnit;
    // The screen height in game pixels, for example 480 at scale 2 gives 240.
    const int32_t screenHeight = ScreenHeight / std::max(1, ScreenScale);
    d.ScreenRows = screenHeight / TileSize;
    d.RowOffset = 0;
    const int32_t zoom = CurrentMap.zoom;
    if (zoom > 0 && zoom < 100) {
        // Zoomed out, the screen shows more rows, some of them above the unzoomed top: the map
        // pixel row at the screen's top edge is viewY x (zoom - 100) / zoom. Whole tiles of
        // rows are added in front so that the tile rows keep their phase.
        d.ScreenRows = static_cast<int32_t>(int64_t{screenHeight} * 100 / zoom / TileSize) + 1;
        const int64_t above = std::max<int64_t>(0, -(int64_t{CurrentMap.viewY} * (zoom - 100) / zoom));
        const int64_t tiles = std::min<int64_t>(above / TileSize + 1, 150);
        d.RowOffset = static_cast<int32_t>(tiles * rowsPerTile);
    }
    d.RowsToVisit = d.ScreenRows + 2;
    // One bucket for each RowUnit pixels of the map's height plus one tile, for example 8 x 21 =
    // 168 for 20 rows of 16-pixel tiles. Two tiles more are added when the screen is at least as
    // tall as the map.
    d.BucketCount = rowsPerTile * (CurrentMap.Height + 1);
    if (ScreenHeight / std::max(1, ScreenScale) >= CurrentMap.Height * TileSize) d.BucketCount += 2 * rowsPerTile;
    d.BucketCount += d.RowOffset;
    // Each layer has BucketCount + RowOffset + 1 buckets, enough for the highest sort row that
    // place can compute.
    for (auto& layer : d.Layers) layer.resize(static_cast<size_t>(d.BucketCount + d.RowOffset + 1));

    auto place = [&](int layer, int32_t code, const Game_Character& character) {
        // A sort Y of 100 with RowUnit 2 and 168 buckets lands in bucket 50 + RowOffset. A
        // negative sort Y keeps its sign through %, and a row still below 0 after the offset is
        // dropped, so that character is not drawn.
        const int32_t sortRow = character.GetSortY() / d.RowUnit % d.BucketCount + d.RowOffset;
        if (sortRow < 0) return;
        d.Layers[layer][static_cast<size_t>(sortRow)].push_back(code);
    };
    // onTop wins over passThrough.
    auto eventLayer = [](const Game_Character& c) { return c.onTop != 0 ? 2 : c.passThrough != 0 ? 0 : 1; };

    const auto& events = CurrentMap.Events;
    // A bucket is drawn in the order its codes were pushed. Events of layers 0 and 1 come first,
    // then the followers from last to first, then the hero, so at the same row the hero is drawn
    // over its followers and over those events.
    for (int layer : {0, 1}) {
        for (size_t i = 0; i < events.size(); ++i) {
            if (eventLayer(events[i]) == layer) place(layer, static_cast<int32_t>(i), events[i]);
        }
    }
    const int heroLayer = eventLayer(Player);
    // Followers always share the hero's layer.
    for (int i = kFollowerSprites - 1; i >= 0; --i) place(heroLayer, kDrawFirstFollower - i, Player.Followers[i]);
    place(heroLayer, kDrawHero, Player);
    for (size_t i = 0; i < events.size(); ++i) {
        if (eventLayer(events[i]) == 2) place(2, static_cast<int32_t>(i), events[i]);
    }
}

int32_t MapScene::BucketLimit() const {
    const DrawList& d = drawList_;
    const int32_t rowsPerTile = TileSize / d.RowUnit;
    // Walks at most 30 tiles beyond the screen's rows (plus the offset) and never past
    // BucketCount. With 15 screen rows and 8 buckets per tile, the walk is min(168, 360) = 168.
    return std::min(d.BucketCount, (d.ScreenRows + kExtraWalkRows) * rowsPerTile + d.RowOffset);
}

// The tile row whose bottom edge the bucket closes: the characters of this bucket and those
// above stand on it or behind it.
int32_t MapScene::TileRowOfBucket(int32_t bucket, int32_t row) const {
    const DrawList& d = drawList_;
    const int32_t rowsPerTile = TileSize / d.RowUnit;
    // n is divided by rowsPerTile rounding down, including for negative n. With 8 buckets per
    // tile, no offset, row 32 and RowUnit 2, bucket 7 gives n = 23 and tile row 1, while n = -3
    // gives -2. On a vertically looping map, negative rows are wrapped by the map's height.
    const int32_t n = bucket - d.RowOffset + row / d.RowUnit;
    int32_t tileRow = (n >= 0 ? n / rowsPerTile : -((-n + rowsPerTile - 1) / rowsPerTile)) - 1;
    if (CurrentMap.LoopsVertically != 0 && CurrentMap.Height > 0) {
        while (tileRow < 0) tileRow += CurrentMap.Height;
    }
    return tileRow;
}

int32_t MapScene::NextDrawEntry(int32_t row) {
    DrawList& d = drawList_;
    if (d.RowUnit <= 0 || d.BucketCount <= 0) return kDrawEnd;
    const int32_t rowsPerTile = TileSize / d.RowUnit;
    // phase is the bucket index, modulo rowsPerTile, after which a tile row is given. With RowUnit
    // 2 and 8 buckets per tile, row 32 gives phase 0 and row 36 gives phase 6.
    const int32_t phase = (rowsPerTile - (row / d.RowUnit) % rowsPerTile) % rowsPerTile;
    const int32_t limit = BucketLimit();
    while (d.Layer < kDrawLayers) {
        const auto& buckets = d.Layers[d.Layer];
        const int32_t end = std::min(limit, static_cast<int32_t>(buckets.size()));
        while (d.Bucket < end) {
            const auto& bucket = buckets[d.Bucket];
            // One code comes back per call. Layer, Bucket and Position keep the place between
            // calls.
            if (d.Position < static_cast<int32_t>(bucket.size())) return bucket[d.Position++];
            // Only in layer 1, and at most once per bucket, a tile row is given after the bucket's
            // characters, so characters in earlier buckets are drawn under that row.
            if (d.Layer == 1 && !d.TileRowGiven && d.Bucket % rowsPerTile == phase) {
                d.TileRowGiven = true;
                return kDrawTileRowBase - TileRowOfBucket(d.Bucket, row);
            }
            ++d.Bucket;
            d.Position = 0;
            d.TileRowGiven = false;
        }
        ++d.Layer;
        d.Bucket = 0;
        d.Position = 0;
        d.TileRowGiven = false;
    }
    // Once every layer is walked, each later call returns kDrawEnd until BuildDrawList resets the
    // cursor.
    return kDrawEnd;
}
