/*
 * Derives the 7-byte archive key from a key string as the CRC-32 of its even-indexed bytes and the
 * CRC-32 of its odd-indexed bytes, and applies a key by XOR from a given key position. MakeFileKey
 * only builds a longer string from the archive's key string and the names, then hands it to
 * MakeArchiveKey, so archive keys and file keys share one derivation.
 */
#include "archive/archive_key.h"

#include <cstring>
#include <string>

#include "archive/crc32.h"

ArchiveKey MakeArchiveKey(std::string_view keyString) {
    std::string source(keyString);
    // Appending keeps every derived string above three bytes: "AB" becomes "AB" followed by the
    // default string, and an empty string becomes the default string itself.
    if (source.size() < 4) source += archive::kDefaultKeyString;

    std::string even;
    std::string odd;
    even.reserve(source.size() / 2 + 1);
    odd.reserve(source.size() / 2);
    for (size_t i = 0; i < source.size(); ++i) (i % 2 == 0 ? even : odd).push_back(source[i]);

    const auto crcOf = [](const std::string& s) {
        return Crc32({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
    };
    const uint32_t c1 = crcOf(even);
    const uint32_t c2 = crcOf(odd);
    ArchiveKey key{};
    // Key bytes 0-3 are c1, low byte first; bytes 4-6 are the three low bytes of c2, so c2's top
    // byte is not used.
    for (int i = 0; i < 4; ++i) key[i] = static_cast<uint8_t>(c1 >> (8 * i));
    for (int i = 0; i < 3; ++i) key[4 + i] = static_cast<uint8_t>(c2 >> (8 * i));
    return key;
}

ArchiveKey MakeFileKey(std::string_view keyString, std::span<const std::string_view> upperNames) {
    std::string source(keyString);
    for (const std::string_view name : upperNames) {
        if (source.size() >= archive::kFileKeyStringMaxBytes) break;
        source.append(name.substr(0, archive::kFileKeyStringMaxBytes - source.size()));
    }
    if (source.size() > archive::kFileKeyStringMaxBytes) source.resize(archive::kFileKeyStringMaxBytes);
    return MakeArchiveKey(source);
}

void ConvertArchiveData(std::span<uint8_t> bytes, uint64_t position, const ArchiveKey& key) {
    uint8_t* p = bytes.data();
    size_t left = bytes.size();
    // The start key index is the position mod 7: position 10 starts at key[3], and four bytes pass
    // before k wraps to 0.
    unsigned k = static_cast<unsigned>(position % 7);

    // Up to the next key position that is a multiple of 7.
    while (left > 0 && k != 0) {
        *p++ ^= key[k];
        --left;
        k = k == 6 ? 0 : k + 1;
    }
    // Whole strides of 56 bytes (eight keys) as seven 64-bit words.
    if (left >= 56) {
        // 56 is the least common multiple of 7 and 8, so each stride starts again at key[0] and k
        // is still 0 after the strides.
        uint8_t pattern[56];
        for (int i = 0; i < 56; ++i) pattern[i] = key[i % 7];
        uint64_t words[7];
        std::memcpy(words, pattern, sizeof words);
        while (left >= 56) {
            for (int w = 0; w < 7; ++w) {
                uint64_t v;
                std::memcpy(&v, p + 8 * w, 8);
                v ^= words[w];
                std::memcpy(p + 8 * w, &v, 8);
            }
            p += 56;
            left -= 56;
        }
    }
    // The fewer than 56 bytes left continue from k, which is 0 here unless no bytes were left
    // after the first loop.
    for (; left > 0; --left) {
        *p++ ^= key[k];
        k = k == 6 ? 0 : k + 1;
    }
}
