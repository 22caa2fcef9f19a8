// The size caps of the data files: a file larger than its kind can be is refused as damaged
// before it is read, by DataBuffer::Load and by every reader through its own damage message; a
// file damaged inside an archive is reported as damaged there, naming the archive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_layer.h"
#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "catalog/ui_language.h"
#include "common/globals.h"
#include "common/process_exit.h"
#include "gamedata/common_event.h"
#include "gamedata/data_read_buffer.h"
#include "gamedata/database.h"
#include "gamedata/database_file.h"
#include "gamedata/game_info.h"
#include "gamedata/map_data.h"
#include "gamedata/tile_set.h"
#include "platform/files/game_folder.h"
#include "support/archive_writer.h"
#include "support/error_recorder.h"
#include "support/fake_message_box.h"
#include "support/sample_game_writer.h"
#include "support/scoped_game_folder.h"
#include "support/scratch_folder.h"
#include "support/reset_world.h"

namespace {

// Gives a file a new length without writing a byte: growing it makes a sparse file that takes
// no disk space.
void SetLength(const std::string& path, int64_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(bytes)), 0) << path;
    ::close(fd);
}

std::string TooLargeText(const std::string& path, int64_t size, int64_t cap) {
    return FormatText(
        TranslateText(u"ファイル %s は大きすぎます（%s バイト、上限 %s バイト）。破損しているか、別の種類のファイルです。"),
        path, std::to_string(size), std::to_string(cap));
}

TEST(DataBufferLoad, RefusesAFileAboveItsCapBeforeReadingIt) {
    ruvo_test::ScratchFolder folder;
    folder.Put("file.dat", "0123456789");
    const std::string path = folder / "file.dat";
    DataBuffer buffer;
    ASSERT_EQ(buffer.Load(path, 10), DataLoad::kLoaded);
    EXPECT_EQ(buffer.Size(), 10u);
    EXPECT_TRUE(buffer.DamageText().empty());

    EXPECT_EQ(buffer.Load(path, 9), DataLoad::kDamaged);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.DamageText(), TooLargeText(path, 10, 9));

    // 5 GB that would all be held in memory if the file were read whole.
    constexpr int64_t kFiveGb = int64_t{5} << 30;
    SetLength(path, kFiveGb);
    EXPECT_EQ(buffer.Load(path, gamedata::kMaxGameDatBytes), DataLoad::kDamaged);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.DamageText(), TooLargeText(path, kFiveGb, gamedata::kMaxGameDatBytes));

    EXPECT_EQ(buffer.Load(folder / "none.dat", 100), DataLoad::kMissing);
    EXPECT_TRUE(buffer.DamageText().empty());
}

// The sample game, one file of it grown one byte past its cap, read by that file's reader.
class ReaderSizeCaps : public ::testing::Test {
protected:
    void SetUp() override {
        ruvo_test::ResetWorld();
        UiLanguage = 0;
        ASSERT_TRUE(ruvo_test::WriteSampleGame(game_.Path()));
        kit::SetGameFolder(game_.Path());
        GameFolder = kit::GameFolder();
        DataFolderPath = kit::GameFolder() + DataFolderName;
        exitHook_ = SetProcessExitHook(&NoExit);
    }
    void TearDown() override {
        SetProcessExitHook(exitHook_);
        CloseArchiveLayer();
        ruvo_test::ResetWorld();
    }
    static void NoExit(int) {}

    // Every text the user was shown: the boxes, then the reported lines.
    std::string Shown() const {
        std::string all;
        for (const auto& box : boxes_.shown()) all += box.text + "\n";
        for (const auto& error : errors_.errors()) all += error.line1 + "\n" + error.line2 + "\n";
        return all;
    }

    ruvo_test::ScopedGameFolder restoreFolder_;
    ruvo_test::ScratchFolder game_;
    FakeMessageBox boxes_;
    kit::ScopedMessageBoxService boxService_{boxes_};
    ruvo_test::ScopedErrorRecorder errors_;
    ProcessExitHook exitHook_ = nullptr;
};

TEST_F(ReaderSizeCaps, EveryReaderRefusesAFileAboveItsCapAsDamaged) {
    struct Case {
        const char* file;  // below the data folder
        int64_t cap;
        std::function<bool()> read;  // true when the reader took the file
        const char* damage;          // a part of the reader's own damage message
        bool opensFromDataFolderPath = false;  // the reader opens the absolute path
    };
    const Case kCases[] = {
        {"BasicData/Game.dat", gamedata::kMaxGameDatBytes,
         [] { return CurrentGameInfo.Load(DataFolderName + "BasicData/Game.dat", true) == 1; },
         "基本情報データ Game.dat が破損しているか"},
        {"BasicData/CommonEvent.dat", gamedata::kMaxCommonEventBytes,
         [] { return LoadCommonEvents("BasicData/CommonEvent.dat"); }, "\"が破損しています。"},
        {"BasicData/DataBase.dat", gamedata::kMaxDatabaseBytes,
         [] {
             UserDatabase = Database();
             UserDatabase.Load("BasicData/DataBase");
             return !UserDatabase.Types.empty();
         },
         "データベースファイル\nBasicData/DataBase"},
        {"BasicData/DataBase.project", gamedata::kMaxDatabaseBytes,
         [] {
             UserDatabase = Database();
             UserDatabase.Load("BasicData/DataBase");
             return !UserDatabase.Definitions.empty();
         },
         "データベースファイル\nBasicData/DataBase"},
        {"BasicData/TileSetData.dat", gamedata::kMaxTileSetBytes,
         [] {
             TileSetList list;
             return list.Load("BasicData/TileSetData.dat");
         },
         "タイルセットデータの読み込みに失敗しました", true},
        {"MapData/Sample.mps", gamedata::kMaxMapBytes,
         [] {
             MapData map;
             return map.Load("MapData/Sample.mps");
         },
         "エラー：マップデータ MapData/Sample.mps が読み込めませんでした。", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const std::string relative = DataFolderName + c.file;
        const std::string original = game_.Read(relative);
        boxes_ = FakeMessageBox();
        errors_.Clear();
        ASSERT_TRUE(c.read()) << Shown();  // the file as written loads
        EXPECT_EQ(Shown(), "");

        SetLength(game_ / relative, c.cap + 1);
        EXPECT_FALSE(c.read());
        const std::string shown = Shown();
        EXPECT_NE(shown.find(c.damage), std::string::npos) << shown;
        const std::string opened = c.opensFromDataFolderPath ? DataFolderPath + c.file : relative;
        EXPECT_NE(shown.find(TooLargeText(opened, c.cap + 1, c.cap)), std::string::npos) << shown;
        EXPECT_EQ(std::filesystem::file_size(game_ / relative), static_cast<uintmax_t>(c.cap + 1));  // not renamed
        game_.Put(relative, original);
    }
}

TEST_F(ReaderSizeCaps, AGameDatAtItsCapStillLoads) {
    const std::string path = DataFolderName + "BasicData/Game.dat";
    SetLength(game_ / path, gamedata::kMaxGameDatBytes);
    EXPECT_EQ(CurrentGameInfo.Load(path, true), 1);
    EXPECT_EQ(CurrentGameInfo.GameTitle(), "Sample Game");
    EXPECT_EQ(Shown(), "");
}

TEST_F(ReaderSizeCaps, AScriptsCsvAboveItsCapIsReportedAsDamaged) {
    game_.Put("big.csv", "a,b\n");
    SetLength(game_ / "big.csv", gamedata::kMaxCsvBytes + 1);
    Database db;
    EXPECT_EQ(db.ImportCsv("big.csv", 0, 0, 1, true), 0);
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.errors()[0].line2, TooLargeText("big.csv", gamedata::kMaxCsvBytes + 1, gamedata::kMaxCsvBytes));
}

// A file whose code in the archive does not decode is damaged, not missing: the reader's damage
// message names the archive, and the plain file beside it is not read in its place.
TEST_F(ReaderSizeCaps, AFileDamagedInsideTheArchiveIsReportedAsDamagedNamingTheArchive) {
    const std::string original = game_.Read(DataFolderName + "BasicData/CommonEvent.dat");
    ruvo_test::ArchiveWriteOptions options;
    options.encrypted = false;
    options.compressTable = false;
    ruvo_test::ArchiveWriter writer(options);
    ASSERT_TRUE(writer.AddFile("BasicData/CommonEvent.dat", original, ruvo_test::ArchiveCoding::kLz));
    std::vector<uint8_t> archive = writer.Build();
    SetUseDXArchiveFlag(true);
    SetDXArchiveExtension("ruvo");

    ASSERT_TRUE(ruvo_test::WriteBytesToFile(game_ / "Data.ruvo", archive));
    ASSERT_TRUE(LoadCommonEvents("BasicData/CommonEvent.dat")) << Shown();

    // The only file's LZ code starts the data area: its key code (head byte 8) becomes the first
    // byte of the code, a plain byte, which now reads as a reference before the first byte.
    constexpr size_t kKeyCodeAt = 64 + 8;
    archive[kKeyCodeAt] = archive[kKeyCodeAt + 1];
    CloseArchiveLayer();
    SetUseDXArchiveFlag(true);
    SetDXArchiveExtension("ruvo");
    ASSERT_TRUE(ruvo_test::WriteBytesToFile(game_ / "Data.ruvo", archive));
    EXPECT_FALSE(LoadCommonEvents("BasicData/CommonEvent.dat"));
    const std::string path = DataFolderName + "BasicData/CommonEvent.dat";
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text,
              FormatText(TranslateText(u"コモンイベントファイル \"%s\"が破損しています。"), path) + "\r\n\r\n" +
                  FormatText(TranslateText(u"アーカイブ %s の中のファイル %s が破損しています。"), "Data.ruvo", path));
}

}  // namespace
