#pragma once
// A fixture for the map tests: every global of the run starts at its start value, is set to a
// small known world at set-up and put back after the test (the suite runs shuffled). The world: a
// 20 x 15 map (40 x 30 half tiles) of 32-pixel tiles whose cells are all empty and whose 64
// chip flags are 0 (open ground), one frame = one tick, a four-direction game of three patterns
// stepping by half tiles at speed 4 quarter pixels per tick, and the hero far away in the
// lower-right corner without a graphic.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/globals.h"
#include "gamedata/game_info.h"
#include "gamedata/map_data.h"
#include "gamedata/save_buffer.h"
#include "map/game_character.h"
#include "map/game_map.h"
#include "map/game_player.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "support/reset_world.h"

namespace ruvo_test {

class MapTest : public ::testing::Test {
protected:
    void SetUp() override {
        CurrentGameInfo.GameDataVersion() = 350;
        SetByte(1, 4);   // four-direction chips
        SetByte(2, 4);   // four-direction movement
        SetByte(7, 3);   // three patterns
        SetByte(8, 0);   // half-tile steps
        SetByte(9, 0);
        SetByte(34, 0);
        for (int i = 1; i <= 14; ++i) CurrentGameInfo.SettingShort(i) = 4;
        // The map and the hero are made again: they read the settings above when made.
        CurrentMap = Game_Map{};
        MakeMap(20, 15);
        Player = Game_Player{};
        Player.x = 38;
        Player.y = 28;
    }

    static void SetByte(int index, int value) { CurrentGameInfo.SettingByte(index) = static_cast<int8_t>(value); }

    // An empty map of width x height tiles with open-ground chip flags.
    static void MakeMap(int32_t width, int32_t height) {
        CurrentMap.MapId = 1;
        CurrentMap.Width = width;
        CurrentMap.Height = height;
        CurrentMap.Data.header.width = width;
        CurrentMap.Data.header.height = height;
        for (auto& layer : CurrentMap.Data.layers) {
            layer.assign(static_cast<size_t>(width), std::vector<int32_t>(static_cast<size_t>(height), MapData::kNoTile));
        }
        CurrentMap.ChipFlags.assign(64, 0);
        CurrentMap.chipTags.assign(64, 0);
    }

    // Puts base tile n (chip index n + 32) into a tile cell of a layer.
    static void SetTile(int32_t layer, int32_t tileX, int32_t tileY, int32_t cell) {
        CurrentMap.Data.layers[static_cast<size_t>(layer)][static_cast<size_t>(tileX)][static_cast<size_t>(tileY)] = cell;
    }

    // A map event with an id, at half tiles (x, y), with or without a graphic.
    static Game_Event MakeEvent(int32_t id, int32_t x, int32_t y, bool graphic) {
        Game_Event e;
        e.id = id;
        e.x = x;
        e.y = y;
        if (graphic) e.SetGraphic("chara.png");
        return e;
    }
    // Adds events to the map with matching map records, so that ids find them.
    static void AddEvents(std::vector<Game_Event> events) {
        for (Game_Event& e : events) {
            MapEvent record;
            record.id = e.id;
            CurrentMap.Data.events.push_back(record);
            CurrentMap.Events.push_back(std::move(e));
        }
    }

    // Runs UpdateMotion until the glide ends; the number of frames it took (or `limit`).
    static int FramesUntilArrived(Game_Character& c, int limit = 1000) {
        int frames = 0;
        while (c.IsMoving() && frames < limit) {
            c.UpdateMotion();
            ++frames;
        }
        return frames;
    }

private:
    ScopedWorldReset resetWorld_;
};

}  // namespace ruvo_test
