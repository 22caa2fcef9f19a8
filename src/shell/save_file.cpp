// The save file's envelope and body order.
#include "shell/save_file.h"

#include <lz4.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "archive/protection_constants.h"
#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/platform_rand.h"
#include "common/report_error.h"
#include "gamedata/data_file_header.h"
#include "gamedata/game_info.h"
#include "gamedata/save_buffer.h"
#include "platform/files/file_read.h"
#include "platform/files/game_folder.h"
#include "platform/files/path_resolver.h"
#include "shell/save_snapshot.h"

namespace {

using Buf = SaveBuffer;

constexpr std::string_view kMyGamesMarker = "<<MYGAMES>>";
constexpr size_t kMaxSaveNameBytes = 255;
// The largest ratio of an LZ4 block's decoded length to its stored length, with margin: a body
// size beyond it cannot come from the stored block and is refused before anything is allocated.
constexpr int64_t kLz4MostRatio = 255;
constexpr int64_t kLz4RatioSlack = 16;

// Leaves new bytes as they are: the file image is always overwritten up to its end (the block
// by LZ4, the file by its read), so zeroing it first would only cost time.
template <typename T>
struct UnfilledAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// The kept file image (see the header).
std::vector<uint8_t, UnfilledAllocator<uint8_t>> gFileImage;

std::string GameFolderPath() { return GameFolder.empty() ? kit::GameFolder() : GameFolder; }

void PutI32(std::span<uint8_t> image, size_t at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetI32(std::span<const uint8_t> image, size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(image[at]) | (static_cast<uint32_t>(image[at + 1]) << 8) |
                                (static_cast<uint32_t>(image[at + 2]) << 16) |
                                (static_cast<uint32_t>(image[at + 3]) << 24));
}

// Renames path + suffix (+ "x" while taken); the new name, or the intended one when the rename
// failed for another reason (the report still names it).
std::string RenameAside(std::string_view path, std::string_view suffix) {
    std::optional<std::string> host = SaveHostPath(path);
    std::optional<std::string> renamed = host ? RenameAsideNoReplace(*host, suffix) : std::nullopt;
    return renamed ? *renamed : std::string(path) + std::string(suffix);
}

}  // namespace

std::optional<std::string> SaveFileName(int32_t slot, std::string_view baseName) {
    if (slot == 0) {
        if (baseName.size() > kMaxSaveNameBytes) return std::nullopt;
        return std::string(baseName);
    }
    char name[kMaxSaveNameBytes + 1];
    const std::string base(baseName);
    const int n = std::snprintf(name, sizeof name, "%s%.2i.sav", base.c_str(), static_cast<int>(slot));
    if (n < 0 || static_cast<size_t>(n) > kMaxSaveNameBytes || base.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return std::string(name, static_cast<size_t>(n));
}

std::optional<SaveLocation> BuildSaveLocation(int32_t slot, std::string_view baseName) {
    const std::optional<std::string> name = SaveFileName(slot, baseName);
    if (!name) return std::nullopt;
    std::string folder = GameFolderPath();
    std::string below = *name;
    if (slot == 0 && below.starts_with(kMyGamesMarker)) {
        folder = ExpandMyGamesPath(below, CurrentGameInfo.GameTitle(), 1);
        below.erase(0, kMyGamesMarker.size());
        if (folder.empty()) return std::nullopt;
        if (folder.back() != '/') folder += '/';
    }
    if (below.empty() || !kit::ResolveScriptPath(below, folder)) return std::nullopt;
    SaveLocation location;
    location.path = folder + below;
    location.key = SaveCacheKey(location.path);
    return location;
}

std::string SaveCacheKey(std::string_view path) {
    std::string key(path);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

std::optional<std::string> SaveHostPath(std::string_view path) { return kit::ResolveDataPath(path); }

uint16_t SaveChecksumOf(std::span<const uint8_t> range, uint8_t keyByte) {
    return SaveChecksumFromXor(XorOfBytes(range), keyByte);
}

uint16_t SaveChecksumFromXor(uint8_t x, uint8_t keyByte) {
    const SaveChecksumConstants& c = CurrentProtectionConstants().saveChecksum;
    const uint32_t k = keyByte;
    uint32_t mixed = 0;
    switch (k % 3) {
        case 0:
            mixed = (x ^ k) * c.multiplier0 + c.addend0;
            break;
        case 1: {
            const uint32_t rotated = ((k >> 4) | (k << 4)) & 0xFFFF;  // the left shift kept to 16 bits
            mixed = (x ^ rotated ^ c.mask1) + k;
            break;
        }
        default:
            mixed = (((x ^ ~k) + c.addend2) & 0xFFFF) * c.multiplier2 ^ k;
            break;
    }
    return static_cast<uint16_t>(mixed);
}

uint16_t SaveChecksum(uint8_t keyByte) {
    const int32_t end = std::clamp<int32_t>(Buf::position, kSaveHeaderBytes, static_cast<int32_t>(Buf::data.size()));
    if (end <= kSaveHeaderBytes) return SaveChecksumOf({}, keyByte);
    return SaveChecksumOf(std::span(Buf::data).subspan(kSaveHeaderBytes, end - kSaveHeaderBytes), keyByte);
}

void WriteSaveBody(SaveSnapshot& snapshot) {
    Buf::WriteU8(kSaveBodyMarker);
    Buf::WriteString16(CurrentGameInfo.GameTitle());
    Buf::WriteI16(kCurrentSaveBodyVersion);
    SaveBodyVersion = kCurrentSaveBodyVersion;
    snapshot.map.WriteSave();
    snapshot.system.WriteSave();
    snapshot.variables.WriteSave();
    snapshot.hero.WriteSave();
    snapshot.pictures.WriteSave();
    snapshot.variableDb.WriteSave();
    snapshot.system.LoadCheck = 1;
    Buf::WriteU8(0);  // no replay block
    Buf::WriteU8(kSaveBodyMarker);
}

std::optional<std::span<const uint8_t>> BuildSaveImage(SaveSnapshot& snapshot, uint32_t tickCount,
                                                       std::string_view fileName) {
    Buf::StartSizePass(kSaveHeaderBytes);
    Buf::position = kSaveBodyOffset;
    WriteSaveBody(snapshot);
    const int64_t bodyBytes = int64_t{Buf::position} - kSaveBodyOffset;
    if (Buf::position < kSaveBodyOffset || bodyBytes > LZ4_MAX_INPUT_SIZE) {
        Buf::Release();
        return std::nullopt;
    }
    const size_t bound = static_cast<size_t>(LZ4_compressBound(static_cast<int>(bodyBytes)));
    // The image is not zero-filled first: the envelope's bytes before the body are zeroed (the
    // checksum counts the two size fields as zero) and the pass must store every byte after them.
    Buf::StartWholeWritePass(kSaveBodyOffset + static_cast<size_t>(bodyBytes), kSaveBodyOffset);
    WriteSaveBody(snapshot);
    if (!Buf::WroteWholeImage() || int64_t{Buf::position} - kSaveBodyOffset != bodyBytes) {
        Buf::Release();
        return std::nullopt;
    }

    // Seeds and filler. All-zero seeds would leave the file unscrambled: drawn again until not.
    PlatformSrand(tickCount);
    std::array<uint8_t, 3> seeds{};
    do {
        for (uint8_t& seed : seeds) seed = static_cast<uint8_t>((PlatformRand() >> 4) % 256);
    } while (seeds[0] == 0 && seeds[1] == 0 && seeds[2] == 0);
    const std::vector<uint8_t>& image = Buf::data;
    std::array<uint8_t, kSaveHeaderBytes> header{};
    for (uint8_t& b : header) b = static_cast<uint8_t>(PlatformRand() >> 8);

    // The checksum's range is the body, which the pass stored whole, after the two size fields,
    // which are zero: its XOR is that of the bytes stored.
    const uint8_t key = header[9];
    const uint16_t checksum = SaveChecksumFromXor(Buf::storedXor, key);

    // The block is made in place after the envelope, in the kept file image sized for the
    // largest block; the image is then cut to the block's end. Every byte left in it is written
    // below: the header, the two sizes and the block.
    auto& file = gFileImage;
    file.clear();
    file.resize(kSaveBodyOffset + bound);
    const int blockBytes = LZ4_compress_default(reinterpret_cast<const char*>(image.data() + kSaveBodyOffset),
                                                reinterpret_cast<char*>(file.data() + kSaveBodyOffset),
                                                static_cast<int>(bodyBytes), static_cast<int>(bound));
    Buf::Release();
    if (blockBytes <= 0) {
        ReleaseSaveFileImage();
        return std::nullopt;
    }
    file.resize(kSaveBodyOffset + static_cast<size_t>(blockBytes));
    PutI32(file, 20, static_cast<int32_t>(bodyBytes));
    PutI32(file, 24, blockBytes);

    uint8_t sum = 0;
    DescrambleDataFile(file, kSaveHeaderBytes, static_cast<int32_t>(file.size()), seeds, -1, &sum, MersennePad, fileName);
    std::copy(header.begin(), header.end(), file.begin());
    file[0] = seeds[0];
    file[1] = seeds[1];
    file[5] = seeds[2];
    file[3] = sum;
    file[4] = static_cast<uint8_t>(checksum >> 8);
    file[7] = static_cast<uint8_t>(checksum & 0xFF);
    file[8] = kSaveFormatVersion;
    file[6] = kSaveUtf8Marker;
    return std::span<const uint8_t>(file.data(), file.size());
}

std::optional<std::span<uint8_t>> ReadSaveFileImage(std::string_view hostPath) {
    auto& file = gFileImage;
    file.clear();
    const int handle = kit::FileRead_open(hostPath);
    if (handle == -1) return std::nullopt;
    const int64_t size = kit::FileRead_size_handle(handle);
    // A file too large for the format's 32-bit sizes gives an empty image, which reads as cut short.
    if (size > 0 && size <= INT32_MAX) {
        file.resize(static_cast<size_t>(size));
        int64_t done = 0;
        while (done < size) {
            const int64_t got = kit::FileRead_read(file.data() + done, size - done, handle);
            if (got <= 0) break;
            done += got;
        }
        file.resize(static_cast<size_t>(done));
    }
    kit::FileRead_close(handle);
    return std::span<uint8_t>(file.data(), file.size());
}

void ReleaseSaveFileImage() {
    if (gFileImage.capacity() > kKeptSaveBufferBytes) {
        decltype(gFileImage)().swap(gFileImage);
    } else {
        gFileImage.clear();
    }
}

SaveOpen OpenSaveImage(std::span<uint8_t> file, std::string_view fileName) {
    SaveOpen open;
    SaveReadError = 0;
    if (file.size() < static_cast<size_t>(kSaveHeaderBytes) || file.size() > INT32_MAX) {
        Buf::StartReadingInPlace(0);
        SaveReadError = 1;
        return open;
    }
    const int32_t fileBytes = static_cast<int32_t>(file.size());
    std::copy_n(file.begin(), kSaveHeaderBytes, open.header.begin());
    open.formatVersion = file[8];
    if (open.formatVersion > kSaveFormatVersion) {
        Buf::StartReadingInPlace(0);
        open.result = SaveOpenResult::kNewerFormat;
        return open;
    }
    const uint8_t version = open.formatVersion;
    if (version == 0) {
        const std::array<uint8_t, 3> seeds{file[0], file[3], file[9]};
        DescrambleDataFile(file, kSaveHeaderBytes, fileBytes, seeds, 0, nullptr, RandPasses, fileName);
    } else {
        const std::array<uint8_t, 3> seeds{file[0], file[1], file[5]};
        DescrambleDataFile(file, kSaveHeaderBytes, fileBytes, seeds, 0, nullptr, MersennePad, fileName);
    }
    SaveStringsUtf8 = file[6] == kSaveUtf8Marker;

    if (version == kSaveFormatVersion) {
        if (fileBytes < kSaveBodyOffset) {
            Buf::StartReadingInPlace(0);
            SaveReadError = 1;
            return open;
        }
        const int32_t bodySize = GetI32(file, 20);
        const int32_t blockSize = GetI32(file, 24);
        open.byteSumHolds = ByteSumOf(file.subspan(kSaveHeaderBytes)) == file[3];
        const int64_t stored = int64_t{fileBytes} - kSaveBodyOffset;
        if (bodySize < 0 || blockSize < 0 || blockSize > stored ||
            int64_t{bodySize} > int64_t{blockSize} * kLz4MostRatio + kLz4RatioSlack ||
            int64_t{bodySize} > int64_t{INT32_MAX} - kSaveBodyOffset) {
            Buf::StartReadingInPlace(0);
            open.result = SaveOpenResult::kDamaged;
            return open;
        }
        // The body is decoded into the save buffer (not zeroed first) after a copy of the header;
        // the two size fields read as zero, as the checksum counts them.
        const std::span<uint8_t> body = Buf::StartReadingInPlace(kSaveBodyOffset + static_cast<size_t>(bodySize));
        std::copy_n(file.begin(), kSaveHeaderBytes, body.begin());
        std::fill(body.begin() + kSaveHeaderBytes, body.begin() + kSaveBodyOffset, uint8_t{0});
        const int decoded = bodySize == 0 ? 0
                                          : LZ4_decompress_safe(reinterpret_cast<const char*>(file.data() + kSaveBodyOffset),
                                                                reinterpret_cast<char*>(body.data() + kSaveBodyOffset),
                                                                blockSize, bodySize);
        if (decoded < 0 || (bodySize > 0 && blockSize == 0)) {
            Buf::StartReadingInPlace(0);
            open.result = SaveOpenResult::kDamaged;
            return open;
        }
        // A block that decodes to fewer bytes than stated ends the body there: only the decoded
        // bytes can be read.
        Buf::data.resize(kSaveBodyOffset + static_cast<size_t>(decoded));
        Buf::size = kSaveBodyOffset + decoded;
        Buf::position = kSaveBodyOffset;
    } else {
        // The old formats are not compressed: the body is the image from byte 20.
        const std::span<uint8_t> body = Buf::StartReadingInPlace(file.size());
        std::copy(file.begin(), file.end(), body.begin());
        Buf::position = kSaveHeaderBytes;
        // The old formats store their byte sum of the unscrambled body (byte 2 in format 0, 3 in
        // format 1). A mismatch marks the body damaged; the save is renamed and the game goes on.
        const bool seeded = version == 0 ? (file[0] | file[3] | file[9]) != 0 : (file[0] | file[1] | file[5]) != 0;
        if (seeded && ByteSumOf(file.subspan(kSaveHeaderBytes)) != file[version == 0 ? 2 : 3]) {
            open.byteSumHolds = false;
        }
    }

    uint8_t marker = 0;
    if (!Buf::ReadU8(marker)) return open;
    if (marker != kSaveBodyMarker) {
        open.result = SaveOpenResult::kDamaged;
        return open;
    }
    int16_t bodyVersion = 0;
    if (!Buf::ReadString16(open.title) || !Buf::ReadI16(bodyVersion)) return open;
    SaveBodyVersion = bodyVersion;
    if (open.title != CurrentGameInfo.GameTitle()) {
        open.result = SaveOpenResult::kForeign;
    } else if (bodyVersion > kCurrentSaveBodyVersion) {
        open.result = SaveOpenResult::kNewerBody;
    } else if (version != kSaveFormatVersion && !open.byteSumHolds) {
        open.result = SaveOpenResult::kDamaged;
    } else {
        open.result = SaveOpenResult::kOk;
    }
    return open;
}

SaveBodyEnd CheckSaveBodyEnd(const SaveOpen& open) {
    SaveBodyEnd end;
    if (SaveReadError != 0) return end;
    if (int64_t{Buf::size} - Buf::position > kSaveTrailingSlackBytes) return end;
    uint8_t marker = 0;
    if (!Buf::ReadU8(marker) || marker != kSaveBodyMarker) return end;
    end.intact = true;
    if (open.formatVersion == 0) {
        end.checksumHolds = true;  // format 0 has no keyed checksum
    } else {
        const uint16_t stored = static_cast<uint16_t>(open.header[4] << 8 | open.header[7]);
        end.checksumHolds = SaveChecksum(open.header[9]) == stored;
    }
    return end;
}

void MarkSaveBroken(std::string_view path) {
    const std::string renamed = RenameAside(path, ".broken");
    ReportError(true, TranslateText(u"セーブデータが破損しています、.brokenファイルに置き換えました"), renamed, std::string());
}

void MarkSaveForeign(std::string_view path, const SaveOpen& open) {
    const std::string renamed = RenameAside(path, ".anotherGame");
    const std::string reason =
        open.result == SaveOpenResult::kForeign
            ? FormatText(TranslateText(u"異なるゲーム「%s」のセーブデータをロードしようとしました。セーブファイル名を変更します"), open.title)
            : std::string(TranslateText(u"新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n読み込めないためセーブファイル名を変更します。"));
    ReportError(true, TranslateText(u"【セーブエラー】"), reason,
                FormatText(TranslateText(u"ファイル 「%s」 を削除して下さい"), renamed));
}
