/*
 * Exercises kit's file-system and desktop helpers against real files in scratch folders: renames
 * that refuse to overwrite, whole-file writes that keep the old file on failure, CRLF text output,
 * folder listing and removal, Windows-style write times, the documents folder and the
 * default-program launcher. The desktop tests point PATH at one scratch folder that holds small
 * shell scripts under the desktop programs' names. The kit runs those scripts, which echo answers
 * or record their arguments in files that the test reads back. TearDown puts back every
 * environment variable that SetUp changed.
 */
#include "platform/files/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/system/desktop.h"
#include "support/scratch_folder.h"

namespace {

using ruvo_test::ScratchFolder;

TEST(Fs, RenameNoReplaceNeverReplaces) {
    ScratchFolder dir;
    dir.Put("a.sav", "A");
    dir.Put("b.sav", "B");
    // The target exists, so the rename fails and both files keep their contents.
    EXPECT_FALSE(kit::RenameNoReplace(dir / "a.sav", dir / "b.sav"));
    EXPECT_EQ(dir.Read("a.sav"), "A");
    EXPECT_EQ(dir.Read("b.sav"), "B");
    EXPECT_TRUE(kit::RenameNoReplace(dir / "a.sav", dir / "c.sav"));
    EXPECT_EQ(dir.Read("a.sav"), "<missing>");
    EXPECT_EQ(dir.Read("c.sav"), "A");
    EXPECT_FALSE(kit::RenameNoReplace(dir / "missing", dir / "d.sav"));
    dir.MakeFolder("f1/inner");
    dir.MakeFolder("f2");
    // Folders follow the same rule: f2 exists and blocks the move, while the free name f3 takes f1
    // together with its contents.
    EXPECT_FALSE(kit::RenameNoReplace(dir / "f1", dir / "f2"));
    EXPECT_TRUE(kit::RenameNoReplace(dir / "f1", dir / "f3"));
    EXPECT_TRUE(kit::IsFolder(dir / "f3/inner"));
}

TEST(Fs, WriteWholeFileReplacesOrLeavesTheOldFile) {
    ScratchFolder dir;
    dir.Put("Game.ini", "old");
    EXPECT_TRUE(kit::WriteWholeFile(dir / "Game.ini", "new content"));
    EXPECT_EQ(dir.Read("Game.ini"), "new content");
    EXPECT_TRUE(kit::WriteWholeFile(dir / "empty.bin", ""));
    EXPECT_EQ(dir.Read("empty.bin"), "");
    // Failures leave the old state and no temporary file behind.
    dir.MakeFolder("AFolder");
    EXPECT_FALSE(kit::WriteWholeFile(dir / "AFolder", "x"));
    EXPECT_TRUE(kit::IsFolder(dir / "AFolder"));
    EXPECT_FALSE(kit::WriteWholeFile(dir / "missing/x.txt", "x"));
    EXPECT_FALSE(kit::WriteWholeFile(dir / "trailing/", "x"));
    EXPECT_FALSE(kit::WriteWholeFile(std::string_view("a\0b", 3), "x"));
    // Exactly three entries means that none of the failed writes left a temporary file next to its
    // target.
    EXPECT_EQ(dir.CountEntries(), 3u);  // Game.ini, empty.bin, AFolder

    // Mode 0500 gives the owner read and search rights but no write, so no file in the folder can
    // be created or replaced.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
    if (::geteuid() != 0) {  // root writes anyway
        EXPECT_FALSE(kit::WriteWholeFile(dir / "Game.ini", "denied"));
        EXPECT_EQ(dir.Read("Game.ini"), "new content");
    }
    ::chmod(dir.Path().c_str(), 0700);
}

TEST(Fs, TextFilesGetCrLfLineEnds) {
    struct Case {
        std::string_view text, onDisk;
    };
    // Only a newline with no carriage return just before it gains one. Existing CRLF pairs, lone
    // CRs and a CR standing before a CRLF stay as they are.
    constexpr Case kCases[] = {
        {"a\nb\n", "a\r\nb\r\n"},   {"a\r\nb", "a\r\nb"},       {"\n\n", "\r\n\r\n"},
        {"\r\n\n", "\r\n\r\n"},     {"lone\rcr", "lone\rcr"},   {"a\r\r\n", "a\r\r\n"},
        {"", ""},                   {"no end", "no end"},
    };
    ScratchFolder dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(kit::ToCrLf(c.text), c.onDisk);
        // Each case overwrites the same file, so what is read back comes from this write alone.
        ASSERT_TRUE(kit::WriteTextFileCrLf(dir / "t.txt", c.text));
        EXPECT_EQ(dir.Read("t.txt"), c.onDisk);
    }
    EXPECT_TRUE(kit::AppendTextFileCrLf(dir / "log.txt", "one\n"));
    // Text that already ends in CRLF is appended without a second CR.
    EXPECT_TRUE(kit::AppendTextFileCrLf(dir / "log.txt", "two\r\n"));
    EXPECT_EQ(dir.Read("log.txt"), "one\r\ntwo\r\n");
    // A failing write is reported, not taken for success.
    EXPECT_FALSE(kit::AppendTextFileCrLf("/dev/full", "x\n"));
    EXPECT_FALSE(kit::AppendTextFileCrLf(dir / "missing/log.txt", "x"));
}

TEST(Fs, FoldersFilesAndCopies) {
    ScratchFolder dir;
    EXPECT_TRUE(kit::CreateFolder(dir / "Save"));
    EXPECT_TRUE(kit::CreateFolder(dir / "Save"));  // an existing folder is no error
    EXPECT_FALSE(kit::CreateFolder(dir / "a/b"));  // the parent is missing
    dir.Put("file", "data");
    EXPECT_FALSE(kit::CreateFolder(dir / "file"));  // a file is in the way
    EXPECT_TRUE(kit::IsFolder(dir / "Save"));
    EXPECT_FALSE(kit::FileExists(dir / "Save"));
    EXPECT_TRUE(kit::FileExists(dir / "file"));
    EXPECT_TRUE(kit::PathExists(dir / "Save"));

    dir.Put("Save/old.sav", "old");
    // Copying onto an existing file replaces its contents.
    EXPECT_TRUE(kit::CopyFile(dir / "file", dir / "Save/old.sav"));
    EXPECT_EQ(dir.Read("Save/old.sav"), "data");
    EXPECT_FALSE(kit::CopyFile(dir / "none", dir / "Save/new.sav"));
    EXPECT_FALSE(kit::CopyFile(dir / "Save", dir / "Save/new.sav"));  // a folder is no file
    EXPECT_EQ(dir.Read("Save/new.sav"), "<missing>");

    // The order of the listing is not relied on, so it is sorted by name. A size of two shows that
    // the . and .. entries are left out.
    std::optional<std::vector<kit::FolderEntry>> entries = kit::ListFolder(dir.Path());
    ASSERT_TRUE(entries.has_value());
    std::sort(entries->begin(), entries->end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].name, "Save");
    EXPECT_TRUE((*entries)[0].isFolder);
    EXPECT_EQ((*entries)[1].name, "file");
    EXPECT_FALSE((*entries)[1].isFolder);
    EXPECT_FALSE(kit::ListFolder(dir / "none").has_value());

    EXPECT_TRUE(kit::RemoveFile(dir / "file"));
    EXPECT_FALSE(kit::RemoveFile(dir / "file"));
    EXPECT_FALSE(kit::RemoveEmptyFolder(dir / "Save"));  // not empty
    EXPECT_TRUE(kit::RemoveFile(dir / "Save/old.sav"));
    EXPECT_TRUE(kit::RemoveEmptyFolder(dir / "Save"));
    EXPECT_FALSE(kit::PathExists(dir / "Save"));

    const std::optional<uint64_t> free = kit::FreeDiskSpaceBytes(dir.Path());
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
    EXPECT_FALSE(kit::FreeDiskSpaceBytes(dir / "none").has_value());
}

TEST(Fs, WriteTimesAreWindowsFileTimes) {
    // Times count 100-nanosecond ticks from 1601-01-01 UTC. The Unix epoch lies 11644473600
    // seconds later, and that times 10,000,000 gives this value; earlier times clamp to zero.
    EXPECT_EQ(kit::UnixTimeToFileTime(0, 0), 116444736000000000u);
    EXPECT_EQ(kit::UnixTimeToFileTime(-11644473600, 0), 0u);  // 1601-01-01 itself
    EXPECT_EQ(kit::UnixTimeToFileTime(-11644473601, 0), 0u);  // before it: no such time

    ScratchFolder dir;
    dir.Put("save.sav", "x");
    // 2000-01-01 00:00:00.1234567 UTC.
    const timespec times[2] = {{946684800, 123456789}, {946684800, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "save.sav").c_str(), times, 0), 0);
    // Traced: (946684800 + 11644473600) × 10,000,000 = 125911584000000000. The 123456789 ns cut to
    // whole 100 ns ticks add 1234567, and the last 89 ns are dropped.
    EXPECT_EQ(kit::FileWriteTime(dir / "save.sav"), 125911584001234567u);
    // A missing file gives zero rather than an error.
    EXPECT_EQ(kit::FileWriteTime(dir / "none.sav"), 0u);
}

// Tests below put stand-ins of the desktop programs first in PATH.
class DesktopTest : public ::testing::Test {
protected:
    // Records each variable, or the fact that it is absent, before changing it, so that TearDown
    // can restore or unset it exactly.
    void SetUp() override {
        for (const char* name : {"PATH", "HOME", "XDG_DOCUMENTS_DIR"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("PATH", bin_.Path().c_str(), 1);
        ::setenv("HOME", "/home/player", 1);
        ::unsetenv("XDG_DOCUMENTS_DIR");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    // Writes a shell script into the PATH folder and makes it executable. Scripts must call other
    // programs such as /bin/mv by full path, since PATH holds nothing else.
    void Program(std::string_view name, std::string_view script) {
        bin_.Put(name, "#!/bin/sh\n" + std::string(script));
        ASSERT_EQ(::chmod((bin_ / name).c_str(), 0755), 0);
    }

    ScratchFolder bin_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// DocumentsFolder keeps the desktop's answer for the life of the process, so each answer is
// asked for in a child process of its own (this process never asks). The child leaves with
// _Exit: forked without the threads that earlier tests in this process started, it must not run
// the sanitizer's leak check at exit, which would count their memory as lost.
#define EXPECT_DOCUMENTS_FOLDER(expected)                                                   \
    EXPECT_EXIT(                                                                            \
        {                                                                                   \
            std::fprintf(stderr, "<%s>", kit::DocumentsFolder().c_str());                   \
            std::_Exit(0);                                                                  \
        },                                                                                  \
        ::testing::ExitedWithCode(0), "<" expected ">")

TEST_F(DesktopTest, DocumentsFolderFromTheUserDirectories) {
    // The fallback is HOME, which SetUp sets to /home/player, followed by /Documents.
    EXPECT_DOCUMENTS_FOLDER("/home/player/Documents");  // no xdg-user-dir at all
    Program("xdg-user-dir", "echo /home/player\n");  // its answer when none is configured
    // An answer equal to HOME counts as unconfigured and gives the same fallback.
    EXPECT_DOCUMENTS_FOLDER("/home/player/Documents");
    Program("xdg-user-dir", "[ \"$1\" = DOCUMENTS ] && echo '/home/player/Mes documents/'\n");
    // The script answers only when asked for DOCUMENTS. The trailing slash of its answer is
    // dropped, while the inner space is kept.
    EXPECT_DOCUMENTS_FOLDER("/home/player/Mes documents");
    Program("xdg-user-dir", "echo /ignored; exit 1\n");
    // A nonzero exit status discards the printed answer.
    EXPECT_DOCUMENTS_FOLDER("/home/player/Documents");
    ::setenv("XDG_DOCUMENTS_DIR", "/data/docs", 1);
    // A set XDG_DOCUMENTS_DIR is returned as it stands.
    EXPECT_DOCUMENTS_FOLDER("/data/docs");
}

TEST_F(DesktopTest, DocumentsFolderAsksTheDesktopOncePerProcess) {
    ScratchFolder out;
    // Every run of the script appends one line to calls, so that file records how many times the
    // desktop was asked.
    Program("xdg-user-dir", "echo x >> '" + (out / "calls") + "'\necho /home/player/Docs\n");
    // The child asks three times and exits with 1 if any answer differs. A single line in calls
    // afterwards shows that only the first call ran the script.
    EXPECT_EXIT(
        {
            bool same = true;
            for (int i = 0; i < 3; ++i) same = same && kit::DocumentsFolder() == "/home/player/Docs";
            std::_Exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(out.Read("calls"), "x\n");
}

TEST_F(DesktopTest, OpensTargetsAsOneArgumentWithoutAShell) {
    ScratchFolder out;
    const std::string record = out / "args";
    // The record is written to a .part file and then moved into place, so the polling loop below
    // sees either nothing or the whole record.
    Program("xdg-open", "printf '%s|%s' \"$#\" \"$1\" > '" + record + ".part'\n/bin/mv '" + record +
                            ".part' '" + record + "'\n");
    // The target holds a space, a semicolon and command substitutions. Passed as one argument with
    // no shell, none of them is split or run, so the script sees one argument equal to the target
    // and no pwned file appears.
    const std::string target = "http://example.com/a b;touch " + out.Path() + "/pwned $(id)`id`";
    ASSERT_TRUE(kit::OpenWithDefaultProgram(target));
    std::string written;
    // Polls for up to 500 × 10 ms, five seconds, since the opened program runs apart from this
    // process and may finish after the call returns.
    for (int i = 0; i < 500 && (written = out.ReadPath(record)) == "<missing>"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The script records the count of its arguments and then the first argument, joined by a bar.
    EXPECT_EQ(written, "1|" + target);
    EXPECT_EQ(out.Read("pwned"), "<missing>");

    // The finished program is reaped: no child of this process is left a zombie.
    const auto zombies = [] {
        int count = 0;
        DIR* proc = ::opendir("/proc");
        while (const dirent* e = ::readdir(proc)) {
            std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            // The process name sits in parentheses and may hold spaces or brackets. Fields are
            // therefore read after the last closing parenthesis: first the state letter, then the
            // parent's process id.
            const size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            char state = 0;
            int parent = 0;
            if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
                parent == ::getpid() && state == 'Z') {
                ++count;
            }
        }
        ::closedir(proc);
        return count;
    };
    int left = zombies();
    // Waits up to 200 × 10 ms for the kit to reap its finished child.
    for (int i = 0; i < 200 && left > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        left = zombies();
    }
    EXPECT_EQ(left, 0);

    // An empty target and a target with an embedded NUL are both refused.
    EXPECT_FALSE(kit::OpenWithDefaultProgram(""));
    EXPECT_FALSE(kit::OpenWithDefaultProgram(std::string_view("a\0b", 3)));
    // With xdg-open gone, PATH offers no program, and the open reports failure.
    ASSERT_EQ(::unlink((bin_ / "xdg-open").c_str()), 0);
    EXPECT_FALSE(kit::OpenWithDefaultProgram("http://example.com/"));
}

}  // namespace
