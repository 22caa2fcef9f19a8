/*
 * Exercises the data file header code: classifying a ten-byte header into a form by layout and
 * kind letter, the two descramble pass functions and the byte sum, unwrapping each form the test
 * writer produces, the fixed AES-CTR region of the encrypted form, and refusals of damaged,
 * protected or tampered files. The fixture installs a recording process-exit hook and an error
 * recorder, so fatal paths can be observed without ending the run. It also resets the language and
 * string-encoding globals afterwards. Most tests pass the global DataReadBuffer or a plain byte
 * vector to UnwrapDataFile, then compare the result fields, buffer position and bytes.
 */
#include "common/process_exit.h"
#include "gamedata/data_file_header.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "archive/aes_ctr.h"
#include "archive/key_generator.h"
#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "catalog/ui_language.h"
#include "gamedata/data_read_buffer.h"
#include "support/data_file_writer.h"
#include "support/error_recorder.h"
#include "support/fake_message_box.h"
#include "support/noise_bytes.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::DataFileBodyWriter;
using ruvo_test::DataFileWrapOptions;
using ruvo_test::WrapDataFile;

// Exit codes captured by RecordExit in call order; cleared in SetUp and again before each round of
// the sum-mismatch test.
std::vector<int> gExitCodes;
void RecordExit(int code) { gExitCodes.push_back(code); }

class DataFileHeaderTest : public ::testing::Test {
protected:
    // Installs RecordExit before each test so a fatal path appends its code instead of ending the
    // test binary; the previous hook is kept for TearDown.
    void SetUp() override {
        gExitCodes.clear();
        previousHook_ = SetProcessExitHook(&RecordExit);
    }
    // Restores the saved hook and puts both globals back to the values other tests start from,
    // since tests change UiLanguage and UnwrapDataFile rewrites DataStringsUtf8.
    void TearDown() override {
        SetProcessExitHook(previousHook_);
        UiLanguage = 1;
        DataStringsUtf8 = 0;
    }
    // Collects errors reported during a test; success paths expect it empty, a sum mismatch
    // exactly one entry.
    ruvo_test::ScopedErrorRecorder errors_;

private:
    ProcessExitHook previousHook_ = nullptr;
};

// Builds a ten-byte header from a pattern, '.' becoming a zero byte; a shorter pattern leaves the
// remaining bytes zero. For example "\x05P...U...." yields 5, 'P', 0, 0, 0, 'U', 0, 0, 0, 0.
std::vector<uint8_t> Header(const char* letters) {
    std::vector<uint8_t> bytes(10, 0);
    for (size_t i = 0; i < 10 && letters[i] != '\0'; ++i) bytes[i] = letters[i] == '.' ? 0 : letters[i];
    return bytes;
}

// Each row is classified independently, so the table pins the order of checks inside Form: the
// same bytes give different forms for different kind letters, and a header matching no pattern
// falls through to scrambled.
TEST_F(DataFileHeaderTest, ClassifiesTheFormsInTheirOrder) {
    struct Case {
        const char* bytes;  // "." is a zero byte
        DataFileLayout layout;
        char kind;
        DataFileForm form;
    };
    const Case kCases[] = {
        {".R..UV.OC.", DataFileLayout::kStandard, 'C', DataFileForm::kPlain},
        {".R..UV.OM.", DataFileLayout::kStandard, 'C', DataFileForm::kScrambled},  // wrong kind letter
        {".R..UV.OM.", DataFileLayout::kStandard, 'M', DataFileForm::kPlain},
        {".R..UV.OM.", DataFileLayout::kGameDat, 'M', DataFileForm::kPlain},
        {".P...U.K..", DataFileLayout::kStandard, 'M', DataFileForm::kEncrypted},  // tested before counted
        {".P...T.K..", DataFileLayout::kStandard, 'M', DataFileForm::kCounted},
        {".P...T.O..", DataFileLayout::kStandard, 'M', DataFileForm::kScrambled},
        {"..........", DataFileLayout::kStandard, 'M', DataFileForm::kScrambled},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bytes);
        const auto header = DataFileHeader::FromFile(Header(c.bytes));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->Form(c.layout, c.kind), c.form);
    }
    // Seeds picks three header bytes and the layouts differ in the second: the standard layout
    // takes the 3 at offset 3 while Game.dat takes the 8 at offset 8; both take the 1 at offset 0
    // and a 'U'.
    const auto header = DataFileHeader::FromFile(std::vector<uint8_t>{1, 0, 0, 3, 0, 0, 'U', 0, 8, 'U'});
    EXPECT_EQ(header->Seeds(DataFileLayout::kStandard), (std::array<uint8_t, 3>{1, 3, 'U'}));
    EXPECT_EQ(header->Seeds(DataFileLayout::kGameDat), (std::array<uint8_t, 3>{1, 8, 'U'}));
    // Nine bytes are one short of a header, so FromFile yields nothing.
    EXPECT_FALSE(DataFileHeader::FromFile(std::vector<uint8_t>(9, 0)));
}

TEST_F(DataFileHeaderTest, RandPassesFollowTheRunTimeGenerator) {
    // A single seed of 1 over the zero bytes at offsets 10 to 13 must give exactly these four
    // values, tying the pass to a fixed generator sequence.
    std::vector<uint8_t> bytes(14, 0);
    const uint8_t seed1[] = {1};
    DescrambleDataFile(bytes, 10, 14, seed1, 0, nullptr, RandPasses, "f");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.end()), (std::vector<uint8_t>{0x00, 0x04, 0x01, 0x06}));

    // Pass 2 visits every second byte from `first`, pass 3 every fifth; only bits 0-2 change.
    auto scrambled = [](std::vector<uint8_t> seeds) {
        // 0xA8 has its low three bits clear, so any change shows in those bits while the upper
        // five bits must survive.
        std::vector<uint8_t> b(60, 0xA8);
        DescrambleDataFile(b, 10, 60, seeds, 0, nullptr, RandPasses, "f");
        return b;
    };
    // Adding one seed at a time isolates each pass: bytes the second pass skips are equal between
    // one and two, bytes the third skips are equal between two and three.
    const auto one = scrambled({9}), two = scrambled({9, 4}), three = scrambled({9, 4, 200});
    for (size_t p = 0; p < 60; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(three[p] & 0xF8, 0xA8);
        // Offsets before the range start must stay as written.
        if (p < 10) {
            EXPECT_EQ(three[p], 0xA8);
            continue;
        }
        const size_t distance = p - 10;
        if (distance % 2 != 0) {
            EXPECT_EQ(one[p], two[p]);
        }
        if (distance % 5 != 0) {
            EXPECT_EQ(two[p], three[p]);
        }
    }
    // The extra seeds must change something, otherwise the equalities above would hold without any
    // pass running.
    EXPECT_NE(one, two);
    EXPECT_NE(two, three);
}

TEST_F(DataFileHeaderTest, MersennePadIsIndexedByTheAbsoluteOffset) {
    std::vector<uint8_t> bytes(14, 0);
    // Only the third seed is set; the pad it gives starts 0x06, 0xA3, 0x05, 0x5A.
    const uint8_t seeds[] = {0, 0, 1};
    DescrambleDataFile(bytes, 10, 14, seeds, 0, nullptr, MersennePad, "f");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.end()), (std::vector<uint8_t>{0x06, 0xA3, 0x05, 0x5A}));
    std::vector<uint8_t> later(14, 0);
    // Starting at 12 instead of 10 still yields the bytes the first run put at 12 and 13, so the
    // pad position follows the offset in the buffer, not the start of the range.
    DescrambleDataFile(later, 12, 14, seeds, 0, nullptr, MersennePad, "f");
    EXPECT_EQ(later[12], 0x05);
    EXPECT_EQ(later[13], 0x5A);
    // The pad repeats every 128 bytes.
    std::vector<uint8_t> lengthy(300, 0);
    DescrambleDataFile(lengthy, 10, 300, seeds, 0, nullptr, MersennePad, "f");
    // 138 is 10 plus 128, repeating the byte at 10; 267 is 11 plus 256, two periods past the 0xA3
    // at offset 11.
    EXPECT_EQ(lengthy[138], 0x06);
    EXPECT_EQ(lengthy[266 + 1], 0xA3);
    // A long range starting and ending off the pad's multiples: whole runs of the pad in the
    // middle, nothing outside the range touched.
    std::vector<uint8_t> longer(5000, 0);
    // 4980 bytes span 38 full periods plus 116 bytes; each is compared with the byte at the same
    // position mod 128 in lengthy.
    DescrambleDataFile(longer, 10, 4990, seeds, 0, nullptr, MersennePad, "f");
    for (size_t p = 0; p < 10; ++p) EXPECT_EQ(longer[p], 0) << p;
    for (size_t p = 4990; p < longer.size(); ++p) EXPECT_EQ(longer[p], 0) << p;
    for (size_t p = 10; p < 4990; ++p) ASSERT_EQ(longer[p], lengthy[10 + (p - 10) % 128]) << p;
}

TEST_F(DataFileHeaderTest, ByteSumOfAnyLength) {
    // Lengths around 8 and 1024, zero, and the longest span from offset 3 (4997), with starts 0
    // and 3, compare ByteSumOf against a plain loop whose total is truncated to eight bits.
    const std::vector<uint8_t> bytes = ruvo_test::NoiseBytes(5000, 5);
    const std::vector<uint8_t> ones(5000, 0xFF);  // the largest sums the word lanes take
    for (const std::vector<uint8_t>* data : {&bytes, &ones}) {
        for (size_t from : {size_t{0}, size_t{3}}) {
            for (size_t length : {size_t{0}, size_t{7}, size_t{8}, size_t{1023}, size_t{1024}, size_t{1031}, size_t{4997}}) {
                const std::span<const uint8_t> range = std::span(*data).subspan(from, length);
                unsigned sum = 0;
                for (uint8_t b : range) sum += b;
                EXPECT_EQ(ByteSumOf(range), static_cast<uint8_t>(sum)) << from << " " << length;
            }
        }
    }
}

TEST_F(DataFileHeaderTest, SumSteps) {
    // All given seeds zero: nothing happens, not even the sum step.
    std::vector<uint8_t> bytes = {0, 0, 5, 6, 7};
    uint8_t sum = 0xEE;
    const uint8_t zeros[] = {0, 0, 0};
    // Mode -1 would otherwise store the range sum into sum; the call still reports success.
    EXPECT_TRUE(DescrambleDataFile(bytes, 2, 5, zeros, -1, &sum, RandPasses, "f"));
    EXPECT_EQ(sum, 0xEE);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 5, 6, 7}));
    // Negative mode: the sum of the range before the pass.
    std::vector<uint8_t> wide(300, 0xFF);
    const uint8_t seed[] = {3};
    DescrambleDataFile(wide, 0, 300, seed, -1, &sum, MersennePad, "f");
    // 300 bytes of 0xFF sum to 76500, which truncated to eight bits is 212 (0xD4), matching the
    // bytes as they were before the pad.
    EXPECT_EQ(sum, static_cast<uint8_t>(300 * 0xFF));
    // Positive mode without seeds: a check over the range as it stands.
    uint8_t expected = 18;
    // Bytes 2 to 4 are 5, 6 and 7, summing to 18, so the check passes with no exit and no error;
    // with no seeds no pass runs, hence 0 for the pass function.
    EXPECT_TRUE(DescrambleDataFile(bytes, 2, 5, {}, 1, &expected, 0, "f"));
    EXPECT_TRUE(gExitCodes.empty());
    EXPECT_TRUE(errors_.errors().empty());
    // The range is clamped to the buffer.
    EXPECT_TRUE(DescrambleDataFile(bytes, -4, 99, {}, 1, &expected, 0, "f"));
}

// One row per form the writer can wrap: the seeds and string flag it writes into the header, and
// the body offset and variant UnwrapDataFile must report.
struct UnwrapCase {
    const char* name;
    DataFileLayout layout;
    DataFileForm form;
    std::array<uint8_t, 3> seeds;
    bool utf8;
    size_t bodyOffset;
    DataFileVariant variant;
};

TEST_F(DataFileHeaderTest, UnwrapsEveryFormTheWriterMakes) {
    // Protection values installed for this scope let the encrypted rows be written and read back.
    ScopedProtectionConstants standIns(ruvo_test::StandInProtectionConstants());
    DataFileBodyWriter body;
    body.I32(123456).String("本文").Byte(7);
    for (int i = 0; i < 400; ++i) body.Byte(static_cast<uint8_t>(i));  // past the encrypted region
    const UnwrapCase kCases[] = {
        {"plain", DataFileLayout::kStandard, DataFileForm::kPlain, {0, 0, 0}, true, 10, DataFileVariant::kPlainOrScrambled},
        {"scrambled", DataFileLayout::kStandard, DataFileForm::kScrambled, {7, 0, 200}, false, 10,
         DataFileVariant::kPlainOrScrambled},
        {"scrambled, zero seeds", DataFileLayout::kStandard, DataFileForm::kScrambled, {0, 0, 0}, true, 10,
         DataFileVariant::kPlainOrScrambled},
        {"counted", DataFileLayout::kStandard, DataFileForm::kCounted, {1, 2, 3}, true, 19 + 5, DataFileVariant::kCounted},
        {"encrypted", DataFileLayout::kStandard, DataFileForm::kEncrypted, {4, 5, 6}, true, 143, DataFileVariant::kEncrypted},
        {"encrypted, zero seeds", DataFileLayout::kStandard, DataFileForm::kEncrypted, {0, 0, 0}, false, 143,
         DataFileVariant::kEncrypted},
        {"Game.dat plain", DataFileLayout::kGameDat, DataFileForm::kPlain, {0, 0, 0}, true, 10,
         DataFileVariant::kPlainOrScrambled},
        {"Game.dat scrambled", DataFileLayout::kGameDat, DataFileForm::kScrambled, {'M', 'M', 'M'}, false, 10,
         DataFileVariant::kPlainOrScrambled},
        {"Game.dat encrypted", DataFileLayout::kGameDat, DataFileForm::kEncrypted, {9, 8, 7}, true, 143,
         DataFileVariant::kEncrypted},
    };
    for (const UnwrapCase& c : kCases) {
        SCOPED_TRACE(c.name);
        DataFileWrapOptions options;
        options.layout = c.layout;
        options.form = c.form;
        options.seeds = c.seeds;
        options.utf8 = c.utf8;
        // Counted rows place these five bytes ahead of the body, which is why their body offset is
        // 19 + 5.
        options.countedBytes = {1, 2, 3, 4, 5};
        DataReadBuffer.Assign(WrapDataFile(body.Bytes(), options));
        // Set to the opposite of the header's flag, so the later check proves UnwrapDataFile
        // writes it from the file.
        DataStringsUtf8 = c.utf8 ? 0 : 1;
        const DataFileUnwrap result = UnwrapDataFile(DataReadBuffer, c.layout, 'M', "Data/BasicData/x.dat");
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.form, c.form);
        EXPECT_EQ(result.variant, c.variant);
        EXPECT_EQ(result.bodyOffset, c.bodyOffset);
        // The buffer is left positioned at the body, ready for field reads.
        EXPECT_EQ(DataReadBuffer.Position(), c.bodyOffset);
        EXPECT_EQ(result.stringsUtf8, c.utf8);
        EXPECT_EQ(DataStringsUtf8, c.utf8 ? 1 : 0);
        const auto rest = DataReadBuffer.Bytes().subspan(c.bodyOffset);
        // In every form the bytes from the body offset on must equal what was written, so
        // descrambling or decryption restored them in place.
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), body.Bytes().begin(), body.Bytes().end()));
        if (c.form == DataFileForm::kCounted) {
            EXPECT_EQ(DataReadBuffer.Bytes()[19], 1);  // the first of the counted bytes
        }
    }
    EXPECT_TRUE(errors_.errors().empty());
    EXPECT_TRUE(gExitCodes.empty());
}

TEST_F(DataFileHeaderTest, TheEncryptedFormDecryptsAFixedRegion) {
    const ProtectionConstants table = ruvo_test::StandInProtectionConstants();
    ScopedProtectionConstants standIns(table);
    // h7 = 0x10, b11..b14 = 3, 0x0F, 0xF0, 0x01 with multiplier 7 give the key seed
    // k0 = 3 * 7 + 0x10, k1 = 0x0F ^ 0xF0, k2 = 0x10 ^ 0x01, k3 = 0x10 - 3 + 0xF0.
    ASSERT_EQ(*table.dataFileKeySeedMultiplier, 7);
    // Worked out: 3 * 7 + 16 = 37, 0x0F ^ 0xF0 = 0xFF, 0x10 ^ 0x01 = 0x11, 16 - 3 + 240 = 253 =
    // 0xFD.
    const uint8_t keySeed[4] = {37, 0xFF, 0x11, 0xFD};
    uint8_t key[16], counter[16];
    KeyGenerator(*table.keyGenerator).Derive(keySeed, key, counter);
    // 143 and 200 end inside the largest region (123 and 180 bytes decrypted), 346 fills it
    // exactly, and 400 leaves 54 trailing bytes untouched.
    for (const size_t fileBytes : {size_t{143}, size_t{200}, size_t{346}, size_t{400}}) {
        SCOPED_TRACE(fileBytes);
        std::vector<uint8_t> file(fileBytes, 0);
        // 'P' at 1 and 'U' at 5 are the pattern the classification table maps to the encrypted
        // form; the other set bytes feed the key seed.
        file[1] = 'P';
        file[5] = 'U';
        file[7] = 0x10;
        file[11] = 3;
        file[12] = 0x0F;
        file[13] = 0xF0;
        file[14] = 0x01;
        const std::vector<uint8_t> before = file;
        ASSERT_TRUE(UnwrapDataFile(file, DataFileLayout::kStandard, 'M', "f").ok);  // zero seeds: no pad, no sum
        std::vector<uint8_t> keystream(326, 0);
        AesCtrContext context;
        AesCtrInit(context, key, counter);
        AesCtrCrypt(context, keystream.data(), keystream.size());
        const size_t region = std::min<size_t>(fileBytes - 20, 326);
        EXPECT_EQ(region, EncryptedRegionBytes(fileBytes));
        for (size_t p = 0; p < fileBytes; ++p) {
            // Only offsets 20 up to 20 + region are XORed with the keystream; the header and
            // anything past the region must come back unchanged.
            const uint8_t expected = p >= 20 && p < 20 + region ? before[p] ^ keystream[p - 20] : before[p];
            ASSERT_EQ(file[p], expected) << "offset " << p;
        }
    }
    // Files of 20 bytes or fewer have no region, and long files are capped at 326 bytes.
    EXPECT_EQ(EncryptedRegionBytes(0), 0u);
    EXPECT_EQ(EncryptedRegionBytes(20), 0u);
    EXPECT_EQ(EncryptedRegionBytes(21), 1u);
    EXPECT_EQ(EncryptedRegionBytes(100000), 326u);
}

TEST_F(DataFileHeaderTest, DamagedOrUnreadableFilesAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    // The count occupies offsets 15 to 18; a count of 1 promises a byte at offset 19 that this
    // 19-byte file lacks.
    std::vector<uint8_t> counted = Header(".P...T.K..");
    counted.resize(19, 0);
    counted[15] = 1;  // one byte follows the count, but the file ends there
    std::vector<uint8_t> negativeCount = counted;
    negativeCount[18] = 0x80;
    // 142 bytes, one short of the 143 at which the encrypted rows' body starts.
    std::vector<uint8_t> shortEncrypted = Header(".P...U....");
    shortEncrypted.resize(142, 0);
    const Case kCases[] = {
        {"empty", {}},
        {"shorter than the header", std::vector<uint8_t>(9, 'R')},
        {"counted, count cut off", Header(".P...T.K..")},
        {"counted, bytes cut off", counted},
        {"counted, negative count", negativeCount},
        {"encrypted, block cut off", shortEncrypted},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        DataReadBuffer.Assign(c.file);
        const DataFileUnwrap result = UnwrapDataFile(DataReadBuffer, DataFileLayout::kStandard, 'M', "f");
        // Each damaged file fails with kDamaged and leaves the buffer failed, without a report
        // through the error recorder.
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, DataFileError::kDamaged);
        EXPECT_TRUE(DataReadBuffer.Failed());
    }
    EXPECT_TRUE(errors_.errors().empty());

    // The encrypted form without the protection values: refused with a clear report, untouched.
    std::vector<uint8_t> encrypted = Header("\x05P...U....");
    encrypted.resize(200, 0x33);
    const std::vector<uint8_t> before = encrypted;
    UiLanguage = 1;
    FakeMessageBox boxes;
    // Message boxes go to boxes while this scope lives, so the single report can be inspected.
    kit::ScopedMessageBoxService showBoxes(boxes);
    const DataFileUnwrap result = UnwrapDataFile(encrypted, DataFileLayout::kStandard, 'M', "Data/BasicData/DataBase.dat");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, DataFileError::kProtected);
    EXPECT_EQ(encrypted, before);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text,
              "The data Data/BasicData/DataBase.dat is protected in a form this player cannot read.\r\n"
              "This player lacks the values needed to read protected data.");
    EXPECT_EQ(boxes.shown()[0].caption, "Read Error");
    // This refusal shows a message but does not end the process.
    EXPECT_TRUE(gExitCodes.empty());
}

TEST_F(DataFileHeaderTest, ASumMismatchRenamesTheFileAsideAndEnds) {
    ruvo_test::ScratchFolder folder;
    ScopedProtectionConstants standIns(ruvo_test::StandInProtectionConstants());
    DataFileBodyWriter body;
    body.I32(1).I32(2);
    DataFileWrapOptions options;
    options.form = DataFileForm::kEncrypted;
    options.seeds = {1, 2, 3};
    options.correctSum = false;
    const std::vector<uint8_t> file = WrapDataFile(body.Bytes(), options);
    const std::string path = folder / "CommonEvent.dat";
    UiLanguage = 0;

    // The same file is put back each round while earlier renamed copies stay, so each rename takes
    // the next free name by appending an x.
    for (const char* expectedName : {"CommonEvent.dat.broken", "CommonEvent.dat.brokenx", "CommonEvent.dat.brokenxx"}) {
        SCOPED_TRACE(expectedName);
        folder.Put("CommonEvent.dat", std::string(file.begin(), file.end()));
        errors_.Clear();
        gExitCodes.clear();
        std::vector<uint8_t> bytes = file;
        // Kind 'C' and a path on disk: the mismatch moves the file aside, records one error asking
        // for save slots to be flushed, and ends through the exit hook with code 1.
        const DataFileUnwrap result = UnwrapDataFile(bytes, DataFileLayout::kStandard, 'C', path);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, DataFileError::kSumMismatch);
        EXPECT_EQ(gExitCodes, std::vector<int>{1});
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(folder.Read(expectedName), std::string(file.begin(), file.end()));
        ASSERT_EQ(errors_.errors().size(), 1u);
        const ruvo_test::RecordedError& error = errors_.errors()[0];
        EXPECT_TRUE(error.flushSaveSlots);
        // With UiLanguage 0 the report is this message naming the path, all in line1.
        EXPECT_EQ(error.line1, "ファイル " + path + " が改竄されたか、破損している可能性があります。\nファイル名を変更しました。");
        EXPECT_EQ(error.line2, "");
        EXPECT_EQ(error.line3, "");
    }

    // A file that is not on disk (served from an archive) is reported without a rename.
    errors_.Clear();
    std::vector<uint8_t> bytes = file;
    // No such file is in the folder, so nothing is renamed; the folder still holds just the three
    // renamed copies.
    EXPECT_FALSE(UnwrapDataFile(bytes, DataFileLayout::kStandard, 'M', folder / "Elsewhere.dat").ok);
    EXPECT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(folder.CountEntries(), 3u);

    // Game.dat never compares its sum.
    options.layout = DataFileLayout::kGameDat;
    std::vector<uint8_t> gameDat = WrapDataFile(body.Bytes(), options);
    // Corrupting a header byte on top of the wrong sum still unwraps without any error.
    gameDat[2] ^= 0x55;
    errors_.Clear();
    EXPECT_TRUE(UnwrapDataFile(gameDat, DataFileLayout::kGameDat, 'M', "Game.dat").ok);
    EXPECT_TRUE(errors_.errors().empty());
}

}  // namespace
