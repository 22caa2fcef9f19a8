#include "archive/archive_protected.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "archive/aes_ctr.h"
#include "archive/key_generator.h"
#include "archive/protection_constants.h"
#include "common/platform_rand.h"
#include "platform/system/clock.h"
#include "platform/files/file_read.h"

namespace {

using archive::kHeaderBytes;
constexpr size_t kReservedAt = 49;
constexpr size_t kScrambledFieldsAt[4] = {8, 16, 24, 32};
constexpr size_t kTableBlockStartAt = 16;
constexpr size_t kSegmentMaxBytes = 1024;
constexpr size_t kOuterTailBytes = 64;  // the outer layer leaves the last 64 bytes alone
constexpr std::string_view kDefaultKeyTableString = "417";

struct FormatState {
    std::mutex mutex;
    int32_t version = 0;
    ArchiveKeyMaterial keyMaterial{};
};

FormatState& Format() {
    static FormatState state;
    return state;
}

// The key of the table cache: the reserved bytes XORed with key-material byte 0 (or the fixed
// replacement for 0), followed by the whole key material. The tables depend on key-material
// bytes 0 to 2, so keying them on byte 0 alone would hand one game's tables to another key.
using CacheKey = std::array<uint8_t, 19>;

struct TableCache {
    std::mutex mutex;
    std::map<CacheKey, std::shared_ptr<const ArchiveKeyTables>> entries;
};

TableCache& Cache() {
    static TableCache cache;
    return cache;
}

uint64_t ReadU64(std::span<const uint8_t> b, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

void WriteU64(std::span<uint8_t> b, size_t at, uint64_t v) {
    for (size_t i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint8_t RotateRight(uint8_t v, int bits) { return static_cast<uint8_t>((v >> bits) | (v << (8 - bits))); }

uint8_t MixingByte(const ArchiveReservedBytes& r, uint32_t count, int rotation) {
    uint8_t m = 0;
    for (uint32_t j = 0; j < count; ++j) {
        m = static_cast<uint8_t>(RotateRight(static_cast<uint8_t>(r[j % 15] ^ m), rotation) ^ j);
    }
    return m;
}

// Inner steps 3 and 4, which the outer recipe shares: seed, mask bytes and the table fill.
ArchiveKeyTables FillTables(const ArchiveReservedBytes& r, uint8_t m) {
    PlatformSrand(r[12] + m + static_cast<uint32_t>(r[5]) * r[2]);
    uint8_t mask[3] = {0, 0, 0};
    mask[m % 3] = static_cast<uint8_t>(PlatformRand());
    ArchiveKeyTables tables;
    for (size_t j = 0; j < 256; ++j) {
        const uint32_t x = static_cast<uint32_t>(PlatformRand());
        const uint32_t y = static_cast<uint32_t>(PlatformRand());
        tables.t0[j] = static_cast<uint8_t>(y) ^ mask[0];
        tables.t1[j] = static_cast<uint8_t>(x >> 8) ^ mask[1];
        tables.t2[j] = static_cast<uint8_t>(x) ^ mask[2];
    }
    return tables;
}

// The outer recipe's change of one table byte.
uint8_t OuterByte(const ArchiveImageConstants& k, uint8_t b0, uint32_t t, uint32_t j, uint8_t e1, uint8_t e2,
                  uint32_t v) {
    const uint32_t s = (static_cast<uint32_t>(e1) * 256 + e2) % k.selectorModulus;
    uint8_t b = b0 ^ e1;
    if (s == k.selectRestore) {
        if (e2 % k.divisor[0] == 0) b = b0;
    } else if (s == k.selectComplement) {
        if (e1 % k.divisor[1] == 0) b = static_cast<uint8_t>(~b);
    } else if (s == k.selectXorE2) {
        if ((j + s) % k.divisor[2] == 0) b ^= e2;
    } else if (s == k.selectAddE1) {
        if ((static_cast<uint32_t>(e1) + e2) % k.divisor[3] == 0) b = static_cast<uint8_t>(b + e1);
    } else if (s == k.selectXorV) {
        if ((j * s) % k.divisor[4] == 0) b ^= static_cast<uint8_t>(v);
    } else if (s == k.selectComplementFF) {
        if (e1 == 255 && e2 == 0) b = static_cast<uint8_t>(~b);
    }
    if ((t + j) % (e1 % k.smallModulus + 1) == 0) b ^= static_cast<uint8_t>(v);
    return b;
}

bool SegmentRuleFor(int32_t version, ArchiveSegmentKeyRule& rule) {
    const ProtectionConstants& table = CurrentProtectionConstants();
    const std::optional<ArchiveSegmentKeyRule>& entry = version == 331 ? table.segmentKey331 : table.segmentKey1010;
    if (!entry || *entry == nullptr) return false;
    rule = *entry;
    return true;
}

bool IsProtected(int32_t version) { return version > 0 && IsProtectedArchiveFormat(static_cast<uint32_t>(version)); }

bool HasSegments(int32_t version) { return version == 331 || version == 1010; }

}  // namespace

void SetArchiveFormatVersion(int32_t version, const ArchiveKeyMaterial* keyMaterial) {
    FormatState& state = Format();
    std::lock_guard lock(state.mutex);
    state.version = version;
    state.keyMaterial = keyMaterial != nullptr ? *keyMaterial : ArchiveKeyMaterial{};
}

int32_t ArchiveFormatVersion() {
    FormatState& state = Format();
    std::lock_guard lock(state.mutex);
    return state.version;
}

ArchiveKeyMaterial ArchiveFormatKeyMaterial() {
    FormatState& state = Format();
    std::lock_guard lock(state.mutex);
    return state.keyMaterial;
}

int32_t ArchiveFormatForKind(int kind) {
    switch (kind) {
        case 10: return 0;
        case 11: return 300;
        case 12: return 314;
        case 13: return 331;
        case 1000: return 1000;
        case 1010: return 1010;
        default: return -1;
    }
}

std::optional<std::string> ArchiveKindKeyString(int kind) {
    if (kind < 10 || kind > 13) return std::nullopt;
    return CurrentProtectionConstants().archiveKindKeyStrings[static_cast<size_t>(kind - 10)];
}

ArchiveReservedBytes ReservedBytesOf(std::span<const uint8_t> header) {
    ArchiveReservedBytes r{};
    std::copy_n(header.begin() + kReservedAt, r.size(), r.begin());
    return r;
}

void ScrambleArchiveHeader(std::span<uint8_t> header, int32_t version, const ArchiveReservedBytes& r) {
    if (!IsProtected(version) || header.size() < kHeaderBytes) return;
    PlatformSrand(static_cast<uint32_t>(r[12]) * r[7] + r[0]);
    for (size_t at : kScrambledFieldsAt) {
        const uint64_t d1 = static_cast<uint64_t>(PlatformRand());
        const uint64_t d2 = static_cast<uint64_t>(PlatformRand());
        const uint64_t d3 = static_cast<uint64_t>(PlatformRand());
        const uint64_t d4 = static_cast<uint64_t>(PlatformRand());
        WriteU64(header, at, ReadU64(header, at) ^ ((d1 << 48) | (d2 << 32) | (d3 << 16) | d4));
    }
}

std::shared_ptr<const ArchiveKeyTables> BuildArchiveKeyTables(int32_t version, const ArchiveReservedBytes& r,
                                                              const ArchiveKeyMaterial& km,
                                                              ProtectedArchiveError* error) {
    if (error != nullptr) *error = ProtectedArchiveError::kNone;
    if (!IsProtected(version)) return nullptr;
    const std::optional<ArchiveKeyTableConstants>& constants = CurrentProtectionConstants().archiveKeyTables;
    if (!constants || !constants->Usable()) {
        if (error != nullptr) *error = ProtectedArchiveError::kProtected;
        return nullptr;
    }
    CacheKey key{};
    const uint8_t salt = km[0] != 0 ? km[0] : constants->cacheKeyReplacement;
    for (size_t i = 0; i < r.size(); ++i) key[i] = r[i] ^ salt;
    std::copy(km.begin(), km.end(), key.begin() + 15);

    TableCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    const auto found = cache.entries.find(key);
    if (found != cache.entries.end()) return found->second;

    const uint8_t m = MixingByte(r, constants->innerMixCount(r[11]), 3);
    ArchiveKeyTables tables = FillTables(r, m);
    if (km[0] != 0 || km[1] != 0) {
        for (size_t j = 0; j < 128; ++j) {
            const uint32_t o = static_cast<uint32_t>(PlatformRand());
            tables.t0[j] ^= static_cast<uint8_t>(o >> 8) ^ km[2] ^ m;
            tables.t1[j] ^= static_cast<uint8_t>(o) ^ km[0] ^ m;
        }
    }
    auto shared = std::make_shared<const ArchiveKeyTables>(tables);
    cache.entries.emplace(key, shared);
    return shared;
}

std::optional<ArchiveKeyTables> BuildOuterArchiveKeyTables(const ArchiveReservedBytes& r,
                                                           std::string_view keyTableString) {
    const std::optional<ArchiveImageConstants>& constants = CurrentProtectionConstants().archiveImage;
    if (!constants || !constants->Usable()) return std::nullopt;
    const ArchiveImageConstants& k = *constants;
    const uint8_t m = MixingByte(r, k.outerMixCount(r[8]), 2);
    ArchiveKeyTables tables = FillTables(r, m);
    // The recipe then seeds a key generator with (r7 * r3, r0 + m), which only moves PlatformRand;
    // every later user of the generator seeds it first, so that step is left out.
    uint8_t e[128];
    if (keyTableString.empty() || keyTableString.size() > 128) keyTableString = kDefaultKeyTableString;
    ExpandKeyString(keyTableString, e);
    std::array<uint8_t, 256>* const byTable[3] = {&tables.t0, &tables.t1, &tables.t2};
    for (uint32_t t = 0; t < 3; ++t) {
        uint32_t v = m;
        std::array<uint8_t, 256>& row = *byTable[t];
        for (uint32_t j = 0; j < 256; ++j) {
            row[j] = OuterByte(k, row[j], t, j, e[j % 128], e[(t + j) % 128], v);
            v += t;
        }
    }
    return tables;
}

void XorWithKeyTables(std::span<uint8_t> data, const ArchiveKeyTables& tables, uint64_t first) {
    size_t i = 0;
    while (i < data.size()) {
        // One run inside an aligned 256-byte block, where T1 and T2 stay fixed.
        const uint64_t p = first + i;
        const size_t inBlock = static_cast<size_t>(p & 255);
        const size_t run = std::min<size_t>(256 - inBlock, data.size() - i);
        const uint8_t high = tables.t1[(p >> 8) & 255] ^ tables.t2[(p >> 16) & 255];
        uint8_t* out = data.data() + i;
        const uint8_t* low = tables.t0.data() + inBlock;
        for (size_t k = 0; k < run; ++k) out[k] ^= low[k] ^ high;
        i += run;
    }
}

ProtectedArchiveError DecryptArchiveSegments(std::span<uint8_t> image, int32_t version,
                                             const ArchiveReservedBytes& reserved, const ArchiveKeyMaterial& km,
                                             std::span<const uint8_t> header) {
    if (!HasSegments(version)) return ProtectedArchiveError::kNone;
    if (header.size() < kHeaderBytes || image.size() < kHeaderBytes) return ProtectedArchiveError::kDamaged;
    const uint64_t tableStart = ReadU64(header, kTableBlockStartAt);
    if (tableStart < kHeaderBytes || tableStart > image.size()) return ProtectedArchiveError::kDamaged;
    ArchiveSegmentKeyRule rule = nullptr;
    if (!SegmentRuleFor(version, rule)) return ProtectedArchiveError::kProtected;
    uint8_t keyAndCounter[32] = {};
    rule(reserved.data(), km.data(), keyAndCounter);
    AesCtrContext context;
    AesCtrInit(context, keyAndCounter, keyAndCounter + 16);
    std::fill(std::begin(keyAndCounter), std::end(keyAndCounter), 0);

    const uint64_t firstLength = version == 331 ? image.size() - kHeaderBytes : tableStart - kHeaderBytes;
    AesCtrCrypt(context, image.data() + kHeaderBytes,
                static_cast<size_t>(std::min<uint64_t>(firstLength, kSegmentMaxBytes)));
    AesCtrCrypt(context, image.data() + tableStart, static_cast<size_t>(image.size() - tableStart));
    return ProtectedArchiveError::kNone;
}

bool DisguiseArchiveHeader(std::span<uint8_t> image, int32_t version) {
    if (version <= 0 || image.size() < 4 || image[0] != 'D') return true;
    const std::optional<ArchiveImageConstants>& constants = CurrentProtectionConstants().archiveImage;
    if (!constants) return false;
    image[0] = 'b';
    PlatformSrand(static_cast<uint32_t>(kit::GetNowCount()));
    image[1] = static_cast<uint8_t>(PlatformRand());
    image[2] = static_cast<uint8_t>(PlatformRand());
    image[3] = static_cast<uint8_t>(constants->disguiseSum - image[0] - image[1] - image[2]);
    return true;
}

bool IsDisguisedArchiveHeader(std::span<const uint8_t> image) {
    const std::optional<ArchiveImageConstants>& constants = CurrentProtectionConstants().archiveImage;
    if (!constants || image.size() < 4 || image[0] != 'b') return false;
    return static_cast<uint8_t>(image[0] + image[1] + image[2] + image[3]) == constants->disguiseSum;
}

ArchiveImageLoad LoadArchiveImage(int64_t expectedSize, std::string_view path, std::span<std::byte> buffer,
                                  uint32_t padCount, const ArchiveKeyMaterial& km, std::string_view keyTableString,
                                  int32_t version) {
    ArchiveImageLoad result;
    const std::unique_ptr<kit::FileStream> file = kit::PlainFileStreamTable()->Open(path);
    if (!file) return result;  // kMissing

    const ProtectionConstants& table = CurrentProtectionConstants();
    ArchiveSegmentKeyRule rule = nullptr;
    if (!table.archiveImage || !table.archiveImage->Usable() ||
        (HasSegments(version) && !SegmentRuleFor(version, rule))) {
        result.error = ProtectedArchiveError::kProtected;
        return result;
    }
    const ArchiveImageConstants& k = *table.archiveImage;

    // The size is checked before anything is read, so that a file that grew since the caller
    // measured it can never run past the buffer.
    const int64_t size = file->Size();
    if (size != expectedSize) {
        result.error = ProtectedArchiveError::kSizeChanged;
        return result;
    }
    if (size < static_cast<int64_t>(kHeaderBytes) ||
        static_cast<uint64_t>(size) > buffer.size() || buffer.size() - static_cast<uint64_t>(size) < padCount) {
        result.error = ProtectedArchiveError::kDamaged;
        return result;
    }
    std::array<uint8_t, kHeaderBytes> header{};
    if (file->Read(header.data(), header.size()) != header.size()) return result;
    const ArchiveReservedBytes r = ReservedBytesOf(header);
    ScrambleArchiveHeader(header, version, r);

    PlatformSrand(static_cast<uint32_t>(r[3]) * r[7] + r[4]);
    const size_t offset = padCount > 0 ? static_cast<size_t>(PlatformRand()) % padCount : 0;
    for (size_t i = 0; i < offset; ++i) {
        const int draw = PlatformRand();
        buffer[i] = static_cast<std::byte>(draw >= k.fillThreshold ? 0xFF : draw & 0xFF);
    }
    const std::span<uint8_t> image(reinterpret_cast<uint8_t*>(buffer.data()) + offset, static_cast<size_t>(size));
    if (!file->Seek(0, kit::kSeekSet) || file->Read(image.data(), image.size()) != image.size()) return result;
    ScrambleArchiveHeader(image, version, r);
    DisguiseArchiveHeader(image, version);
    for (size_t i = offset + image.size(); i < static_cast<size_t>(padCount) + image.size(); ++i) {
        buffer[i] = static_cast<std::byte>(PlatformRand() & 0xFF);
    }

    if (IsProtected(version) && image.size() > kHeaderBytes + kOuterTailBytes) {
        const std::optional<ArchiveKeyTables> outer = BuildOuterArchiveKeyTables(r, keyTableString);
        XorWithKeyTables(image.subspan(kHeaderBytes, image.size() - kHeaderBytes - kOuterTailBytes), *outer,
                         kHeaderBytes);
    }
    result.error = DecryptArchiveSegments(image, version, r, km, header);
    if (result.error != ProtectedArchiveError::kNone) return result;
    result.offset = offset;
    result.size = image.size();
    return result;
}
