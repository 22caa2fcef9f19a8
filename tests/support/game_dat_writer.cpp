/*
 * Builds Game.dat bytes. DefaultGameDatContent fills the settings lists, and WriteGameDat writes
 * them as count-prefixed lists, back-patches the trailer offset and wraps the body in the Game.dat
 * header form.
 */
#include "support/game_dat_writer.h"

namespace ruvo_test {

GameDatContent DefaultGameDatContent(std::string title) {
    GameDatContent content;
    // 35 settings bytes, 14 strings with the title first, and 23 shorts.
    content.bytes = {32, 8, 8, 1, 60, 1, 0, 3, 0, 0, 0, 6, 6, 0, 0, 4, 4, 1,
                     0,  1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    content.strings.assign(14, std::string());
    content.strings[0] = std::move(title);
    content.shorts = {0, 1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64, 10000, 640, 480, 300, 0, 0, 0, 1000};
    return content;
}

std::vector<uint8_t> WriteGameDat(const GameDatContent& content) {
    DataFileWrapOptions wrap = content.wrap;
    // The layout and kind letter are forced here, whatever content.wrap holds.
    wrap.layout = DataFileLayout::kGameDat;
    wrap.kindLetter = 'M';
    DataFileBodyWriter body(wrap.utf8);
    body.I32(static_cast<int32_t>(content.bytes.size()));
    for (int8_t b : content.bytes) body.Byte(static_cast<uint8_t>(b));
    body.I32(static_cast<int32_t>(content.strings.size()));
    for (const std::string& s : content.strings) body.String(s);
    // Marks the first of two zero i32s, which is overwritten with the trailer offset at the end.
    const size_t trailerOffsetAt = body.Size();
    body.I32(0).I32(0);
    body.I32(static_cast<int32_t>(content.shorts.size()));
    for (int16_t s : content.shorts) body.I16(s);
    body.I32(0).I32(0);
    // This is an absolute file offset: the header size for this wrap plus the body bytes written
    // before the trailer.
    const size_t trailerAt = DataFileBodyOffset(wrap) + body.Size();
    body.Byte(content.trailer);
    const auto offset = static_cast<uint32_t>(content.trailerOffset.value_or(static_cast<int32_t>(trailerAt)));
    // The offset is written little-endian over the placeholder, so 0x1234 becomes 34 12 00 00.
    for (int i = 0; i < 4; ++i) body.MutableBytes()[trailerOffsetAt + i] = static_cast<uint8_t>(offset >> (8 * i));
    return WrapDataFile(body.Bytes(), wrap);
}

}  // namespace ruvo_test
