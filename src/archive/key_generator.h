#pragma once
// `KeyGenerator`: the derivation of a 16-byte AES key and a 16-byte initial counter from four
// seed bytes, shared by the encrypted data files, the archive key file and the protected
// archives. Deterministic: the same four bytes always give the same key and counter.
//
// Its fixed constants are not published (archive/protection_constants.h); a generator is built
// from a usable set of them, and callers refuse the data when the table has none.
//
// The derivation seeds and draws from `PlatformRand` on the calling thread and leaves it in the
// state that `Finish` left (a side effect later users of that generator see). A derivation must
// not be interleaved with other users of PlatformRand on the same thread.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "archive/protection_constants.h"

class KeyGenerator {
public:
    static constexpr int kRows = 32;
    static constexpr int kRowWords = 256;
    static constexpr int kOutBytes = 48;

    // `constants` must be Usable(); the generator keeps a copy.
    explicit KeyGenerator(const KeyGeneratorConstants& constants);

    // The entry callers use: key and counter from seed[0..3]. Always true.
    bool Derive(const uint8_t seed[4], uint8_t key[16], uint8_t counter[16]);

    // The parts of the derivation, in the order Derive uses them.
    void Seed(uint32_t a, uint32_t b);
    void RefillRow(int row);
    uint32_t StepA();
    uint32_t StepB();
    uint32_t StepC();
    bool MixStep(uint32_t a, uint32_t b, int index, uint8_t out[kOutBytes]);
    void Finish(uint32_t a, uint8_t out[kOutBytes], uint8_t key[16], uint8_t counter[16]);

    // The record as the format describes it; plain fields so tests can set a state directly.
    std::vector<std::array<uint32_t, kRowWords>> rows;  // filled by Seed
    uint32_t stateA = 0;
    uint32_t stateB = 0;
    int32_t counter = 0;  // words made by RefillRow since the last Seed
    int32_t enabled = 1;  // when not 1, RefillRow and MixStep do nothing
    std::array<uint8_t, kOutBytes> out{};

private:
    KeyGeneratorConstants constants_;
};

// Stretches a key string to 128 bytes: out[i] = text[i mod len] + i / len (mod 256). False when
// `out` is null or the text is empty or longer than 128 bytes.
bool ExpandKeyString(std::string_view text, uint8_t out[128]);
