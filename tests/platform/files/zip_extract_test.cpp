/*
 * Drives the archive extractor end to end: each test builds an archive in memory with the support
 * writer, saves it in a scratch folder, unpacks it into a "dest" folder there, and then checks
 * both the returned result and the files on disk. The result's fields are read together. opened
 * says whether extraction started at all, and complete says whether every entry was visited.
 * filesWritten counts files made, skipped lists entries refused for their name or type, and failed
 * lists entries whose writing did not succeed. A final table test calls the name splitter
 * directly; it decides which entry names stay inside the destination.
 */
#include "platform/files/zip_extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/scratch_folder.h"
#include "support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using ruvo_test::BuildZip;
using ruvo_test::ZipTestEntry;

// Each test gets its own scratch folder. Extract can be called more than once in a test; later
// calls reuse the same archive path and the same dest folder, so files from an earlier call stay
// in place.
class ZipExtractTest : public testing::Test {
protected:
    // Writes the archive beside the destination folder "dest" and unpacks it there.
    kit::ZipExtractResult Extract(const std::vector<ZipTestEntry>& entries, const kit::ZipLimits& limits = {}) {
        // Overwriting archive.zip on each call keeps exactly one archive in the tree that Tree()
        // lists.
        folder_.Put("archive.zip", BuildZip(entries));
        folder_.MakeFolder("dest");
        // The destination is passed here with a trailing slash and in WhatIsNoArchiveIsNotOpened
        // without one, so both spellings reach the extractor.
        return kit::ExtractZipToFolder(folder_ / "archive.zip", folder_ / "dest/", limits);
    }
    // Every path below the scratch folder, relative, sorted, folders ending in "/".
    std::vector<std::string> Tree() const {
        std::vector<std::string> paths;
        // With the default iterator options, the walk does not descend into symlinked folders: a
        // link planted under dest is listed, but what it points at is not.
        for (const auto& entry : fs::recursive_directory_iterator(folder_.Path())) {
            std::string path = fs::relative(entry.path(), folder_.Path()).string();
            // A link to a folder gets no trailing slash, so the expected lists can tell links from
            // real folders.
            if (entry.is_directory() && !entry.is_symlink()) path += "/";
            paths.push_back(path);
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    ruvo_test::ScratchFolder folder_;
};

TEST_F(ZipExtractTest, GoodEntriesUnpackAndEscapingNamesAreSkipped) {
    // "ソ" in CP932 is 0x83 0x5C: its trail byte is a backslash.
    const std::string so = "\x83\x5C";
    // Tally for the checks below: five file entries are acceptable (a/b.txt, the CP932 name, the
    // UTF-8 name, x/y/z.bin and last.txt), and six names escape or are malformed. The bare folder
    // entry "a/" counts in neither total, which gives filesWritten 5 and six skipped.
    const kit::ZipExtractResult result = Extract({
        {.name = "a/"},
        {.name = "a/b.txt", .content = "bee"},
        {.name = so + "/" + so + ".txt", .content = "cp932"},
        {.name = "\xE6\x97\xA5\xE6\x9C\xAC/u.txt", .content = "utf8", .utf8Name = true},
        {.name = "x/y/z.bin", .content = std::string("\0\1\2", 3)},
        {.name = "../evil.txt", .content = "evil"},
        {.name = "/abs.txt", .content = "evil"},
        {.name = "..\\evil2.txt", .content = "evil"},
        {.name = "C:/x.txt", .content = "evil"},
        {.name = "a/./c.txt", .content = "evil"},
        {.name = "a//d.txt", .content = "evil"},
        {.name = "last.txt", .content = "still reached"},
    });
    EXPECT_TRUE(result.opened);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.filesWritten, 5);
    EXPECT_EQ(result.skipped.size(), 6u);
    EXPECT_TRUE(result.failed.empty());
    EXPECT_EQ(folder_.Read("dest/a/b.txt"), "bee");
    // The CP932 name arrives as one folder holding one file, both under a re-encoded name, so the
    // 0x5C trail byte was not taken as a path separator.
    EXPECT_EQ(folder_.Read("dest/\xE3\x82\xBD/\xE3\x82\xBD.txt"), "cp932");
    EXPECT_EQ(folder_.Read("dest/\xE6\x97\xA5\xE6\x9C\xAC/u.txt"), "utf8");
    EXPECT_EQ(folder_.Read("dest/x/y/z.bin"), std::string("\0\1\2", 3));
    EXPECT_EQ(folder_.Read("dest/last.txt"), "still reached");
    // Listing the whole tree proves nothing else was made: no file for any skipped name appears
    // under dest or beside it.
    const std::vector<std::string> expected = {
        "archive.zip", "dest/", "dest/a/", "dest/a/b.txt", "dest/last.txt", "dest/x/", "dest/x/y/",
        "dest/x/y/z.bin", "dest/\xE3\x82\xBD/", "dest/\xE3\x82\xBD/\xE3\x82\xBD.txt",
        "dest/\xE6\x97\xA5\xE6\x9C\xAC/", "dest/\xE6\x97\xA5\xE6\x9C\xAC/u.txt"};
    // Sorting the expected list with the same byte order Tree() uses makes the comparison
    // independent of the order the entries are written in above.
    std::vector<std::string> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(Tree(), sortedExpected);
}

TEST_F(ZipExtractTest, LinksAreNeverFollowedOrMade) {
    ruvo_test::ScratchFolder outside;
    folder_.MakeFolder("dest");
    // dest/out is a folder link leading outside the scratch folder, and dest/file.txt is a link to
    // a file there that does not exist yet.
    fs::create_directory_symlink(outside.Path(), folder_ / "dest/out");
    fs::create_symlink(outside / "target.txt", folder_ / "dest/file.txt");
    const kit::ZipExtractResult result = Extract({
        {.name = "out/x.txt", .content = "through a link"},
        {.name = "file.txt", .content = "replaces the link"},
        {.name = "link", .content = "/etc/passwd", .unixMode = S_IFLNK | 0777},
        {.name = "tool.sh", .content = "#!/bin/sh\n", .unixMode = S_IFREG | 0755},
    });
    // Nothing appeared outside: out/x.txt was not written through the folder link, and writing
    // file.txt did not create target.txt through the file link.
    EXPECT_EQ(outside.CountEntries(), 0u);
    // A path that runs through a link counts as failed, while an entry whose stored mode marks it
    // as a link is skipped and never made.
    EXPECT_EQ(result.failed, std::vector<std::string>{"out/x.txt"});
    EXPECT_EQ(result.skipped, std::vector<std::string>{"link"});
    EXPECT_FALSE(fs::is_symlink(folder_ / "dest/file.txt"));
    EXPECT_EQ(folder_.Read("dest/file.txt"), "replaces the link");
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ / "dest/link")));
    // The stored 0755 mode is not carried over: the extracted script is readable by all, writable
    // only by its owner, and has no execute bit.
    EXPECT_EQ(fs::status(folder_ / "dest/tool.sh").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(ZipExtractTest, ADamagedEntryLeavesNoPartialFileKeepsTheOldOneAndTheNextFollows) {
    // An older keep.txt is put in place first, so the test can see whether a failing entry
    // disturbs it.
    folder_.Put("dest/keep.txt", "old");
    const kit::ZipExtractResult result = Extract({
        {.name = "keep.txt", .content = "new content", .badCrc = true},
        {.name = "packed.txt", .content = std::string(5000, 'p'), .deflate = true, .badCrc = true},
        {.name = "after.txt", .content = "fine"},
    });
    // Stored and deflated data are both checked against their CRCs, and each mismatch is reported
    // under the entry's name, in archive order.
    EXPECT_EQ(result.failed, (std::vector<std::string>{"keep.txt", "packed.txt"}));
    EXPECT_EQ(folder_.Read("dest/keep.txt"), "old");
    EXPECT_FALSE(fs::exists(folder_ / "dest/packed.txt"));
    EXPECT_EQ(folder_.Read("dest/after.txt"), "fine");
    // The two entries are keep.txt and after.txt; a third would be a partial file left by one of
    // the damaged entries.
    EXPECT_EQ(folder_.CountEntries("dest"), 2u);  // no partial file left
}

TEST_F(ZipExtractTest, ExistingFilesAreReplaced) {
    folder_.Put("dest/a.txt", "old old old");
    const kit::ZipExtractResult result = Extract({{.name = "a.txt", .content = "new"}});
    EXPECT_EQ(result.filesWritten, 1);
    EXPECT_EQ(folder_.Read("dest/a.txt"), "new");
}

TEST_F(ZipExtractTest, SizeCapsStopABomb) {
    // 8 MiB of zeros stored in a few kilobytes.
    const std::string zeros(8 << 20, '\0');
    kit::ZipLimits entryCap;
    // A 1 MiB per-entry cap is an eighth of the 8 MiB entry, so bomb.bin fails on its own.
    // small.txt after it still unpacks, and the run stays complete.
    entryCap.maxEntryBytes = 1 << 20;
    const kit::ZipExtractResult capped = Extract(
        {{.name = "bomb.bin", .content = zeros, .deflate = true}, {.name = "small.txt", .content = "ok"}}, entryCap);
    EXPECT_EQ(capped.failed, std::vector<std::string>{"bomb.bin"});
    EXPECT_FALSE(fs::exists(folder_ / "dest/bomb.bin"));
    EXPECT_EQ(folder_.Read("dest/small.txt"), "ok");
    EXPECT_TRUE(capped.complete);

    // With a 3 MiB total, one.bin brings the running total to 2 MiB. two.bin would reach 4 MiB, so
    // extraction stops there: two.bin is not left behind, three.bin is never reached, and complete
    // is false.
    kit::ZipLimits totalCap;
    totalCap.maxTotalBytes = 3 << 20;
    const std::string two(2 << 20, '\0');
    // These runs share dest with the first, so every archive uses new names; otherwise an earlier
    // run's file could answer an existence check.
    const kit::ZipExtractResult stopped = Extract({{.name = "one.bin", .content = two, .deflate = true},
                                                   {.name = "two.bin", .content = two, .deflate = true},
                                                   {.name = "three.bin", .content = two, .deflate = true}},
                                                  totalCap);
    EXPECT_FALSE(stopped.complete);
    EXPECT_TRUE(fs::exists(folder_ / "dest/one.bin"));
    EXPECT_FALSE(fs::exists(folder_ / "dest/two.bin"));
    EXPECT_FALSE(fs::exists(folder_ / "dest/three.bin"));

    kit::ZipLimits entryCount;
    // Three entries against a cap of two: e1 and e2 are written, then the run stops unfinished
    // instead of calling itself complete.
    entryCount.maxEntries = 2;
    const kit::ZipExtractResult counted = Extract(
        {{.name = "e1", .content = "1"}, {.name = "e2", .content = "2"}, {.name = "e3", .content = "3"}}, entryCount);
    EXPECT_FALSE(counted.complete);
    EXPECT_EQ(counted.filesWritten, 2);
}

// Three kinds of failure to start, namely text that is not an archive, a missing archive and a
// missing destination folder, all report opened false.
TEST_F(ZipExtractTest, WhatIsNoArchiveIsNotOpened) {
    folder_.Put("not.zip", "this is plain text, not an archive");
    folder_.MakeFolder("dest");
    EXPECT_FALSE(kit::ExtractZipToFolder(folder_ / "not.zip", folder_ / "dest").opened);
    EXPECT_FALSE(kit::ExtractZipToFolder(folder_ / "missing.zip", folder_ / "dest").opened);
    folder_.Put("good.zip", BuildZip({{.name = "a.txt", .content = "a"}}));
    EXPECT_FALSE(kit::ExtractZipToFolder(folder_ / "good.zip", folder_ / "no-such-folder").opened);
    // dest stays empty, so none of the failed starts wrote anything there.
    EXPECT_EQ(folder_.CountEntries("dest"), 0u);
}

// Either separator splits a name, a trailing slash leaves an empty last segment, and dots inside a
// segment are kept. An empty result means the name is refused: empty, rooted, holding a . or ..
// segment or an empty middle segment, containing a colon anywhere, or with a 256-byte segment.
TEST(SplitZipEntryName, KeepsOnlyNamesThatStayInside) {
    struct Case {
        std::string_view name;
        std::vector<std::string> segments;
    };
    const std::string longName = "a/" + std::string(256, 'n');
    const Case kCases[] = {
        {"a/b.txt", {"a", "b.txt"}},
        {"a\\b.txt", {"a", "b.txt"}},
        {"a/", {"a", ""}},
        {"..a/b..", {"..a", "b.."}},
        {"", {}},
        {"/", {}},
        {"/a", {}},
        {"\\a", {}},
        {"a/../b", {}},
        {"..", {}},
        {"./a", {}},
        {"a//b", {}},
        {"C:/x", {}},
        {"a:b", {}},
        {longName, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::SplitZipEntryName(c.name), c.segments);
    }
}

}  // namespace
