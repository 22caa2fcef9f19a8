// Feeds bytes to the database readers: a .dat and its .project, the save section, and the CSV
// parser, then reads every cell and name of what was loaded. Input: byte 0 selects the extra
// readers (bit 0 the save section, bit 1 the CSV parser, bit 2 the UTF-8 flag of legacy text),
// bytes 1-2 the length of the .dat (little-endian), then the .dat and the .project.
#include <algorithm>
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/process_exit.h"
#include "common/report_error.h"
#include "gamedata/data_file_header.h"
#include "gamedata/data_read_buffer.h"
#include "gamedata/database.h"
#include "gamedata/database_csv.h"
#include "gamedata/database_file.h"
#include "platform/system/message_box.h"
#include "gamedata/save_buffer.h"

namespace {


// Reads the cells and names of the first types, rows and items (and one past each end), as the
// interpreter and the name index would; the bound keeps one input fast.
void ReadEverything(Database& db) {
    constexpr int32_t kMaxEach = 12;
    db.SystemDb = &db;
    db.UserDb = &db;
    db.VariableDb = &db;
    std::string text;
    const int32_t typeCount = std::min(static_cast<int32_t>(std::max(db.Types.size(), db.Definitions.size())), kMaxEach);
    for (int32_t type = -1; type <= typeCount; ++type) {
        db.GetTypeName(text, type);
        const int32_t rows = std::min(db.GetDataCount(type), kMaxEach);
        const int32_t items = std::min(db.GetItemCount(type), kMaxEach);
        for (int32_t data = -1; data <= rows; ++data) {
            db.GetDataName(text, type, data, 0);
            for (int32_t item = -1; item <= items; ++item) {
                db.GetNumber(type, data, item);
                db.GetString(text, type, data, item);
                db.GetItemName(text, type, item);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ruvo_fuzz::InstallQuietServices();
    if (size < 3) return 0;
    const uint8_t flags = data[0];
    const size_t datLength = std::min<size_t>(size - 3, static_cast<size_t>(data[1] | (data[2] << 8)));
    const std::vector<uint8_t> dat(data + 3, data + 3 + datLength);
    std::vector<uint8_t> project(data + 3 + datLength, data + size);

    Database db;
    db.Kind = flags >> 6;
    DataReadBuffer.Assign(dat);
    gamedata::ProjectKey key;
    if (gamedata::ReadDatabaseValues(db, "BasicData/Fuzz", "fuzz-input-that-is-no-file.dat", key)) {
        gamedata::DescrambleProjectFile(project, key);
        DataReadBuffer.Assign(project);
        gamedata::ReadDatabaseDefinitions(db);
    }
    DataReadBuffer.Assign({});
    ReadEverything(db);

    if ((flags & 1) != 0) {
        SaveStringsUtf8 = (flags & 4) != 0;
        SaveReadError = 0;
        SaveBuffer::AssignForReading(project);
        Database saved;
        saved.ReadSave(true);
        SaveBuffer::Release();
        ReadEverything(saved);
    }
    if ((flags & 2) != 0) {
        const std::string_view text(reinterpret_cast<const char*>(project.data()), project.size());
        gamedata::ParseDatabaseCsv(db, text, 0, 0, 1000, true);
        if (!db.Types.empty()) db.SetDataCount(0, std::min(db.GetDataCount(0) + 2, 200));
    }
    return 0;
}
