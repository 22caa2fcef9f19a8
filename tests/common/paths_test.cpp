/*
 * Tests the path helpers against a real scratch folder set as the game folder: the path check,
 * movie extensions, folder creation, tree moves that skip links, the documents-folder marker, the
 * data-folder check, long-path reports, the clipboard, the error log and text-file writing. The
 * clipboard, message boxes and the error reporter are swapped for fakes or lambdas for one test
 * and put back at its end, as is UiLanguage where English text is compared.
 */
#include "common/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/ui_language.h"
#include "common/report_error.h"
#include "platform/files/game_folder.h"
#include "support/fake_clipboard.h"
#include "support/fake_message_box.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::ScratchFolder;

// A scratch folder that is the game folder for one test.
class GameFolderTest : public ::testing::Test {
protected:
    // Saves the current game folder before pointing it at the scratch folder, so TearDown can
    // restore it and later tests see the folder they expect.
    void SetUp() override {
        saved_ = kit::GameFolder();
        kit::SetGameFolder(game_.Path());
    }
    void TearDown() override { kit::SetGameFolder(saved_); }

    ScratchFolder game_;

private:
    std::string saved_;
};

// Each path is checked with the second argument 0 and 1 and must give the same answer; a ".."
// joined to a name, as in "..a/b.txt", passes, while "..", "./", "a..b", a colon, a percent sign,
// a leading separator or a "/." pair fail.
TEST(IsSafePath, RefusesEveryEscape) {
    struct Case { std::string_view path; bool safe; };
    constexpr Case kCases[] = {
        {"Save/a.txt", true},   {"..a/b.txt", true},   {"a:b", false},        {"100%", false},
        {"./a", false},         {"a/../b", false},     {"a..b", false},       {"//server/x", false},
        {"\\\\server\\x", false}, {"/etc/passwd", false}, {"\\x", false},     {"..", false},
        {"a/.\\b", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsSafePath(c.path, 0), c.safe);
        EXPECT_EQ(IsSafePath(c.path, 1), c.safe);
    }
}

TEST(IsMovieFile, ByExtensionInAnyCase) {
    struct Case { std::string_view name; bool movie; };
    // Only the extension counts: ".mp4" alone is a movie, "mp4" without a dot is not, and ".mpeg"
    // is not among the extensions.
    constexpr Case kCases[] = {{"op.MP4", true}, {"a.OgV", true}, {"x.avi", true}, {"y.mpg", true},
                               {"a.mp3", false}, {"mp4", false},   {"a.mpeg", false}, {".mp4", true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsMovieFile(c.name), c.movie);
    }
}

TEST_F(GameFolderTest, CreateFolderPathStaysBelowItsBase) {
    // base ends in a separator; CreateFolderPath creates the folders named before the last part
    // below base and returns that last part.
    const std::string base = game_.Path() + "/";
    EXPECT_EQ(CreateFolderPath("Save/A/B/file.sav", base), "file.sav");
    EXPECT_TRUE(std::filesystem::is_directory(game_ / "Save/A/B"));

    EXPECT_EQ(CreateFolderPath("file.sav", base), "file.sav");
    // A path with a drive letter gives an empty result and creates nothing.
    EXPECT_EQ(CreateFolderPath("C:\\x\\y", base), "");
    EXPECT_EQ(CreateFolderPath("../x/f", base), "f");  // the ".." is dropped
    EXPECT_TRUE(std::filesystem::is_directory(game_ / "x"));
    EXPECT_EQ(CreateFolderPath("Dir\\Sub\\g.txt", base + "/"), "g.txt");
    EXPECT_TRUE(std::filesystem::is_directory(game_ / "Dir/Sub"));
    // An existing folder in another letter case is reused, not doubled.
    EXPECT_EQ(CreateFolderPath("save/a/new.sav", base), "new.sav");
    EXPECT_FALSE(std::filesystem::exists(game_ / "save"));
    // Save, Save/A, Save/A/B, x, Dir, Dir/Sub: nothing for the rejected or plain names.
    EXPECT_EQ(game_.CountEntries(), 3u);
}

// An existing file in the target is overwritten by the moved one, a dot file stays in the source,
// and the emptied subfolder of the source is removed.
TEST_F(GameFolderTest, MoveFolderTreeMovesContentAndLeavesDotFiles) {
    game_.Put("dl/a.txt", "new a");
    game_.Put("dl/sub/b.txt", "b");
    game_.Put("dl/.hidden", "h");
    game_.Put("Data/a.txt", "old a");
    EXPECT_TRUE(MoveFolderTree("dl", "Data"));
    EXPECT_EQ(game_.Read("Data/a.txt"), "new a");
    EXPECT_EQ(game_.Read("Data/sub/b.txt"), "b");
    EXPECT_EQ(game_.Read("dl/.hidden"), "h");
    EXPECT_FALSE(std::filesystem::exists(game_ / "dl/sub"));
    // A missing source, a target that differs from the source only in letter case, and a null
    // source all give false.
    EXPECT_FALSE(MoveFolderTree("missing", "Data"));
    EXPECT_FALSE(MoveFolderTree("Data", "DATA"));
    EXPECT_FALSE(MoveFolderTree(nullptr, "Data"));
}

// Links to a folder, to a file and back to the folder itself are neither followed nor moved; their
// paths relative to the source come back through the optional vector in no set order, so it is
// sorted before comparing.
TEST_F(GameFolderTest, MoveFolderTreeNeverFollowsLinks) {
    ScratchFolder outside;
    outside.Put("keep.txt", "outside");
    outside.Put("deep/keep2.txt", "outside too");
    game_.Put("dl/a.txt", "a");
    game_.Put("dl/sub/b.txt", "b");
    namespace fs = std::filesystem;
    fs::create_directory_symlink(outside.Path(), game_ / "dl/ext");
    fs::create_symlink(outside / "keep.txt", game_ / "dl/sub/file-link");
    fs::create_directory_symlink(".", game_ / "dl/loop");
    std::vector<std::string> skipped;
    EXPECT_TRUE(MoveFolderTree("dl", "Data", &skipped));
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, (std::vector<std::string>{"ext", "loop", "sub/file-link"}));
    EXPECT_EQ(game_.Read("Data/a.txt"), "a");
    EXPECT_EQ(game_.Read("Data/sub/b.txt"), "b");
    // Nothing outside the tree was copied or removed, and the links stay where they were.
    EXPECT_EQ(outside.Read("keep.txt"), "outside");
    EXPECT_EQ(outside.Read("deep/keep2.txt"), "outside too");
    EXPECT_FALSE(fs::exists(fs::symlink_status(game_ / "Data/ext")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(game_ / "Data/loop")));
    EXPECT_TRUE(fs::is_symlink(game_ / "dl/ext"));
    EXPECT_TRUE(fs::is_symlink(game_ / "dl/sub/file-link"));

    // A source that is itself a link moves nothing.
    fs::create_directory_symlink(outside.Path(), game_ / "dl2");
    skipped.clear();
    EXPECT_FALSE(MoveFolderTree("dl2", "Data", &skipped));
    EXPECT_EQ(skipped, std::vector<std::string>{""});
    EXPECT_EQ(outside.Read("keep.txt"), "outside");
    EXPECT_FALSE(fs::exists(game_ / "Data/keep.txt"));
}

// XDG_DOCUMENTS_DIR is pointed into the scratch folder so the marker expands there, and is put
// back or unset at the end.
TEST_F(GameFolderTest, ExpandMyGamesPathPlacesSavesUnderTheDocumentsFolder) {
    const char* saved = std::getenv("XDG_DOCUMENTS_DIR");
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_DOCUMENTS_DIR", (game_ / "docs").c_str(), 1);
    const std::string marked = "<<MYGAMES>>Save/SaveData";
    const std::string full = game_ / "docs/My Games/MyGame/";
    // Traced: the title "My/Game", like "My\\Game", loses its separators, giving ".../docs/My
    // Games/MyGame/"; mode 0 appends the text after the marker, 1 gives the folder alone, 2 the
    // text alone, 4 gives "1" and 3 nothing.
    EXPECT_EQ(ExpandMyGamesPath(marked, "My/Game", 0), full + "Save/SaveData");
    EXPECT_EQ(ExpandMyGamesPath(marked, "My\\Game", 1), full);
    EXPECT_EQ(ExpandMyGamesPath(marked, "My/Game", 2), "Save/SaveData");
    EXPECT_EQ(ExpandMyGamesPath(marked, "My/Game", 4), "1");
    EXPECT_EQ(ExpandMyGamesPath(marked, "My/Game", 3), "");
    // A title that names no folder of its own takes the game folder's name, never "My Games"
    // itself or the folder above it; a game folder without a name, a fixed one.
    const std::string gameFolderName = std::filesystem::path(game_.Path()).filename();
    for (const char* title : {"..", ".", "", "/./", "\\..//"}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(ExpandMyGamesPath(marked, title, 1), game_ / "docs/My Games/" + gameFolderName + "/");
        EXPECT_EQ(ExpandMyGamesPath(marked, title, 0), game_ / "docs/My Games/" + gameFolderName + "/Save/SaveData");
    }
    // A game folder of "/" has no name, so the fixed "Untitled Game" is used; "..a" is a real name
    // and is kept as it is.
    kit::SetGameFolder("/");
    EXPECT_EQ(ExpandMyGamesPath(marked, "..", 1), game_ / "docs/My Games/Untitled Game/");
    EXPECT_EQ(ExpandMyGamesPath(marked, "..a", 1), game_ / "docs/My Games/..a/");
    kit::SetGameFolder(game_.Path());
    // Without the marker.
    EXPECT_EQ(ExpandMyGamesPath("Save/SaveData", "T", 0), "Save/SaveData");
    // Without the marker, mode 1 gives the game folder with a trailing separator and mode 4 gives
    // an empty string instead of "1".
    EXPECT_EQ(ExpandMyGamesPath("Save/SaveData", "T", 1), game_.Path() + "/");
    EXPECT_EQ(ExpandMyGamesPath("Save/SaveData", "T", 4), "");
    if (saved) setenv("XDG_DOCUMENTS_DIR", savedValue.c_str(), 1); else unsetenv("XDG_DOCUMENTS_DIR");
}

// With the second argument -1 or 1, or the third 1, every path counts as inside; only with 2 and 0
// is the path looked at, where "data" in either case and BasicData give 1 and Data/Picture gives
// -1.
TEST_F(GameFolderTest, IsInDataFolderOnlyMattersWhileArchivesAreNotReady) {
    const std::string root = game_.Path() + "/";
    EXPECT_EQ(IsInDataFolder("anything", -1, 0), 1);
    EXPECT_EQ(IsInDataFolder("anything", 1, 0), 1);
    EXPECT_EQ(IsInDataFolder("anything", 2, 1), 1);
    EXPECT_EQ(IsInDataFolder(root + "data/title.png", 2, 0), 1);
    EXPECT_EQ(IsInDataFolder(root + "Data\\BasicData\\x.png", 2, 0), 1);
    EXPECT_EQ(IsInDataFolder(root + "Data/Picture/x.png", 2, 0), -1);
}

TEST(ReportPathTooLong, ReportsFrom255Units) {
    // Static so the captureless lambda below can fill it; cleared first because it outlives the
    // test.
    static std::vector<std::string> lines;
    lines.clear();
    const ErrorReporter saved = SetErrorReporter(
        [](bool, const std::string& a, const std::string& b, const std::string&) { lines = {a, b}; });
    const int savedLanguage = UiLanguage;
    // 1 selects the English message expected below; both the language and the reporter are
    // restored at the end.
    UiLanguage = 1;
    const auto repeat = [](std::string_view piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += piece;
        return text;
    };
    // Counted in UTF-16 units, neither in bytes nor in characters: 100 kanji are 300 bytes but
    // 100 units; 128 characters beyond the first plane are 512 bytes and 256 units.
    for (const std::string& shortPath : {std::string(254, 'a'), repeat("漢", 100)}) {
        EXPECT_FALSE(ReportPathTooLong(shortPath.c_str())) << shortPath.size();
    }
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(ReportPathTooLong(repeat("\U0001F600", 128).c_str()));
    EXPECT_FALSE(lines.empty());
    lines.clear();
    // 255 kanji are 255 units, the shortest length that is reported; the reporter receives the
    // message and the path itself.
    const std::string kanji = repeat("漢", 255);
    EXPECT_TRUE(ReportPathTooLong(kanji.c_str()));
    EXPECT_EQ(lines, (std::vector<std::string>{"[Error] The file path is too long!", kanji}));
    UiLanguage = savedLanguage;
    SetErrorReporter(saved);
}

TEST(Clipboard, EmptyTextLeavesItAlone) {
    FakeClipboard clipboard;
    kit::ScopedClipboardService scoped(clipboard);
    clipboard.text = "before";
    // An empty or null text returns false without writing, so writeCount stays 0; text read back
    // comes as UTF-16.
    EXPECT_FALSE(SetClipboardText(""));
    EXPECT_FALSE(SetClipboardText(nullptr));
    EXPECT_EQ(clipboard.writeCount, 0);
    EXPECT_TRUE(SetClipboardText("テキスト"));
    EXPECT_EQ(GetClipboardText(), u"テキスト");
}

TEST_F(GameFolderTest, ErrorLogAppendsCrLfLinesAndRecreatesAnUnwritableLog) {
    DeleteErrorLog();
    EXPECT_TRUE(AppendErrorLog("first"));
    EXPECT_TRUE(AppendErrorLog("second"));
    EXPECT_EQ(game_.Read("Game_ErrorLog.txt"), "first\r\nsecond\r\n");
    DeleteErrorLog();
    EXPECT_EQ(game_.Read("Game_ErrorLog.txt"), "<missing>");

    // A log that cannot be opened for appending (here a link into a missing folder) is deleted
    // and made anew; the call says it failed.
    std::filesystem::create_symlink(game_ / "nowhere/log.txt", game_ / "Game_ErrorLog.txt");
    // Returns false even though the link is replaced by a regular file holding the new line.
    EXPECT_FALSE(AppendErrorLog("third"));
    EXPECT_FALSE(std::filesystem::is_symlink(game_ / "Game_ErrorLog.txt"));
    EXPECT_EQ(game_.Read("Game_ErrorLog.txt"), "third\r\n");
}

TEST_F(GameFolderTest, WriteTextFileWritesCrLfAndReportsAFailedWrite) {
    FakeMessageBox boxes;
    kit::ScopedMessageBoxService scoped(boxes);
    const int savedLanguage = UiLanguage;
    UiLanguage = 1;
    EXPECT_TRUE(WriteTextFile("a\nb\n", "DebugLog.txt"));
    EXPECT_EQ(game_.Read("DebugLog.txt"), "a\r\nb\r\n");
    EXPECT_TRUE(boxes.shown().empty());

    EXPECT_FALSE(WriteTextFile("x", "no/such/folder/log.txt"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Unable to write to no/such/folder/log.txt\r\nPlease check access permissions.");
    EXPECT_EQ(boxes.shown()[0].caption, "Writing Error");
    UiLanguage = savedLanguage;
}

}  // namespace
