// What interrupted save writes leave is removed at start, from the game's save folders only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gamedata/game_info.h"
#include "platform/files/game_folder.h"
#include "shell/save_leftovers.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"

namespace {

TEST(SaveLeftovers, TheWritersTemporaryFilesGoAndEverythingElseStays) {
    ruvo_test::ScopedGameFolder restoreFolder;
    ruvo_test::ScratchFolder game;
    ruvo_test::ScratchFolder documents;
    kit::SetGameFolder(game.Path());
    // getenv's pointer may be invalidated once setenv changes the variable, so its value is copied
    // into a string before the change.
    const char* previous = std::getenv("XDG_DOCUMENTS_DIR");
    const std::string kept = previous != nullptr ? previous : "";
    ::setenv("XDG_DOCUMENTS_DIR", documents.Path().c_str(), 1);
    // Saved so that it can be given back once the temporaries are removed.
    const std::string title = CurrentGameInfo.GameTitle();
    CurrentGameInfo.GameTitle() = "Quest";

    // Removed names are a base name, ".tmp", digits, a dash and digits, in Save/. Each kept name
    // breaks one of these: no digits (notes.tmp), nothing after the dash (a.tmp12-), a letter
    // (a.tmpx-1), an empty base (.tmp1-2), or a folder other than Save/.
    const char* leftovers[] = {"Save/SaveData01.sav.tmp4242-0", "Save/SaveData.tmp17-123"};
    const char* kept_files[] = {"Save/SaveData01.sav", "Save/notes.tmp", "Save/a.tmp12-", "Save/a.tmpx-1",
                                "Save/.tmp1-2", "Other/SaveData01.sav.tmp1-2", "Game.dat.tmp1-2"};
    for (const char* name : leftovers) game.Put(name, "x");
    for (const char* name : kept_files) game.Put(name, "x");
    // The documents folder's save folder is "My Games" plus the game title, so "Quest" here
    // matches the title set above.
    documents.Put("My Games/Quest/Mine.sav.tmp9-9", "x");
    documents.Put("My Games/Quest/Mine.sav", "x");
    documents.Put("My Games/Other.sav.tmp9-9", "x");  // not the game's own folder

    RemoveSaveTemporaries();

    // The title and environment are restored before the checks, so later tests start from the
    // state this test found.
    CurrentGameInfo.GameTitle() = title;
    if (previous != nullptr) {
        ::setenv("XDG_DOCUMENTS_DIR", kept.c_str(), 1);
    } else {
        ::unsetenv("XDG_DOCUMENTS_DIR");
    }
    for (const char* name : leftovers) EXPECT_FALSE(std::filesystem::exists(game / name)) << name;
    for (const char* name : kept_files) EXPECT_TRUE(std::filesystem::exists(game / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(documents / "My Games/Quest/Mine.sav.tmp9-9"));
    EXPECT_TRUE(std::filesystem::exists(documents / "My Games/Quest/Mine.sav"));
    EXPECT_TRUE(std::filesystem::exists(documents / "My Games/Other.sav.tmp9-9"));
}

}  // namespace
