/*
 * Finds the key file and reads its key string in one of three forms, chosen by the file's first
 * byte: a pointer to the legacy file, the scrambled form, or the encrypted form. Each reader
 * checks the size, the trailer and the key length, undoes the form's layer (an XOR with the
 * platform random sequence seeded from a header byte, or AES-CTR with a key derived from header
 * bytes and the file length), then collects the key string from positions spread through the body
 * by a step. The step and the other per-form constants come from CurrentProtectionConstants; when
 * they are absent the result is kProtected. Descramble reseeds PlatformRand, so it changes the
 * calling thread's random state.
 */
#include "archive/archive_key_file.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

#include "archive/aes_ctr.h"
#include "archive/archive_detection.h"
#include "archive/key_generator.h"
#include "archive/protection_constants.h"
#include "common/globals.h"
#include "common/platform_rand.h"
#include "platform/files/file_read.h"

namespace {

using Status = ArchiveKeyFileStatus;

// First-byte markers of the forms; any other first byte gives a file that names the extension
// only.
constexpr uint8_t kLegacyMarker = 0xE5;
constexpr uint8_t kScrambledForm = 0xA0;
constexpr uint8_t kEncryptedForm = 0xA1;

// The key length is one byte of the file, so this rejects lengths 128-255.
constexpr size_t kMaxKeyBytes = 127;

// The legacy key file: seed at 4, key length at 9, body 10-17724, trailer 145 at 17725.
constexpr std::string_view kLegacyKeyFileName = "GameFile.data";
constexpr size_t kLegacyBytes = 17726;
constexpr size_t kLegacySeedAt = 4;
constexpr size_t kLegacyLengthAt = 9;
constexpr size_t kLegacyBodyFirst = 10;
constexpr size_t kLegacyTrailerAt = 17725;
constexpr uint8_t kLegacyTrailer = 145;
constexpr size_t kLegacyMaxKeyBytes = 23;
constexpr int64_t kLegacyKeyFirst = 20;

// Both newer forms: extension index at 2, key length at 19.
constexpr size_t kExtensionIndexAt = 2;
constexpr size_t kLengthAt = 19;

// The scrambled form: seed at 4, body 20-23734, trailer 0x95 at 23735.
constexpr size_t kScrambledSeedAt = 4;
constexpr size_t kScrambledBodyFirst = 20;
constexpr size_t kScrambledTrailerAt = 23735;
constexpr uint8_t kScrambledTrailer = 0x95;
constexpr int64_t kScrambledKeyFirst = 30;

// The encrypted form: inputs h3-h7 at 3-7, body from 30 to the byte before the trailer 0x96.
constexpr size_t kEncryptedBodyFirst = 30;
// 30 header bytes plus the trailer: a 100-byte file has L = 69, a body at 30-98 and the trailer at
// 99.
constexpr size_t kEncryptedOverhead = 31;  // L = file size - 31
constexpr uint8_t kEncryptedTrailer = 0x96;
// The editor's key files are a few kilobytes; a larger file named like one is not read whole.
constexpr size_t kMaxEncryptedKeyFileBytes = 16u << 20;

struct KeyFileBytes {
    std::vector<uint8_t> bytes;  // the first min(size, limit) bytes
    int64_t size = 0;            // the whole file's size
};

// A negative size counts as 0, and the vector is cut to what Read returned, so after a short read
// bytes.size() is below size and the checks that compare them fail.
std::optional<KeyFileBytes> ReadHead(std::string_view path, size_t limit) {
    const std::unique_ptr<kit::FileStream> file = kit::PlainFileStreamTable()->Open(path);
    if (!file) return std::nullopt;
    KeyFileBytes result;
    result.size = file->Size();
    const size_t want = static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(result.size, 0),
                                                              static_cast<int64_t>(limit)));
    result.bytes.resize(want);
    result.bytes.resize(file->Read(result.bytes.data(), want));
    return result;
}

// XORs bytes [first, end) with the low byte of (rand >> 12) after seeding with `seed`.
void Descramble(std::vector<uint8_t>& bytes, size_t first, size_t end, uint8_t seed) {
    // Clamping end keeps a vector shorter than the form's layout from being overrun; bytes before
    // first are left as they are.
    PlatformSrand(seed);
    end = std::min(end, bytes.size());
    for (size_t p = first; p < end; ++p) bytes[p] ^= static_cast<uint8_t>(PlatformRand() >> 12);
}

// The key string from the characters at positions(i), each of which must lie in [first, last].
// A NUL character ends the string, as it ends the key buffer of the key string's users.
template <class Position>
std::optional<std::string> CollectKey(const std::vector<uint8_t>& bytes, size_t n, int64_t first, int64_t last,
                                      Position position) {
    std::string key;
    for (size_t i = 0; i < n; ++i) {
        const int64_t p = position(static_cast<int64_t>(i));
        // Each position is checked against the form's body and against the bytes actually read, so
        // a length or step pointing outside gives nullopt instead of an out-of-range read.
        if (p < first || p > last || p >= static_cast<int64_t>(bytes.size())) return std::nullopt;
        key.push_back(static_cast<char>(bytes[static_cast<size_t>(p)]));
    }
    const size_t nul = key.find('\0');
    if (nul != std::string::npos) key.resize(nul);
    return key;
}

ArchiveKeyFileResult Result(Status status, std::string key = {}) {
    ArchiveKeyFileResult result;
    result.status = status;
    // Only kKeyString carries a key; with any other status keyString stays empty even if a key is
    // passed.
    if (status == Status::kKeyString) result.keyString = std::move(key);
    return result;
}

void SetExtension(const std::vector<uint8_t>& bytes, std::string& extension) {
    // A file too short for the index, or an index past ArchiveExtensions, leaves extension
    // unchanged.
    if (bytes.size() <= kExtensionIndexAt) return;
    const uint8_t index = bytes[kExtensionIndexAt];
    if (index < ArchiveExtensions.size()) extension = ArchiveExtensions[index];
}

ArchiveKeyFileResult ReadScrambledForm(int mode, std::vector<uint8_t>& bytes, std::string& extension) {
    if (bytes.size() <= kLengthAt) return Result(Status::kInvalid);
    const size_t n = bytes[kLengthAt];
    // In mode 0 a zero key length defers to the legacy file before the trailer is checked; in
    // other modes zero is rejected below.
    if (mode == 0 && n == 0) return ReadLegacyKeyFile();
    if (bytes.size() <= kScrambledTrailerAt || bytes[kScrambledTrailerAt] != kScrambledTrailer) {
        return Result(Status::kInvalid);
    }
    if (n == 0 || n > kMaxKeyBytes) return Result(Status::kInvalid);
    const std::optional<int32_t> stride = CurrentProtectionConstants().scrambledKeyStride;
    if (!stride) return Result(Status::kProtected);
    Descramble(bytes, kScrambledBodyFirst, kScrambledTrailerAt, bytes[kScrambledSeedAt]);
    // Integer division spreads the n characters through the body: with a stride of 1000, say, and
    // n = 8, the step is 125 and the characters lie at 30, 155, ... 905.
    const int64_t step = *stride / static_cast<int64_t>(n);
    const std::optional<std::string> key =
        CollectKey(bytes, n, kScrambledBodyFirst, kScrambledTrailerAt - 1,
                   [&](int64_t i) { return kScrambledKeyFirst + i * step; });
    if (!key) return Result(Status::kInvalid);
    SetExtension(bytes, extension);
    return Result(Status::kKeyString, *key);
}

ArchiveKeyFileResult ReadEncryptedForm(int mode, std::vector<uint8_t>& bytes, int64_t fileSize,
                                       std::string& extension, ArchiveKeyMaterial* keyMaterial) {
    // ReadHead's limit equals the maximum here, so an accepted file was read whole and
    // bytes.back() is its last byte; a size above 31 also makes L at least 1, so the later mod L
    // never divides by zero.
    if (fileSize <= static_cast<int64_t>(kEncryptedOverhead) ||
        fileSize > static_cast<int64_t>(kMaxEncryptedKeyFileBytes) ||
        bytes.size() != static_cast<size_t>(fileSize) || bytes.back() != kEncryptedTrailer) {
        return Result(Status::kInvalid);
    }
    const size_t n = bytes[kLengthAt];
    if ((n == 0 && mode != 0) || n > kMaxKeyBytes) return Result(Status::kInvalid);
    const ProtectionConstants& table = CurrentProtectionConstants();
    if (!table.keyFile || !table.keyFile->Usable() || !table.keyGenerator || !table.keyGenerator->Usable()) {
        return Result(Status::kProtected);
    }
    const KeyFileConstants& k = *table.keyFile;
    // L counts the body bytes, from 30 up to the byte before the trailer.
    const uint32_t L = static_cast<uint32_t>(fileSize - static_cast<int64_t>(kEncryptedOverhead));
    const uint32_t size1 = L / k.sizeDivisor + k.sizeAddend1;
    const uint32_t size2 = L % k.sizeModulus + k.sizeAddend2;
    const uint32_t size3 = L ^ k.sizeMask;
    const uint32_t size4 = L * k.sizeMultiplier + k.sizeAddend4;
    // The key material depends only on the file size and the constants, and is written before
    // decryption, so it is set even when collecting the key fails later.
    if (keyMaterial != nullptr) {
        *keyMaterial = {static_cast<uint8_t>(size1 ^ size4), static_cast<uint8_t>(size3 + size2),
                        static_cast<uint8_t>(size3 - size4), static_cast<uint8_t>(size3 * size4)};
    }
    const uint8_t h3 = bytes[3], h4 = bytes[4], h5 = bytes[5], h6 = bytes[6], h7 = bytes[7];
    const uint8_t seed[4] = {static_cast<uint8_t>(h3 + size1), static_cast<uint8_t>(h7 + size2),
                             static_cast<uint8_t>(h5 + size3), static_cast<uint8_t>(h6 + size4)};
    uint8_t aesKey[16];
    uint8_t counter[16];
    KeyGenerator(*table.keyGenerator).Derive(seed, aesKey, counter);
    AesCtrContext context;
    AesCtrInit(context, aesKey, counter);
    // Exactly L bytes from 30 are decrypted in place; 30 + L is the trailer's index, so the
    // trailer is left as stored.
    AesCtrCrypt(context, bytes.data() + kEncryptedBodyFirst, L);
    // The derived AES key and counter are cleared once the body is decrypted.
    std::fill(std::begin(aesKey), std::end(aesKey), 0);
    std::fill(std::begin(counter), std::end(counter), 0);
    // This deferral comes after decryption, so keyMaterial has already been written when the
    // legacy file supplies the key.
    if (mode == 0 && n == 0) return ReadLegacyKeyFile();

    // A step coprime with L makes i * step mod L differ for every i below L, so no two key
    // characters share a position; with L = 12 a start of 9 moves to 11.
    uint64_t step = ((static_cast<uint64_t>(h3) * h6) & k.stepMask) + h4;
    while (std::gcd(step, static_cast<uint64_t>(L)) > 1) ++step;  // ends by step L + 1 at the latest
    const std::optional<std::string> key = CollectKey(
        bytes, n, kEncryptedBodyFirst, fileSize - 2, [&](int64_t i) {
            // Adding h7 can push a position past the body; CollectKey's bound of fileSize - 2
            // rejects such a key.
            return static_cast<int64_t>(kEncryptedBodyFirst) + h7 +
                   static_cast<int64_t>((static_cast<uint64_t>(i) * step) % L);
        });
    if (!key) return Result(Status::kInvalid);
    SetExtension(bytes, extension);
    return Result(Status::kKeyString, *key);
}

}  // namespace

ArchiveKeyFileResult ReadLegacyKeyFile() {
    // At most kLegacyBytes are read, so a longer file is read only up to its trailer.
    std::optional<KeyFileBytes> file = ReadHead(DataFolderName + std::string(kLegacyKeyFileName), kLegacyBytes);
    if (!file) return Result(Status::kNoKeyFile);
    std::vector<uint8_t>& bytes = file->bytes;
    if (bytes.size() < kLegacyBytes || bytes[kLegacyTrailerAt] != kLegacyTrailer) return Result(Status::kInvalid);
    const size_t n = bytes[kLegacyLengthAt];
    // Legacy key strings are 1 to 23 bytes.
    if (n < 1 || n > kLegacyMaxKeyBytes) return Result(Status::kInvalid);
    const std::optional<int32_t> stride = CurrentProtectionConstants().legacyKeyStride;
    if (!stride) return Result(Status::kProtected);
    Descramble(bytes, kLegacyBodyFirst, kLegacyTrailerAt, bytes[kLegacySeedAt]);
    const int64_t step = *stride / static_cast<int64_t>(n);
    const std::optional<std::string> key = CollectKey(bytes, n, kLegacyBodyFirst, kLegacyTrailerAt - 1,
                                                      [&](int64_t i) { return kLegacyKeyFirst + i * step; });
    if (!key) return Result(Status::kInvalid);
    return Result(Status::kKeyString, *key);
}

ArchiveKeyFileResult ReadArchiveKeyFile(int mode, std::string_view folder, std::string& extension,
                                        ArchiveKeyMaterial* keyMaterial) {
    std::string base(folder);
    if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
    if (mode == 0) {
        // One trailing separator of the data folder is dropped and '/' appended, so base ends in a
        // single separator either way.
        std::string_view dataFolder = DataFolderName;
        if (!dataFolder.empty() && (dataFolder.back() == '/' || dataFolder.back() == '\\')) {
            dataFolder.remove_suffix(1);
        }
        base += std::string(dataFolder) + "/";
    }
    std::optional<std::string> found;
    for (std::string_view name : KeyFileBaseNames) {
        for (std::string_view ext : ArchiveExtensions) {
            std::string candidate = base + std::string(name) + std::string(ext);
            // Both loops stop at the first candidate the sniffer reports as not an archive, so the
            // order of KeyFileBaseNames, then of ArchiveExtensions, decides between several.
            if (SniffArchiveVersion(candidate) == archive::kSniffNotArchive) {
                found = std::move(candidate);
                break;
            }
        }
        if (found) break;
    }
    if (!found) return Result(Status::kNoKeyFile);

    const auto read = [&]() {
        // Every form is read with the encrypted form's limit; the scrambled form needs bytes
        // through its trailer at 23735 within it.
        std::optional<KeyFileBytes> file = ReadHead(*found, kMaxEncryptedKeyFileBytes);
        if (!file || file->bytes.empty()) return Result(Status::kInvalid);
        switch (file->bytes[0]) {
            // The legacy marker only points to GameFile.data in the data folder; the bytes of this
            // file are not used and extension is left unchanged.
            case kLegacyMarker: return ReadLegacyKeyFile();
            case kScrambledForm: return ReadScrambledForm(mode, file->bytes, extension);
            case kEncryptedForm: return ReadEncryptedForm(mode, file->bytes, file->size, extension, keyMaterial);
            default:
                SetExtension(file->bytes, extension);
                return Result(Status::kNoKeyString);
        }
    };
    ArchiveKeyFileResult result = read();
    // The path is set for every outcome once a candidate was found, including kInvalid and
    // kProtected.
    result.path = *found;
    return result;
}
