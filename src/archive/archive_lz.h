#pragma once
// `DecodeLz`: the archive's LZ code.
//
// A 9-byte head (the decoded size, the encoded size counting the head, both u32 little-endian,
// and the key code K) and the code: a byte other than K is a literal; K, K is a literal K; K, x
// is a back reference whose length and distance follow from x (see the .cpp).
//
// The code is outside input: every back reference is checked against the bytes produced so far
// and against the room left, and the output must come out at exactly the stated size.
#include <cstdint>
#include <optional>
#include <span>

namespace archive {

inline constexpr size_t kLzHeadBytes = 9;
// The most bytes one byte of LZ code can stand for: a back reference of four code bytes copies
// at most 8195 bytes. Callers bound a stated decoded size with it before they allocate.
inline constexpr uint64_t kLzMaxExpansion = 2049;

}  // namespace archive

// The decoded size the head states; nullopt when `source` is shorter than the head.
std::optional<uint32_t> LzDecodedSize(std::span<const uint8_t> source);
// The encoded size the head states (head included); nullopt when `source` is shorter than the head.
std::optional<uint32_t> LzEncodedSize(std::span<const uint8_t> source);

// Decodes the LZ code at the start of `source` into `destination`, which must have exactly the
// stated decoded size. The decoded size, or nullopt when the code is damaged: an encoded size
// below the head's or beyond `source`, a destination of another size, a back reference that
// reaches before the first byte or past the stated size, a code that ends inside a back
// reference, or one that ends before the output is complete.
std::optional<uint32_t> DecodeLz(std::span<const uint8_t> source, std::span<uint8_t> destination);
