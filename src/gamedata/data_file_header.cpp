/*
 * Recognises the four stored forms of a basic data file from its ten-byte header and undoes each
 * of them in place. UnwrapDataFile copies the header through DataFileHeader, picks the form with
 * Form and takes the seeds with Seeds. It then runs DescrambleDataFile (PlatformRand passes or a
 * Mersenne Twister pad) over every byte after the header. The encrypted form also checks a byte
 * sum and AES-CTR-decrypts a window whose key comes from the protection constants. Unwrapping
 * writes the global DataStringsUtf8, so a loader must unwrap a file before it reads any of the
 * file's strings.
 */
#include "gamedata/data_file_header.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "archive/aes_ctr.h"
#include "archive/key_generator.h"
#include "archive/protection_constants.h"
#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/platform_rand.h"
#include "common/process_exit.h"
#include "common/report_error.h"
#include "gamedata/data_read_buffer.h"
#include "platform/files/fs.h"
#include "platform/files/path_resolver.h"
#include "platform/system/message_box.h"

namespace {

// Pad length, and also the block alignment XorMersennePad uses; the word loop steps by 8 up to
// this value, so it has to stay a multiple of 8.
constexpr size_t kPadBytes = 128;

// Each seed reseeds the platform generator and XORs every stride-th byte of the range, starting at
// its first byte. Seed 0 covers every byte, seed 1 every second byte, seed 2 every fifth: in a
// 10-byte range the third pass touches offsets 0 and 5. Seeds past the third are ignored.
void XorRandPasses(std::span<uint8_t> range, std::span<const uint8_t> seeds) {
    constexpr size_t kStrides[3] = {1, 2, 5};
    for (size_t pass = 0; pass < seeds.size() && pass < 3; ++pass) {
        PlatformSrand(seeds[pass]);
        for (size_t i = 0; i < range.size(); i += kStrides[pass]) {
            // The key byte is bits 12-19 of each value. One value is drawn per byte touched, so
            // the stream matches only for the same stride and range length.
            range[i] ^= static_cast<uint8_t>(PlatformRand() >> 12);
        }
    }
}

// The pad is indexed by the byte's offset in the file, not by its distance from `first`.
void XorMersennePad(std::span<uint8_t> buffer, size_t first, size_t end, std::span<const uint8_t> seeds) {
    // Missing seeds count as 0. The three bytes form a 24-bit value (seeds 1, 2, 3 give 0x010203),
    // which three xorshift steps mix before it seeds MT19937.
    uint8_t seed[3] = {0, 0, 0};
    for (size_t i = 0; i < seeds.size() && i < 3; ++i) seed[i] = seeds[i];
    uint32_t s = (static_cast<uint32_t>(seed[0]) << 16) | (static_cast<uint32_t>(seed[1]) << 8) | seed[2];
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    std::mt19937 generator(s);
    uint8_t pad[kPadBytes];
    // Each pad byte is the low byte of one 32-bit output.
    for (uint8_t& b : pad) b = static_cast<uint8_t>(generator());
    // The pad is laid at multiples of its length: whole runs of it in the middle.
    uint8_t* bytes = buffer.data();
    size_t p = first;
    // Head: single bytes up to the next multiple of 128. For first 10 and end 300, offsets 10-127
    // are done here, 128-255 as one block below, and 256-299 in the tail.
    for (; p < end && p % kPadBytes != 0; ++p) bytes[p] ^= pad[p % kPadBytes];
    // Middle: whole 128-byte blocks XORed as sixteen 64-bit words. p is a multiple of 128 here, so
    // pad offset i lines up with byte p + i; memcpy keeps the loads free of alignment demands.
    for (; p + kPadBytes <= end; p += kPadBytes) {
        for (size_t i = 0; i < kPadBytes; i += 8) {
            uint64_t word, key;
            std::memcpy(&word, bytes + p + i, 8);
            std::memcpy(&key, pad + i, 8);
            word ^= key;
            std::memcpy(bytes + p + i, &word, 8);
        }
    }
    for (; p < end; ++p) bytes[p] ^= pad[p % kPadBytes];
}

// Renames the file to its ".broken" name, reports a message naming it, then ends the process with
// code 1. The code after the call runs only if EndProcess returns.
void ReportTamperedFile(std::string_view fileName) {
    RenameAsideNoReplace(fileName, ".broken");
    const std::string text = FormatText(
        TranslateText(u"ファイル %s が改竄されたか、破損している可能性があります。\nファイル名を変更しました。"),
        std::string(fileName));
    ReportError(true, text, std::string(), std::string());
    EndProcess(1);
}

// Data that needs the unpublished protection values: this player can never read it, so the
// user is told in a box that names the file, during play as at start-up.
void ReportProtectedFile(std::string_view fileName) {
    kit::ShowMessageBox(
        FormatText(TranslateText(u"データ %s は、このプレイヤーでは読み込めない形式で保護されています。\r\n保護されたデータの読み込みに必要な値がこのプレイヤーにはありません。"),
                   std::string(fileName)),
        TranslateText(u"読み込みエラー"));
}

// Little-endian 32-bit read with no bound check; the caller must make sure at + 4 <= size, as
// UnwrapDataFile does before it reads the count.
uint32_t ReadU32(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

}  // namespace

// Only the low 8 bits of the total are returned. Unsigned wrap of sum changes nothing, because
// 2^32 is a multiple of 256.
uint8_t ByteSumOf(std::span<const uint8_t> bytes) {
    unsigned sum = 0;
    size_t done = 0;
#if defined(__SSE2__)
    // 64 bytes at a time: PSADBW against zero adds each run of eight bytes into a 64-bit lane;
    // four sums that do not wait on one another.
    {
        const __m128i zero = _mm_setzero_si128();
        __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
        const uint8_t* p = bytes.data();
        // Stops before a partial 64-byte block; done then marks where the scalar path resumes.
        for (; done + 64 <= bytes.size(); done += 64) {
            const auto at = [&](size_t offset) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + done + offset));
            };
            s0 = _mm_add_epi64(s0, _mm_sad_epu8(at(0), zero));
            s1 = _mm_add_epi64(s1, _mm_sad_epu8(at(16), zero));
            s2 = _mm_add_epi64(s2, _mm_sad_epu8(at(32), zero));
            s3 = _mm_add_epi64(s3, _mm_sad_epu8(at(48), zero));
        }
        const __m128i total = _mm_add_epi64(_mm_add_epi64(s0, s1), _mm_add_epi64(s2, s3));
        // Each 64-bit lane is read through its low 32 bits. That is enough because only the
        // total's low byte is kept.
        sum = static_cast<unsigned>(_mm_cvtsi128_si32(total)) +
              static_cast<unsigned>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(total, total)));
    }
#endif
    // Eight bytes at a time: each word's bytes added pairwise into four 16-bit lanes, which are
    // folded into the total every 128 words, before a lane can carry into the next.
    constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
    bytes = bytes.subspan(done);
    const size_t words = bytes.size() / 8;
    size_t w = 0;
    while (w < words) {
        const size_t stop = std::min(words, w + 128);
        uint64_t lanes = 0;
        for (; w < stop; ++w) {
            uint64_t word;
            std::memcpy(&word, bytes.data() + w * 8, 8);
            // Each 16-bit lane gains at most 2 × 255 = 510 per word, so 128 words add at most
            // 65,280, which stays below 65,536; that bound is why a block stops at 128 words.
            lanes += (word & kLowBytes) + ((word >> 8) & kLowBytes);
        }
        for (int shift = 0; shift < 64; shift += 16) sum += static_cast<unsigned>(lanes >> shift) & 0xFFFF;
    }
    // The last size % 8 bytes are added one at a time.
    for (size_t i = words * 8; i < bytes.size(); ++i) sum += bytes[i];
    return static_cast<uint8_t>(sum);
}

std::optional<DataFileHeader> DataFileHeader::FromFile(std::span<const uint8_t> file) {
    if (file.size() < kDataFileHeaderBytes) return std::nullopt;
    DataFileHeader header;
    std::copy_n(file.begin(), kDataFileHeaderBytes, header.bytes.begin());
    return header;
}

std::array<uint8_t, 3> DataFileHeader::Seeds(DataFileLayout layout) const {
    if (layout == DataFileLayout::kGameDat) return {bytes[0], bytes[8], bytes[6]};
    return {bytes[0], bytes[3], bytes[9]};
}

// The layout argument is not consulted. Encrypted is tested before counted, and both need 'P' at
// byte 1, so a header with 'U' at byte 5 is encrypted whatever byte 7 holds.
DataFileForm DataFileHeader::Form(DataFileLayout, char kindLetter) const {
    // Byte 8 holds the kind letter in the plain form of both layouts.
    if (bytes[1] == 'R' && bytes[4] == 'U' && bytes[5] == 'V' && bytes[7] == 'O' &&
        bytes[8] == static_cast<uint8_t>(kindLetter)) {
        return DataFileForm::kPlain;
    }
    if (bytes[1] == 'P' && bytes[5] == 'U') return DataFileForm::kEncrypted;
    if (bytes[1] == 'P' && bytes[5] == 'T' && bytes[7] == 'K') return DataFileForm::kCounted;
    return DataFileForm::kScrambled;
}

bool DataFileHeader::StringsUtf8(DataFileLayout layout) const {
    return bytes[layout == DataFileLayout::kGameDat ? 9 : 6] == 'U';
}

DataFileVariant VariantOf(DataFileForm form) {
    switch (form) {
        case DataFileForm::kCounted: return DataFileVariant::kCounted;
        case DataFileForm::kEncrypted: return DataFileVariant::kEncrypted;
        default: return DataFileVariant::kPlainOrScrambled;
    }
}

// A 100-byte file gives 80, a 1000-byte file is capped at 326, and 20 bytes or fewer give 0.
size_t EncryptedRegionBytes(size_t fileBytes) {
    if (fileBytes <= kEncryptedRegionOffset) return 0;
    return std::min(fileBytes - kEncryptedRegionOffset, kEncryptedRegionMaxBytes);
}

bool DescrambleDataFile(std::span<uint8_t> buffer, int32_t first, int32_t end, std::span<const uint8_t> seeds,
                        int32_t sumMode, uint8_t* sum, int32_t mode, std::string_view fileName) {
    if (seeds.size() > 3) seeds = seeds.first(3);
    // An empty seed list does not take this exit: it still runs the sum step, which is how
    // UnwrapDataFile performs a check with no pass.
    if (!seeds.empty() && std::all_of(seeds.begin(), seeds.end(), [](uint8_t s) { return s == 0; })) return true;
    // Both bounds are clamped to [0, size] and end is raised to at least first, so a reversed or
    // out-of-range pair yields an empty range. Size 50 with first 10 and end 80 gives [10, 50).
    const size_t from = static_cast<size_t>(std::clamp<int64_t>(first, 0, static_cast<int64_t>(buffer.size())));
    const size_t to = std::max(from, static_cast<size_t>(std::clamp<int64_t>(end, 0, static_cast<int64_t>(buffer.size()))));
    const std::span<uint8_t> range = buffer.subspan(from, to - from);

    if (sumMode < 0 && sum != nullptr) *sum = ByteSumOf(range);
    if (mode == RandPasses) {
        XorRandPasses(range, seeds);
    } else if (mode == MersennePad) {
        // The pad pass takes the whole buffer and absolute offsets, because its pad index is the
        // file offset.
        XorMersennePad(buffer, from, to, seeds);
    }
    // The sum is taken after the pass, so a positive sumMode checks the unscrambled bytes.
    if (sumMode > 0 && sum != nullptr && ByteSumOf(range) != *sum) {
        ReportTamperedFile(fileName);
        return false;  // only when the exit hook returned
    }
    return true;
}

DataFileUnwrap UnwrapDataFile(std::span<uint8_t> buffer, DataFileLayout layout, char kindLetter,
                              std::string_view fileName) {
    DataFileUnwrap result;
    const std::optional<DataFileHeader> header = DataFileHeader::FromFile(buffer);
    // Shorter than the header: the default result (not ok, kDamaged) is returned, and
    // DataStringsUtf8 keeps its old value.
    if (!header) return result;
    result.stringsUtf8 = header->StringsUtf8(layout);
    // Set before any body bytes reach ConvertDataString.
    DataStringsUtf8 = result.stringsUtf8 ? 1 : 0;
    result.form = header->Form(layout, kindLetter);
    result.variant = VariantOf(result.form);
    const std::array<uint8_t, 3> seeds = header->Seeds(layout);
    // Clamped because DescrambleDataFile takes int32 bounds.
    const auto size = static_cast<int32_t>(std::min<size_t>(buffer.size(), INT32_MAX));

    switch (result.form) {
        case DataFileForm::kPlain:
            result.bodyOffset = kDataFileHeaderBytes;
            break;
        case DataFileForm::kScrambled:
            DescrambleDataFile(buffer, kDataFileHeaderBytes, size, seeds, 0, nullptr, RandPasses, fileName);
            result.bodyOffset = kDataFileHeaderBytes;
            break;
        case DataFileForm::kCounted: {
            // Bytes 15-18 must exist before the count is read from them.
            if (buffer.size() < kCountedCountOffset + 4) return result;
            DescrambleDataFile(buffer, kDataFileHeaderBytes, size, seeds, 0, nullptr, RandPasses, fileName);
            // The count is read after the pass, because bytes 15-18 lie in the scrambled range.
            const uint32_t count = ReadU32(buffer, kCountedCountOffset);
            const uint64_t body = kCountedCountOffset + 4 + static_cast<uint64_t>(count);
            // A count of 5 puts the body at 15 + 4 + 5 = 24. A count that reaches past the file
            // leaves the result not ok.
            if (count > INT32_MAX || body > buffer.size()) return result;
            result.bodyOffset = static_cast<size_t>(body);
            break;
        }
        case DataFileForm::kEncrypted: {
            // At least 143 bytes are required, the body offset of this form.
            if (buffer.size() < kEncryptedBodyOffset) return result;
            const ProtectionConstants& table = CurrentProtectionConstants();
            // Any missing constant refuses the file before the buffer is changed.
            if (!table.dataFileKeySeedMultiplier || !table.keyGenerator || !table.keyGenerator->Usable()) {
                ReportProtectedFile(fileName);
                result.error = DataFileError::kProtected;
                return result;
            }
            DescrambleDataFile(buffer, kDataFileHeaderBytes, size, seeds, 0, nullptr, MersennePad, fileName);
            const bool anySeed = seeds[0] != 0 || seeds[1] != 0 || seeds[2] != 0;
            // In the standard layout, header byte 2 is checked against the sum of the unpadded
            // bytes; an empty seed list with mode 0 makes DescrambleDataFile run only that check.
            // Game.dat, or seeds that are all zero (which also skipped the pad), take no check.
            if (layout == DataFileLayout::kStandard && anySeed) {
                uint8_t expected = header->bytes[2];
                if (!DescrambleDataFile(buffer, kDataFileHeaderBytes, size, {}, 1, &expected, 0, fileName)) {
                    result.error = DataFileError::kSumMismatch;
                    return result;
                }
            }
            const uint8_t h7 = header->bytes[7];
            // Bytes 11-14 are read after the pad pass, so they hold the unpadded values.
            const uint8_t b11 = buffer[11], b12 = buffer[12], b13 = buffer[13], b14 = buffer[14];
            // Each key-seed byte mixes header byte 7 with bytes 11-14; all arithmetic wraps at 8
            // bits.
            const uint8_t keySeed[4] = {
                static_cast<uint8_t>(b11 * *table.dataFileKeySeedMultiplier + h7),
                static_cast<uint8_t>(b12 ^ b13),
                static_cast<uint8_t>(h7 ^ b14),
                static_cast<uint8_t>(h7 - b11 + b13),
            };
            uint8_t key[16];
            uint8_t counter[16];
            KeyGenerator(*table.keyGenerator).Derive(keySeed, key, counter);
            AesCtrContext context;
            AesCtrInit(context, key, counter);
            // Decrypts offsets 20 to at most 346 in place, a window that overlaps the preamble
            // before the body at 143.
            AesCtrCrypt(context, buffer.data() + kEncryptedRegionOffset, EncryptedRegionBytes(buffer.size()));
            result.bodyOffset = kEncryptedBodyOffset;
            break;
        }
    }
    result.ok = true;
    result.error = DataFileError::kNone;
    return result;
}

DataFileUnwrap UnwrapDataFile(DataBuffer& buffer, DataFileLayout layout, char kindLetter,
                              std::string_view fileName) {
    // On failure the read buffer is marked failed, so a loader that checks Failed() stops; on
    // success the read position moves past the header or preamble.
    DataFileUnwrap result = UnwrapDataFile(buffer.MutableBytes(), layout, kindLetter, fileName);
    if (result.ok) {
        buffer.Seek(result.bodyOffset);
    } else {
        buffer.Fail();
    }
    return result;
}

std::optional<std::string> RenameAsideNoReplace(std::string_view path, std::string_view suffix) {
    const std::optional<std::string> host = kit::ResolveDataPath(path);
    if (!host || !kit::FileExists(*host)) return std::nullopt;
    std::string target = *host + std::string(suffix);
    // Each failure because the name is taken adds one "x"; the names grow until one is free or
    // the file system refuses the length, which ends the loop.
    while (!kit::RenameNoReplace(*host, target)) {
        // A refused rename while the target name is still free is some other error, so the loop
        // gives up instead of trying longer names.
        if (!kit::PathExists(target)) return std::nullopt;
        target += 'x';
    }
    return target;
}

