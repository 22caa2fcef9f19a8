#include "gamedata/database_file.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/platform_rand.h"
#include "gamedata/data_file_header.h"
#include "gamedata/data_read_buffer.h"
#include "gamedata/database_records.h"
#include "platform/system/message_box.h"
#include "common/process_exit.h"

int32_t DatabaseFormatVersion = kDatabaseDefaultFormatVersion;
int32_t DatabaseFileVariant = 0;
uint8_t VariableDbProjectSeed = 0;

namespace {

constexpr uint8_t kOldestFormatVersion = 0xC0;  // its .project records end after the memo
constexpr uint8_t kNewestFormatVersion = 0xC3;

bool IsFormatVersion(uint8_t b) { return b >= kOldestFormatVersion && b <= kNewestFormatVersion; }

// `why`: a line that says what was found, or empty.
void ShowDamagedBox(std::string_view stem, std::string_view why = {}) {
    std::string text =
        FormatText(TranslateText(u"データベースファイル\n%sが\n破損しているか、バージョンが古い可能性があります。"), stem);
    if (!why.empty()) text += "\r\n\r\n" + std::string(why);
    kit::ShowMessageBox(text, "MsgBox");
}

// Reads `count` strings into list, which is sized to hold them; false when the count is
// damaged or the strings run past the end.
bool ReadStrings(DataBuffer& in, std::vector<std::string>& list) {
    const int32_t count = in.I32();
    if (!in.CheckCount(count, gamedata::kMinStringBytes)) return false;
    list.resize(static_cast<size_t>(count));
    for (std::string& text : list) text = in.String();
    return !in.Failed();
}

// A counted list of strings stored from the first entry of list, which grows to hold them all.
bool ReadStringsOver(DataBuffer& in, std::vector<std::string>& list) {
    const int32_t count = in.I32();
    if (!in.CheckCount(count, gamedata::kMinStringBytes)) return false;
    if (list.size() < static_cast<size_t>(count)) list.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) list[static_cast<size_t>(i)] = in.String();
    return !in.Failed();
}

bool ReadDefinition(DataBuffer& in, DatabaseTypeDef& def) {
    def.Name = in.String();
    if (!ReadStrings(in, def.ItemNames) || !ReadStrings(in, def.DataNames)) return false;
    def.Memo = in.String();
    const size_t itemCount = def.ItemNames.size();
    def.ItemSpecialTexts.assign(itemCount, std::string());
    def.ItemSelectionTexts.assign(itemCount, {});
    def.ItemSelectionValues.assign(itemCount, {});
    def.ItemDefaults.assign(itemCount, 0);
    if (DatabaseFormatVersion == kOldestFormatVersion) return !in.Failed();

    // Lists of fixed length (the special kinds, the selection lists, one per item) take what fits
    // and skip the surplus; the others grow to the file's count.
    const int32_t kindCount = in.I32();
    if (!in.CheckCount(kindCount, 1)) return false;
    const std::span<const uint8_t> kinds = in.Take(static_cast<size_t>(kindCount));
    std::copy_n(kinds.begin(), std::min(kinds.size(), def.ItemSpecialKinds.size()), def.ItemSpecialKinds.begin());

    if (!ReadStringsOver(in, def.ItemSpecialTexts)) return false;

    const int32_t textGroups = in.I32();
    if (!in.CheckCount(textGroups, 4)) return false;
    for (int32_t group = 0; group < textGroups; ++group) {
        std::vector<std::string> texts;
        if (!ReadStrings(in, texts)) return false;
        if (static_cast<size_t>(group) < itemCount) def.ItemSelectionTexts[static_cast<size_t>(group)] = std::move(texts);
    }

    const int32_t valueGroups = in.I32();
    if (!in.CheckCount(valueGroups, 4)) return false;
    for (int32_t group = 0; group < valueGroups; ++group) {
        const int32_t count = in.I32();
        if (!in.CheckCount(count, 4)) return false;
        std::vector<int32_t> values(static_cast<size_t>(count));
        for (int32_t& value : values) value = in.I32();
        if (static_cast<size_t>(group) < itemCount) def.ItemSelectionValues[static_cast<size_t>(group)] = std::move(values);
    }

    const int32_t defaultCount = in.I32();
    if (!in.CheckCount(defaultCount, 4)) return false;
    if (def.ItemDefaults.size() < static_cast<size_t>(defaultCount)) def.ItemDefaults.resize(static_cast<size_t>(defaultCount));
    for (int32_t i = 0; i < defaultCount; ++i) def.ItemDefaults[static_cast<size_t>(i)] = in.I32();
    return !in.Failed();
}

}  // namespace

namespace gamedata {

bool LoadDatabaseFile(const std::string& path, std::string_view stem) {
    ReportPathTooLong(path.c_str());
    const DataLoad loaded = DataReadBuffer.Load(path, kMaxDatabaseBytes);
    if (loaded == DataLoad::kLoaded) return true;
    if (loaded == DataLoad::kDamaged) {
        // Damaged like a file whose contents are: the database stays as it is and the game goes on.
        ShowDamagedBox(stem, DataReadBuffer.DamageText());
        return false;
    }
    kit::ShowMessageBox(
        FormatText(TranslateText(u"データベースファイル読み込みに失敗、強制終了します。\n\r\n\r%s\r\nのファイルがあるか確認してください"),
                   path),
        TranslateText(u"読み込みエラー"));
    EndProcess(1);
    return false;
}

void DescrambleProjectFile(std::span<uint8_t> bytes, const ProjectKey& key) {
    const bool encrypted = key.variant == static_cast<int32_t>(DataFileVariant::kEncrypted);
    const bool counted = key.variant == static_cast<int32_t>(DataFileVariant::kCounted);
    if (!encrypted && !(counted && key.seed != 0)) return;
    // The counted form takes its seed byte as a signed char, so 0x85 seeds with 2^32 - 123.
    const uint32_t seed = encrypted ? key.seed : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(key.seed)));
    PlatformSrand(seed);
    for (uint8_t& b : bytes) b ^= static_cast<uint8_t>(PlatformRand() & 0xFF);
}

bool ReadDatabaseValues(Database& db, std::string_view stem, std::string_view fileName, ProjectKey& key) {
    DataBuffer& in = DataReadBuffer;
    const DataFileUnwrap unwrap = UnwrapDataFile(in, DataFileLayout::kStandard, 'M', fileName);
    DatabaseFormatVersion = kOldestFormatVersion;
    if (!unwrap.ok) {
        // A protected file this player cannot read was reported already; a header or preamble
        // cut short is damage like a bad trailer.
        if (unwrap.error == DataFileError::kDamaged) ShowDamagedBox(stem);
        return false;
    }
    const uint8_t version = in.Byte();
    if (in.Failed()) {
        ShowDamagedBox(stem);  // nothing after the header: cut short like a shorter file
        return false;
    }
    if (!IsFormatVersion(version)) return false;
    DatabaseFormatVersion = version;

    const int32_t typeCount = in.I32();
    if (in.CheckCount(typeCount, kMinTypeRecordBytes)) {
        db.Types.resize(static_cast<size_t>(typeCount));
        int64_t rowsWithoutBytes = kMaxRowsWithoutBytes;
        for (DatabaseTypeData& type : db.Types) {
            if (!ReadTypeRecord(in, type, rowsWithoutBytes, kMinStringBytes)) break;
        }
    }
    const uint8_t trailer = in.Byte();
    if (in.Failed() || !IsFormatVersion(trailer)) {
        ShowDamagedBox(stem);
        return false;
    }

    const std::span<uint8_t> bytes = in.MutableBytes();
    const std::optional<DataFileHeader> header = DataFileHeader::FromFile(bytes);
    if (!header) return false;
    const auto seeds = header->Seeds(DataFileLayout::kStandard);
    const bool seeded = seeds[0] != 0 || seeds[1] != 0 || seeds[2] != 0;
    if (seeded && unwrap.variant != DataFileVariant::kEncrypted) {
        uint8_t expectedSum = header->bytes[2];
        if (!DescrambleDataFile(bytes, static_cast<int32_t>(kDataFileHeaderBytes), static_cast<int32_t>(in.Position()),
                                {}, 1, &expectedSum, 0, fileName)) {
            return false;
        }
    }

    key = ProjectKey{};
    key.variant = static_cast<int32_t>(unwrap.variant);
    // The seed of the .project lies in the protected preamble: the first of the counted bytes,
    // or the byte at offset 20 of the decrypted block.
    const size_t seedOffset = unwrap.variant == DataFileVariant::kEncrypted ? kEncryptedRegionOffset
                                                                            : kCountedCountOffset + 4;
    if (unwrap.variant != DataFileVariant::kPlainOrScrambled && seedOffset < bytes.size()) key.seed = bytes[seedOffset];
    return true;
}

void ReadDatabaseDefinitions(Database& db) {
    DataBuffer& in = DataReadBuffer;
    db.Definitions.clear();
    int32_t count = in.I32();
    if (count < 0) count = 0;
    // Not sized ahead from the count: a file that ends early keeps the definitions read in full.
    // Each definition takes at least 18 bytes (two strings, two counts), so the loop ends with
    // the bytes whatever the count says.
    for (int32_t i = 0; i < count && !in.Failed(); ++i) {
        DatabaseTypeDef def;
        if (!ReadDefinition(in, def)) break;
        db.Definitions.push_back(std::move(def));
    }
}

}  // namespace gamedata

void Database::Load(std::string_view stem) {
    const std::string datPath = DataFolderName + std::string(stem) + ".dat";
    if (!gamedata::LoadDatabaseFile(datPath, stem)) return;
    gamedata::ProjectKey key;
    const bool readProject = gamedata::ReadDatabaseValues(*this, stem, datPath, key);
    DataReadBuffer.Assign({});
    if (!readProject) return;

    if (!gamedata::LoadDatabaseFile(DataFolderName + std::string(stem) + ".project", stem)) return;
    gamedata::DescrambleProjectFile(DataReadBuffer.MutableBytes(), key);
    gamedata::ReadDatabaseDefinitions(*this);
    DataReadBuffer.Assign({});
    if (key.variant != 0) {
        ProjectSeed = key.seed;
        DatabaseFileVariant = key.variant;
    }
}

void LoadDatabases(bool skipVariableDb) {
    SystemDatabase = Database();
    UserDatabase = Database();
    UserDatabase.Kind = Database::kUserDb;
    SystemDatabase.Kind = Database::kSystemDb;
    SystemDatabase.Load(BasicDataFolderName + "SysDataBase");
    UserDatabase.Load(BasicDataFolderName + "DataBase");
    // Spare rows for the sounds that scripts play by file name (background music, background
    // sounds, sound effects).
    for (int32_t type = 1; type <= 3; ++type) SystemDatabase.SetDataCount(type, SystemDatabase.GetDataCount(type) + 10);
    if (!skipVariableDb) {
        VariableDatabase = Database();
        VariableDatabase.Kind = Database::kVariableDb;
        VariableDatabase.Load(BasicDataFolderName + "CDataBase");
    }

    const Database& db = VariableDatabase;
    VariableDbProjectSeed = db.ProjectSeed;
    VariableDbItemKinds.assign(db.Types.size(), {});
    VariableDbItemDefaults.assign(db.Types.size(), {});
    VariableDbRowCounts.clear();
    for (size_t type = 0; type < db.Types.size(); ++type) {
        const DatabaseTypeData& data = db.Types[type];
        VariableDbRowCounts.push_back(static_cast<int32_t>(data.Rows.size()));
        const std::vector<int32_t> noDefaults;
        const std::vector<int32_t>& defaults = type < db.Definitions.size() ? db.Definitions[type].ItemDefaults : noDefaults;
        for (size_t item = 0; item < data.ItemCodes.size(); ++item) {
            VariableDbItemKinds[type].push_back(data.ItemCodes[item] / 1000);
            VariableDbItemDefaults[type].push_back(item < defaults.size() ? defaults[item] : 0);
        }
    }
}

void BuildDatabaseNameIndex() {
    Database* const databases[3] = {&VariableDatabase, &SystemDatabase, &UserDatabase};
    for (Database* db : databases) {
        db->SystemDb = &SystemDatabase;
        db->UserDb = &UserDatabase;
        db->VariableDb = &VariableDatabase;
    }
    std::string name;
    for (size_t index = 0; index < 3; ++index) {
        const Database& db = *databases[index];
        DatabaseNames& names = DatabaseNameIndex[index];
        const int32_t typeCount = static_cast<int32_t>(db.Types.size());
        names.types.clear();
        names.dataNames.assign(static_cast<size_t>(typeCount), {});
        names.itemNames.assign(static_cast<size_t>(typeCount), {});
        // From the last number to the first, so that among equal names the lowest number wins.
        for (int32_t type = typeCount - 1; type >= 0; --type) {
            db.GetTypeName(name, type);
            names.types[name] = type;
            auto& dataNames = names.dataNames[static_cast<size_t>(type)];
            for (int32_t data = db.GetDataCount(type) - 1; data >= 0; --data) {
                db.GetDataName(name, type, data, 0);
                dataNames[name] = data;
            }
            auto& itemNames = names.itemNames[static_cast<size_t>(type)];
            for (int32_t item = db.GetItemCount(type) - 1; item >= 0; --item) {
                db.GetItemName(name, type, item);
                itemNames[name] = item;
            }
        }
    }
}

void ShiftDatabaseNameIndex(int32_t databaseIndex, int32_t type, int32_t position, int32_t count) {
    if (databaseIndex < 0 || databaseIndex >= static_cast<int32_t>(DatabaseNameIndex.size()) || count == 0) return;
    auto& maps = DatabaseNameIndex[static_cast<size_t>(databaseIndex)].dataNames;
    if (type < 0 || static_cast<size_t>(type) >= maps.size()) return;
    const int64_t removedEnd = static_cast<int64_t>(position) - count;  // one past the last removed row
    for (auto& entry : maps[static_cast<size_t>(type)]) {
        int32_t& number = entry.second;
        if (number < position) continue;
        if (count > 0) {
            number += count;
        } else if (number < removedEnd) {
            number = -1;
        } else {
            number += count;
        }
    }
}
