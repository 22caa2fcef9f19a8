// Building, clearing and loading the map: the map file, its tile set and chip tables, the live
// events, the parallel common slots, the scroll command, the background settings, the wrap
// kind and the event-name index.
#include <cctype>
#include <memory>

#include "gamedata/common_event.h"
#include "common/text.h"
#include "gamedata/database.h"
#include "map/game_map.h"
#include "state/run_state.h"
#include "state/system_state.h"
#include "common/construction_order.h"

namespace {

// Items of a map's settings row (system database type 0, one row per map id).
constexpr int32_t kMapSettingsType = 0;
constexpr int32_t kFileNameItem = 0;
constexpr int32_t kWrapItem = 3;
constexpr int32_t kBackgroundItem = 4;
constexpr int32_t kBackgroundTextItem = 7;

// Background numbers of the settings row and of the system state.
constexpr int32_t kBackgroundByText = -3;
constexpr int32_t kBackgroundFromFile = -2;

std::string MapFileName(int32_t mapId) {
    std::string name;
    SystemDatabase.GetString(name, kMapSettingsType, mapId, kFileNameItem);
    return name;
}

// Item 4 of the settings row: an image number, or -3 with the file and its scroll in item 7.
void ApplyBackgroundSettings(int32_t mapId) {
    if (SystemDatabase.GetItemCount(kMapSettingsType) < kBackgroundItem + 1) return;
    SystemState& s = CurrentSystemState;
    const int32_t v = SystemDatabase.GetNumber(kMapSettingsType, mapId, kBackgroundItem);
    if (v >= -1) {
        s.BackgroundNumber = v;
        return;
    }
    if (v != kBackgroundByText || SystemDatabase.GetItemCount(kMapSettingsType) < kBackgroundTextItem + 1) return;
    std::string text;
    SystemDatabase.GetString(text, kMapSettingsType, mapId, kBackgroundTextItem);
    s.BackgroundNumber = kBackgroundFromFile;
    std::erase(text, '\r');
    std::vector<std::string> lines;
    size_t from = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) break;
        from = end + 1;
    }
    auto number = [&](size_t i) { return i < lines.size() ? LeadingInt32(lines[i], LeadingBlanks::kSpaceAndTab) : 0; };
    s.BackgroundGraphic = lines.empty() ? std::string() : lines[0];
    s.BackgroundSpeedX = number(1);
    s.BackgroundSpeedY = number(2);
    s.BackgroundParallax = number(3);
    CurrentRun.BackgroundReloadRequest = s.BackgroundGraphic.empty() ? 0 : 1;
    if (s.BackgroundGraphic.empty()) s.BackgroundNumber = -1;
}

}  // namespace

Game_Map::Game_Map() { Clear(); }

void Game_Map::Clear() {
    MapId = -1;
    ScrollX = ScrollY = 0;
    viewTargetX = viewStartX = viewTargetY = viewStartY = 0;
    viewX = viewY = 0;
    zoomTarget = zoomStart = zoom = 100;
    viewFramesTotal = viewFramesLeft = 0;
    EventRefreshRequested = 0;
    frameCounter = 0;
    shakeAmplitudeX = shakeSpeedX = shakeAmplitudeY = shakeSpeedY = 0;
    shakeFramesX = shakeFramesY = shakeValueX = shakeValueY = shakeDirX = shakeDirY = 0;
    Events.clear();
    ++EventsGeneration;
    ParallelCommonSlots.clear();
    reservedInts.clear();
}

void Game_Map::Load(int32_t mapId) {
    LogFrameCall("Game_Map::Load");
    MapId = mapId;
    MapData loaded;
    if (!loaded.Load(MapFileName(mapId))) {
        CurrentRun.RunMode = -1;
        return;
    }
    Data = std::move(loaded);
    Width = Data.header.width;
    Height = Data.header.height;

    tileSet = TileSetByNumber(Data.header.tileSetNumber);
    baseImageName = tileSet.ImageFiles[0];
    for (size_t i = 0; i < autotileImageNames.size(); ++i) autotileImageNames[i] = tileSet.ImageFiles[i + 1];
    ChipFlags = tileSet.TileFlags;
    originalChipFlags = ChipFlags;
    chipTags = tileSet.TileTags;

    ScrollX = ScrollY = 0;
    EventRefreshRequested = 0;

    // The events are built in place: each constructor places its event and selects its page,
    // reading the map (and the events built before it) as it stands.
    Events.clear();
    ++EventsGeneration;
    Events.reserve(Data.events.size());
    for (const MapEvent& event : Data.events) Events.emplace_back(mapId, std::make_shared<const MapEvent>(event));

    if (ParallelCommonSlots.empty()) {
        for (size_t i = 0; i < CommonEvents.size(); ++i) {
            const int kind = CommonEvents[i].trigger & 0x0F;
            if (kind != 2 && kind != 3) continue;
            ParallelCommonSlot slot;
            slot.commonIndex = static_cast<int32_t>(i);
            slot.Refresh();
            ParallelCommonSlots.push_back(std::move(slot));
        }
    }

    scrollDirX = scrollDirY = 0;
    scrollLeftX = scrollLeftY = 0;
    scrollStepX = scrollStepY = 4;

    ApplyBackgroundSettings(mapId);

    LoopsHorizontally = LoopsVertically = 0;
    const int32_t wrap = SystemDatabase.GetNumber(kMapSettingsType, mapId, kWrapItem);
    if (wrap == 1 || wrap == 3) LoopsHorizontally = 1;
    if (wrap == 2 || wrap == 3) LoopsVertically = 1;

    eventIdByName.clear();
    for (const MapEvent& event : Data.events) eventIdByName[event.name] = event.id;
}

void Game_Map::ReloadTiles(int32_t mapId) {
    LogFrameCall("Game_Map::ReloadTiles");
    MapId = mapId;
    MapData loaded;
    if (!loaded.Load(MapFileName(mapId))) {
        CurrentRun.RunMode = -1;
        return;
    }
    Data.layers = std::move(loaded.layers);
}

[[gnu::init_priority(kConstructMap)]] Game_Map CurrentMap;
