/*
 * Tests how kit turns script and data paths into real paths under the game folder, which SetUp
 * points at a fresh scratch folder for each fixture test. A script path is refused when a
 * spelling, separator or symbolic link leads out of its base. Data paths are normalised, matched
 * to what is on disk regardless of case, and cached per folder until NotifyFolderChanged drops the
 * listing. Name folding for case-insensitive matching, and the search for the game folder next to
 * the executable, are checked directly.
 */
#include "platform/files/path_resolver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/files/fs.h"
#include "platform/files/game_folder.h"
#include "platform/files/name_fold.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::ScratchFolder;

class PathResolverTest : public ::testing::Test {
protected:
    void SetUp() override { kit::SetGameFolder(game_.Path()); }

    // Creates a symbolic link at linkRelative inside the game folder that points to target, which
    // need not exist.
    void Link(std::string_view target, std::string_view linkRelative) {
        ASSERT_EQ(::symlink(std::string(target).c_str(), (game_ / linkRelative).c_str()), 0);
    }

    ScratchFolder game_;
};

TEST_F(PathResolverTest, ScriptPathsRefuseEveryEscape) {
    game_.Put("Save/a.txt", "");
    game_.MakeFolder("..a");
    struct Case {
        std::string_view path;
        bool accepted;
    };
    // Backslashes count as separators, case is ignored, and paths to files not yet created are
    // accepted. Names that start with two dots are plain names. Drive letters, percent signs, . or
    // .. parts, a..b, and absolute or network roots are refused.
    constexpr Case kCases[] = {
        {"Save/a.txt", true},       {"save\\A.TXT", true},     {"NewFolder/new.txt", true},
        {"..a/b", true},            {"a.b/c", true},           {"a:b", false},
        {"C:\\Windows", false},     {"100%", false},           {"%HOME%/x", false},
        {"./a", false},             {"a/.\\b", false},         {"a/../b", false},
        {"a..b", false},            {"..", false},             {"../x", false},
        {"..\\x", false},           {"//server/x", false},     {"\\\\server\\x", false},
        {"/etc/passwd", false},     {"\\etc\\passwd", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(kit::ResolveScriptPath(c.path).has_value(), c.accepted);
    }
    // The ten-byte view keeps the NUL and the climb after it, and the whole path is refused.
    EXPECT_FALSE(kit::ResolveScriptPath(std::string_view("a\0/../../x", 10)).has_value());
    // A match found on disk comes back in its on-disk spelling.
    EXPECT_EQ(kit::ResolveScriptPath("SAVE\\A.TXT"), game_ / "Save/a.txt");
}

TEST_F(PathResolverTest, ScriptPathsStayInsideTheirBaseAfterFollowingLinks) {
    ScratchFolder outside;
    outside.Put("secret.txt", "secret");
    game_.Put("sub/inner.txt", "");
    Link(outside.Path(), "out");                      // a folder outside
    Link(outside / "secret.txt", "secret.txt");       // a file outside
    Link(game_ / "sub", "alias");                     // a folder inside
    Link(game_ / "nowhere/missing", "dangling");      // leads nowhere yet
    struct Case {
        std::string_view path;
        bool accepted;
    };
    // Links that lead outside are refused in every form: when the last part exists, when it is a
    // new name below the link, and when the link dangles. A link to a folder inside is followed
    // like the folder itself.
    constexpr Case kCases[] = {
        {"out/secret.txt", false}, {"OUT/new.txt", false}, {"out", false},
        {"secret.txt", false},     {"dangling", false},    {"dangling/x", false},
        {"alias/inner.txt", true}, {"ALIAS/new.txt", true}, {"sub/inner.txt", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(kit::ResolveScriptPath(c.path).has_value(), c.accepted);
    }

    // Saves are confined to the base they are given, which need not exist yet.
    const std::string myGames = outside / "My Games/Title";
    // The base does not exist yet, so nothing on disk is resolved and the path is joined as given.
    EXPECT_EQ(kit::ResolveScriptPath("Save/SaveData01.sav", myGames), myGames + "/Save/SaveData01.sav");
    EXPECT_EQ(kit::ResolveScriptPath("../secret.txt", myGames), std::nullopt);
    outside.MakeFolder("My Games/Title");
    ASSERT_EQ(::symlink(game_.Path().c_str(), (myGames + "/Save").c_str()), 0);
    // Once Save becomes a link into the game folder, which lies outside myGames, the same path is
    // refused.
    EXPECT_EQ(kit::ResolveScriptPath("Save/SaveData01.sav", myGames), std::nullopt);
}

TEST_F(PathResolverTest, DataPathsNeverClimbAboveTheGameFolder) {
    const std::string g = game_.Path();
    struct Case {
        std::string_view path;
        std::optional<std::string> expected;
    };
    // Repeated and backslash separators collapse, . parts vanish, and .. removes the part before
    // it. A trailing slash is kept, and an empty path means the game folder itself. Absolute paths
    // stay absolute but may not climb above the root.
    const Case cases[] = {
        {"Data/a.png", g + "/Data/a.png"},
        {"Data\\\\Picture\\.\\a.png", g + "/Data/Picture/a.png"},
        {"Data/x/../a.png", g + "/Data/a.png"},
        {"Data/", g + "/Data/"},
        {"", g},
        {"..", std::nullopt},
        {"Data/../../x", std::nullopt},
        {"/abs/./x/../y", "/abs/y"},
        {"/..", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(kit::NormaliseDataPath(c.path), c.expected);
        EXPECT_EQ(kit::ResolveDataPath(c.path), c.expected);  // nothing here exists on disk
    }
    // Relative input is taken against the base. A .. at the root stops there instead of failing,
    // so /a climbs to /, and a trailing separator is dropped.
    EXPECT_EQ(kit::AbsolutePath("../x/./y", "/a/b"), "/a/x/y");
    EXPECT_EQ(kit::AbsolutePath("../../../..", "/a"), "/");
    EXPECT_EQ(kit::AbsolutePath("\\p\\q\\", "/a"), "/p/q");
}

TEST_F(PathResolverTest, SpellsExistingPartsAsOnDiskAndKeepsTheMissingRest) {
    game_.Put("Data/Picture/Title.png", "");
    game_.Put("Save/A.txt", "upper");
    game_.Put("Save/a.txt", "lower");
    const std::string g = game_.Path();
    struct Case {
        std::string_view path;
        std::string expected;
    };
    // Existing parts are replaced by their on-disk spelling, and the parts after the first missing
    // one keep the caller's case.
    const Case cases[] = {
        {"data/picture/TITLE.PNG", g + "/Data/Picture/Title.png"},
        {"DATA/PICTURE/New/file.png", g + "/Data/Picture/New/file.png"},
        {"DATA/picture/", g + "/Data/Picture/"},
        // Names that fold alike: the exact one when present, else the first in byte order.
        {"save/a.txt", g + "/Save/a.txt"},
        {"SAVE/A.txt", g + "/Save/A.txt"},
        {"save/A.TXT", g + "/Save/A.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(kit::ResolveDataPath(c.path), c.expected);
    }
    EXPECT_EQ(kit::ResolvePathUnder(g + "/Data", "PICTURE/title.png"), g + "/Data/Picture/Title.png");
    // A .. that leads out of the given base is refused, even though Save exists beside it.
    EXPECT_EQ(kit::ResolvePathUnder(g + "/Data", "../Save"), std::nullopt);
}

TEST_F(PathResolverTest, NotifyDropsTheListingWhateverTheSpelling) {
    game_.Put("Save/Deep/x.txt", "");
    // Resolving lists Save before new.txt exists, so the missing name keeps the caller's spelling.
    EXPECT_EQ(kit::ResolveDataPath("save/NEW.TXT"), game_ / "Save/NEW.TXT");  // listing cached
    game_.Put("Save/new.txt", "");  // written behind the kit's back
    // The notice names the folder in another case and with a trailing slash, yet it still drops
    // the cached listing.
    kit::NotifyFolderChanged(game_ / "SAVE/");
    EXPECT_EQ(kit::ResolveDataPath("save/NEW.TXT"), game_ / "Save/new.txt");

    // Removing or renaming a folder drops the listings below it too.
    EXPECT_EQ(kit::ResolveDataPath("save/deep/Y.TXT"), game_ / "Save/Deep/Y.TXT");
    game_.Put("Save/Deep/y.txt", "");
    // Passing true also drops the listing of Save/Deep, which the resolve above had cached.
    kit::NotifyFolderChanged(game_ / "save", true);
    EXPECT_EQ(kit::ResolveDataPath("save/deep/Y.TXT"), game_ / "Save/Deep/y.txt");
}

TEST(NameFold, FoldsTheScriptsOfFileNames) {
    struct Case {
        std::string_view name, folded;
    };
    constexpr Case kCases[] = {
        {"TITLE.PNG", "title.png"},
        {"ÀÉÎÕÜÞ×", "àéîõüþ×"},      // the multiplication sign has no case
        {"ĀĲŁŸŽſ", "āĳłÿžs"},         // Latin Extended-A, both pair orders
        {"ΆΈΣΩΪς", "άέσωϊσ"},          // Greek, final sigma folds to sigma
        {"ЁЖЯѠҐӁӐ", "ёжяѡґӂӑ"},       // Cyrillic
        {"ＡＺａ", "ａｚａ"},          // full-width Latin
        {"マップＸ", "マップｘ"},      // Japanese has no case
        {"\xff\xfe" "A\xc3", "\xff\xfe" "a\xc3"},  // broken UTF-8 passes byte by byte
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kit::FoldName(c.name), c.folded);
    }
    // Two different invalid bytes stay different after folding instead of folding into one.
    EXPECT_NE(kit::FoldName("\xc3"), kit::FoldName("\xe3"));
    EXPECT_EQ(kit::FoldCodePoint(0x130), 0x130u);  // dotted capital I has no simple folding
}

TEST(GameFolder, FindsTheFolderThatHoldsTheGame) {
    ScratchFolder withData;
    withData.Put("data/basicdata/GAME.DAT", "");
    ScratchFolder withArchive;
    withArchive.Put("Data.RUVO", "");
    ScratchFolder withoutGame;
    withoutGame.Put("Data/BasicData/readme.txt", "");
    withoutGame.MakeFolder("x.ruvo");  // a folder is no archive
    ScratchFolder cwd;

    struct Case {
        std::string exe;
        std::optional<std::string_view> commandLine;
        std::string expected;
    };
    // The executable's folder is chosen when it holds data/basicdata/GAME.DAT in any case, or a
    // file such as Data.RUVO; otherwise the working folder is used. A non-empty command line
    // overrides both and is taken against the working folder. Every result ends in a slash.
    const Case cases[] = {
        {withData / "Game", std::nullopt, withData.Path() + "/"},
        {withArchive / "Game", std::nullopt, withArchive.Path() + "/"},
        {withoutGame / "Game", std::nullopt, cwd.Path() + "/"},
        {withData / "Game", "", withData.Path() + "/"},
        {withData / "Game", "games/../mine", cwd.Path() + "/mine/"},
        {withData / "Game", "/elsewhere/", "/elsewhere/"},
        {"", std::nullopt, cwd.Path() + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        EXPECT_EQ(kit::FindGameFolder(c.exe, c.commandLine, cwd.Path()), c.expected);
    }

    // The folder is normalised: sub/.. and the doubled slash collapse to a single trailing slash.
    kit::SetGameFolder(withData.Path() + "/sub/..//");
    EXPECT_EQ(kit::GameFolder(), withData.Path() + "/");
    kit::SetGameFolder("relative");
    // A relative folder is taken against the current folder.
    EXPECT_EQ(kit::GameFolder(), kit::CurrentFolder() + "/relative/");
    ASSERT_TRUE(kit::ExecutablePath().has_value());
    // The test binary is named platform_tests, so its own path must end that way.
    EXPECT_TRUE(kit::ExecutablePath()->ends_with("/platform_tests"));
}

}  // namespace
