#pragma once
// A writer of zip archives for the tests of the zip unpacker: stored (uncompressed) entries
// with the local headers, the central directory and its end record laid out as the zip format
// has them, the entry names written as the bytes given. Deflated entries come from zlib's
// raw deflate, so that an entry can unpack far larger than it is stored.
#include <cstdint>
#include <string>
#include <vector>

namespace ruvo_test {

struct ZipTestEntry {
    std::string name{};     // bytes as stored (UTF-8 or CP932)
    std::string content{};  // the unpacked bytes; empty for a folder entry
    bool utf8Name = false;       // general-purpose flag bit 11
    bool deflate = false;        // method 8 instead of 0
    uint32_t unixMode = 0;       // when not 0: made on Unix with this st_mode (S_IFLNK, 0755...)
    bool badCrc = false;         // store a CRC that does not match the content
};

// The archive's bytes.
std::string BuildZip(const std::vector<ZipTestEntry>& entries);

}  // namespace ruvo_test
