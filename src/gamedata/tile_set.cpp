#include "gamedata/tile_set.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "common/paths.h"
#include "gamedata/data_file_header.h"
#include "gamedata/data_read_buffer.h"
#include "platform/system/message_box.h"

int32_t TileSetFormatLevel = 0;

namespace {

constexpr uint8_t kNameEndMarker = 0xFF;
constexpr uint8_t kTrailer = 0xCF;
constexpr size_t kMinStringBytes = 5;  // an i32 length and a NUL

// The format level of a version byte; 0 for none.
int32_t LevelOfVersion(uint8_t version) {
    switch (version) {
        case 0xCF: return 1;
        case 0xD0: return 2;
        case 0xD1: return 3;
        case 0xD2:
        case 0xD3: return 4;
        default: return 0;
    }
}

size_t ImageNamesOfLevel(int32_t level) { return level >= 4 ? 32 : level == 3 ? 16 : 8; }

// The least bytes of one record at a level: the strings, the marker, the two counts and the byte
// between them.
size_t MinRecordBytes(int32_t level) { return (1 + ImageNamesOfLevel(level)) * kMinStringBytes + 1 + 4 + 1 + 4; }

// Inserts count zero entries before entry `at`; a list shorter than `at` is padded with zeros to
// it first, so that every record ends with the 32 autotile slots before its base tiles.
template <class T>
void InsertZeros(std::vector<T>& list, size_t at, size_t count) {
    if (list.size() < at) list.resize(at, T{});
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), count, T{});
}

// Brings a record of an older level to the current layout.
void UpgradeRecord(TileSet& set, int32_t level) {
    if (level <= 2) {
        InsertZeros(set.TileTags, 8, 8);
        InsertZeros(set.TileFlags, 8, 8);
        // These levels drew the layer below's passability from the two drawing flags.
        for (int32_t& flags : set.TileFlags) {
            if ((flags & 0x10) != 0 || (flags & 0x100) != 0) flags |= 0x200;
        }
    }
    if (level <= 3) {
        InsertZeros(set.TileTags, 16, 16);
        InsertZeros(set.TileFlags, 16, 16);
    }
}

// Reads one record over `set`; false once the file has ended.
bool ReadRecord(DataBuffer& in, TileSet& set, int32_t level) {
    set.Name = in.String();
    const size_t names = ImageNamesOfLevel(level);
    for (size_t i = 0; i < TileSet::kImageCount; ++i) {
        if (i < names) {
            set.ImageFiles[i] = in.String();
        } else {
            set.ImageFiles[i].clear();
        }
    }
    const uint8_t marker = in.Byte();
    if (in.Failed()) return false;
    if (marker != kNameEndMarker) {
        kit::ShowMessageBox(TranslateText(u"タイルセットのロードに失敗しました、ファイル破損の可能性があります"), "");
    }

    const int32_t tagCount = in.I32();
    if (!in.CheckCount(tagCount, 1)) return false;
    const std::span<const uint8_t> tags = in.Take(static_cast<size_t>(tagCount));
    set.TileTags.assign(tags.begin(), tags.end());
    in.Skip(1);

    const int32_t flagCount = in.I32();
    const size_t flagBytes = level == 1 ? 1 : 4;
    if (!in.CheckCount(flagCount, flagBytes)) return false;
    set.TileFlags.resize(static_cast<size_t>(flagCount));
    for (int32_t& flags : set.TileFlags) flags = level == 1 ? in.Byte() : in.I32();
    if (in.Failed()) return false;

    UpgradeRecord(set, level);
    return true;
}

// `why`: a line that says what was found, or empty.
void ShowTrailerBox(std::string_view why = {}) {
    std::string text = TranslateText(u"タイルセットデータの読み込みに失敗しました");
    if (!why.empty()) text += "\r\n\r\n" + std::string(why);
    kit::ShowMessageBox(text, TranslateText(u"ファイル読み込みエラー"), kit::MessageBoxButtons::kOkCancel);
}

}  // namespace

TileSet::TileSet() : TileTags(kAutotileSlots), TileFlags(kAutotileSlots, 0) {
    for (size_t i = 0; i < TileTags.size(); ++i) TileTags[i] = static_cast<uint8_t>(i);
}

TileSetList::TileSetList() : TileSets(1) {}

bool TileSetList::Load(std::string_view fileName) {
    const std::string path = DataFolderPath + std::string(fileName);
    ReportPathTooLong(path.c_str());
    switch (DataReadBuffer.Load(path, gamedata::kMaxTileSetBytes)) {
        case DataLoad::kLoaded: break;
        case DataLoad::kMissing: return false;
        case DataLoad::kDamaged:
            ShowTrailerBox(DataReadBuffer.DamageText());
            return false;
    }
    const bool loaded = gamedata::ReadTileSetFile(*this, path);
    DataReadBuffer.Assign({});
    return loaded;
}

namespace gamedata {

bool ReadTileSetFile(TileSetList& list, std::string_view fileName) {
    DataBuffer& in = DataReadBuffer;
    const DataFileUnwrap unwrap = UnwrapDataFile(in, DataFileLayout::kStandard, 'M', fileName);
    if (!unwrap.ok) {
        // A protected file this player cannot read was reported already; one cut short within
        // its header or preamble has ended early.
        if (unwrap.error == DataFileError::kDamaged) ShowTrailerBox();
        return false;
    }
    const int32_t level = LevelOfVersion(in.Byte());
    if (level == 0) return false;
    TileSetFormatLevel = level;

    const int32_t count = in.I32();
    if (in.Failed() || count < 0) {
        ShowTrailerBox();
        return false;
    }
    // A count beyond what the bytes can hold belongs to a file that ends early: the list takes
    // only the records that could be there, and the end of the bytes shows the box below.
    const size_t fit = in.Remaining() / MinRecordBytes(level);
    list.TileSets.resize(std::min(static_cast<size_t>(count), fit));
    for (TileSet& set : list.TileSets) {
        if (!ReadRecord(in, set, level)) break;
    }
    const uint8_t trailer = in.Byte();
    if (in.Failed() || static_cast<size_t>(count) > fit || trailer != kTrailer) {
        ShowTrailerBox();
        return false;
    }

    const std::span<uint8_t> bytes = in.MutableBytes();
    const std::optional<DataFileHeader> header = DataFileHeader::FromFile(bytes);
    if (!header) return false;
    const auto seeds = header->Seeds(DataFileLayout::kStandard);
    if ((seeds[0] != 0 || seeds[1] != 0 || seeds[2] != 0) && unwrap.variant != DataFileVariant::kEncrypted) {
        uint8_t expectedSum = header->bytes[2];
        if (!DescrambleDataFile(bytes, static_cast<int32_t>(kDataFileHeaderBytes), static_cast<int32_t>(in.Position()),
                                {}, 1, &expectedSum, 0, fileName)) {
            return false;
        }
    }
    return true;
}

}  // namespace gamedata
