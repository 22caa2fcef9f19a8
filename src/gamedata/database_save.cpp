/*
 * Writes and reads the variable database's section of a save body through SaveBuffer, sharing the
 * type-record reader with the values file by way of SaveRecordSource. ReadSave reads the saved
 * type records, then reloads the definitions from the game's CDataBase.project with the variant
 * and seed kept by LoadDatabases, which must have run first. It then brings an older save up to
 * the current layout: missing types come from a fresh load of the game's data, and types with
 * fewer items than VariableDbItemKinds are widened through SetItemLayout.
 */
#include "gamedata/database_save.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "common/text_markers.h"
#include "gamedata/data_read_buffer.h"
#include "gamedata/database.h"
#include "gamedata/database_file.h"
#include "gamedata/database_records.h"
#include "gamedata/save_buffer.h"

int DatabaseSaveMode = 0;

namespace {

// Bodies before this version hold their texts' markers in the old two-byte form.
constexpr int16_t kCurrentMarkersVersion = 125;

// The save buffer seen as a source of type records: a read that fails sets SaveReadError and
// every later read gives 0 or "".
class SaveRecordSource {
public:
    // Once a read has failed, nothing more is taken from the buffer and 0 is returned, so no later
    // field is read from a misplaced position.
    int32_t I32() {
        int32_t value = 0;
        if (!failed_ && !SaveBuffer::ReadI32(value)) failed_ = true;
        return value;
    }
    std::string String() {
        std::string text;
        if (!failed_ && !SaveBuffer::ReadString32(text)) failed_ = true;
        // Texts from bodies older than version 125 are converted to the current marker form,
        // including the empty text of a failed read.
        if (SaveBodyVersion < kCurrentMarkersVersion) text = UpgradeTextMarkers(text);
        return text;
    }
    // The end is the smaller of SaveBuffer::size and the bytes held. Dividing instead of
    // multiplying cannot overflow: count 3 of 8 bytes each with 20 bytes left fails, since 20 / 8
    // = 2. A minBytesEach of 0 accepts any count that is not negative.
    bool CheckCount(int64_t count, size_t minBytesEach) {
        const int64_t end = std::min<int64_t>(SaveBuffer::size, static_cast<int64_t>(SaveBuffer::data.size()));
        const int64_t remaining = std::max<int64_t>(end - SaveBuffer::position, 0);
        if (failed_ || count < 0 || (minBytesEach > 0 && count > remaining / static_cast<int64_t>(minBytesEach))) {
            Fail();
            return false;
        }
        return true;
    }
    void Fail() {
        failed_ = true;
        SaveReadError = 1;
    }
    bool Failed() const { return failed_; }

private:
    bool failed_ = false;
};

// Clears the save-mode flag however the section reader ends.
struct SaveModeScope {
    SaveModeScope() { DatabaseSaveMode = 1; }
    ~SaveModeScope() { DatabaseSaveMode = 0; }
};

}  // namespace

// Always returns true. Each row is padded in place to its type's N numbers and S strings before
// writing, so the reader can size every row from the item codes. Values beyond N or S are not
// written.
bool Database::WriteSave() {
    SaveModeScope saveMode;
    SaveBuffer::WriteU8(kDatabaseSaveMarker);
    SaveBuffer::WriteI32(static_cast<int32_t>(Types.size()));
    for (DatabaseTypeData& type : Types) {
        // Every type is written in the -2 form, so ReadTypeRecord always finds a DataNameMode
        // after it.
        type.FormMarker = -2;
        SaveBuffer::WriteI32(type.FormMarker);
        SaveBuffer::WriteI32(type.DataNameMode);
        SaveBuffer::WriteI32(static_cast<int32_t>(type.ItemCodes.size()));
        for (int32_t code : type.ItemCodes) SaveBuffer::WriteI32(code);
        SaveBuffer::WriteI32(static_cast<int32_t>(type.Rows.size()));
        const size_t numberCount = type.NumberItemCount();
        const size_t stringCount = type.StringItemCount();
        for (DatabaseRow& row : type.Rows) {
            if (row.Numbers.size() < numberCount) row.Numbers.resize(numberCount, 0);
            if (row.Strings.size() < stringCount) row.Strings.resize(stringCount);
            for (size_t i = 0; i < numberCount; ++i) SaveBuffer::WriteI32(row.Numbers[i]);
            for (size_t i = 0; i < stringCount; ++i) SaveBuffer::WriteString32(row.Strings[i]);
        }
    }
    return true;
}

void Database::ReadSave(bool reportMissing) {
    {
        SaveModeScope saveMode;
        uint8_t marker = 0;
        int32_t typeCount = 0;
        // A section whose marker or type count cannot be read leaves the database as it was. The
        // marker's value is not compared.
        if (!SaveBuffer::ReadU8(marker) || !SaveBuffer::ReadI32(typeCount)) return;
        if (reportMissing && typeCount < 1) {
            ReportError(true,
                        TranslateText(u"セーブデータにDB情報が存在しません！\r\n ※「セーブデータへの書き込み」機能で新規作成されたデータにはDB情報は書き込まれません"),
                        EventLocationText(), "");
            return;
        }
        SaveRecordSource in;
        // Each type needs at least 8 bytes, so 1000 types with 100 bytes left fail. This early
        // return and the one after a damaged record also skip the definitions reload below.
        if (!in.CheckCount(typeCount, gamedata::kMinTypeRecordBytes)) return;
        Types.resize(static_cast<size_t>(typeCount));
        int64_t rowsWithoutBytes = gamedata::kMaxRowsWithoutBytes;
        for (DatabaseTypeData& type : Types) {
            if (!gamedata::ReadTypeRecord(in, type, rowsWithoutBytes, gamedata::kMinSaveStringBytes)) return;
        }
    }

    // The definitions come from the game's current data, as the variable database was loaded.
    const std::string projectPath = DataFolderName + BasicDataFolderName + "CDataBase.project";
    // A .project that cannot be read ends the program here; a damaged one stops the repair below.
    if (!gamedata::LoadDatabaseFile(projectPath, BasicDataFolderName + "CDataBase")) return;
    gamedata::DescrambleProjectFile(DataReadBuffer.MutableBytes(),
                                    gamedata::ProjectKey{DatabaseFileVariant, VariableDbProjectSeed});
    gamedata::ReadDatabaseDefinitions(*this);
    DataReadBuffer.Assign({});

    // A save made with older game data gets the types and items the data has now. A type the
    // save lacks takes its rows and values from the game's data.
    if (Types.empty()) return;
    // Example: a save with 5 types while the data defines 7 keeps its own types 0-4 and takes
    // types 5 and 6, rows included, from a separate load of the game's data. SetTypeCount only
    // resizes Definitions when HasDefinitions is set.
    if (Types.size() < Definitions.size()) {
        const size_t savedTypes = Types.size();
        Database data;
        data.Kind = kVariableDb;
        data.Load(BasicDataFolderName + "CDataBase");
        SetTypeCount(static_cast<int32_t>(Definitions.size()));
        for (size_t type = savedTypes; type < Types.size() && type < data.Types.size(); ++type) {
            Types[type] = std::move(data.Types[type]);
        }
    }
    // Only types present in the definitions, the saved types and the snapshot are checked. A type
    // that already has at least the snapshot's item count is left as saved.
    const size_t repairCount = std::min({Definitions.size(), Types.size(), VariableDbItemKinds.size()});
    for (size_t type = 0; type < repairCount; ++type) {
        const std::vector<int32_t>& kinds = VariableDbItemKinds[type];
        if (Types[type].ItemCodes.size() >= kinds.size()) continue;
        const std::vector<int32_t> noDefaults;
        SetItemLayout(static_cast<int32_t>(type), kinds, static_cast<int32_t>(kinds.size()),
                      type < VariableDbItemDefaults.size() ? VariableDbItemDefaults[type] : noDefaults);
    }
}

void Database::SetTypeCount(int32_t n) {
    // A negative count empties the database.
    if (n < 0) n = 0;
    Types.resize(static_cast<size_t>(n));
    if (HasDefinitions != 0) Definitions.resize(static_cast<size_t>(n));
}

// Item codes are renumbered in kind order, so kinds {1, 2, 1} give codes 1000, 2000 and 1001.
// Items past the end of kinds count as kind 0 and get code 0. A negative count or a missing type
// changes nothing.
void Database::SetItemLayout(int32_t type, const std::vector<int32_t>& kinds, int32_t count,
                             const std::vector<int32_t>& defaults) {
    if (!HasType(type) || count < 0) return;
    DatabaseTypeData& data = Types[static_cast<size_t>(type)];
    const size_t newCount = static_cast<size_t>(count);
    const size_t oldCount = data.ItemCodes.size();
    data.ItemCodes.resize(newCount);
    if (static_cast<size_t>(type) < Definitions.size()) {
        DatabaseTypeDef& def = Definitions[static_cast<size_t>(type)];
        def.ItemNames.resize(newCount);
        def.ItemSelectionTexts.resize(newCount);
        def.ItemSelectionValues.resize(newCount);
        def.ItemSpecialTexts.resize(newCount);
        def.ItemDefaults.resize(newCount);
    }
    const auto kindOf = [&kinds](size_t item) { return item < kinds.size() ? kinds[item] : 0; };
    int32_t numbers = 0;
    int32_t strings = 0;
    for (size_t item = 0; item < newCount; ++item) {
        const int32_t kind = kindOf(item);
        if (kind == 1) {
            data.ItemCodes[item] = 1000 + numbers++;
        } else if (kind == 2) {
            data.ItemCodes[item] = 2000 + strings++;
        } else {
            data.ItemCodes[item] = kind * 1000;  // an item of neither kind stays one
        }
    }
    // Only items from the old count onward add values to each row: numbers take their defaults (0
    // when there are none), and strings start empty. Values of earlier items stay where they were.
    for (DatabaseRow& row : data.Rows) {
        for (size_t item = oldCount; item < newCount; ++item) {
            if (kindOf(item) == 1) {
                row.Numbers.push_back(item < defaults.size() ? defaults[item] : 0);
            } else if (kindOf(item) == 2) {
                row.Strings.emplace_back();
            }
        }
    }
}
