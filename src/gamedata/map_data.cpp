/*
 * Reads a map file into MapData. Load pulls the file into the shared DataReadBuffer, then ReadBody
 * works through it in order: it descrambles from offset 20 unless the plain letters are present,
 * unpacks an LZ4 body for version 101, then reads the header fields, the three tile layers and the
 * events. For a scrambled file, a final DescrambleDataFile call over the bytes just read is given
 * the stored check byte. Every failure shows a message box, and Load empties the buffer whatever
 * the outcome.
 */
#include "gamedata/map_data.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/text.h"
#include "gamedata/data_file_header.h"
#include "gamedata/data_read_buffer.h"
#include "platform/system/message_box.h"

namespace {

// The twenty-byte header of a map file.
constexpr size_t kSeed1Offset = 0;
constexpr size_t kCheckByteOffset = 2;
constexpr size_t kSeed2Offset = 3;
constexpr size_t kSeed3Offset = 9;
constexpr size_t kPlainLettersOffset = 10;
// These five letters at offset 10 mark an unscrambled file; any other bytes there make ReadBody
// descramble from offset 20 to the end of the file.
constexpr char kPlainLetters[] = {'R', 'U', 'V', 'O', 'M'};
constexpr size_t kUtf8MarkerOffset = 16;
constexpr size_t kVersionOffset = 20;
constexpr size_t kBodyOffset = 25;         // after the version and the revision letter
// 25 plus two four-byte sizes gives 33; UnpackBody keeps these 33 bytes unchanged ahead of the
// unpacked body.
constexpr size_t kPackedBodyOffset = 33;   // after the two sizes of a packed body
constexpr int32_t kPackedVersion = 101;
// An i32 of -1 where the layers would start means the file stores no layer data, so every cell
// stays kNoTile.
constexpr int32_t kNoLayerData = -1;

constexpr size_t kLayerCount = 3;
constexpr size_t kCellBytes = 4;

// One LZ4 input byte yields at most 255 output bytes; a stated size beyond that cannot be true.
constexpr int64_t kMaxLz4Ratio = 255;

// `why`: a line that says what was found, or empty.
void ShowNotReadable(std::string_view path, std::string_view why = {}) {
    std::string text = FormatText(
        TranslateText(u"エラー：マップデータ %s が読み込めませんでした。以下の可能性が考えられます。\r\n- ファイルが破損している。\r\n- マップファイル形式ではない。\r\n- このEditor.exeが古くて読み込めない(最新のEditor.exeで読み込んでみてください)"),
        path);
    // The detail, when given, follows after a blank line.
    if (!why.empty()) text += "\r\n\r\n" + std::string(why);
    kit::ShowMessageBox(text, TranslateText(u"マップ移動エラー"));
}

void ShowMissing(std::string_view path, std::string_view fullPath) {
    std::string text;
    // An empty name and the "<<ERROR>>" name both mean no file name was set; the second adds a
    // hint about how such data arises.
    if (path.empty()) {
        text = TranslateText(u"マップファイル名が設定されていないマップに移動しようとしました。");
    } else if (path == "<<ERROR>>") {
        text = TranslateText(
            u"マップファイル名が設定されていないマップに移動しようとしました。\r\n* TIPS:「セーブ」でなく「セーブデータへの書き込み」処理で【新規に】作成されたデータをロードした可能性があります。それはロードできません。");
    } else {
        text = FormatText(TranslateText(u"マップファイル %s がありません"), fullPath);
    }
    kit::ShowMessageBox(text, TranslateText(u"読み込みエラー"), kit::MessageBoxButtons::kOkCancel,
                        kit::MessageBoxAnswer::kOk);
}

// Replaces a packed body in DataReadBuffer (read position after the revision letter) by its
// unpacked form, keeping the first 33 bytes, and leaves the read position at offset 33.
bool UnpackBody() {
    DataBuffer& in = DataReadBuffer;
    const int32_t unpackedBytes = in.I32();
    const int32_t packedBytes = in.I32();
    // The sizes are bounded before anything is allocated. For example, packedBytes 10 allows at
    // most (10+1)*255 = 2805 unpacked bytes, and 33 plus the unpacked size must stay within
    // kMaxMapBytes.
    if (in.Failed() || unpackedBytes < 0 || packedBytes < 0 ||
        static_cast<size_t>(packedBytes) > in.Remaining() ||
        unpackedBytes > (static_cast<int64_t>(packedBytes) + 1) * kMaxLz4Ratio ||
        static_cast<int64_t>(unpackedBytes) > gamedata::kMaxMapBytes - int64_t{kPackedBodyOffset}) {
        return false;
    }
    const std::span<const uint8_t> file = in.Bytes();
    // The 33 header bytes stay in front of the body, so every offset used by ReadBody keeps its
    // meaning.
    std::vector<uint8_t> image(kPackedBodyOffset + static_cast<size_t>(unpackedBytes));
    std::memcpy(image.data(), file.data(), kPackedBodyOffset);
    const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(file.data() + kPackedBodyOffset),
                                             reinterpret_cast<char*>(image.data() + kPackedBodyOffset),
                                             packedBytes, unpackedBytes);
    // LZ4_decompress_safe returns a negative count on malformed input; any count other than the
    // stated size rejects the file.
    if (produced != unpackedBytes) return false;
    in.Assign(std::move(image));
    // Reading resumes right after the two size fields, which are now followed by the unpacked
    // body.
    in.Seek(kPackedBodyOffset);
    return true;
}

// Reads one layer: `width` columns of `height` i32 each, into columns already sized.
bool ReadLayer(std::vector<std::vector<int32_t>>& columns) {
    DataBuffer& in = DataReadBuffer;
    for (std::vector<int32_t>& column : columns) {
        const auto bytes = in.Take(column.size() * kCellBytes);
        if (in.Failed()) return false;
        for (size_t y = 0; y < column.size(); ++y) {
            const uint8_t* p = bytes.data() + y * kCellBytes;
            // Each cell is a little-endian i32, so the bytes 01 00 00 00 give 1.
            column[y] = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                             (static_cast<uint32_t>(p[2]) << 16) |
                                             (static_cast<uint32_t>(p[3]) << 24));
        }
    }
    return true;
}

// Reads one event with its pages; false when the data is damaged.
bool ReadEvent(MapEvent& event) {
    DataBuffer& in = DataReadBuffer;
    in.Skip(1);  // start mark
    if (!event.ReadHeader()) return false;
    // A page count of 0 or less reads no pages.
    if (event.pageCount >= 1) {
        if (!in.CheckCount(event.pageCount, gamedata::kMinPageBytes)) return false;
        // Page 0 is read into the default page the event already holds.
        event.pages.reserve(static_cast<size_t>(event.pageCount));
        for (int32_t p = 0; p < event.pageCount; ++p) {
            // Page p is appended before it is read, so back() is always the page being filled.
            if (p > 0) event.pages.emplace_back();
            if (!event.pages.back().Read()) return false;
        }
    }
    in.Skip(1);  // end mark
    // The start and end skips are not checked on their own; a run past the end shows up here.
    return !in.Failed();
}

}  // namespace

// mapNameW can be built from mapName because mapName is declared first and so is initialised
// first.
MapHeader::MapHeader() : mapName(TranslateText(u"なし")), mapNameW(Utf8ToWide(mapName.c_str())) {}

MapData::MapData() {
    for (auto& layer : layers) {
        // The default header gives a 20 x 15 grid of kNoTile in each layer.
        layer.assign(static_cast<size_t>(header.width), std::vector<int32_t>(static_cast<size_t>(header.height), kNoTile));
    }
}

// This is a linear scan. After Load, equal ids keep their file order, so the first one in the file
// is the one found.
int32_t MapData::FindEventIndex(int32_t id) const {
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].id == id) return static_cast<int32_t>(i);
    }
    return -1;
}

bool MapData::Load(std::string_view path) {
    const std::string fullPath = DataFolderPath + std::string(path);
    ReportPathTooLong(fullPath.c_str());  // reports only; the load goes on
    switch (DataReadBuffer.Load(fullPath, gamedata::kMaxMapBytes)) {
        case DataLoad::kLoaded: break;
        case DataLoad::kMissing:
            ShowMissing(path, fullPath);
            return false;
        case DataLoad::kDamaged:
            ShowNotReadable(path, DataReadBuffer.DamageText());
            return false;
    }
    const bool loaded = ReadFromBuffer(path, fullPath);
    // Assigning an empty image frees the file bytes on success and on failure alike.
    DataReadBuffer.Assign({});
    return loaded;
}

bool MapData::ReadFromBuffer(std::string_view path, std::string_view fullPath) {
    if (ReadBody(fullPath)) return true;
    ShowNotReadable(path);
    return false;
}

bool MapData::ReadBody(std::string_view fullPath) {
    // This map is reset before any check, so a failed read leaves it cleared or partly filled.
    reservedBlock.fill(0);
    header = MapHeader();
    for (auto& layer : layers) layer.clear();
    events.clear();

    DataBuffer& in = DataReadBuffer;
    // At least 25 bytes are needed so that the version and the revision letter can be read.
    if (in.Size() < kBodyOffset) return false;
    const std::span<uint8_t> file = in.MutableBytes();
    // The seeds and the check byte are kept for the final call after the body is read.
    const uint8_t seeds[3] = {file[kSeed1Offset], file[kSeed2Offset], file[kSeed3Offset]};
    const uint8_t checkByte = file[kCheckByteOffset];
    if (!std::equal(std::begin(kPlainLetters), std::end(kPlainLetters), file.begin() + kPlainLettersOffset)) {
        DescrambleDataFile(file, static_cast<int32_t>(kVersionOffset), static_cast<int32_t>(file.size()), seeds, 0,
                           nullptr, RandPasses, fullPath);
    }
    // This global tells the string reads whether the file's texts are UTF-8.
    DataStringsUtf8 = file[kUtf8MarkerOffset] == 'U' ? 1 : 0;

    in.Seek(kVersionOffset);
    const int32_t version = in.I32();
    const uint8_t revision = in.Byte();
    if (revision != 'e' && revision != 'f' && revision != 'g') return false;
    // Any version other than 101 is read as an unpacked body.
    if (version == kPackedVersion && !UnpackBody()) return false;

    header.mapName = in.String();
    header.mapNameW = Utf8ToWide(header.mapName.c_str());
    header.tileSetNumber = in.I32();
    header.width = in.I32();
    header.height = in.I32();
    header.eventCount = in.I32();
    if (in.Failed() || header.width < 0 || header.height < 0) return false;

    // One i32 is peeked here. If it is not -1, the position goes back so that ReadLayer starts at
    // it; a -1 stays consumed.
    const size_t layerStart = in.Position();
    const bool hasLayers = in.I32() != kNoLayerData;
    if (!hasLayers && in.Failed()) return false;
    if (hasLayers) in.Seek(layerStart);
    // A side of 0 counts as 1: the columns, and the column every layer is built from, cost
    // memory even when the map holds no cells.
    const int64_t cellBudget = std::max<int64_t>(header.width, 1) * std::max<int64_t>(header.height, 1);
    // Stored layers need 12 bytes per cell. A 20 x 15 map needs 300 cells, so at least 3600 bytes
    // must remain; a map without layers may claim up to 2^22 cells.
    const int64_t cellLimit = hasLayers ? static_cast<int64_t>(in.Remaining() / (kLayerCount * kCellBytes))
                                        : kMaxBlankMapCells;
    if (cellBudget > cellLimit) return false;
    for (auto& layer : layers) {
        layer.assign(static_cast<size_t>(header.width),
                     std::vector<int32_t>(static_cast<size_t>(header.height), kNoTile));
        if (hasLayers && !ReadLayer(layer)) return false;
    }

    // The event count is given to CheckCount with the smallest event size before reserve uses it.
    if (!in.CheckCount(header.eventCount, gamedata::kMinEventBytes)) return false;
    events.reserve(static_cast<size_t>(header.eventCount));
    for (int32_t i = 0; i < header.eventCount; ++i) {
        MapEvent event;
        if (!ReadEvent(event)) return false;
        // Events come back in ascending order of id; equal ids keep their file order.
        const auto at = std::upper_bound(events.begin(), events.end(), event.id,
                                         [](int32_t id, const MapEvent& other) { return id < other.id; });
        events.insert(at, std::move(event));
    }
    in.Skip(1);  // end mark of the map
    if (in.Failed()) return false;

    // The range runs from offset 20 to the current position, so for a packed file it covers the
    // unpacked image; a false result rejects the map.
    if (seeds[0] != 0 || seeds[1] != 0 || seeds[2] != 0) {
        uint8_t expected = checkByte;
        if (!DescrambleDataFile(in.MutableBytes(), static_cast<int32_t>(kVersionOffset),
                                static_cast<int32_t>(in.Position()), {}, 1, &expected, 0, fullPath)) {
            return false;
        }
    }
    return true;
}
