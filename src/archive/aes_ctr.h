#pragma once
// AES-128 in counter mode, with the changed key schedule of the protected data formats.
//
// The block cipher is FIPS-197's (S-box, ShiftRows, MixColumns, AddRoundKey, ten rounds). The
// key expansion differs in the transform of every fourth word w = (w0, w1, w2, w3): instead of
// (S[w1] ^ Rcon, S[w2], S[w3], S[w0]) it gives (S[w1] ^ Rcon, S[w2] >> 4, ~S[w3], S[w0] rotated
// left by one bit). Keys expanded this way do not match a standard AES library.
//
// Counter mode as in NIST SP 800-38A: each keystream block encrypts the counter block, which is
// then incremented as a 128-bit big-endian number. Every AesCtrCrypt call starts a fresh
// keystream block; bytes left over at the end of a call are dropped, the counter stays advanced.
#include <cstddef>
#include <cstdint>

struct AesCtrContext {
    uint8_t roundKeys[176];  // 11 round keys of 16 bytes
    uint8_t counter[16];
};

// Expands the key with the changed schedule and copies the counter into the context.
void AesCtrInit(AesCtrContext& context, const uint8_t key[16], const uint8_t counter[16]);
// Encrypts or decrypts `length` bytes of `buffer` in place.
void AesCtrCrypt(AesCtrContext& context, uint8_t* buffer, size_t length);

namespace aes {

// Which key expansion to use: the formats' changed one, or FIPS-197's (to check the cipher core
// against the standard's vectors).
enum class KeySchedule { kChanged, kStandard };

void ExpandKey(const uint8_t key[16], uint8_t roundKeys[176], KeySchedule schedule);
// Encrypts one block in place with expanded round keys.
void EncryptBlock(const uint8_t roundKeys[176], uint8_t block[16]);

}  // namespace aes
