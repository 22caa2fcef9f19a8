/*
 * Tests the kit's read side of the game folder: FileRead_open and its handle functions, folder
 * searches, and MatchNamePattern. All of them resolve names case-insensitively under the folder
 * given to SetGameFolder. The fixture points that folder at a fresh scratch folder and removes any
 * installed FileStreamTable before and after each test, so opens use the plain table unless a test
 * installs its own. Handles are positive, and -1 signals failure. Writes made through the kit's
 * file functions must become visible to lookups whose folder listings are cached, including while
 * other threads read.
 */
#include "platform/files/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "platform/files/fs.h"
#include "platform/files/game_folder.h"
#include "platform/files/name_fold.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::ScratchFolder;

class FileReadTest : public ::testing::Test {
protected:
    // Clearing the table here makes opens start on the plain files. Clearing it again in TearDown
    // keeps a MemoryTable from outliving its test.
    void SetUp() override {
        kit::SetFileStreamTable(nullptr);
        kit::SetGameFolder(game_.Path());
    }
    void TearDown() override { kit::SetFileStreamTable(nullptr); }

    // The whole file through the kit's functions; "<no file>" when it does not open.
    static std::string ReadThroughKit(std::string_view path) {
        // -1 means the path did not resolve to a readable file. Any real handle must be positive.
        const int handle = kit::FileRead_open(path);
        if (handle == -1) return "<no file>";
        EXPECT_GT(handle, 0);
        const int64_t size = kit::FileRead_size_handle(handle);
        // The size comes from the open handle, and the whole file is read in one call, which must
        // return every byte.
        std::string bytes(static_cast<size_t>(size), '\0');
        EXPECT_EQ(kit::FileRead_read(bytes.data(), size, handle), size);
        EXPECT_EQ(kit::FileRead_close(handle), 0);
        return bytes;
    }

    ScratchFolder game_;
};

TEST_F(FileReadTest, FindsFilesWhateverTheCaseAndSeparators) {
    game_.Put("data/picture/title.png", "title");
    game_.Put("data/BasicData/Game.dat", "game");
    game_.Put("data/Ärger/Жук.txt", "utf8");
    game_.Put("data/ＦＷ/x.txt", "fullwidth");
    struct Case {
        std::string_view path;
        std::string_view content;
    };
    // Case folds beyond ASCII (Ä to ä, Ж to ж, fullwidth Ｆ to ｆ), and backslashes count as
    // separators. . and .. are resolved before the lookup. A folder, a trailing slash and a ..
    // above the root all fail.
    const Case cases[] = {
        {"Data\\Picture\\TITLE.PNG", "title"},
        {"DATA/PICTURE/title.png", "title"},
        {"data/picture/title.png", "title"},
        {"Data/BasicData/Game.dat", "game"},
        {"data\\basicdata\\GAME.DAT", "game"},
        {"data/äRGER/жУК.TXT", "utf8"},
        {"DATA/ｆｗ/X.TXT", "fullwidth"},
        {"Data/Picture/./title.png", "title"},
        {"Data/BasicData/../Picture/Title.png", "title"},
        {"Data/Picture/missing.png", "<no file>"},
        {"Data/Picture", "<no file>"},                 // a folder is not a file
        {"Data/Picture/title.png/", "<no file>"},
        {"Data/../../x", "<no file>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ReadThroughKit(c.path), c.content);
    }
    // A relative path never leaves the game folder, not even to a file that exists.
    ScratchFolder outside;
    outside.Put("secret.txt", "secret");
    // The second scratch folder's own name, taken after its last slash, used to point relative
    // paths out of the game folder toward secret.txt.
    const std::string outsideName = outside.Path().substr(outside.Path().rfind('/') + 1);
    EXPECT_EQ(ReadThroughKit("../" + outsideName + "/secret.txt"), "<no file>");
    EXPECT_EQ(ReadThroughKit("Data/../../" + outsideName + "/secret.txt"), "<no file>");
    // Absolute paths are taken as they stand, with the same case-insensitive match.
    EXPECT_EQ(ReadThroughKit(game_.Path() + "/DATA/Picture/Title.PNG"), "title");
    EXPECT_EQ(ReadThroughKit(game_.Path() + "\\DATA\\Picture\\..\\picture\\Title.PNG"), "title");
}

TEST_F(FileReadTest, SeesEntriesThatThePlayerWritesIntoCachedFolders) {
    game_.MakeFolder("save");
    game_.Put("src.txt", "copied");
    game_.Put("old.txt", "renamed");
    const std::string save = game_ / "save";
    // Each writer makes a new entry in a folder whose listing the lookup has cached.
    const std::map<std::string, std::function<bool()>> writers = {
        {"Written.txt", [&] { return kit::WriteWholeFile(save + "/written.txt", "x"); }},
        {"TEXT.TXT", [&] { return kit::WriteTextFileCrLf(save + "/text.txt", "x"); }},
        {"appended.TXT", [&] { return kit::AppendTextFileCrLf(save + "/appended.txt", "x"); }},
        {"Copied.txt", [&] { return kit::CopyFile(game_ / "src.txt", save + "/copied.txt"); }},
        {"RENAMED.txt", [&] { return kit::RenameNoReplace(game_ / "old.txt", save + "/renamed.txt"); }},
        {"SUB/f.txt", [&] {
             return kit::CreateFolder(save + "/sub") && kit::WriteWholeFile(save + "/sub/f.txt", "x");
         }},
    };
    // std::map visits the names in byte order, so the upper-case keys come first. Each entry uses
    // its own file, so the order does not matter.
    for (const auto& [lookup, write] : writers) {
        SCOPED_TRACE(lookup);
        const std::string path = "SAVE/" + lookup;
        // The failed open leaves the save folder's listing cached without the new name. The open
        // after write() must still succeed, so each writer has to update or drop that cache.
        EXPECT_EQ(kit::FileRead_open(path), -1);  // the folder's listing is now cached
        ASSERT_TRUE(write());
        const int handle = kit::FileRead_open(path);
        EXPECT_GT(handle, 0);
        kit::FileRead_close(handle);
    }
    // A removed file is gone under every spelling.
    ASSERT_TRUE(kit::RemoveFile(save + "/written.txt"));
    // The removal has to reach the cache too; otherwise this open would still find the file.
    EXPECT_EQ(kit::FileRead_open("save/WRITTEN.TXT"), -1);
}

TEST_F(FileReadTest, BadHandlesAreHarmless) {
    game_.Put("a.txt", "abc");
    const int closed = kit::FileRead_open("a.txt");
    ASSERT_GT(closed, 0);
    ASSERT_EQ(kit::FileRead_close(closed), 0);
    kit::FileFindInfo info;
    const int search = kit::FileRead_findFirst("*.txt", &info);
    ASSERT_GT(search, 0);

    char buffer[4] = {};
    // A closed file, a live search handle, 0, -1 and a number never issued: file functions reject
    // all of them, so a search handle cannot stand in for a file handle.
    for (const int handle : {0, -1, closed, search, 123456789}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(kit::FileRead_read(buffer, 3, handle), -1);
        EXPECT_EQ(kit::FileRead_seek(handle, 0, kit::kSeekSet), -1);
        EXPECT_EQ(kit::FileRead_tell(handle), -1);
        EXPECT_EQ(kit::FileRead_eof(handle), -1);
        EXPECT_EQ(kit::FileRead_size_handle(handle), -1);
        EXPECT_EQ(kit::FileRead_close(handle), -1);
    }
    const int file = kit::FileRead_open("a.txt");
    ASSERT_GT(file, 0);
    // The reverse also holds: the search functions refuse a file handle.
    for (const int handle : {0, -1, file, 123456789}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(kit::FileRead_findNext(handle, &info), -1);
        EXPECT_EQ(kit::FileRead_findClose(handle), -1);
    }
    EXPECT_EQ(kit::FileRead_findClose(search), 0);
    // A search closes once; the second close finds nothing to close.
    EXPECT_EQ(kit::FileRead_findClose(search), -1);
    // Handle values are never given out twice.
    EXPECT_NE(file, closed);
    EXPECT_NE(file, search);
    // The open handle still works after all that.
    EXPECT_EQ(kit::FileRead_read(buffer, 3, file), 3);
    EXPECT_EQ(std::string_view(buffer, 3), "abc");
    // A null buffer or a negative size fails, and the file stays open for the close below.
    EXPECT_EQ(kit::FileRead_read(nullptr, 3, file), -1);
    EXPECT_EQ(kit::FileRead_read(buffer, -1, file), -1);
    EXPECT_EQ(kit::FileRead_close(file), 0);
}

TEST_F(FileReadTest, SeekTellEofAndSize) {
    game_.Put("ten.bin", "0123456789");
    EXPECT_EQ(kit::FileRead_size("TEN.BIN"), 10);
    EXPECT_EQ(kit::FileRead_size("none.bin"), -1);
    const int h = kit::FileRead_open("ten.bin");
    ASSERT_GT(h, 0);
    EXPECT_EQ(kit::FileRead_size_handle(h), 10);
    char buffer[16] = {};

    ASSERT_EQ(kit::FileRead_seek(h, 6, kit::kSeekSet), 0);
    // A read that reaches the end is not yet at the end; the next read, which finds nothing,
    // is.
    EXPECT_EQ(kit::FileRead_read(buffer, 10, h), 4);
    EXPECT_EQ(std::string_view(buffer, 4), "6789");
    // As with C streams, reaching the last byte leaves eof at 0. Only a read that returns 0 bytes
    // sets it.
    EXPECT_EQ(kit::FileRead_eof(h), 0);
    EXPECT_EQ(kit::FileRead_tell(h), 10);
    EXPECT_EQ(kit::FileRead_read(buffer, 10, h), 0);
    EXPECT_EQ(kit::FileRead_eof(h), 1);
    EXPECT_EQ(kit::FileRead_seek(h, 0, kit::kSeekCur), 0);  // any seek clears the end flag
    EXPECT_EQ(kit::FileRead_eof(h), 0);

    struct Case {
        int64_t start, offset;
        int origin;
        int64_t expected;
    };
    // Results clamp to the range 0 to 10 rather than failing. 99 from the start gives 10, -99 from
    // 4 gives 0, and 5 past the end gives 10. INT64_MAX or INT64_MIN added to 3 must clamp without
    // overflowing.
    const Case cases[] = {
        {0, 3, kit::kSeekSet, 3},   {5, 2, kit::kSeekCur, 7},    {5, -2, kit::kSeekCur, 3},
        {0, -3, kit::kSeekEnd, 7},  {0, 99, kit::kSeekSet, 10},  {4, -99, kit::kSeekCur, 0},
        {0, 5, kit::kSeekEnd, 10},  {3, INT64_MAX, kit::kSeekCur, 10},
        {3, INT64_MIN, kit::kSeekCur, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.offset << " " << c.origin);
        ASSERT_EQ(kit::FileRead_seek(h, c.start, kit::kSeekSet), 0);
        EXPECT_EQ(kit::FileRead_seek(h, c.offset, c.origin), 0);
        EXPECT_EQ(kit::FileRead_tell(h), c.expected);
    }
    // Origin 3 is none of kSeekSet, kSeekCur and kSeekEnd, so the seek fails.
    EXPECT_EQ(kit::FileRead_seek(h, 1, 3), -1);  // unknown origin
    ASSERT_EQ(kit::FileRead_seek(h, 2, kit::kSeekSet), 0);
    EXPECT_EQ(kit::FileRead_read(buffer, 3, h), 3);
    EXPECT_EQ(std::string_view(buffer, 3), "234");
    // A zero-byte read at position 5 returns 0 and, unlike a read at the end, does not set eof.
    EXPECT_EQ(kit::FileRead_read(buffer, 0, h), 0);  // an empty read changes nothing
    EXPECT_EQ(kit::FileRead_eof(h), 0);
    EXPECT_EQ(kit::FileRead_close(h), 0);
}

TEST_F(FileReadTest, RefusesSpecialFilesWithoutHanging) {
    // Opening a FIFO for reading blocks until a writer appears. Refusing it lets both calls return
    // at once.
    ASSERT_EQ(::mkfifo((game_ / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(kit::FileRead_open("pipe"), -1);
    EXPECT_EQ(kit::FileRead_size("pipe"), -1);
}

TEST_F(FileReadTest, FolderSearchMatchesWithoutRegardToCase) {
    game_.Put("Data/Icons/icon001.png", "1");
    game_.Put("Data/Icons/ICON002.PNG", "22");
    game_.Put("Data/Icons/icon1000.png", "333");
    game_.Put("Data/Icons/readme.txt", "");
    game_.MakeFolder("Data/Icons/icon003.png");  // a folder that matches the pattern

    // findFirst fills info with the first match, so a do-while keeps that one before asking
    // findNext, which returns 0 while matches remain. A -1 from findFirst means no match at all.
    const auto collect = [](std::string_view pattern) {
        std::vector<kit::FileFindInfo> found;
        kit::FileFindInfo info;
        const int search = kit::FileRead_findFirst(pattern, &info);
        if (search == -1) return found;
        do {
            found.push_back(info);
        } while (kit::FileRead_findNext(search, &info) == 0);
        EXPECT_EQ(kit::FileRead_findClose(search), 0);
        return found;
    };

    const std::vector<kit::FileFindInfo> icons = collect("data\\ICONS\\icon???.png");
    ASSERT_EQ(icons.size(), 3u);
    EXPECT_EQ(icons[0].name, "icon001.png");
    EXPECT_EQ(icons[0].size, 1);
    EXPECT_FALSE(icons[0].isFolder);
    EXPECT_EQ(icons[1].name, "ICON002.PNG");
    EXPECT_EQ(icons[1].size, 2);
    EXPECT_EQ(icons[2].name, "icon003.png");
    EXPECT_TRUE(icons[2].isFolder);
    EXPECT_GE(icons[0].lastWriteTime.year, 2020);

    const std::vector<kit::FileFindInfo> all = collect("Data/Icons/*");
    // Seven entries: . and .., the four files and the one folder, with . and .. listed first.
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0].name, ".");
    EXPECT_EQ(all[1].name, "..");
    EXPECT_TRUE(all[1].isFolder);

    // A search without wildcards tells whether one file exists, in any case.
    EXPECT_EQ(collect("DATA/icons/README.TXT").size(), 1u);
    EXPECT_TRUE(collect("Data/Icons/*.bmp").empty());
    EXPECT_TRUE(collect("Data/Missing/*").empty());
    EXPECT_TRUE(collect("Data/Icons/").empty());
    EXPECT_TRUE(collect("../*").empty());
}

TEST(MatchNamePattern, FollowsTheWindowsSearchRules) {
    struct Case {
        std::string_view pattern, name;
        bool match;
    };
    // These are the Windows rules. *.* also matches a name without a dot, and the pattern must
    // cover the whole name. * backtracks, and ? takes one UTF-8 character. Case folds for Cyrillic
    // too, and an empty pattern matches only an empty name.
    const Case cases[] = {
        {"*", "anything", true},         {"*.*", "noextension", true},
        {"*.png", "A.PNG", true},        {"*.png", "a.png.bak", false},
        {"icon???.png", "icon001.png", true},  {"icon???.png", "icon1000.png", false},
        {"icon???.png", "icon01.png", false},  {"a*b", "aXbYb", true},  // backtracks
        {"a*b*c", "abxbyc", true},       {"a*b", "ab", true},
        {"?", "ж", true},                // one character, not one byte
        {"Ж*", "жук", true},             {"game.dat", "GAME.DAT", true},
        {"game.dat", "game.da", false},  {"", "", true},
        {"", "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " / " << c.name);
        EXPECT_EQ(kit::MatchNamePattern(c.pattern, c.name), c.match);
    }
}

// An archive layer in miniature: one file from memory, the rest from the plain table.
class MemoryTable final : public kit::FileStreamTable {
public:
    // A stream over a string held in memory. Its position stays within 0 to Size(), because Seek
    // clamps it and Read advances it by at most what remains.
    class Stream final : public kit::FileStream {
    public:
        explicit Stream(std::string bytes) : bytes_(std::move(bytes)) {}
        int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
        int64_t Tell() const override { return pos_; }
        // The origin is ignored: the offset is taken from the start and clamped into the string.
        bool Seek(int64_t offset, int) override { pos_ = std::clamp<int64_t>(offset, 0, Size()); return true; }
        size_t Read(void* out, size_t n) override {
            // pos_ never exceeds the size, so this subtraction cannot wrap. A read at the end
            // copies 0 bytes.
            n = std::min(n, bytes_.size() - static_cast<size_t>(pos_));
            std::memcpy(out, bytes_.data() + pos_, n);
            pos_ += static_cast<int64_t>(n);
            return n;
        }
        bool AtEnd() const override { return false; }
        bool InArchive() const override { return true; }

    private:
        std::string bytes_;
        int64_t pos_ = 0;
    };

    // Only a path equal to this string is served from memory. Every other path goes to the plain
    // table.
    std::unique_ptr<kit::FileStream> Open(std::string_view path) override {
        if (path == "Data/BasicData/Game.dat") return std::make_unique<Stream>("packed");
        return kit::PlainFileStreamTable()->Open(path);
    }
    std::unique_ptr<kit::FileSearch> Find(std::string_view pattern) override {
        return kit::PlainFileStreamTable()->Find(pattern);
    }
};

TEST_F(FileReadTest, AnInstalledTableServesOpensUntilRemoved) {
    game_.Put("Data/BasicData/Game.dat", "plain");
    game_.Put("Game.ini", "ini");
    const int before = kit::FileRead_open("Data/BasicData/Game.dat");
    kit::SetFileStreamTable(std::make_shared<MemoryTable>());
    EXPECT_EQ(ReadThroughKit("Data/BasicData/Game.dat"), "packed");
    EXPECT_EQ(ReadThroughKit("game.ini"), "ini");  // handed on to the plain table
    // FileRead_size also asks the installed table, so it reports the six bytes of "packed".
    EXPECT_EQ(kit::FileRead_size("Data/BasicData/Game.dat"), 6);
    // A handle opened before the change keeps its plain file.
    char buffer[5];
    // The stream is chosen at open, so a handle opened before the install keeps reading the plain
    // file.
    EXPECT_EQ(kit::FileRead_read(buffer, 5, before), 5);
    EXPECT_EQ(std::string_view(buffer, 5), "plain");
    EXPECT_EQ(kit::FileRead_close(before), 0);
    kit::SetFileStreamTable(nullptr);
    EXPECT_EQ(ReadThroughKit("Data/BasicData/Game.dat"), "plain");
}

// Four readers each open 200 paths in mixed case while a writer keeps rewriting new.txt in the
// same folder, which changes the listing the lookups cache. Every read must still return all 4096
// bytes.
TEST_F(FileReadTest, ThreadsReadWhileTheMainThreadWrites) {
    const std::string content(4096, 'q');
    for (int i = 0; i < 8; ++i) game_.Put("Data/Sound/s" + std::to_string(i) + ".ogg", content);
    std::atomic<int> failures{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string path = "DATA/sound/S" + std::to_string((i + t) % 8) + ".OGG";
                if (ReadThroughKit(path) != content) ++failures;
            }
        });
    }
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            kit::WriteWholeFile(game_ / "Data/Sound/new.txt", std::to_string(i));
        }
    });
    for (std::thread& r : readers) r.join();
    // stop is set only after the readers finish, so the writer runs through every read.
    stop = true;
    writer.join();
    EXPECT_EQ(failures, 0);
}

}  // namespace
