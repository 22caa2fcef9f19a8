// Runs the commands that take strings and numbers from scripts with both made from bytes: the
// string operation (122), the picture command (150), the database commands (250 to 252), the
// URL command (260), the file operations (1000) and the internal sub-commands (10001), in a
// scratch game folder, for a few frames under a small command cap. Downloads go to a proxy on
// this machine that refuses every connection, the browser is never started and a restart is
// never asked for (it would end the process).
//
// Input: commands one after another, each a code byte, an argument count and the arguments
// (a byte that picks a table value or says that four bytes follow), a string count and the
// strings (a length byte and the bytes, or a byte that picks a table string).
#include "fuzz_support.h"
#include "script_world.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/globals.h"
#include "display/picture_list.h"
#include "gamedata/database.h"
#include "interpreter/download_command.h"
#include "interpreter/event_interpreter.h"
#include "platform/render/graph.h"
#include "platform/render/window.h"
#include "platform/system/restart.h"
#include "state/download_job.h"
#include "state/run_state.h"

namespace {

constexpr int32_t kCodes[] = {kCmdStringOperation, kCmdPicture,       kCmdDatabase,
                              kCmdDatabaseCsv,     kCmdDatabaseRows,  kCmdOpenUrl,
                              kCmdFileOperation,   kCmdInternal,      kCmdVariableOperation};
constexpr int32_t kRestartOperation = 6;   // of the file operation
constexpr int32_t kInternalRestart = 14;   // of the internal command
constexpr int32_t kInternalMapSetting = 20;
// Operands: literals, string and number variables, database references, flag words.
constexpr int32_t kOperands[] = {0,       1,       2,       3,       4,       5,        6,          -1,
                                 -4,      -5,      16,      0x100,   0x500,   0x600,    0x700,      0xE00,
                                 0x40000, 2000000, 2000001, 3000001, 3000002, 3000005,  1100000000, 1100100001,
                                 1000000, 1600000, 15000000, 2147483647, -2147483647 - 1, 999999, 0x1000000, 0x30};
const char* const kTexts[] = {"",
                              "a.txt",
                              "Sub/b.txt",
                              "Sub/",
                              "New/Folder/c.txt",
                              "<<MYGAMES>>save/x.txt",
                              "<<MYGAMES>>",
                              "../outside.txt",
                              "/etc/hostname",
                              "C:\\x.txt",
                              "Data/BasicData/Game.dat",
                              "data.csv",
                              "Picture/p.png",
                              "<SQUARE>",
                              "<SCREENSHOT>",
                              "\\v[1]\\s[1]",
                              "<<GET_FILE_EXIST>>a.txt",
                              "<<GET_DIRECTORY_EXIST>>Sub",
                              "<<CUT_STRING_WIDTH_COUNT=3>>abcdef",
                              "http://files.example/a.txt",
                              "https://files.example/dl/",
                              "<<CONTENT>>text/plain<<CONTENT_END>>body"};

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    int32_t Operand() {
        const uint8_t b = Byte();
        if (b < 200) return kOperands[b % std::size(kOperands)];
        return static_cast<int32_t>(static_cast<uint32_t>(Byte()) | static_cast<uint32_t>(Byte()) << 8 |
                                    static_cast<uint32_t>(Byte()) << 16 | static_cast<uint32_t>(Byte()) << 24);
    }
    std::string Text() {
        const uint8_t b = Byte();
        if (b >= 0xC0) return kTexts[(b - 0xC0) % std::size(kTexts)];
        std::string text;
        for (uint8_t i = 0; i < b && !Done(); ++i) text.push_back(static_cast<char>(Byte()));
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Records nothing and starts nothing.
class NoRestart final : public kit::ProcessReplacer {
public:
    bool Replace(const std::string&, const std::vector<std::string>&) override { return true; }
};

bool NoBrowser(std::string_view) { return true; }

// The game folder as every input finds it: what the inputs made or removed is gone.
void ResetGameFolder() {
    const std::filesystem::path game = ruvo_fuzz::ScratchGameFolder();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(game, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    std::filesystem::remove_all(game.parent_path().parent_path() / "documents", ignored);
    std::filesystem::create_directories(game / "Sub", ignored);
    std::filesystem::create_directories(game / "Data/BasicData", ignored);
    std::ofstream(game / "a.txt", std::ios::binary) << "first line\r\nsecond \\v[1] line\r\n";
    std::ofstream(game / "Sub/b.txt", std::ios::binary) << "\xEF\xBB\xBF" "bom text";
    std::ofstream(game / "data.csv", std::ios::binary) << "name,1,2\r\n\"quoted, name\",3,4\r\n";
}

void SetUpDatabases() {
    for (Database* db : {&UserDatabase, &VariableDatabase, &SystemDatabase}) {
        if (db != &SystemDatabase) *db = Database{};
        if (db->Types.size() < 2) db->SetTypeCount(2);
        db->SetItemLayout(0, {1, 1, 2}, 3, {0, 0, 0});
        db->SetDataCount(0, 5);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    static const bool once = [] {
        static NoRestart noRestart;
        kit::InstallProcessReplacer(&noRestart);
        OpenUrlInBrowser = &NoBrowser;
        // Downloads connect to a port of this machine where nothing listens.
        Proxy = "127.0.0.1";
        ProxyPort = "9";
        ruvo_fuzz::ScratchGameFolder();
        kit::SetGraphMode(320, 240, 32);
        kit::SetDrawScreen(kit::kScreenBack);
        return true;
    }();
    (void)once;
    ruvo_fuzz::SetUpScriptWorld();
    SetUpDatabases();
    ResetGameFolder();
    CurrentGameInfo.Utf8Data = size > 0 && (data[0] & 1) != 0 ? 0 : 1;
    CodePageIndex = 1;

    ByteReader in(data, size);
    in.Byte();
    std::vector<EventCommand> list;
    while (!in.Done() && list.size() < 16) {
        EventCommand command;
        const int32_t code = kCodes[in.Byte() % std::size(kCodes)];
        command.intArgs = {code};
        const int args = in.Byte() % 32;
        for (int i = 0; i < args; ++i) command.intArgs.push_back(in.Operand());
        const int texts = in.Byte() % 4;
        for (int i = 0; i < texts; ++i) command.stringArgs.push_back(in.Text());
        // A variable operation's range is held to a few hundred variables (up to 100,000 failing
        // stores of one command, each building a report, would take seconds).
        if (code == kCmdVariableOperation && command.intArgs.size() > 5) command.intArgs[5] = std::clamp(command.intArgs[5], -1, 300);
        // A show over a range makes up to 100,000 pictures, each reporting a missing file: shows
        // take one number here (ranges of moves and erases touch only the pictures there are).
        constexpr int32_t kRangeBit = 0x1000000;
        if (code == kCmdPicture && command.intArgs.size() > 1 && (command.intArgs[1] & 0xF) == 0) {
            command.intArgs[1] &= ~kRangeBit;
        }
        // What would end or replace the process is no finding.
        if (command.intArgs.size() > 1 && ((code == kCmdFileOperation && command.intArgs[1] == kRestartOperation) ||
                                           (code == kCmdInternal && command.intArgs[1] == kInternalRestart))) {
            command.intArgs[1] = kInternalMapSetting;
        }
        list.push_back(std::move(command));
    }
    list.emplace_back();
    list.back().intArgs = {kEndMarker};

    EventInterpreter interpreter;
    interpreter.Reset(true);
    interpreter.Start(CommandListRef::Copy(list), 1, -1);
    ruvo_fuzz::RunCappedFrames(interpreter, 3);
    AbortDownload();
    Pictures.Clear(1);
    return 0;
}
