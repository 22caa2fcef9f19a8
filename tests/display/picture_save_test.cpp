/*
 * Tests the save record of a picture slot. WriteSave lays the slot out as a fixed binary record,
 * and ReadSave reads it back under a given body version and, when asked, loads the image again.
 * WriteRecord and ReadRecord drive the SaveBuffer globals around a single slot. Bytes builds
 * little-endian records by hand, so that older versions and damaged input can be fed to the
 * reader. The tests cover the byte-for-byte round trip, the blocks each version reads, read
 * failures, limits on cuts and text length, and extreme values after loading.
 */
#include <gtest/gtest.h>

#include <climits>

#include "common/text_markers.h"
#include "display/picture_fixture.h"
#include "gamedata/save_buffer.h"

namespace ruvo_test {
namespace {

// The record of one slot as the save writer lays it out.
std::vector<uint8_t> WriteRecord(const PictureSlot& s) {
    // The first pass only counts, leaving the record length in SaveBuffer::position. The second
    // pass writes into a buffer of exactly that size, and writeOverrun would show that it wrote
    // more than the first pass counted.
    SaveBodyVersion = kCurrentSaveBodyVersion;
    SaveBuffer::StartSizePass();
    s.WriteSave();
    SaveBuffer::StartWritePass(static_cast<size_t>(SaveBuffer::position));
    s.WriteSave();
    std::vector<uint8_t> bytes = SaveBuffer::data;
    EXPECT_FALSE(SaveBuffer::writeOverrun);
    // The buffer is released once its bytes are copied, so the next record starts from an empty
    // buffer.
    SaveBuffer::Release();
    return bytes;
}

bool ReadRecord(PictureSlot& s, std::vector<uint8_t> bytes, int version, bool reload) {
    // SaveReadError is cleared first, so a failure case sees only the error set by this read.
    SaveReadError = 0;
    SaveStringsUtf8 = true;
    // The version decides which blocks the reader expects; reload is passed through, and with true
    // the image is loaded again, as the round trip's nonzero ImageHandle shows.
    SaveBodyVersion = static_cast<int16_t>(version);
    SaveBuffer::AssignForReading(std::move(bytes));
    const bool ok = s.ReadSave(reload);
    return ok;
}

// Little-endian bytes of a record built by hand.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& U8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Bytes& I16(int16_t v) {
        // The value is shifted as unsigned, lowest byte first, so a negative value comes out in
        // two's complement: I16(-1) gives FF FF.
        for (int i = 0; i < 2; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> (8 * i)));
        return *this;
    }
    Bytes& I32(int32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    Bytes& I32s(int count, int32_t v) {
        for (int i = 0; i < count; ++i) I32(v);
        return *this;
    }
    Bytes& Text(const std::string& t) {
        // The length counts the terminating zero: "hi" gives 03 00 'h' 'i' 00, and "a.png" gives
        // the length 6 checked at offsets 10 and 11 in the round trip.
        I16(static_cast<int16_t>(t.size() + 1));
        b.insert(b.end(), t.begin(), t.end());
        b.push_back(0);
        return *this;
    }
    // Rows 1 to 22 of a text picture (nothing to load).
    Bytes& Head(int32_t number, const std::string& text) {
        // Four bytes of number, two single bytes, a 16-bit value and two more bytes put the string
        // length at offsets 10 and 11 and the text at 12; the damaged-record test edits those
        // offsets directly. The 7s and 3s then show up as Pattern and StartColourBlue.
        I32(number).U8(0).U8(0).I16(0).U8(1).U8(0).Text(text);
        return I32s(12, 7).I32s(6, 3);
    }
};

class PictureSaveTest : public PictureTest {
protected:
};

TEST_F(PictureSaveTest, AnImagePictureRoundTripsInItsFixedLayout) {
    PutImage("a.png", 40, 20);
    PictureSlot s(12);
    Show(s, "a.png", {.dx = 2, .dy = 1, .x = 10, .y = -3, .opacity = 90, .frames = 30, .zoomX = 150, .anchor = 4});
    // The record keeps whole numbers, truncated toward zero: 10.75 reads back as 10, -3.5 as -3,
    // 1.9 as 1 and -2.9 as -2.
    s.X = 10.75;
    s.Y = -3.5;
    s.ShakeCount = 4;
    s.BlinkPeriod = 6;
    s.AnimMode = 2;
    s.LastMoveLine = 17;
    s.ExtraZoomTarget2 = 130;
    s.MovieVolume = 55;
    s.Layer = 2;
    s.LineWidth = 3;
    s.CornerX = {1.9, -2.9, 3, 4};
    const std::vector<uint8_t> bytes = WriteRecord(s);
    // The record has a fixed length; with the five-character name this slot writes 437 bytes.
    ASSERT_EQ(bytes.size(), 437u);
    EXPECT_EQ(bytes[10], 6);
    EXPECT_EQ(bytes[11], 0);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 18), std::string("a.png\0", 6));
    // The record reads back byte for byte.
    PictureSlot back;
    ASSERT_TRUE(ReadRecord(back, bytes, 145, true));
    // The read-back slot must write the same bytes as a copy of the original with the truncations
    // already applied.
    EXPECT_EQ(WriteRecord(back), WriteRecord([&] {
                  PictureSlot whole = s;
                  whole.X = 10;
                  whole.Y = -3;
                  whole.CornerX = {1, -2, 3, 4};
                  return whole;
              }()));
    EXPECT_EQ(back.X, 10.0);
    EXPECT_EQ(back.Y, -3.0);
    EXPECT_EQ(back.Number, 12);
    EXPECT_EQ(back.Anchor, 4);
    EXPECT_EQ(back.Hidden, 0);
    EXPECT_NE(back.ImageHandle, 0);
    EXPECT_EQ(back.StartCellWidth, 20);
    EXPECT_EQ(back.StartAnchor, 4);
    // Reading with reload marks the movie for restore, and a layer other than 0 sets
    // PictureLayersInUse and PictureOrderDirty.
    EXPECT_EQ(back.MovieRestorePending, 1);
    EXPECT_EQ(back.Layer, 2);
    EXPECT_EQ(PictureLayersInUse, 1);
    EXPECT_EQ(PictureOrderDirty, 1);
    // What the record does not hold: the slot continues from (0, 0), opacity 0, zoom 100.
    EXPECT_EQ(back.RemainingFrames, 30);
    EXPECT_EQ(back.TotalFrames, 30);
    EXPECT_EQ(back.StartX, 0.0);
    EXPECT_EQ(back.StartOpacity, 0);
    EXPECT_EQ(back.StartZoomX, 100.0);
    // With 30 frames still to run from a start opacity of 0, the opacity read at this point is 0.
    EXPECT_EQ(GetPictureProperty(back, 5), 0);
}

TEST_F(PictureSaveTest, OlderVersionsReadOnlyTheirBlocks) {
    // Version 104: nothing after row 22; the receiving slot keeps its neutral effect values.
    {
        PictureSlot s(1);
        ASSERT_TRUE(ReadRecord(s, Bytes{}.Head(3, "hi").b, 104, false));
        // At version 104 the reader takes exactly the bytes of rows 1 to 22 and stops at the end
        // of the buffer.
        EXPECT_EQ(SaveBuffer::position, static_cast<int32_t>(SaveBuffer::size));
        EXPECT_EQ(s.Number, 3);
        EXPECT_EQ(s.Pattern, 7);
        EXPECT_EQ(s.StartColourBlue, 3);
        // TintTarget and ExtraZoomTarget1 are not in this record, so they keep the constructor's
        // 0x646464 and 100.
        EXPECT_EQ(s.TintTarget, 0x646464);
        EXPECT_EQ(s.ExtraZoomTarget1, 100);
        EXPECT_EQ(s.Text.SourceText, "hi");
    }
    // Version 115: rows 23 to 29, then row 32 (30 and 31 come later).
    {
        Bytes r;
        // After the head come 18 ints of 1, three single bytes and 8 ints of 2; the 1 in a single
        // byte is what MapRelative reads back.
        r.Head(4, "hi").I32s(18, 1).U8(1).U8(1).U8(0).I32s(8, 2);
        r.I32(0x102030).I32(8).I32(2).I32(1);        // row 29
        r.I32(5).I32(6).I32(7).I32(8).I32(9).I32(10);  // row 32
        PictureSlot s(1);
        ASSERT_TRUE(ReadRecord(s, r.b, 115, false));
        EXPECT_EQ(SaveBuffer::position, static_cast<int32_t>(SaveBuffer::size));
        EXPECT_EQ(s.BlinkColour, 0x102030);
        EXPECT_EQ(s.BlinkMode, 1);
        EXPECT_EQ(s.LastShowEvent, 5);
        EXPECT_EQ(s.LastMoveLine, 10);
        // Rows 30 and 31 are not read at 115, so these fields keep 0 and row 32's values go to
        // LastShowEvent (5) and LastMoveLine (10).
        EXPECT_EQ(s.SwingAmount1, 0);
        EXPECT_EQ(s.AnimFirst, 0);
        EXPECT_EQ(s.MapRelative, 1);
    }
    // Below 125 a text picture's old markers are upgraded.
    {
        const std::string old = std::string("a\x01\x01") + "b";  // a literal backslash, old form
        const std::vector<uint8_t> record =
            Bytes{}.Head(4, old).I32s(18, 0).U8(0).U8(0).U8(0).I32s(8 + 4 + 5 + 6 + 6 + 3, 0).b;
        PictureSlot s(1);
        ASSERT_TRUE(ReadRecord(s, record, 124, false));
        EXPECT_EQ(s.Text.SourceText, std::string("a\x01\x02\x01") + "b");
        PictureSlot newer(1);
        ASSERT_TRUE(ReadRecord(newer, record, 125, false));
        // From version 125 the stored text is taken as it is.
        EXPECT_EQ(newer.Text.SourceText, old);
    }
}

TEST_F(PictureSaveTest, DamagedRecordsFailWithTheReadError) {
    const std::vector<uint8_t> good = Bytes{}.Head(1, "text").b;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int version;
    };
    std::vector<uint8_t> longString = good;
    // The length byte at offset 10 is set to 0x40, promising 64 bytes when far fewer follow.
    longString[10] = 0x40;  // L promises 64 bytes
    std::vector<uint8_t> zeroLength = good;
    // A length of 0 cannot hold even the terminating zero that every length counts.
    zeroLength[10] = 0;
    std::vector<uint8_t> negativeLength = good;
    // Setting the high byte at offset 11 to 0x80 makes the 16-bit length negative.
    negativeLength[11] = 0x80;
    // At version 137 this record ends just where the filter count begins; the two cases below
    // append a count of 0x7FFFFFFF, or a count of 1 followed by an entry length of 0x7FFFFFFF.
    std::vector<uint8_t> filters = Bytes{}.Head(1, "t").I32s(18, 0).U8(0).U8(0).U8(0).I32s(8 + 4 + 5 + 6 + 6 + 3 + 21 + 5, 0).b;
    std::vector<uint8_t> hugeFilters = filters;
    const std::vector<uint8_t> hugeCount = Bytes{}.I32(0x7FFFFFFF).b;
    hugeFilters.insert(hugeFilters.end(), hugeCount.begin(), hugeCount.end());
    std::vector<uint8_t> hugeEntry = filters;
    const std::vector<uint8_t> hugeLength = Bytes{}.I32(1).I32(0x7FFFFFFF).b;
    hugeEntry.insert(hugeEntry.end(), hugeLength.begin(), hugeLength.end());
    // The first case cuts the record after 7 bytes, inside the number and flag bytes; "cut in the
    // values" drops the last byte of a version 104 record.
    const Case kCases[] = {{"cut in the head", std::vector<uint8_t>(good.begin(), good.begin() + 7), 145},
                           {"string past the end", longString, 145},
                           {"string length 0", zeroLength, 145},
                           {"negative string length", negativeLength, 145},
                           {"cut in the values", std::vector<uint8_t>(good.begin(), good.end() - 1), 104},
                           {"filter count past the end", hugeFilters, 137},
                           {"filter length past the end", hugeEntry, 137}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        PictureSlot s(1);
        EXPECT_FALSE(ReadRecord(s, c.bytes, c.version, false));
        // Each failure returns false and also leaves SaveReadError at 1.
        EXPECT_EQ(SaveReadError, 1);
        // A huge count or length must not fill the filter list; at most one entry is left.
        EXPECT_LT(s.Filters.size(), 2u);
    }
}

TEST_F(PictureSaveTest, ASavedCutOfTooManyCellsLoadsOneCell) {
    PutImage("big.png", 400, 400);
    PictureSlot s(1);
    s.ImageName = "big.png";
    // 300 x 300 cells is 90000, far above the limit a show enforces (100 x 100 is already
    // refused), so the load falls back to one uncut cell of the full 400-pixel width and makes one
    // report.
    s.DivisionsX = 300;
    s.DivisionsY = 300;
    PictureSlot back;
    ASSERT_TRUE(ReadRecord(back, WriteRecord(s), 145, true));
    EXPECT_EQ(back.Hidden, 0);
    EXPECT_EQ(back.DivisionHandles.size(), 1u);
    EXPECT_EQ(back.CellWidth, 400);
    EXPECT_EQ(errors_.errors().size(), 1u);
}

TEST_F(PictureSaveTest, CapturesAndNamelessImagesDoNotSurviveASave) {
    PictureSlot capture(1);
    capture.ImageName = "<SCREENSHOT>";
    capture.CaptureKind = 2;
    PictureSlot nameless(2);
    PictureSlot text(3);
    text.IsText = 1;
    text.Text.SourceText = "kept";
    PictureSlot shape(4);
    shape.ImageName = "<SQUARE>";
    shape.IsSized = 1;
    shape.DivisionsX = 50;
    for (PictureSlot* s : {&capture, &nameless, &text, &shape}) {
        PictureSlot back;
        ASSERT_TRUE(ReadRecord(back, WriteRecord(*s), 145, true));
        // The capture and the slot with no image name (numbers 1 and 2) come back erased; the text
        // and the shape come back shown.
        EXPECT_EQ(back.Erased, s->Number <= 2 ? 1 : 0) << s->Number;
        if (s->Number > 2) {
            EXPECT_EQ(back.Hidden, 0) << s->Number;
        }
    }
}

// Values of a damaged or hostile save stay harmless in the frame update and the getters.
TEST_F(PictureSaveTest, ExtremeSavedValuesRunWithoutFault) {
    for (const int32_t v : {INT32_MIN, -1, 0, INT32_MAX}) {
        SCOPED_TRACE(v);
        PictureSlot s(1);
        s.IsText = 1;
        s.Text.SourceText = "t";
        // Both the record's whole-number fields and the reader's limits are stressed by these
        // values; INT32_MIN and INT32_MAX sit at the edges of the 32-bit range.
        s.X = s.Y = v;
        s.Pattern = s.Opacity = s.Angle = s.RemainingFrames = s.TotalFrames = v;
        s.ZoomX = s.ZoomY = v;
        s.AnimFirst = v;
        s.AnimLast = ~v;  // -v - 1 without overflowing at INT32_MIN
        s.AnimPattern = v;
        // Step frames and countdown of 1 make the animation advance on every update, with first
        // and last at the extreme values.
        s.AnimStepFrames = 1;
        s.AnimCountdown = 1;
        s.AnimMode = 1;
        s.BlinkPeriod = v;
        s.BlinkPhase = v;
        s.SwingHalfPeriod = v;
        s.SwingCounter = v;
        s.SwingPause = v;
        s.MovieVolume = s.MovieSpeed = v;
        s.ExtraZoomRemainingFrames = s.PivotRemainingFrames = s.AngleOffsetRemainingFrames = v;
        s.AngleOffsetTarget = v;
        s.CornerX = {double(v), double(v), 0, 0};
        s.FourCorner = 1;
        s.Cut = 1;
        s.CutX = s.CutWidth = v;
        PictureSlot back;
        ASSERT_TRUE(ReadRecord(back, WriteRecord(s), 145, true));
        // Only the absence of a fault is checked here; no result is compared, neither from the
        // updates and getters nor from the commands below that are also given v.
        for (int frame = 0; frame < 3; ++frame) back.Update();
        for (int index = 0; index <= 24; ++index) (void)GetPictureProperty(back, index);
        back.Move({.x0 = v, .y0 = v, .pattern = v, .opacity = v, .blend = v, .frames = v, .zoomX = v, .zoomY = v,
                   .angle = v, .colour = v, .relative = 1});
        back.MoveEx({.x0 = v, .y0 = v, .x1 = v, .y1 = v, .x2 = v, .y2 = v, .x3 = v, .y3 = v, .pattern = v,
                     .opacity = v, .blend = v, .frames = v, .zoomX = v, .zoomY = v, .angle = v, .colour = v,
                     .relative = 1});
        ShowPicture(back, v, v, v, v, v, v, v, v, v, v, v, v, v, 0, 1, 4, "<SQUARE>");
        ShowTextPicture(back, v, v, v, v, v, v, v, v, v, v, v, 0, 1, "t");
        for (int index = 0; index <= 24; ++index) (void)GetPictureProperty(back, index);
        back.Erase(v, 0, v);
        back.Update();
    }
}

TEST_F(PictureSaveTest, LongTextsAndFarPositionsStayReadable) {
    PictureSlot s(1);
    s.IsText = 1;
    // 32765 ASCII bytes and then a three-byte character: cut before it.
    s.Text.SourceText = std::string(32765, 'a') + "あ" + "tail";
    s.X = 1e12;
    s.ZoomY = -1e12;
    PictureSlot back;
    ASSERT_TRUE(ReadRecord(back, WriteRecord(s), 145, false));
    EXPECT_EQ(back.Text.SourceText, std::string(32765, 'a'));
    // Positions and zooms are stored as 32-bit integers, so 1e12 becomes INT32_MAX and -1e12
    // becomes INT32_MIN.
    EXPECT_EQ(back.X, 2147483647.0);
    EXPECT_EQ(back.ZoomY, -2147483648.0);

    // A marker is never cut in two.
    s.Text.SourceText = std::string(32763, 'a') + "\x01\x05\x02" "123" + "b";
    ASSERT_TRUE(ReadRecord(back, WriteRecord(s), 145, false));
    EXPECT_EQ(back.Text.SourceText, std::string(32763, 'a'));
}

}  // namespace
}  // namespace ruvo_test
