#include "archive/archive_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "archive/archive_protected.h"
#include "archive/protection_constants.h"
#include "platform/files/file_read.h"
#include "platform/files/game_folder.h"
#include "support/archive_writer.h"
#include "support/data_file_writer.h"
#include "support/protected_archive_writer.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::ArchiveCoding;
using ruvo_test::ArchiveWriter;
using ruvo_test::ScratchFolder;

constexpr std::string_view kKey = "a key string";

std::string Text(size_t bytes, uint32_t salt) {
    std::string out(bytes, '\0');
    uint32_t x = salt;
    for (char& c : out) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>('a' + (x >> 16) % 7);  // compressible, but not trivially
    }
    return out;
}

class MountedArchives : public ::testing::Test {
protected:
    MountedArchives() : previous_(kit::GameFolder()) {
        kit::SetGameFolder(game_.Path());
        SetUseDXArchiveFlag(true);
        SetDXArchiveExtension("ruvo");
        SetDXArchiveKeyString(kKey);
        SetDXArchivePriority(0);
    }
    ~MountedArchives() override {
        CloseArchiveLayer();
        SetArchiveFormatVersion(0, nullptr);
        kit::SetGameFolder(previous_);
    }

    static ArchiveWriter Writer(bool encrypted = true) {
        ruvo_test::ArchiveWriteOptions options;
        options.keyString = std::string(kKey);
        options.encrypted = encrypted;
        return ArchiveWriter(options);
    }
    void PutArchive(std::string_view relative, const std::vector<uint8_t>& bytes) {
        game_.MakeFolder(std::filesystem::path(std::string(relative)).parent_path().string());
        ASSERT_TRUE(ruvo_test::WriteBytesToFile(game_ / relative, bytes));
    }

    // The whole file through the kit, or "<none>".
    static std::string Read(std::string_view path) {
        const int handle = kit::FileRead_open(path);
        if (handle < 0) return "<none>";
        std::string out(static_cast<size_t>(kit::FileRead_size_handle(handle)), '\0');
        const int64_t got = kit::FileRead_read(out.data(), static_cast<int64_t>(out.size()), handle);
        kit::FileRead_close(handle);
        return got == static_cast<int64_t>(out.size()) ? out : "<short>";
    }

    static std::vector<std::string> Find(std::string_view pattern) {
        std::vector<std::string> names;
        kit::FileFindInfo info;
        const int handle = kit::FileRead_findFirst(pattern, &info);
        if (handle < 0) return names;
        do names.push_back(info.name + (info.isFolder ? "/" : ""));
        while (kit::FileRead_findNext(handle, &info) == 0);
        kit::FileRead_findClose(handle);
        return names;
    }

    ScratchFolder game_;

private:
    std::string previous_;
};

// A stream still open when the process exits is closed after the archive layer's own state
// would be torn down, when the file functions were first used before the layer. The child
// process starts afresh (threadsafe style) so that it sets up both in that order; under
// AddressSanitizer a release into freed state fails the exit.
TEST(ArchiveLayerExit, AStreamOpenAtExitIsHarmless) {
    const std::string savedStyle = ::testing::GTEST_FLAG(death_test_style);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    ScratchFolder game;
    ruvo_test::ArchiveWriteOptions options;
    options.keyString = std::string(kKey);
    ArchiveWriter writer(options);
    ASSERT_TRUE(writer.AddFile("x.txt", "inside"));
    ASSERT_TRUE(ruvo_test::WriteBytesToFile(game / "Data.ruvo", writer.Build()));
    EXPECT_EXIT(
        {
            kit::SetGameFolder(game.Path());
            kit::FileRead_open("nothing.txt");  // the file functions' state first
            SetUseDXArchiveFlag(true);          // then the archive layer's
            SetDXArchiveExtension("ruvo");
            SetDXArchiveKeyString(kKey);
            const int handle = kit::FileRead_open("Data/x.txt");
            char c = 0;
            const bool read = handle > 0 && kit::FileRead_read(&c, 1, handle) == 1 && c == 'i';
            std::error_code ignored;
            std::filesystem::remove_all(game.Path(), ignored);  // exit skips its destructor
            std::exit(read ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
    ::testing::GTEST_FLAG(death_test_style) = savedStyle;
}

TEST_F(MountedArchives, ArchiveWinsAndFilesItLacksComeFromTheFolder) {
    ArchiveWriter writer = Writer();
    ASSERT_TRUE(writer.AddFile("BasicData/Game.dat", "from the archive"));
    PutArchive("Data.ruvo", writer.Build());
    EXPECT_EQ(Read("Data/BasicData/Game.dat"), "from the archive");  // no data folder at all

    game_.Put("Data/BasicData/Game.dat", "from the folder");
    game_.Put("Data/BasicData/Only.txt", "only in the folder");
    EXPECT_EQ(Read("Data/BasicData/Game.dat"), "from the archive");
    EXPECT_EQ(Read("data\\basicdata\\GAME.DAT"), "from the archive");
    EXPECT_EQ(Read(game_ / "Data/BasicData/Game.dat"), "from the archive");
    EXPECT_EQ(Read("Data/BasicData/Only.txt"), "only in the folder");
    EXPECT_EQ(Read("Data/BasicData/Missing.txt"), "<none>");

    SetDXArchivePriority(1);
    EXPECT_EQ(Read("Data/BasicData/Game.dat"), "from the folder");
    SetDXArchivePriority(0);
    SetUseDXArchiveFlag(false);
    EXPECT_EQ(Read("Data/BasicData/Game.dat"), "from the folder");
}

// A file the archive holds but whose code does not decode is damaged, not missing: the open
// fails, names the archive, and the plain file is not served in its place (unless plain files
// come first).
TEST_F(MountedArchives, AFileDamagedInTheArchiveFailsNamingTheArchive) {
    ArchiveWriter writer = Writer(false);
    ASSERT_TRUE(writer.AddFile("BasicData/Game.dat", Text(3000, 5), ArchiveCoding::kLz));
    ASSERT_TRUE(writer.AddFile("BasicData/Good.txt", "good"));
    std::vector<uint8_t> archive = writer.Build();
    // The LZ code of the first file starts the data area; its key code (head byte 8) becomes
    // the code's first byte, which then reads as a reference before the start.
    archive[64 + 8] = archive[64 + 9];
    PutArchive("Data.ruvo", archive);
    game_.Put("Data/BasicData/Game.dat", "plain");

    EXPECT_EQ(Read("Data/BasicData/Game.dat"), "<none>");
    EXPECT_EQ(kit::LastOpenDamage(), std::optional<std::string>("Data.ruvo"));
    EXPECT_EQ(kit::FileRead_size("Data/BasicData/Game.dat"), -1);
    EXPECT_EQ(kit::LastOpenDamage(), std::optional<std::string>("Data.ruvo"));

    EXPECT_EQ(Read("Data/BasicData/Missing.txt"), "<none>");
    EXPECT_EQ(kit::LastOpenDamage(), std::nullopt);
    EXPECT_EQ(Read("Data/BasicData/Good.txt"), "good");

    SetDXArchivePriority(1);
    EXPECT_EQ(Read("Data/BasicData/Game.dat"), "plain");
}

TEST_F(MountedArchives, FileMissingFromTheFirstArchiveIsNotTakenFromALongerPrefix) {
    ArchiveWriter outer = Writer();
    ASSERT_TRUE(outer.AddFile("Other.txt", "outer"));
    PutArchive("Data.ruvo", outer.Build());
    ArchiveWriter inner = Writer();
    ASSERT_TRUE(inner.AddFile("x.txt", "from Data/Sub.ruvo"));
    PutArchive("Data/Sub.ruvo", inner.Build());
    game_.Put("Data/Sub/x.txt", "plain");
    EXPECT_EQ(Read("Data/Sub/x.txt"), "plain");
}

TEST_F(MountedArchives, ArchivesAreLookedForOnlyInsideTheGameFolder) {
    ScratchFolder outside;
    ArchiveWriter writer = Writer();
    ASSERT_TRUE(writer.AddFile("x.txt", "from above the game folder"));
    ASSERT_TRUE(ruvo_test::WriteBytesToFile(outside / "game.ruvo", writer.Build()));
    ASSERT_TRUE(ruvo_test::WriteBytesToFile(outside / "other.ruvo", writer.Build()));
    outside.Put("game/x.txt", "plain");
    outside.Put("other/x.txt", "plain outside");
    kit::SetGameFolder(outside / "game");
    EXPECT_EQ(Read("x.txt"), "plain");
    EXPECT_EQ(Read(outside / "other/x.txt"), "plain outside");
}

// A read of 10 bytes 4 bytes before the end gives 4, the next gives 0 and marks the end, and a
// seek clears the mark: for every coding, from disk and from memory.
TEST_F(MountedArchives, ReadsNearTheEnd) {
    const std::string content = Text(3000, 7);
    ArchiveWriter writer = Writer();
    const std::pair<const char*, ArchiveCoding> kCodings[] = {
        {"plain.bin", ArchiveCoding::kPlain},
        {"lz.bin", ArchiveCoding::kLz},
        {"huffman.bin", ArchiveCoding::kHuffman},
        {"both.bin", ArchiveCoding::kLzHuffman}};
    for (const auto& [name, coding] : kCodings) ASSERT_TRUE(writer.AddFile(name, content, coding));
    PutArchive("Data.ruvo", writer.Build());
    for (bool preloaded : {false, true}) {
        if (preloaded) {
            ASSERT_EQ(PreloadArchive("Data.ruvo"), 0);
        }
        for (const auto& [name, coding] : kCodings) {
            SCOPED_TRACE(std::string(name) + (preloaded ? " preloaded" : " on disk"));
            const int handle = kit::FileRead_open("Data/" + std::string(name));
            ASSERT_GT(handle, 0);
            EXPECT_EQ(kit::FileRead_size_handle(handle), 3000);
            ASSERT_EQ(kit::FileRead_seek(handle, 2996, kit::kSeekSet), 0);
            char buffer[10] = {};
            EXPECT_EQ(kit::FileRead_read(buffer, 10, handle), 4);
            EXPECT_EQ(std::string(buffer, 4), content.substr(2996));
            EXPECT_EQ(kit::FileRead_eof(handle), 0);
            EXPECT_EQ(kit::FileRead_read(buffer, 10, handle), 0);
            EXPECT_EQ(kit::FileRead_eof(handle), 1);
            EXPECT_EQ(kit::FileRead_seek(handle, -1000, kit::kSeekEnd), 0);
            EXPECT_EQ(kit::FileRead_eof(handle), 0);
            EXPECT_EQ(kit::FileRead_tell(handle), 2000);
            EXPECT_EQ(kit::FileRead_read(buffer, 10, handle), 10);
            EXPECT_EQ(std::string(buffer, 10), content.substr(2000, 10));
            kit::FileRead_close(handle);
        }
    }
}

TEST_F(MountedArchives, FolderSearchesInsideArchives) {
    ArchiveWriter writer = Writer();
    ASSERT_TRUE(writer.AddFile("BasicData/Game.dat", "g"));
    ASSERT_TRUE(writer.AddFile("BasicData/notes.txt", "n"));
    ASSERT_TRUE(writer.AddFile("BasicData/CommonEvent.dat", "c"));
    ASSERT_TRUE(writer.AddFolder("BasicData/Sub"));
    ASSERT_TRUE(writer.AddFile("Top.DAT", "t"));
    PutArchive("Data.ruvo", writer.Build());

    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    const Case kCases[] = {
        {"Data/BasicData/*.DAT", {"Game.dat", "CommonEvent.dat"}},  // never "." or ".."
        {"Data\\BasicData\\*.dat", {"Game.dat", "CommonEvent.dat"}},
        {"Data/BasicData/Game.dat", {"Game.dat"}},
        {"Data/BasicData/G?ME.*", {"Game.dat"}},
        {"Data/BasicData/*", {"Game.dat", "notes.txt", "CommonEvent.dat", "Sub/", "./", "../"}},
        {"Data/BasicData/Sub/*", {"./", "../"}},
        {"Data/*", {"BasicData/", "Top.DAT", "./"}},  // no ".." in the root
        {"Data/BasicData/*.png", {}},
        {"Data/NoSuchFolder/*", {}},
    };
    // The writer lays entries out in an order of its own; "." and ".." come last, in that order.
    const auto sortHead = [](std::vector<std::string> names) {
        const auto dots = std::find_if(names.begin(), names.end(), [](const std::string& n) { return n[0] == '.'; });
        std::sort(names.begin(), dots);
        return names;
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(sortHead(Find(c.pattern)), sortHead(c.names));
    }
    EXPECT_EQ(archive::OpenArchiveCount(), 1u);
}

TEST(ArchivePattern, MatchesWithoutBacktracking) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case kCases[] = {
        {"A*B", "AXBYB", false},  // "*" stops at the first B
        {"A*B", "AXB", true},
        {"*.DAT", "GAME.DAT", true},
        {"*.DAT", ".", false},
        {"*.DAT", "..", false},
        {"*", "..", true},
        {"*.*", "NOEXT", false},
        {"G?ME.DAT", "GAME.DAT", true},
        {"G?ME.DAT", "GME.DAT", false},
        {"A**", "A", true},
        {"\x83\x5C*", "\x83\x5C" "A", true},  // a double-byte character whose second byte is "\"
        {"?", "\x83\x5C", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.name);
        EXPECT_EQ(archive::MatchArchivePattern(c.pattern, c.name, 932), c.matches);
    }
}

// The damaged archive is refused without a crash, and the plain file is served in its place.
TEST_F(MountedArchives, DamagedArchivesAreRefusedAndThePlainFileServed) {
    ruvo_test::ArchiveWriteOptions open;
    open.encrypted = false;
    open.compressTable = false;
    ArchiveWriter writer(open);
    ASSERT_TRUE(writer.AddFile("BasicData/Game.dat", "from the archive"));
    ASSERT_TRUE(writer.AddFile("BasicData/Sub/x.txt", "x"));
    const std::vector<uint8_t> good = writer.Build();

    // A folder entry that leads back to the root makes the folder tree loop.
    std::vector<uint8_t> looping = good;
    const auto u64 = [&](size_t at) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | looping[at + static_cast<size_t>(i)];
        return v;
    };
    const uint64_t entries = u64(16) + u64(24);
    const uint64_t entryCount = (u64(32) - u64(24)) / 72;
    bool patched = false;
    for (uint64_t i = 0; i < entryCount && !patched; ++i) {
        const size_t at = static_cast<size_t>(entries + i * 72);
        if ((looping[at + 8] & 0x10) != 0 && u64(at + 40) != 0) {
            std::fill_n(looping.begin() + static_cast<ptrdiff_t>(at + 40), 8, 0);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    std::vector<uint8_t> foreign = good;
    foreign[0] = 'Z';

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case kCases[] = {
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2))},
        {"looping folders", looping},
        {"no magic", foreign},
        {"only a header", std::vector<uint8_t>(good.begin(), good.begin() + 64)},
    };
    game_.Put("Data/BasicData/Game.dat", "plain");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        CloseArchiveLayer();
        SetUseDXArchiveFlag(true);
        SetDXArchiveExtension("ruvo");
        PutArchive("Data.ruvo", c.bytes);
        EXPECT_EQ(Read("Data/BasicData/Game.dat"), "plain");
        EXPECT_EQ(Find("Data/BasicData/*.dat"), std::vector<std::string>{"Game.dat"});
        ArchiveOpenError error = ArchiveOpenError::kNone;
        EXPECT_EQ(PreloadArchive("Data.ruvo", &error), -1);
        EXPECT_NE(error, ArchiveOpenError::kNone);
        EXPECT_EQ(archive::OpenArchiveCount(), 0u);
    }
}

TEST_F(MountedArchives, ReferencesKeepArchivesOpen) {
    ArchiveWriter writer = Writer();
    ASSERT_TRUE(writer.AddFile("a.txt", "a"));
    const std::vector<uint8_t> bytes = writer.Build();
    PutArchive("Data.ruvo", bytes);
    ASSERT_EQ(PreloadArchive(game_ / "Data.ruvo"), 0);
    const int handle = kit::FileRead_open("Data/a.txt");
    ASSERT_GT(handle, 0);
    ReleaseArchive("Data.ruvo");
    EXPECT_EQ(archive::OpenArchiveCount(), 1u);  // the open file holds it
    kit::FileRead_close(handle);
    EXPECT_EQ(archive::OpenArchiveCount(), 1u);  // unreferenced, but open until the next release
    ReleaseArchive("Data.ruvo");
    EXPECT_EQ(archive::OpenArchiveCount(), 0u);

    // An image mounted under a path serves it even where no such file exists.
    std::vector<uint8_t> image = bytes;
    ASSERT_EQ(MountArchiveImage(image, "Pictures.ruvo"), 0);
    EXPECT_EQ(Read("Pictures/a.txt"), "a");
    ReleaseArchiveImage(image.data());
    EXPECT_EQ(archive::OpenArchiveCount(), 0u);
    EXPECT_EQ(Read("Pictures/a.txt"), "<none>");
}

TEST_F(MountedArchives, TheTableHolds4096Archives) {
    ruvo_test::ArchiveWriteOptions open;
    open.encrypted = false;
    ArchiveWriter writer(open);
    ASSERT_TRUE(writer.AddFile("a.txt", "a"));
    const std::vector<uint8_t> bytes = writer.Build();
    std::vector<std::vector<uint8_t>> images(4097, bytes);
    for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(MountArchiveImage(images[i], "m" + std::to_string(i) + ".ruvo"), 0);
    EXPECT_EQ(MountArchiveImage(images[4096], "last.ruvo"), -1);
    // An archive whose last reference goes stays open; the full table closes it to make room.
    const int handle = kit::FileRead_open("m0/a.txt");
    ASSERT_GT(handle, 0);
    ReleaseArchiveImage(images[0].data());
    kit::FileRead_close(handle);
    EXPECT_EQ(archive::OpenArchiveCount(), 4096u);
    EXPECT_EQ(MountArchiveImage(images[4096], "last.ruvo"), 0);
    EXPECT_EQ(archive::OpenArchiveCount(), 4096u);
    EXPECT_EQ(Read("last/a.txt"), "a");
}

TEST_F(MountedArchives, ThreadsReadTogether) {
    ArchiveWriter writer = Writer();
    std::vector<std::string> contents;
    for (int i = 0; i < 8; ++i) {
        contents.push_back(Text(5000 + static_cast<size_t>(i), static_cast<uint32_t>(i)));
        const ArchiveCoding coding = i % 2 ? ArchiveCoding::kLz : ArchiveCoding::kPlain;
        ASSERT_TRUE(writer.AddFile("f" + std::to_string(i), contents.back(), coding));
    }
    PutArchive("Data.ruvo", writer.Build());
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                const int i = (t + round) % 8;
                if (Read("Data/f" + std::to_string(i)) != contents[static_cast<size_t>(i)]) {
                    ++failures[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

class ProtectedArchives : public MountedArchives {
protected:
    ProtectedArchives() {
        table_ = ruvo_test::StandInProtectionConstants();
        ruvo_test::AddArchiveStandIns(table_);
    }

    // An archive of `version` holding Game.dat (LZ) and a plain file.
    static std::vector<uint8_t> Protected(uint16_t version, const ArchiveKeyMaterial& km) {
        ArchiveWriter writer = Writer(false);
        EXPECT_TRUE(writer.AddFile("BasicData/Game.dat", Text(4000, 1), ArchiveCoding::kLzHuffman));
        EXPECT_TRUE(writer.AddFile("BasicData/plain.txt", "plain text"));
        const ArchiveReservedBytes reserved = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9};
        return ruvo_test::ProtectArchive(writer.Build(), version, reserved, km, "");
    }

    ProtectionConstants table_;
};

TEST_F(ProtectedArchives, InnerLayerFormatsOpenFromDiskAndWhole) {
    ScopedProtectionConstants standIns(table_);
    const ArchiveKeyMaterial km = {5, 6, 7, 8};
    SetArchiveFormatVersion(500, &km);
    PutArchive("Data.ruvo", Protected(500, km));
    EXPECT_EQ(Read("Data/BasicData/Game.dat"), Text(4000, 1));
    EXPECT_EQ(Read("Data/BasicData/plain.txt"), "plain text");
    CloseArchiveLayer();
    SetUseDXArchiveFlag(true);
    SetDXArchiveExtension("ruvo");
    ASSERT_EQ(PreloadArchive("Data.ruvo"), 0);
    EXPECT_EQ(Read("Data/BasicData/Game.dat"), Text(4000, 1));
}

TEST_F(ProtectedArchives, ImageFormatsOpenOnlyFromTheirImages) {
    ScopedProtectionConstants standIns(table_);
    game_.Put("Data/BasicData/plain.txt", "from the folder");
    for (uint16_t version : {331, 1010}) {
        SCOPED_TRACE(version);
        const ArchiveKeyMaterial km = {9, 8, 7, static_cast<uint8_t>(version)};
        SetArchiveFormatVersion(version, &km);
        const std::vector<uint8_t> file = Protected(version, km);
        PutArchive("Data.ruvo", file);
        // From disk the outer layers are still on: refused, and the folder serves.
        EXPECT_EQ(Read("Data/BasicData/plain.txt"), "from the folder");
        ArchiveOpenError error = ArchiveOpenError::kNone;
        EXPECT_EQ(PreloadArchive("Data.ruvo", &error), -1);
        EXPECT_EQ(error, ArchiveOpenError::kProtectedFormat);

        std::vector<std::byte> buffer(file.size() + 64);
        const ArchiveImageLoad load =
            LoadArchiveImage(static_cast<int64_t>(file.size()), "Data.ruvo", buffer, 64, km, "", version);
        ASSERT_EQ(load.error, ProtectedArchiveError::kNone);
        const std::span<uint8_t> image(reinterpret_cast<uint8_t*>(buffer.data()) + load.offset, load.size);
        ASSERT_EQ(MountArchiveImage(image, game_ / "Data.ruvo"), 0);
        EXPECT_EQ(Read("Data/BasicData/Game.dat"), Text(4000, 1));
        EXPECT_EQ(Read("Data/BasicData/plain.txt"), "plain text");
        ReleaseArchiveImage(image.data());
        CloseArchiveLayer();
        SetUseDXArchiveFlag(true);
        SetDXArchiveExtension("ruvo");
    }
}

TEST_F(ProtectedArchives, DisguisedHeadersAreTakenOnlyFromImages) {
    ScopedProtectionConstants standIns(table_);
    ArchiveWriter writer = Writer();
    ASSERT_TRUE(writer.AddFile("a.txt", "in the archive"));
    std::vector<uint8_t> bytes = writer.Build();
    ASSERT_TRUE(DisguiseArchiveHeader(bytes, 1));
    ASSERT_TRUE(IsDisguisedArchiveHeader(bytes));
    PutArchive("Data.ruvo", bytes);
    game_.Put("Data/a.txt", "plain");
    EXPECT_EQ(Read("Data/a.txt"), "plain");
    ArchiveOpenError error = ArchiveOpenError::kNone;
    EXPECT_EQ(PreloadArchive("Data.ruvo", &error), -1);
    EXPECT_EQ(error, ArchiveOpenError::kNotAnArchive);
    ASSERT_EQ(MountArchiveImage(bytes, "Data.ruvo"), 0);
    EXPECT_EQ(Read("Data/a.txt"), "in the archive");
}

TEST_F(ProtectedArchives, PlainLikeVersionsNeedNoConstantsAndProtectedOnesAreRefusedWithout) {
    for (uint16_t version : {300, 314, 1000}) {
        SCOPED_TRACE(version);
        ruvo_test::ArchiveWriteOptions options;
        options.keyString = std::string(kKey);
        options.formatVersion = version;
        ArchiveWriter writer(options);
        ASSERT_TRUE(writer.AddFile("a.txt", "plain-like"));
        PutArchive("V" + std::to_string(version) + ".ruvo", writer.Build());
        EXPECT_EQ(Read("V" + std::to_string(version) + "/a.txt"), "plain-like");
    }

    std::vector<uint8_t> file;
    {
        ScopedProtectionConstants standIns(table_);
        file = Protected(500, {});
    }
    PutArchive("Data.ruvo", file);
    game_.Put("Data/BasicData/plain.txt", "from the folder");
    EXPECT_EQ(Read("Data/BasicData/plain.txt"), "from the folder");
    ArchiveOpenError error = ArchiveOpenError::kNone;
    EXPECT_EQ(PreloadArchive("Data.ruvo", &error), -1);
    EXPECT_EQ(error, ArchiveOpenError::kProtectedFormat);
}

}  // namespace
