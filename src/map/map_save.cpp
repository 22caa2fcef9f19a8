// The map's record in the save body: id, view, tiles, image names, chip flags, the map events'
// character records, the view transition and the reserved integers.
#include <algorithm>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/report_error.h"
#include "gamedata/save_buffer.h"
#include "map/game_map.h"
#include "state/run_state.h"
#include "state/system_state.h"

namespace {

// Body versions from which the record holds a field.
constexpr int16_t kWideChipFlagsVersion = 100;     // flags stored as i32 (before: one byte)
constexpr int16_t kTilesVersion = 105;             // width, height and the layers
constexpr int16_t kViewTransitionVersion = 114;
constexpr int16_t kFifteenAutotilesVersion = 115;  // also: the tile set no longer re-read
constexpr int16_t kAllAutotilesVersion = 138;      // also: no autotile gap in the flags

// The layers' marker of a save that holds no tiles.
constexpr int32_t kNoTilesMarker = -1;
// The smallest character record (empty name, empty routes, no saved integers).
constexpr int64_t kMinCharacterRecordBytes = 72;

int64_t BytesLeft() { return static_cast<int64_t>(SaveBuffer::size) - SaveBuffer::position; }

bool Damaged() {
    SaveReadError = 1;
    return false;
}

// A stored count that the bytes left could not hold at `minBytes` each fails before anything
// is sized from it.
bool CountFits(int64_t count, int64_t minBytes) { return count >= 0 && count <= BytesLeft() / minBytes; }

// The next i32 without consuming it.
bool PeekI32(int32_t& value) {
    const int32_t start = SaveBuffer::position;
    if (!SaveBuffer::ReadI32(value)) return false;
    SaveBuffer::position = start;
    return true;
}

int32_t CellOf(const MapData& map, size_t layer, int32_t x, int32_t y) {
    const auto& columns = map.layers[layer];
    if (x < 0 || static_cast<size_t>(x) >= columns.size()) return MapData::kNoTile;
    const auto& column = columns[static_cast<size_t>(x)];
    if (y < 0 || static_cast<size_t>(y) >= column.size()) return MapData::kNoTile;
    return column[static_cast<size_t>(y)];
}

}  // namespace

TileSet Game_Map::TileSetByNumber(int32_t number) const {
    if (number >= 0 && static_cast<size_t>(number) < TileSets.TileSets.size()) {
        return TileSets.TileSets[static_cast<size_t>(number)];
    }
    ReportError(true, FormatText(TranslateText(u"マップのタイルセット番号 [%d] がありません。空のタイルセットを使います。"), number),
                "", "");
    return TileSet{};
}

void Game_Map::WriteMapRecord() const {
    SaveBuffer::WriteI32(MapId);
    SaveBuffer::WriteI32(ScrollX);
    SaveBuffer::WriteI32(ScrollY);
    const int32_t width = std::max(0, Data.header.width);
    const int32_t height = std::max(0, Data.header.height);
    SaveBuffer::WriteI32(width);
    SaveBuffer::WriteI32(height);
    if (CurrentSystemState.MapTilesNotSaved != 0) {
        SaveBuffer::WriteI32(kNoTilesMarker);
    } else if (int64_t{width} * height > 0) {
        for (size_t layer = 0; layer < Data.layers.size(); ++layer) {
            for (int32_t x = 0; x < width; ++x) {
                for (int32_t y = 0; y < height; ++y) SaveBuffer::WriteI32(CellOf(Data, layer, x, y));
            }
        }
    }
    SaveBuffer::WriteString32(baseImageName);
    for (const std::string& name : autotileImageNames) SaveBuffer::WriteString32(name);
    SaveBuffer::WriteI32(static_cast<int32_t>(ChipFlags.size()));
    for (const int32_t flags : ChipFlags) SaveBuffer::WriteI32(flags);
    SaveBuffer::WriteI32(static_cast<int32_t>(Events.size()));
    for (const Game_Event& event : Events) event.WriteSave();
    for (const int32_t v : {viewTargetX, viewStartX, viewTargetY, viewStartY, zoomTarget, zoomStart, viewFramesTotal,
                            viewFramesLeft, viewX, viewY, zoom}) {
        SaveBuffer::WriteI32(v);
    }
    SaveBuffer::WriteI32(static_cast<int32_t>(reservedInts.size()));
    for (const int32_t v : reservedInts) SaveBuffer::WriteI32(v);
}

bool Game_Map::ReadMapRecord(bool reload) {
    using SB = SaveBuffer;
    int32_t value = 0;
    if (!SB::ReadI32(value)) return false;
    MapId = value;
    if (reload) Load(value);
    if (!SB::ReadI32(value)) return false;
    ScrollX = value;
    if (!SB::ReadI32(value)) return false;
    ScrollY = value;

    if (SaveBodyVersion >= kTilesVersion) {
        int32_t width = 0, height = 0;
        if (!SB::ReadI32(width) || !SB::ReadI32(height)) return false;
        if (!PeekI32(value)) return false;
        const bool noTiles = value == kNoTilesMarker;
        const int64_t cells = int64_t{width} * height;
        // Without tiles the size is capped as the map reader caps maps without layer data;
        // with tiles the bytes must be there before the layers are sized.
        if (width < 0 || height < 0 ||
            (noTiles ? cells > MapData::kMaxBlankMapCells : !CountFits(cells, 3 * 4))) {
            return Damaged();
        }
        Data.header.width = width;
        Data.header.height = height;
        Width = width;
        Height = height;
        // A map with no cells keeps no columns: a huge width or height beside a 0 sizes nothing.
        for (auto& layer : Data.layers) {
            layer.clear();
            if (cells > 0) layer.assign(static_cast<size_t>(width), std::vector<int32_t>(static_cast<size_t>(height), 0));
        }
        if (noTiles) {
            SB::position += 4;
            CurrentRun.ReloadTilesRequest = 1;
        } else {
            CurrentRun.ReloadTilesRequest = 0;
            for (auto& layer : Data.layers) {
                for (auto& column : layer) {
                    for (int32_t& cell : column) {
                        if (!SB::ReadI32(cell)) return false;
                    }
                }
            }
        }
    }

    std::string name;
    if (!SB::ReadString32(name)) return false;
    baseImageName = name;
    const size_t autotiles = SaveBodyVersion < kFifteenAutotilesVersion ? 7
                             : SaveBodyVersion < kAllAutotilesVersion   ? 15
                                                                        : autotileImageNames.size();
    for (size_t i = 0; i < autotiles; ++i) {
        if (!SB::ReadString32(name)) return false;
        autotileImageNames[i] = name;
    }

    int32_t count = 0;
    const bool byteFlags = SaveBodyVersion < kWideChipFlagsVersion;
    if (!SB::ReadI32(count)) return false;
    if (!CountFits(count, byteFlags ? 1 : 4)) return Damaged();
    ChipFlags.resize(static_cast<size_t>(count), 0);
    for (int32_t& flags : ChipFlags) {
        if (byteFlags) {
            uint8_t low = 0;
            if (!SB::ReadU8(low)) return false;
            flags = static_cast<int32_t>((static_cast<uint32_t>(flags) & ~0xFFu) | low);
        } else if (!SB::ReadI32(flags)) {
            return false;
        }
    }
    // Older saves hold 16 autotile entries before the base tiles: autotiles 16 .. 31 are added.
    if (count > 16 && SaveBodyVersion < kAllAutotilesVersion) ChipFlags.insert(ChipFlags.begin() + 16, 16, 0);

    if (!SB::ReadI32(count)) return false;
    if (!CountFits(count, kMinCharacterRecordBytes)) return Damaged();
    if (Events.size() < static_cast<size_t>(count)) {
        Events.resize(static_cast<size_t>(count));
        ++EventsGeneration;
        if (reload) {
            ReportError(true,
                        TranslateText(u"【警告】エディットにより、これから表示しようとしているマップのイベント数が、セーブ時より少なくなっています！"),
                        TranslateText(u"安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。"),
                        TranslateText(u"このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります"));
        }
    }
    for (int32_t k = 0; k < count; ++k) {
        if (!Events[static_cast<size_t>(k)].ReadSave()) return false;
    }

    if (SaveBodyVersion >= kViewTransitionVersion) {
        int32_t view[11] = {};
        for (int32_t& v : view) {
            if (!SB::ReadI32(v)) return false;
        }
        viewTargetX = view[0];
        viewStartX = view[1];
        viewTargetY = view[2];
        viewStartY = view[3];
        zoomTarget = view[4];
        zoomStart = view[5];
        viewFramesTotal = view[6];
        viewFramesLeft = view[7];
        viewX = view[8];
        viewY = view[9];
        zoom = view[10];
    }

    if (!SB::ReadI32(count)) return false;
    if (!CountFits(count, 4)) return Damaged();
    std::vector<int32_t> reserved(static_cast<size_t>(count));
    for (int32_t& v : reserved) {
        if (!SB::ReadI32(v)) return false;
    }
    reservedInts = std::move(reserved);

    if (SaveBodyVersion < kFifteenAutotilesVersion) {
        tileSet = TileSetByNumber(Data.header.tileSetNumber);
        ChipFlags = tileSet.TileFlags;
    }
    return true;
}
