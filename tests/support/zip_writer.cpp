/*
 * Builds a ZIP archive in memory for tests. Each entry gets a local header followed by its stored
 * or raw-deflated bytes. A matching central directory record is collected separately and appended
 * at the end, followed by the end-of-central-directory record. Entries can carry a UTF-8 name
 * flag, Unix mode bits or a deliberately wrong CRC.
 */
#include "support/zip_writer.h"

#include <zlib.h>

#include <span>

#include "archive/crc32.h"

namespace ruvo_test {
namespace {

// ZIP fields are little-endian.
void Put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Negative window bits give raw deflate with no zlib header or trailer, which is the form ZIP
// method 8 stores. deflateBound sizes the output so the single Z_FINISH call has room for all of
// it.
std::string RawDeflate(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

std::string BuildZip(const std::vector<ZipTestEntry>& entries) {
    std::string out;
    std::string central;
    for (const ZipTestEntry& e : entries) {
        // The offset is taken before the local header is written, so the central record points at
        // that header.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        uint32_t crc = Crc32(std::span(reinterpret_cast<const uint8_t*>(e.content.data()), e.content.size()));
        // The CRC covers the uncompressed content; badCrc flips fixed bits so that readers see a
        // mismatch.
        if (e.badCrc) crc ^= 0x5A5A5A5A;
        const std::string stored = e.deflate ? RawDeflate(e.content) : e.content;
        const uint16_t method = e.deflate ? 8 : 0;
        const uint16_t flags = e.utf8Name ? 0x800 : 0;
        // A high byte of 3 in "version made by" marks Unix, so readers take the mode from the top
        // 16 bits of the external attributes; 20 is version 2.0.
        const uint16_t madeBy = e.unixMode != 0 ? (3 << 8) | 20 : 20;
        const uint32_t external = e.unixMode != 0 ? e.unixMode << 16 : 0;

        Put32(out, 0x04034B50);
        Put16(out, 20);
        Put16(out, flags);
        Put16(out, method);
        Put16(out, 0);  // time
        Put16(out, 0x21);  // date: 1980-01-01
        Put32(out, crc);
        Put32(out, static_cast<uint32_t>(stored.size()));
        Put32(out, static_cast<uint32_t>(e.content.size()));
        Put16(out, static_cast<uint32_t>(e.name.size()));
        // Neither header has an extra field.
        Put16(out, 0);
        out += e.name;
        out += stored;

        Put32(central, 0x02014B50);
        Put16(central, madeBy);
        Put16(central, 20);
        Put16(central, flags);
        Put16(central, method);
        Put16(central, 0);
        Put16(central, 0x21);
        Put32(central, crc);
        Put32(central, static_cast<uint32_t>(stored.size()));
        Put32(central, static_cast<uint32_t>(e.content.size()));
        Put16(central, static_cast<uint32_t>(e.name.size()));
        Put16(central, 0);  // extra
        Put16(central, 0);  // comment
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        Put32(central, external);
        Put32(central, offset);
        central += e.name;
    }
    // The central directory starts right after the last entry's data; its size and offset go into
    // the end record.
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054B50);
    // Both disk numbers are 0; the entry count follows twice, once for this disk and once in
    // total, and the record ends with a zero-length comment.
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

}  // namespace ruvo_test
