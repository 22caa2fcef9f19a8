#pragma once
// `DecodeHuffman`: the archive's Huffman stage, and the head/tail split with which it is applied
// to a file's data.
//
// A Huffman stream starts with a header read most significant bit first (the decoded size, the
// encoded size and the 256 symbol weights); the tree is built from the weights; the code data,
// from the next whole byte, is read from bit 0 of each byte upwards.
//
// The stream is outside input: the header's decoded size must equal the size the caller
// expects, and decoding never reads past the end of the stream.
#include <cstdint>
#include <optional>
#include <span>

namespace archive {

// Header byte 48 of an archive: the head/tail size in kilobytes; this value codes whole files.
inline constexpr uint8_t kHuffmanWholeFile = 255;
// Every symbol takes at least one bit, so a stream of n bytes decodes to at most 8n bytes.
inline constexpr uint64_t kHuffmanMaxExpansion = 8;

}  // namespace archive

// The decoded size the header states; nullopt when the stream is shorter than that field.
std::optional<uint64_t> HuffmanDecodedSize(std::span<const uint8_t> source);

// Decodes the stream in `source` into `destination`, which must have exactly the decoded size
// the header states. The decoded size, or nullopt when the stream is damaged: a header cut
// short, a destination of another size, or code that ends before the output is complete.
std::optional<uint64_t> DecodeHuffman(std::span<const uint8_t> source, std::span<uint8_t> destination);

// How many bytes of a base of `baseBytes` bytes go through the Huffman stage: all of them when
// `headTailKb` is 255 or the base is at most twice that many kilobytes, otherwise the head and
// the tail, `headTailKb` kilobytes each.
uint64_t HuffmanCodedBytes(uint64_t baseBytes, uint8_t headTailKb);

// The number of stored bytes of a base of `baseBytes` bytes whose Huffman stream has
// `huffBytes` bytes: the stream, followed by the middle of the base when only head and tail are
// coded. nullopt when that does not fit in 64 bits.
std::optional<uint64_t> HuffmanStoredBytes(uint64_t baseBytes, uint64_t huffBytes, uint8_t headTailKb);

// Undoes the Huffman stage of a file's stored bytes: the first `huffBytes` bytes of `stored`
// are the Huffman stream, followed (head and tail only) by the middle of the base as is.
// `base` receives the whole base, head at the start, tail at the end. False when the stream is
// damaged or `stored` does not hold what the sizes say.
bool DecodeHuffmanStage(std::span<const uint8_t> stored, uint64_t huffBytes, uint8_t headTailKb,
                        std::span<uint8_t> base);
