/*
 * Builds archive key files for tests in three layouts, each a fixed-length run of reproducible
 * filler bytes with a few header bytes set, the key's characters spread through the body at a
 * fixed step, and a fixed end-mark byte. The legacy and scrambled forms then XOR a byte range with
 * the platform random generator, seeded from a header byte. The encrypted form instead AES-CTR
 * encrypts its body with a key that KeyGenerator derives from the header and file size. Every
 * writer dereferences the table's strides, keyFile or keyGenerator, so these must be set, for
 * instance by AddKeyFileStandIns, before a writer is called.
 */
#include "support/key_file_writer.h"

#include <numeric>
#include <vector>

#include "archive/aes_ctr.h"
#include "archive/key_generator.h"
#include "common/platform_rand.h"
#include "support/data_file_writer.h"

namespace ruvo_test {
namespace {

// Each byte is the top eight bits of one 32-bit multiply-add step. The same size and salt always
// give the same bytes, and each form passes its own salt (1, 2 or 3).
std::vector<uint8_t> Filler(size_t bytes, uint32_t salt) {
    std::vector<uint8_t> out(bytes);
    uint32_t x = 0x9E3779B9u ^ salt;
    for (uint8_t& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

// The generator is reseeded on every call, so a reader that seeds with the same header byte gets
// the same stream, and a second XOR undoes the first. The range [first, end) leaves out the plain
// header bytes and the end mark.
void Scramble(std::vector<uint8_t>& bytes, size_t first, size_t end, uint8_t seed) {
    PlatformSrand(seed);
    for (size_t p = first; p < end; ++p) bytes[p] ^= static_cast<uint8_t>(PlatformRand() >> 12);
}

std::string ToString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

void AddKeyFileStandIns(ProtectionConstants& table) {
    // A key generator already in the table is kept.
    if (!table.keyGenerator) table.keyGenerator = StandInProtectionConstants().keyGenerator;
    table.legacyKeyStride = 17000;
    table.scrambledKeyStride = 23000;
    KeyFileConstants k;
    k.sizeDivisor = 7;
    k.sizeAddend1 = 0x1234;
    k.sizeModulus = 251;
    k.sizeAddend2 = 0x55;
    k.sizeMask = 0xA5A5A5A5u;
    k.sizeMultiplier = 2654435761u;
    k.sizeAddend4 = 0x77;
    k.stepMask = 0x3FF;
    table.keyFile = k;
}

std::string MakeLegacyKeyFile(std::string_view key, uint8_t seed, const ProtectionConstants& table) {
    std::vector<uint8_t> bytes = Filler(17726, 1);
    bytes[4] = seed;
    bytes[9] = static_cast<uint8_t>(key.size());
    bytes[17725] = 145;
    if (!key.empty()) {
        // For example, a four-character key with stride 17000 gets step 4250, at offsets 20, 4270,
        // 8520 and 12770. All of these fall before the end mark at 17725.
        const int64_t step = *table.legacyKeyStride / static_cast<int64_t>(key.size());
        for (size_t i = 0; i < key.size(); ++i) bytes[20 + i * step] = static_cast<uint8_t>(key[i]);
    }
    // Offsets 4 (seed) and 9 (length) lie below 10, so they stay readable for the reader.
    Scramble(bytes, 10, 17725, seed);
    return ToString(bytes);
}

std::string MakeScrambledKeyFile(std::string_view key, uint8_t extensionIndex, uint8_t seed,
                                 const ProtectionConstants& table) {
    std::vector<uint8_t> bytes = Filler(23736, 2);
    bytes[0] = 0xA0;
    bytes[2] = extensionIndex;
    bytes[4] = seed;
    bytes[19] = static_cast<uint8_t>(key.size());
    bytes[23735] = 0x95;
    if (!key.empty()) {
        const int64_t step = *table.scrambledKeyStride / static_cast<int64_t>(key.size());
        for (size_t i = 0; i < key.size(); ++i) bytes[30 + i * step] = static_cast<uint8_t>(key[i]);
    }
    Scramble(bytes, 20, 23735, seed);
    return ToString(bytes);
}

std::string MakeEncryptedKeyFile(std::string_view key, const EncryptedKeyFileOptions& o,
                                 const ProtectionConstants& table, ArchiveKeyMaterial* material) {
    std::vector<uint8_t> bytes = Filler(o.fileBytes, 3);
    bytes[0] = 0xA1;
    bytes[2] = o.extensionIndex;
    bytes[3] = o.h3;
    bytes[4] = o.h4;
    bytes[5] = o.h5;
    bytes[6] = o.h6;
    bytes[7] = o.h7;
    bytes[19] = static_cast<uint8_t>(key.size());
    bytes.back() = 0x96;
    const KeyFileConstants& k = *table.keyFile;
    // L counts the bytes from offset 30 up to, but not including, the end mark. fileBytes must be
    // at least 32 for L to be positive.
    const uint32_t L = static_cast<uint32_t>(o.fileBytes - 31);
    uint64_t step = ((static_cast<uint64_t>(o.h3) * o.h6) & k.stepMask) + o.h4;
    while (std::gcd(step, static_cast<uint64_t>(L)) != 1) ++step;
    for (size_t i = 0; i < key.size(); ++i) {
        // A position past the body (a large h7) is left out: the reader must refuse such a file.
        const size_t p = 30 + o.h7 + (i * step) % L;
        // The p + 1 bound keeps the end mark from being overwritten.
        if (p + 1 < bytes.size()) bytes[p] = static_cast<uint8_t>(key[i]);
    }
    // These computations are 32-bit unsigned, so overflow wraps.
    const uint32_t v1 = L / k.sizeDivisor + k.sizeAddend1;
    const uint32_t v2 = L % k.sizeModulus + k.sizeAddend2;
    const uint32_t v3 = L ^ k.sizeMask;
    const uint32_t v4 = L * k.sizeMultiplier + k.sizeAddend4;
    if (material != nullptr) {
        *material = {static_cast<uint8_t>(v1 ^ v4), static_cast<uint8_t>(v3 + v2), static_cast<uint8_t>(v3 - v4),
                     static_cast<uint8_t>(v3 * v4)};
    }
    const uint8_t seed[4] = {static_cast<uint8_t>(o.h3 + v1), static_cast<uint8_t>(o.h7 + v2),
                             static_cast<uint8_t>(o.h5 + v3), static_cast<uint8_t>(o.h6 + v4)};
    uint8_t aesKey[16];
    uint8_t counter[16];
    KeyGenerator(*table.keyGenerator).Derive(seed, aesKey, counter);
    AesCtrContext context;
    AesCtrInit(context, aesKey, counter);
    // Only the body is encrypted; the 30 header bytes and the end mark stay plain.
    AesCtrCrypt(context, bytes.data() + 30, L);
    return ToString(bytes);
}

}  // namespace ruvo_test
