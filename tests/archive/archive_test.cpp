// Opening archives, finding files and folders in them, reading files, and refusing damage.
#include "archive/archive.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_names.h"
#include "support/archive_writer.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::ArchiveCoding;
using ruvo_test::ArchiveWriteOptions;
using ruvo_test::ArchiveWriter;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Content that compresses somewhat, of a given size.
std::vector<uint8_t> Content(size_t size, unsigned seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = (state >> 29) == 0 ? static_cast<uint8_t>(state >> 16) : static_cast<uint8_t>('a' + i % 13);
    }
    return bytes;
}

// The tree the round trips pack: nested folders, CP932 names whose trail bytes are 0x5C and
// lower-case letters' values, an empty file, files across the 2 KB Huffman split, an empty folder.
// In any other code page than 932 the Japanese names are written in UTF-8.
std::map<std::string, std::vector<uint8_t>> SampleTree(uint32_t codePage = 932) {
    const bool cp932 = codePage == 932;
    return {
        {"BasicData/Game.dat", Content(3000, 1)},
        {"BasicData/CommonEvent.dat", Content(70000, 2)},
        {"MapData/Map000.mps", Content(2048, 3)},
        // "ソ表.png", and a folder "ャ".
        {cp932 ? "Picture/\x83\x5C\x95\x5C.png" : "Picture/\xE3\x82\xBD\xE8\xA1\xA8.png", Content(500, 4)},
        {cp932 ? "Picture/\x83\x61/face.png" : "Picture/\xE3\x83\xA3/face.png", Content(2049, 5)},
        {"Empty.txt", {}},
        {"Sub/Deep/Deeper/x.bin", Content(9, 6)},
    };
}

ArchiveCoding CodingFor(size_t index, int shift) {
    constexpr ArchiveCoding kCodings[] = {ArchiveCoding::kPlain, ArchiveCoding::kLz, ArchiveCoding::kHuffman,
                                          ArchiveCoding::kLzHuffman};
    return kCodings[(index + static_cast<size_t>(shift)) % 4];
}

std::vector<uint8_t> BuildSample(const ArchiveWriteOptions& options, int shift = 0) {
    ArchiveWriter writer(options);
    size_t index = 0;
    for (const auto& [path, bytes] : SampleTree(options.codePage)) {
        EXPECT_TRUE(writer.AddFile(path, bytes, CodingFor(index++, shift))) << writer.Error();
    }
    EXPECT_TRUE(writer.AddFolder("EmptyFolder"));
    return writer.Build();
}

// A request path in another letter case, with "\" separators.
std::string Shuffled(const std::string& path) {
    std::string out;
    for (size_t i = 0; i < path.size();) {
        const size_t bytes = archive::CharacterBytes(path, i, 932);
        if (bytes == 2) {
            out += path.substr(i, 2);
        } else if (path[i] == '/') {
            out += '\\';
        } else {
            out += static_cast<char>(i % 2 == 0 ? std::toupper(static_cast<unsigned char>(path[i])) : path[i]);
        }
        i += bytes;
    }
    return out;
}

std::vector<uint8_t> ReadWhole(const Archive& archive, const ArchiveEntry& entry) {
    std::vector<uint8_t> out(entry.DataSize());
    if (!archive.ReadEntry(entry, out)) return Bytes("<failed>");
    return out;
}

void ExpectSampleTree(const Archive& archive, uint32_t treeCodePage = 932) {
    for (const auto& [path, bytes] : SampleTree(treeCodePage)) {
        SCOPED_TRACE(path);
        const std::optional<ArchiveEntry> entry = archive.FindEntry(Shuffled(path));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, path.substr(path.rfind('/') + 1));
        EXPECT_EQ(ReadWhole(archive, *entry), bytes);
        if (!entry->Compressed()) {
            // In pieces, from arbitrary offsets.
            std::vector<uint8_t> pieces;
            std::vector<uint8_t> chunk(777);
            while (size_t n = archive.ReadRange(*entry, pieces.size(), chunk))
                pieces.insert(pieces.end(), chunk.begin(), chunk.begin() + static_cast<long>(n));
            EXPECT_EQ(pieces, bytes);
        }
    }
    EXPECT_TRUE(archive.FindFolder("EmptyFolder"));
}

TEST(Archive, RoundTripsEveryCodingFromMemoryAndFromDisk) {
    struct Case {
        const char* what;
        ArchiveWriteOptions options;
        std::string openKey;
    };
    const std::string longKey(70, 'k');
    const Case kCases[] = {
        {"default key, whole-file Huffman", {}, ""},
        {"own key, 1 KB head and tail", {.keyString = "secret", .huffmanHeadTailKb = 1}, "secret"},
        {"nothing encrypted or compressed", {.encrypted = false, .compressTable = false}, ""},
        {"a long key is cut to 63 bytes", {.keyString = longKey.substr(0, 63), .compressTable = false}, longKey},
        {"UTF-8 names, 2 KB head and tail", {.keyString = "abc", .huffmanHeadTailKb = 2, .codePage = 65001}, "abc"},
    };
    ruvo_test::ScratchFolder scratch;
    for (const Case& c : kCases) {
        for (int shift = 0; shift < 4; ++shift) {
            SCOPED_TRACE(testing::Message() << c.what << ", coding shift " << shift);
            const std::vector<uint8_t> bytes = BuildSample(c.options, shift);
            const ArchiveOpenOptions open{.keyString = c.openKey};

            ArchiveOpenError error = ArchiveOpenError::kNone;
            const std::optional<Archive> inMemory = Archive::OpenImage(bytes, open, &error);
            ASSERT_TRUE(inMemory) << static_cast<int>(error);
            EXPECT_EQ(inMemory->CodePage(), c.options.codePage);
            ExpectSampleTree(*inMemory, c.options.codePage);

            std::vector<uint8_t> image = bytes;
            const std::optional<Archive> borrowed = Archive::OpenBorrowedImage(image, open);
            ASSERT_TRUE(borrowed);
            EXPECT_EQ(borrowed->CodePage(), 932u);
            if (c.options.codePage == 932) ExpectSampleTree(*borrowed);

            ASSERT_TRUE(ruvo_test::WriteBytesToFile(scratch / "Data.ruvo", bytes));
            for (const bool whole : {true, false}) {
                const std::optional<Archive> fromFile = Archive::OpenFile(scratch / "Data.ruvo", whole, open);
                ASSERT_TRUE(fromFile);
                EXPECT_EQ(fromFile->Image().empty(), !whole);
                ExpectSampleTree(*fromFile, c.options.codePage);
            }
        }
    }
}

TEST(Archive, PacksAFolderTree) {
    ruvo_test::ScratchFolder scratch;
    for (const auto& [path, bytes] : SampleTree()) {
        scratch.Put("Data/" + path, std::string(bytes.begin(), bytes.end()));
    }
    scratch.MakeFolder("Data/EmptyFolder");
    std::string error;
    const std::optional<std::vector<uint8_t>> packed = ruvo_test::PackFolder(
        scratch / "Data", {.keyString = "pack"},
        [](std::string_view path, size_t size) {
            return size > 1000 || path.ends_with(".png") ? ArchiveCoding::kLz : ArchiveCoding::kPlain;
        },
        &error);
    ASSERT_TRUE(packed) << error;
    const std::optional<Archive> archive = Archive::OpenImage(*packed, {.keyString = "pack"});
    ASSERT_TRUE(archive);
    ExpectSampleTree(*archive);
    EXPECT_FALSE(
        ruvo_test::PackFolder(scratch / "Missing", {}, [](std::string_view, size_t) { return ArchiveCoding::kPlain; }));
}

TEST(Archive, FileKeysComeFromTheKeyStringAndTheNamesUpToTheRoot) {
    // Laid out by hand from the format rather than through the reader: the only file's stored
    // bytes start the data area at 64, and are converted from key position dataSize on.
    const std::vector<uint8_t> plain = Bytes("the plain bytes of a file, longer than a key");
    ArchiveWriter writer({.keyString = "key", .compressTable = false});
    ASSERT_TRUE(writer.AddFile("dir/Sub/a.txt", plain));
    const std::vector<uint8_t> archive = writer.Build();
    const ArchiveKey fileKey = MakeArchiveKey("keyA.TXTSUBDIR");
    for (size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(archive[64 + i], plain[i] ^ fileKey[(plain.size() + i) % 7]) << i;
    }

    // The table block is converted with the archive's key from position 0.
    ArchiveWriter clear({.encrypted = false, .compressTable = false});
    ASSERT_TRUE(clear.AddFile("dir/Sub/a.txt", plain));
    const std::vector<uint8_t> unencrypted = clear.Build();
    ASSERT_EQ(archive.size(), unencrypted.size());
    const ArchiveKey tableKey = MakeArchiveKey("key");
    const size_t tableStart = 64 + plain.size();
    for (size_t i = tableStart; i < archive.size(); ++i) {
        ASSERT_EQ(archive[i], unencrypted[i] ^ tableKey[(i - tableStart) % 7]) << i;
    }

    ArchiveOpenError error = ArchiveOpenError::kNone;
    EXPECT_TRUE(Archive::OpenImage(archive, {.keyString = "key"}));
    const std::vector<uint8_t> compressed = BuildSample({.keyString = "key"});
    EXPECT_FALSE(Archive::OpenImage(compressed, {.keyString = "kez"}, &error));
    EXPECT_EQ(error, ArchiveOpenError::kDamagedTable);
}

TEST(Archive, ResolvesPathsFromTheRoot) {
    const std::optional<Archive> archive = Archive::OpenImage(BuildSample({}));
    ASSERT_TRUE(archive);
    struct Case {
        std::string_view path;
        bool found;
    };
    const Case kFiles[] = {
        {"Sub/Deep/Deeper/x.bin", true},
        {"/Sub/Deep/Deeper/x.bin", true},                  // a leading separator is the root
        {"Sub/./Deep/../Deep/Deeper/x.bin", true},         // "." stays, ".." goes up
        {"Sub/Deep/Deeper//Sub/Deep/Deeper/x.bin", true},  // a separator where a name starts: the root
        {"Sub/Deep/../../BasicData/Game.dat", true},
        {"../BasicData/Game.dat", false},  // ".." leaves the root
        {"Sub/Deep", false},               // a folder is no file
        {"Sub/Deep/", false},
        {"BasicData/Game.dat/x", false},  // a file is no folder
        {"BasicData/Game", false},
        {"Picture/\x83\x5C\x95\x5C.PNG", true},
        {"Picture/\x83\x5C\x95\x5C.png/", false},
        {"", false},
    };
    for (const Case& c : kFiles) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(archive->FindEntry(c.path).has_value(), c.found);
    }
    EXPECT_TRUE(archive->FindFolder("")->IsRoot());
    EXPECT_TRUE(archive->FindFolder("Sub/Deep/..//")->IsRoot());
    EXPECT_FALSE(archive->FindFolder(".."));
    EXPECT_FALSE(archive->FindFolder("Empty.txt"));

    // Listing: entries in table order, folders leading to their folders and back.
    const std::optional<ArchiveFolder> picture = archive->FindFolder("picture");
    ASSERT_TRUE(picture);
    std::vector<std::string> names;
    for (uint64_t i = 0;; ++i) {
        const std::optional<ArchiveEntry> entry = archive->EntryAt(*picture, i);
        if (!entry) break;
        names.push_back(entry->name + (entry->IsFolder() ? "/" : ""));
        if (entry->IsFolder()) {
            const std::optional<ArchiveFolder> inner = archive->FolderOf(*entry);
            ASSERT_TRUE(inner);
            EXPECT_EQ(archive->ParentOf(*inner)->offset, picture->offset);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"\x83\x5C\x95\x5C.png", "\x83\x61/"}));
    EXPECT_FALSE(archive->ParentOf(archive->Root()));
}

TEST(Archive, ReadsStoredFilesInRanges) {
    ArchiveWriter writer({.keyString = "r"});
    ASSERT_TRUE(writer.AddFile("a.bin", Bytes("0123456789abcdef")));
    ASSERT_TRUE(writer.AddFile("empty", Bytes("")));
    ruvo_test::ScratchFolder scratch;
    ASSERT_TRUE(ruvo_test::WriteBytesToFile(scratch / "a.ruvo", writer.Build()));
    for (const bool whole : {true, false}) {
        const std::optional<Archive> archive = Archive::OpenFile(scratch / "a.ruvo", whole, {.keyString = "r"});
        ASSERT_TRUE(archive);
        const std::optional<ArchiveEntry> entry = archive->FindEntry("A.BIN");
        ASSERT_TRUE(entry);
        std::vector<uint8_t> out(10);
        ASSERT_EQ(archive->ReadRange(*entry, 12, out), 4u);
        EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "cdef");
        EXPECT_EQ(archive->ReadRange(*entry, 16, out), 0u);
        const std::optional<ArchiveEntry> empty = archive->FindEntry("empty");
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->storedSize, 0u);
        EXPECT_TRUE(archive->ReadEntry(*empty, {}));
        EXPECT_FALSE(archive->ReadEntry(*entry, out));  // not the file's size
    }
    ArchiveOpenError error = ArchiveOpenError::kNone;
    EXPECT_FALSE(Archive::OpenFile(scratch / "missing.ruvo", true, {}, &error));
    EXPECT_EQ(error, ArchiveOpenError::kCannotRead);
}

// ---- Damaged archives ----

uint64_t U64At(const std::vector<uint8_t>& bytes, size_t at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
    return v;
}
void SetLe(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int width = 8) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Reads everything reachable, as a caller listing and reading the whole archive would.
void ReadEverything(const Archive& archive) {
    std::vector<ArchiveFolder> folders{archive.Root()};
    for (size_t f = 0; f < folders.size() && f < 1000; ++f) {
        for (uint64_t i = 0; i < 1000; ++i) {
            const std::optional<ArchiveEntry> entry = archive.EntryAt(folders[f], i);
            if (!entry) break;
            if (entry->IsFolder()) {
                if (const std::optional<ArchiveFolder> inner = archive.FolderOf(*entry)) folders.push_back(*inner);
            } else if (entry->DataSize() < (1u << 24)) {
                std::vector<uint8_t> out(entry->DataSize());
                archive.ReadEntry(*entry, out);
            }
        }
    }
    for (const auto& [path, bytes] : SampleTree()) archive.FindEntry(path);
}

std::vector<uint8_t> SmallArchive(const ArchiveWriteOptions& options) {
    ArchiveWriter writer(options);
    EXPECT_TRUE(writer.AddFile("BasicData/Game.dat", Content(300, 1), ArchiveCoding::kLz));
    EXPECT_TRUE(writer.AddFile("BasicData/x.dat", Content(100, 2), ArchiveCoding::kLzHuffman));
    EXPECT_TRUE(writer.AddFile("Sub/Deep/y.dat", Content(60, 3), ArchiveCoding::kHuffman));
    EXPECT_TRUE(writer.AddFile("z.txt", Bytes("plain text"), ArchiveCoding::kPlain));
    return writer.Build();
}

TEST(ArchiveDamage, EveryTruncationIsRefused) {
    for (const ArchiveWriteOptions& options :
         {ArchiveWriteOptions{}, ArchiveWriteOptions{.encrypted = false, .compressTable = false}}) {
        const std::vector<uint8_t> bytes = SmallArchive(options);
        ASSERT_TRUE(Archive::OpenImage(bytes));
        for (size_t size = 0; size < bytes.size(); ++size) {
            SCOPED_TRACE(size);
            EXPECT_FALSE(
                Archive::OpenImage(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size))));
        }
    }
}

TEST(ArchiveDamage, NoSingleByteChangeCrashesOpeningOrReading) {
    // Under the sanitizers this shows any read outside the archive or the table block.
    for (const ArchiveWriteOptions& options :
         {ArchiveWriteOptions{}, ArchiveWriteOptions{.encrypted = false, .compressTable = false}}) {
        const std::vector<uint8_t> bytes = SmallArchive(options);
        for (size_t at = 0; at < bytes.size(); ++at) {
            for (const uint8_t flip : {0x01, 0x80, 0xFF}) {
                std::vector<uint8_t> damaged = bytes;
                damaged[at] ^= flip;
                if (const std::optional<Archive> archive = Archive::OpenImage(std::move(damaged)))
                    ReadEverything(*archive);
            }
        }
    }
}

TEST(ArchiveDamage, RefusesBadOffsetsCountsLinksAndSizes) {
    const std::vector<uint8_t> good = SmallArchive({.encrypted = false, .compressTable = false});
    const std::optional<Archive> intact = Archive::OpenImage(good);
    ASSERT_TRUE(intact);
    const size_t tableStart = U64At(good, 16);
    const size_t fileTable = tableStart + U64At(good, 24);
    const size_t directoryTable = tableStart + U64At(good, 32);
    const auto entryAt = [&](std::string_view path) { return fileTable + intact->FindEntry(path)->offset; };
    const auto folderAt = [&](std::string_view path) { return directoryTable + intact->FindFolder(path)->offset; };
    const uint64_t subFolder = intact->FindFolder("Sub")->offset;
    const uint64_t deepFolder = intact->FindFolder("Sub/Deep")->offset;
    const size_t deepEntry = fileTable + intact->FindFolder("Sub/Deep")->record.ownEntryOffset;

    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        ArchiveOpenError error;
    };
    const Case kCases[] = {
        {"too short for a header", [](auto& b) { b.resize(63); }, ArchiveOpenError::kNotAnArchive},
        {"no magic", [](auto& b) { b[1] = 'Y'; }, ArchiveOpenError::kNotAnArchive},
        {"header version 7", [](auto& b) { b[2] = 7; }, ArchiveOpenError::kUnsupportedVersion},
        {"headSize past the end", [](auto& b) { SetLe(b, 4, U64At(b, 4) + 1, 4); }, ArchiveOpenError::kDamagedTable},
        {"table start past the end", [](auto& b) { SetLe(b, 16, b.size() + 1); }, ArchiveOpenError::kDamagedTable},
        {"file table past the table block", [](auto& b) { SetLe(b, 24, 1u << 20); },
         ArchiveOpenError::kDamagedDirectory},
        {"directory table past the table block", [](auto& b) { SetLe(b, 32, ~0ull); },
         ArchiveOpenError::kDamagedDirectory},
        {"root count beyond the table", [&](auto& b) { SetLe(b, directoryTable + 16, 1ull << 60); },
         ArchiveOpenError::kDamagedDirectory},
        {"root entries past the table", [&](auto& b) { SetLe(b, directoryTable + 24, ~0ull - 8); },
         ArchiveOpenError::kDamagedDirectory},
        {"a folder that is its own parent", [&](auto& b) { SetLe(b, folderAt("Sub") + 8, subFolder); },
         ArchiveOpenError::kDamagedDirectory},
        {"a folder entry that leads back to the root", [&](auto& b) { SetLe(b, deepEntry + 40, 0); },
         ArchiveOpenError::kDamagedDirectory},
        {"a folder entry that leads to its own folder", [&](auto& b) { SetLe(b, deepEntry + 40, subFolder); },
         ArchiveOpenError::kDamagedDirectory},
        {"a folder whose own entry is another", [&](auto& b) { SetLe(b, folderAt("Sub/Deep"), 0); },
         ArchiveOpenError::kDamagedDirectory},
        {"two folders listing the same entries",
         [&](auto& b) { SetLe(b, directoryTable + deepFolder + 24, U64At(b, directoryTable + 24)); },
         ArchiveOpenError::kDamagedDirectory},
        {"a name past the table block", [&](auto& b) { SetLe(b, entryAt("z.txt"), 1u << 20); },
         ArchiveOpenError::kDamagedDirectory},
        {"a name longer than the table block",
         [&](auto& b) { SetLe(b, tableStart + U64At(b, entryAt("z.txt")), 0xFFFF, 2); },
         ArchiveOpenError::kDamagedDirectory},
        {"file data past the end", [&](auto& b) { SetLe(b, entryAt("z.txt") + 40, b.size()); },
         ArchiveOpenError::kDamagedFileData},
        {"file data offset that overflows", [&](auto& b) { SetLe(b, entryAt("z.txt") + 40, ~0ull - 10); },
         ArchiveOpenError::kDamagedFileData},
        {"a plain file larger than the archive", [&](auto& b) { SetLe(b, entryAt("z.txt") + 48, 1ull << 40); },
         ArchiveOpenError::kDamagedFileData},
        {"an LZ size below its head", [&](auto& b) { SetLe(b, entryAt("BasicData/Game.dat") + 56, 8); },
         ArchiveOpenError::kDamagedFileData},
        {"more data than the LZ code can give",
         [&](auto& b) { SetLe(b, entryAt("BasicData/Game.dat") + 48, 1ull << 40); },
         ArchiveOpenError::kDamagedFileData},
        {"more data than the Huffman code can give",
         [&](auto& b) { SetLe(b, entryAt("Sub/Deep/y.dat") + 48, 1ull << 40); }, ArchiveOpenError::kDamagedFileData},
        {"a Huffman size past the end", [&](auto& b) { SetLe(b, entryAt("Sub/Deep/y.dat") + 64, ~0ull - 1); },
         ArchiveOpenError::kDamagedFileData},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> damaged = good;
        c.damage(damaged);
        ArchiveOpenError error = ArchiveOpenError::kNone;
        EXPECT_FALSE(Archive::OpenImage(damaged, {}, &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(ArchiveDamage, DamagedCodeFailsTheReadNotTheOpen) {
    std::vector<uint8_t> bytes = SmallArchive({.encrypted = false, .compressTable = false});
    const std::optional<Archive> intact = Archive::OpenImage(bytes);
    ASSERT_TRUE(intact);
    const std::optional<ArchiveEntry> lz = intact->FindEntry("BasicData/Game.dat");
    ASSERT_TRUE(lz);
    bytes[lz->storedOffset] ^= 1;  // the decoded size in the LZ head
    const std::optional<Archive> archive = Archive::OpenImage(bytes);
    ASSERT_TRUE(archive);
    std::vector<uint8_t> out(lz->DataSize());
    EXPECT_FALSE(archive->ReadEntry(*archive->FindEntry("BasicData/Game.dat"), out));
    EXPECT_EQ(ReadWhole(*archive, *archive->FindEntry("z.txt")), Bytes("plain text"));
}

// ---- Format versions and the protected formats' hooks ----

TEST(ArchiveFormats, ProtectedFormatsNeedTheirConversion) {
    // A stand-in for the key tables: any conversion that depends on the key position.
    const ArchiveConversion standIn = [](std::span<uint8_t> bytes, uint64_t position) {
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= static_cast<uint8_t>((position + i) * 31 + 7);
    };
    for (const uint16_t version : {uint16_t{0}, uint16_t{300}, uint16_t{314}, uint16_t{1000}}) {
        SCOPED_TRACE(version);
        const std::optional<Archive> archive =
            Archive::OpenImage(BuildSample({.keyString = "v", .formatVersion = version}), {.keyString = "v"});
        ASSERT_TRUE(archive);
        EXPECT_EQ(archive->Header().FormatVersion(), version);
        ExpectSampleTree(*archive);
    }
    for (const uint16_t version : {uint16_t{331}, uint16_t{999}, uint16_t{1010}, uint16_t{4000}}) {
        SCOPED_TRACE(version);
        const std::vector<uint8_t> bytes = BuildSample({.formatVersion = version, .conversion = standIn});
        ArchiveOpenError error = ArchiveOpenError::kNone;
        EXPECT_FALSE(Archive::OpenImage(bytes, {}, &error));
        EXPECT_EQ(error, ArchiveOpenError::kProtectedFormat);

        const ArchiveProtectionHooks none{.conversionFor = [](const ArchiveHeader&) { return ArchiveConversion(); }};
        EXPECT_FALSE(Archive::OpenImage(bytes, {.protection = &none}, &error));
        EXPECT_EQ(error, ArchiveOpenError::kProtectedFormat);

        const ArchiveProtectionHooks hooks{.conversionFor = [&](const ArchiveHeader& header) {
            EXPECT_EQ(header.FormatVersion(), version);
            return standIn;
        }};
        const std::optional<Archive> archive = Archive::OpenImage(bytes, {.protection = &hooks});
        ASSERT_TRUE(archive);
        ExpectSampleTree(*archive);
    }
}

TEST(ArchiveFormats, ADisguisedHeaderOpensOnlyThroughTheHook) {
    std::vector<uint8_t> bytes = BuildSample({});
    bytes[0] = 'b';
    bytes[1] = 0x12;
    bytes[2] = 0x34;
    bytes[3] = static_cast<uint8_t>(0x5A - 'b' - 0x12 - 0x34);
    ArchiveOpenError error = ArchiveOpenError::kNone;
    EXPECT_FALSE(Archive::OpenImage(bytes, {}, &error));
    EXPECT_EQ(error, ArchiveOpenError::kNotAnArchive);
    const ArchiveProtectionHooks hooks{.acceptsDisguisedHeader = [](std::span<const uint8_t, 64> header) {
        return static_cast<uint8_t>(header[0] + header[1] + header[2] + header[3]) == 0x5A;
    }};
    const std::optional<Archive> archive = Archive::OpenImage(bytes, {.protection = &hooks});
    ASSERT_TRUE(archive);
    ExpectSampleTree(*archive);
}

TEST(ArchiveFormats, NamesAreReadInAnAcceptedCodePageElse932) {
    for (const auto& [header, used] :
         std::vector<std::pair<uint32_t, uint32_t>>{{932, 932}, {65001, 65001}, {1252, 1252}, {12345, 932}, {0, 932}}) {
        SCOPED_TRACE(header);
        const std::optional<Archive> archive = Archive::OpenImage(SmallArchive({.codePage = header}));
        ASSERT_TRUE(archive);
        EXPECT_EQ(archive->CodePage(), used);
    }
}

}  // namespace
