// The string command: text operations, queries, text files, folder lists and the string-input
// box as the command opens it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/archive_layer.h"
#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/text.h"
#include "common/text_limit.h"
#include "display/picture_list.h"
#include "display/picture_slot.h"
#include "interpreter/interpreter_fixture.h"
#include "platform/input/key_input.h"
#include "platform/font/font.h"
#include "platform/render/graph.h"
#include "platform/render/graph_state.h"
#include "support/archive_writer.h"
#include "support/image_fixtures.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"
#include "support/sound_file_writer.h"

namespace ruvo_test {
namespace {

// Two string-variable numbers that every test uses as target and source.
constexpr int32_t S1 = 3000001;  // string variables
constexpr int32_t S2 = 3000002;

class StringCommandTest : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        // Saved here and put back in TearDown, since the data encoding and code page are globals
        // that other tests read.
        savedUtf8_ = CurrentGameInfo.Utf8Data;
        savedCodePage_ = CodePageIndex;
        CurrentGameInfo.Utf8Data = 1;
        CodePageIndex = 1;
        // File commands resolve names against the game folder, so it is pointed at this test's
        // scratch folder.
        kit::SetGameFolder(folder_.Path());
        GameFolder = kit::GameFolder();
    }
    void TearDown() override {
        CurrentGameInfo.Utf8Data = savedUtf8_;
        CodePageIndex = savedCodePage_;
        // Some tests set TestPlay; it is cleared so it does not reach the next test.
        TestPlay = 0;
        InterpreterTest::TearDown();
    }

    // Runs one string command on map event 1's interpreter.
    void Run(std::vector<int32_t> args, std::vector<std::string> strings = {}) {
        EventInterpreter interpreter;
        // The command's arguments are the target, the operation word and the source operand; the
        // strings hold literal sources and extra patterns.
        StartMapList(interpreter, 1, List({MakeCommand(kCmdStringOperation, std::move(args), std::move(strings))}));
        Frame(interpreter);
    }
    // S1 := source (op applied with a literal source), S1 given `before` first.
    std::string Apply(int32_t op, const std::string& before, const std::string& source) {
        SetStringVariable(S1, before);
        Run({S1, op, 0}, {source, "aa"});
        return GetStringVariable(S1);
    }
    // Reads the raw bytes in binary mode so the expected line endings are compared exactly; a
    // missing file gives an empty string.
    static std::string FileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    ScopedGameFolder restoreFolder_;
    ScratchFolder folder_;
    ScopedErrorRecorder errors_;
    int32_t savedUtf8_ = 1;
    int savedCodePage_ = 1;
};

TEST_F(StringCommandTest, OperationsOnTheTarget) {
    const std::string marker = "\x01\x02\x0A";  // a three-byte marker whose bytes hold "\n"
    struct Case {
        const char* name;
        int32_t op;
        std::string before, source, after;
    };
    // Each case runs Apply with the operation word and compares S1 afterwards; the high bits of
    // the word pick the operation, so 0xF00 behaves as append.
    const Case kCases[] = {
        {"set", 0x000, "x", "abc", "abc"},
        {"append", 0x100, "x", "abc", "xabc"},
        {"0xF00 appends", 0xF00, "x", "y", "xy"},
        {"first line", 0x200, "x", "a\r\nb\nc", "a"},
        {"first line skips markers", 0x200, "", "a" + marker + "b\nc", "a" + marker + "b"},
        {"first character is a whole marker", 0x400, "", "\x01\x02\x05z", "\x01\x02\x05"},
        {"first character of a multi-byte text", 0x400, "", "\xE3\x81\x82x", "\xE3\x81\x82"},
        {"first character of nothing", 0x400, "x", "", ""},
        {"last character", 0x40100, "", "abc", "c"},
        {"last character is an ill-formed byte", 0x40100, "", "ab\xE3", "\xE3"},
        {"remove joins and removes again", 0x800, "aabb", "ab", ""},
        {"remove keeps a marker's bytes", 0x800, "b\x01\x03" "ab" "ab", "ab", "b\x01\x03" "ab"},
        {"replace never searches what it put in", 0x900, "aa", "a", "aaaa"},
        {"before", 0xA00, "key=value", "=", "key"},
        {"after", 0xB00, "key=value", "=", "value"},
        {"after drops carriage returns of the pattern", 0xB00, "k=v", "=\r", "v"},
        {"before without a hit", 0xA00, "abc", "x", "<<NotFound>>"},
        {"after without a hit", 0xB00, "abc", "x", "<<NotFound>>"},
        {"searching turns backslashes into markers", 0x800, "C:\\x", "C", ":\x01\x02\x01x"},
        {"strip", 0x40000, "", "a\x01\x02\x05" "b", "ab"},
    };
    // Every case starts again from its own `before`, so no case depends on the one above it.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Apply(c.op, c.before, c.source), c.after);
    }
    // None of these operations reports an error, not even the empty source or the ill-formed byte.
    EXPECT_TRUE(errors_.errors().empty());
}

// Source kind 1 names a string variable; a cutting operation moves its result out of that
// variable, leaving the rest behind.
TEST_F(StringCommandTest, CuttingGivesTheSourceVariableTheRest) {
    struct Case {
        int32_t op;
        std::string source, result, rest;
    };
    const Case kCases[] = {
        {0x300, "a\r\nb\nc", "a", "b\nc"},
        {0x300, "abc", "abc", ""},
        {0x400, "abc", "a", "bc"},
        {0x40100, "abc", "c", "ab"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.source);
        SetStringVariable(S2, c.source);
        // Bit 0 set: the source operand S2 is read as a string variable and cut.
        Run({S1, c.op | 1, S2});
        EXPECT_EQ(GetStringVariable(S1), c.result);
        EXPECT_EQ(GetStringVariable(S2), c.rest);
    }
    // Source kind 2: variable 1 names the string variable to cut.
    SetV(1, S2);
    SetStringVariable(S2, "xy");
    Run({S1, 0x400 | 2, 2000001});
    EXPECT_EQ(GetStringVariable(S1), "x");
    EXPECT_EQ(GetStringVariable(S2), "y");
    // An ill-formed first character is reported and one byte is taken.
    SetStringVariable(S2, "\x80z");
    Run({S1, 0x400 | 1, S2});
    EXPECT_EQ(GetStringVariable(S1), "\x80");
    // The ill-formed byte is the one reported error of this test.
    EXPECT_EQ(errors_.errors().size(), 1u);
}

TEST_F(StringCommandTest, IntegerAndIndirectTargets) {
    // A numeric target takes the number the text starts with: " 42abc" gives 42 and "abc" gives 0.
    Run({2000003, 0}, {" 42abc"});
    EXPECT_EQ(V(3), 42);
    Run({2000003, 0}, {"abc"});
    EXPECT_EQ(V(3), 0);
    SetV(4, S2);
    // The 0x10 flag makes the target indirect: variable 4 holds S2's number, so the text lands in
    // S2.
    Run({2000004, 0x10}, {"there"});
    EXPECT_EQ(GetStringVariable(S2), "there");
}

TEST_F(StringCommandTest, Queries) {
    // The setup the queries read: a map-event name index, a common-event name, a tile image, the
    // player's graphic with an overlay, a file tree and two pictures.
    CurrentMap.eventIdByName["door"] = 6;
    CurrentMap.Data.events[1].name = "door";
    CommonEventNameIndex["shop"] = 3;
    CurrentMap.tileSet.ImageFiles[0] = "MapChip/base.png";
    Player.SetGraphic("CharaChip/hero.png");
    Player.SetOverlayChip(1, "CharaChip/hat.png");
    struct Case {
        std::string query, answer;
    };
    const Case kCases[] = {
        {"<<GET_STRING_WIDTH_COUNT>>ab", "2"},
        {"<<GET_STRING_WIDTH_COUNT>>\xE3\x81\x82\\", "3"},
        {"<<CUT_STRING_WIDTH_COUNT=4", "<<CUT_STRING_WIDTH_COUNT=4"},
        {"<<CUT_STRING_WIDTH_COUNT=3>>abcdef", "abc"},
        {"<<GET_TILE_FILENAME>>0", "MapChip/base.png"},
        {"<<GET_TILE_FILENAME>>32", "<<NotFound>>"},
        {"<<GET_MAPEV_FILENAME>>-1", "<<NotFound>>"},
        {"<<GET_MAPEV_FILENAME>>99", "<<NotFound>>"},
        {"<<GET_MAPEV_FILENAME>>-2", "CharaChip/hero.png\nCharaChip/hat.png"},
        {"<<GET_MAPEVENT_ID_FROM_NAME>>door", "6"},
        {"<<GET_MAPEVENT_ID_FROM_NAME>>none", "-1"},
        {"<<GET_MAPEVENT_NAME_FROM_ID>>6", "door"},
        {"<<GET_MAPEVENT_NAME_FROM_ID>>7", "<<NotFound>>"},
        {"<<GET_COMMONEVENT_ID_FROM_NAME>>shop", "3"},
        {"<<GET_COMMONEVENT_ID_FROM_NAME>>inn", "-1"},
        {"<<GET_FILENAME_FROM_PICTURE>>5", "<<NotFound>>"},
        {"<<GET_FILENAME_FROM_PICTURE>>7", "Picture/a.png"},
        {"<<GET_FILENAME_FROM_PICTURE>>8", "hello"},
        {"<<GET_FILE_EXIST>>none.txt", "0"},
        {"<<GET_FILE_EXIST>>../x", "0"},
        {"<<GET_DIRECTORY_EXIST>>Sub/", "1"},
        {"<<GET_DIRECTORY_EXIST>>Sub/a.txt", "0"},
        {"<<GET_FILE_EXIST>>sub/A.TXT", "1"},
        {"<<GET_SOUNDTIME>>none.ogg", "-1"},
        {"<<GET_SOUNDTIME>>SE/half.wav", "500"},
        {"<<GET_SOUNDTIME>>../SE/half.wav", "-1"},
    };
    folder_.Put("Sub/a.txt", "x");
    const std::vector<uint8_t> wav = WriteWav({}, std::vector<int32_t>(22050, 0));  // half a second
    folder_.Put("SE/half.wav", std::string(wav.begin(), wav.end()));
    Pictures.Items.resize(2);
    Pictures.Items[0].Number = 7;
    Pictures.Items[0].ImageName = "Picture/a.png";
    Pictures.Items[1].Number = 8;
    Pictures.Items[1].IsText = 1;
    Pictures.Items[1].Text.SourceText = "hello";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.query);
        // Each query starts from a fresh frame count, like a frame of its own.
        CurrentRun.CommandsThisFrame = 0;
        EXPECT_EQ(Apply(0x500, "", c.query), c.answer);
    }
    // The name index and picture list are globals, so they are emptied before the next test.
    CommonEventNameIndex.erase("shop");
    Pictures.Items.clear();
}

TEST_F(StringCommandTest, WritingATextFile) {
    SetStringVariable(S1, "a\nb");
    // The fourth argument 1 adds the byte-order mark; each "\n" is written as "\r\n".
    Run({S1, 0x600, 0, 1}, {"out/t.txt"});
    EXPECT_EQ(FileBytes(folder_ / "out/t.txt"), "\xEF\xBB\xBF" "a\r\nb");
    EXPECT_EQ(GetStringVariable(S1), "a\nb");  // the target is not changed
    // One mark only; CR LF is written as Windows text mode writes it.
    SetStringVariable(S1, "\xEF\xBB\xBFx\r\ny");
    Run({S1, 0x600, 0, 1}, {"out/t.txt"});
    // A target that already starts with the mark gets no second one; each "\n" still gains a "\r",
    // so "\r\n" becomes "\r\r\n".
    EXPECT_EQ(FileBytes(folder_ / "out/t.txt"), "\xEF\xBB\xBFx\r\r\ny");
    // Legacy data writes its code page.
    CurrentGameInfo.Utf8Data = 0;
    SetStringVariable(S1, "\xE3\x81\x82");
    Run({S1, 0x600}, {"legacy.txt"});
    EXPECT_EQ(FileBytes(folder_ / "legacy.txt"), "\x82\xA0");
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(StringCommandTest, MyGamesPathsStayInTheGamesFolderThere) {
    ScratchFolder documents;
    // The documents folder is taken from XDG_DOCUMENTS_DIR; it is pointed at a scratch folder and
    // put back at the end.
    const char* previous = std::getenv("XDG_DOCUMENTS_DIR");
    const std::string kept = previous != nullptr ? previous : "";
    ::setenv("XDG_DOCUMENTS_DIR", documents.Path().c_str(), 1);
    const std::string title = CurrentGameInfo.GameTitle();
    CurrentGameInfo.GameTitle() = "Quest";
    SetStringVariable(S1, "kept");
    // <<MYGAMES>> stands for "My Games/<game title>" under the documents folder.
    Run({S1, 0x600}, {"<<MYGAMES>>notes/a.txt"});
    EXPECT_EQ(FileBytes(documents / "My Games/Quest/notes/a.txt"), "kept");
    // Reading and the existence query resolve the same prefix to the same file.
    EXPECT_EQ(Apply(0x500, "", "<<MYGAMES>>notes/a.txt"), "kept");
    EXPECT_EQ(Apply(0x500, "", "<<GET_FILE_EXIST>><<MYGAMES>>notes/a.txt"), "1");
    errors_.Clear();
    SetStringVariable(S1, "x");
    // Climbing out of the title's folder is refused, so nothing appears directly under My Games.
    Run({S1, 0x600}, {"<<MYGAMES>>../x.txt"});
    EXPECT_FALSE(std::filesystem::exists(documents / "My Games/x.txt"));
    CurrentGameInfo.GameTitle() = title;
    if (previous != nullptr) {
        ::setenv("XDG_DOCUMENTS_DIR", kept.c_str(), 1);
    } else {
        ::unsetenv("XDG_DOCUMENTS_DIR");
    }
}

TEST_F(StringCommandTest, AGameTitledDotDotKeepsToAMyGamesFolderOfItsOwn) {
    ScratchFolder documents;
    const char* previous = std::getenv("XDG_DOCUMENTS_DIR");
    const std::string kept = previous != nullptr ? previous : "";
    ::setenv("XDG_DOCUMENTS_DIR", documents.Path().c_str(), 1);
    const std::string title = CurrentGameInfo.GameTitle();
    // A title of ".." would climb out of the game's own folder under My Games, so the game
    // folder's name is used instead.
    CurrentGameInfo.GameTitle() = "..";
    documents.Put("My Games/Other/secret.txt", "secret");
    SetStringVariable(S1, "mine");
    Run({S1, 0x600}, {"<<MYGAMES>>x.txt"});
    const std::string read = Apply(0x500, "", "<<MYGAMES>>Other/secret.txt");
    SetStringVariable(S1, "overwritten");
    Run({S1, 0x600}, {"<<MYGAMES>>Other/secret.txt"});
    CurrentGameInfo.GameTitle() = title;
    // The environment and title are put back before the checks, so a failing check cannot leave
    // them changed.
    if (previous != nullptr) {
        ::setenv("XDG_DOCUMENTS_DIR", kept.c_str(), 1);
    } else {
        ::unsetenv("XDG_DOCUMENTS_DIR");
    }
    const std::string own = "My Games/" + std::filesystem::path(folder_.Path()).filename().string();
    EXPECT_EQ(documents.Read(own + "/x.txt"), "mine");
    EXPECT_FALSE(std::filesystem::exists(documents / "My Games/x.txt"));
    // The read of another game's file finds nothing, and the write below leaves that file as it
    // was.
    EXPECT_EQ(read, "<NoFile>");
    EXPECT_EQ(documents.Read("My Games/Other/secret.txt"), "secret");
}

TEST_F(StringCommandTest, WritesOutsideTheGameFolderOrIntoBasicDataWriteNothing) {
    ScratchFolder outside;
    // A link inside the game folder that leads to a folder outside it.
    ASSERT_EQ(::symlink(outside.Path().c_str(), (folder_ / "link").c_str()), 0);
    TestPlay = 1;
    SetStringVariable(S1, "data");
    const std::string absolute = outside / "x.txt";
    // Climbing, absolute, drive-letter, basic-data, through-the-link and empty names; each must
    // give exactly one error.
    for (const std::string& name : std::vector<std::string>{"../x.txt", absolute, "C:/x.txt", "Data/BasicData/x.dat", "link/x.txt", ""}) {
        SCOPED_TRACE(name);
        errors_.Clear();
        Run({S1, 0x600}, {name});
        EXPECT_EQ(errors_.errors().size(), 1u);
    }
    // Any entry at all in the outside folder means that a write got through.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(outside.Path())) {
        ADD_FAILURE() << entry.path();
    }
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Data/BasicData/x.dat"));
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() + "/../x.txt"));
}

TEST_F(StringCommandTest, AFailedWriteIsReportedAndLosesNothing) {
    // A folder stands where the file would go: the write cannot replace it.
    folder_.Put("keep.txt/old.txt", "old");
    SetStringVariable(S1, "new");
    Run({S1, 0x600}, {"keep.txt"});
    // The folder and its file are left as they were.
    EXPECT_EQ(FileBytes(folder_ / "keep.txt/old.txt"), "old");
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line1, TranslateText(u"【テキスト出力】 ファイルを出力できませんでした。"));
}

TEST_F(StringCommandTest, ReadingATextFile) {
    folder_.Put("bom.txt", "\xEF\xBB\xBF" "abc");
    folder_.Put("sjis.txt", "\x82\xA0");  // "あ" in the Japanese code page
    folder_.Put("plain.txt", "\xE3\x81\x82");
    folder_.Put("crlf.txt", "x\r\ny\r\nz");
    struct Case {
        std::string name;
        int32_t encoding;
        std::string text;
    };
    const Case kCases[] = {
        {"bom.txt", 0, "abc"},
        {"sjis.txt", 0, "\xE3\x81\x82"},                   // not UTF-8: converted
        {"plain.txt", 0, "\xE3\x81\x82"},                  // UTF-8 kept
        {"plain.txt", 2, LocaleToUtf8("\xE3\x81\x82", nullptr, LocaleNames[1])},  // converted as asked
        {"none.txt", 0, "<NoFile>"},
        {"crlf.txt", 0, "x\ny\nz"},  // the text codes drop carriage returns
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetStringVariable(S1, "?");
        Run({S1, 0x500, 0, c.encoding}, {c.name});
        EXPECT_EQ(GetStringVariable(S1), c.text);
    }
    // Names outside the game folder store nothing.
    TestPlay = 1;
    // b.txt does not exist but a/b.txt does; "a/../b.txt" still counts as leaving the folder
    // because of its ".." part.
    folder_.Put("a/b.txt", "b");
    for (const char* name : {"../x.txt", "a/../b.txt", "C:/x.txt", "/etc/hostname"}) {
        SCOPED_TRACE(name);
        errors_.Clear();
        SetStringVariable(S1, "?");
        Run({S1, 0x500}, {name});
        EXPECT_EQ(GetStringVariable(S1), "?");
        EXPECT_EQ(errors_.errors().size(), 1u);
    }
    // Base64 of a file.
    folder_.Put("bin", std::string("\0\x01\xFF", 3));
    // Base64 of the bytes 00 01 FF: the bits 000000 000000 000111 111111 give "AAH/".
    Run({S1, 0xE00}, {"bin"});
    EXPECT_EQ(GetStringVariable(S1), "AAH/");
}

// Every operation whose result would pass the size limit of texts reports it at the event line
// and leaves its target as it was; the list goes on with its next command.
TEST_F(StringCommandTest, ResultsPastTheSizeLimitAreReportedAndChangeNothing) {
    // Each case builds a result just over this limit.
    const size_t limit = kMaxScriptTextBytes;
    // A sparse file of that many bytes: only its size is looked at.
    const auto sparseFile = [this](const std::string& name, size_t bytes) {
        folder_.Put(name, "");
        std::filesystem::resize_file(folder_.Path() + "/" + name, bytes);
    };
    // limit+1 bytes read as text pass the limit by one.
    sparseFile("big.txt", limit + 1);
    // limit/4*3+1 bytes need at least limit/4*4+4 Base64 characters, which is more than the limit.
    sparseFile("big.bin", limit / 4 * 3 + 1);
    struct Case {
        const char* name;
        std::string target;  // S1 before the command
        std::string s2;      // S2 before the command
        std::vector<int32_t> args;
        std::vector<std::string> strings;
    };
    // Doubling half gives limit+2 bytes.
    const std::string half(limit / 2 + 1, 'a');
    const Case kCases[] = {
        {"append", half, "", {S1, 0x101, S1}, {}},
        {"append to itself, the other way", half, half, {S1, 0xF01, S2}, {}},
        {"replace that grows", std::string(limit / 8 + 1, 'a'), "", {S1, 0x900}, {"a", "aaaaaaaa"}},
        {"backslashes made markers", std::string(limit / 3 + 1, '\\'), "", {S1, 0x800}, {"x"}},
        {"a literal's codes", "old", half, {S1, 0x000}, {"\\s[2]\\s[2]"}},
        {"a file read", "old", "", {S1, 0x500}, {"big.txt"}},
        {"Base64 of a file", "old", "", {S1, 0xE00}, {"big.bin"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        errors_.Clear();
        SetStringVariable(S1, c.target);
        SetStringVariable(S2, c.s2);
        SetV(1, 0);
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({MakeCommand(kCmdStringOperation, c.args, c.strings), AddTo(1, 1)}));
        Frame(interpreter);
        // The target keeps its old text; on failure the size is printed to show what was stored.
        EXPECT_TRUE(GetStringVariable(S1) == c.target) << GetStringVariable(S1).size() << " bytes";
        ASSERT_EQ(errors_.errors().size(), 1u);
        // The message names the limit.
        EXPECT_NE(errors_.errors()[0].line1.find(std::to_string(limit)), std::string::npos) << errors_.errors()[0].line1;
        const std::string& where = errors_.errors()[0].line3;  // map event 1, its first line
        EXPECT_NE(where.find(FormatText(TranslateText(u"マップEv %d "), 1)), std::string::npos) << where;
        EXPECT_NE(where.find(FormatText(TranslateText(u"行 %d 】"), 0)), std::string::npos) << where;
        // The AddTo after the failing command ran, so the list went on.
        EXPECT_EQ(V(1), 1);
    }
    // A result of the limit's length exactly is stored.
    errors_.Clear();
    // Twice limit/2 is exactly the limit, which is still stored.
    SetStringVariable(S1, std::string(limit / 2, 'a'));
    Run({S1, 0x101, S1});
    EXPECT_EQ(GetStringVariable(S1).size(), limit);
    EXPECT_TRUE(errors_.errors().empty());
}

TEST_F(StringCommandTest, FolderListsAndArchives) {
    folder_.Put("Saves/b.txt", "");
    folder_.Put("Saves/A.txt", "");
    folder_.Put("Saves/c/d.txt", "");
    // The folder list is sorted without regard to case, lists the subfolder c by its name, and
    // separates entries with "\n".
    EXPECT_EQ(Apply(0x700, "", "Saves"), "A.txt\nb.txt\nc");
    // A missing folder or a name that leaves the game folder gives <<ERROR>>.
    EXPECT_EQ(Apply(0x700, "", "Nothing"), "<<ERROR>>");
    EXPECT_EQ(Apply(0x700, "", "../"), "<<ERROR>>");

    // The archive is built with a key, and the same key is set for reading it back.
    ArchiveWriteOptions options;
    options.keyString = "string key";
    ArchiveWriter writer(options);
    ASSERT_TRUE(writer.AddFile("BasicData/Game.dat", std::string("game")));
    ASSERT_TRUE(WriteBytesToFile(folder_ / "Data.ruvo", writer.Build()));
    SetUseDXArchiveFlag(true);
    SetDXArchiveExtension("ruvo");
    SetDXArchiveKeyString("string key");
    SetDXArchivePriority(0);
    // Existence queries and file reads also find files inside the archive, but the folder list of
    // an archive path fails.
    EXPECT_EQ(Apply(0x500, "", "<<GET_FILE_EXIST>>Data/BasicData/Game.dat"), "1");
    EXPECT_EQ(Apply(0x500, "", "Data/BasicData/Game.dat"), "game");
    EXPECT_EQ(Apply(0x700, "", "Data/BasicData"), "<<ERROR>>");
    // The archive layer is closed and switched off so later tests read the plain folder.
    CloseArchiveLayer();
    SetUseDXArchiveFlag(false);
}

TEST_F(StringCommandTest, TheStringInputBox) {
    struct Case {
        int32_t requested, utf8, version, size;
    };
    // Requested length, UTF-8 flag, data version and the maximum length the box gets; 9999 is
    // capped at 5000, while legacy data or version 229 give 15 for 10.
    const Case kCases[] = {{2, 1, 230, 4}, {9999, 1, 230, 5000}, {10, 0, 230, 15}, {10, 1, 229, 15}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.requested);
        CurrentGameInfo.Utf8Data = c.utf8;
        CurrentGameInfo.GameDataVersion() = static_cast<int16_t>(c.version);
        EventInterpreter interpreter;
        StartMapList(interpreter, 1, List({MakeCommand(kCmdStringOperation, {S1, 0x3, c.requested})}));
        Frame(interpreter);
        EXPECT_EQ(interpreter.inputMaxLength, c.size);
        // The box is deleted and the open flag cleared so that the next case can open its own box.
        kit::DeleteKeyInput(interpreter.inputHandle);
        interpreter.inputHandle = 0;
        CurrentRun.StringInputOpen = 0;
    }

    // Append through a box that starts with the target's text; a second box waits.
    CurrentGameInfo.Utf8Data = 1;
    SetStringVariable(S1, "C:\\");
    EventInterpreter first;
    // 0x100 appends, and 0x2000 starts the box with the target's text; the target is emptied while
    // the box is open.
    StartMapList(first, 1, List({MakeCommand(kCmdStringOperation, {S1, 0x3 | 0x100 | 0x2000, 20})}));
    Frame(first);
    EXPECT_EQ(GetStringVariable(S1), "");
    EXPECT_EQ(CurrentSystemState.KeyboardEntryState, 1);
    EXPECT_EQ(kit::GetKeyInputString(first.inputHandle), "C:\\");
    EventInterpreter second;
    StartMapList(second, 1, List({MakeCommand(kCmdStringOperation, {S2, 0x3, 20}), AddTo(1, 1)}));
    Frame(second);
    // Only one box may be open, so the second command waits without a handle, and its AddTo does
    // not run.
    EXPECT_EQ(second.inputHandle, 0);
    EXPECT_EQ(V(1), 0);

    kit::FeedKeyInputText("x");
    kit::FeedKeyInputKey(kit::KeyInputKey::kEnter);
    Frame(first);
    // Enter stores the box's text; the backslash becomes a marker as in other searched text.
    EXPECT_EQ(GetStringVariable(S1), "C:\x01\x02\x01x");
    EXPECT_EQ(CurrentSystemState.KeyboardEntryState, 0);
    Frame(second);
    // With the first box closed, the waiting command now opens its own.
    EXPECT_NE(second.inputHandle, 0);
    // Esc is refused by a box opened without the cancel option.
    kit::FeedKeyInputKey(kit::KeyInputKey::kEscape);
    EXPECT_EQ(kit::CheckKeyInput(second.inputHandle), 0);
    kit::DeleteKeyInput(second.inputHandle);
    second.inputHandle = 0;
}

TEST_F(StringCommandTest, TheOpenBoxIsDrawnWhereSystemValues40And41Say) {
    // Data 10 to 12 of system type 12 hold the text, composition and underline colours the box
    // draws with.
    SystemDatabase.SetItemLayout(12, {1, 1, 1}, 3, {0, 0, 0});
    SystemDatabase.SetDataCount(12, 13);
    const int32_t colours[3][3] = {{255, 255, 255}, {0, 0, 160}, {255, 200, 0}};  // text, composition, underline
    for (int32_t data = 0; data < 3; ++data) {
        for (int32_t item = 0; item < 3; ++item) SystemDatabase.SetNumber(12, 10 + data, item, colours[data][item]);
    }
    GameVariables.SetSystemValue(8, 16);
    // System values 40 and 41 place the box at x 8, y 6, so column 7 and row 5 must stay empty.
    GameVariables.SetSystemValue(40, 8);
    GameVariables.SetSystemValue(41, 6);
    GameVariables.SetSystemValue(42, 0);
    kit::InitGraph();
    const int screen = kit::MakeScreen(120, 32);
    kit::SetDrawScreen(screen);
    kit::ClearDrawScreen();

    EventInterpreter interpreter;
    StartMapList(interpreter, 1, List({MakeCommand(kCmdStringOperation, {S1, 0x3, 20})}));
    Frame(interpreter);
    ASSERT_NE(interpreter.inputHandle, 0);
    kit::FeedKeyInputText("ab");
    kit::FeedKeyInputComposition("\xE3\x81\x8B\xE3\x81\x8D", 1, 0);
    interpreter.DrawStringInput();
    // The drawn box, typed text and composition are compared with a stored image.
    EXPECT_TRUE(CompareGolden(screen, "string_input_box", 16));
    // Nothing of the box lies left of or above its place.
    for (int y = 0; y < 32; ++y) EXPECT_EQ(PixelAt(screen, 7, y) & 0xFFFFFF, 0u) << y;
    for (int x = 0; x < 120; ++x) EXPECT_EQ(PixelAt(screen, x, 5) & 0xFFFFFF, 0u) << x;

    // The box, draw screen, graphics and fonts are reset so later tests start from their defaults.
    kit::DeleteKeyInput(interpreter.inputHandle);
    interpreter.inputHandle = 0;
    CurrentRun.StringInputOpen = 0;
    kit::SetDrawScreen(kit::kScreenBack);
    kit::InitGraph();
    kit::InitFontToHandle();
}

}  // namespace
}  // namespace ruvo_test
