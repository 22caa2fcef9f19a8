/*
 * Holds the three game databases in memory and answers script reads and writes on them by type,
 * data (row) and item number. A type's ItemCodes map each item to a slot: codes 1000-1999 name a
 * slot in a row's Numbers and 2000-2999 one in its Strings, so item order and slot order can
 * differ. Definitions supply names and number defaults, and FitRow with ApplyItemDefaults keeps
 * new rows sized and initialised. Failed lookups report through ReportError and set
 * DbReadErrorCount. The variable database answers missing rows with defaults instead.
 */
#include "gamedata/database.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/report_error.h"
#include "gamedata/database_file.h"
#include "gamedata/database_save.h"
#include "platform/text/unicode.h"
#include "common/construction_order.h"

int32_t DbReadErrorCount = 0;

namespace {

constexpr const char* kErrorText = "<<ERROR>>";

// GetItemKind's code / 1000 gives 1 for codes in this range and 2 for string codes.
bool IsNumberCode(int32_t code) { return code >= 1000 && code <= 1999; }
bool IsStringCode(int32_t code) { return code >= 2000 && code <= 2999; }

// The number slot of a number item in a row; null when the row lacks it (a file whose codes
// name slots beyond the row's numbers).
const int32_t* NumberSlot(const DatabaseRow& row, int32_t code) {
    // Code 1003 names Numbers[3]. A code below 1000 wraps to a huge size_t and fails the bound,
    // giving null.
    const size_t slot = static_cast<size_t>(code - 1000);
    return slot < row.Numbers.size() ? &row.Numbers[slot] : nullptr;
}

const std::string* StringSlot(const DatabaseRow& row, int32_t code) {
    const size_t slot = static_cast<size_t>(code - 2000);
    return slot < row.Strings.size() ? &row.Strings[slot] : nullptr;
}

template <class T>
bool InRange(int32_t index, const std::vector<T>& list) {
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

// The default of a number item from the type's definition; 0 when there is none.
int32_t ItemDefault(const Database& db, int32_t type, int32_t item) {
    if (!InRange(type, db.Definitions)) return 0;
    const std::vector<int32_t>& defaults = db.Definitions[static_cast<size_t>(type)].ItemDefaults;
    return InRange(item, defaults) ? defaults[static_cast<size_t>(item)] : 0;
}

// Sets the number items of a new or reset row to the definition's defaults, where the
// definition has one.
void ApplyItemDefaults(const Database& db, int32_t type, DatabaseRow& row) {
    // type must already be a valid index into Types; each caller checks it.
    const DatabaseTypeData& data = db.Types[static_cast<size_t>(type)];
    for (size_t item = 0; item < data.ItemCodes.size(); ++item) {
        const int32_t code = data.ItemCodes[item];
        if (!IsNumberCode(code)) continue;
        const size_t slot = static_cast<size_t>(code - 1000);
        // The default is looked up by item index, not by slot: item 2 with code 1000 writes
        // ItemDefaults[2] into Numbers[0].
        if (slot < row.Numbers.size()) row.Numbers[slot] = ItemDefault(db, type, static_cast<int32_t>(item));
    }
}

// Sets rather than counts: the value only records that some error happened.
void SetErrorCount() { DbReadErrorCount = 1; }

}  // namespace

size_t DatabaseTypeData::NumberItemCount() const {
    return static_cast<size_t>(std::count_if(ItemCodes.begin(), ItemCodes.end(), IsNumberCode));
}

size_t DatabaseTypeData::StringItemCount() const {
    return static_cast<size_t>(std::count_if(ItemCodes.begin(), ItemCodes.end(), IsStringCode));
}

// Existing slots keep their values; added ones start at 0 or empty.
void DatabaseTypeData::FitRow(DatabaseRow& row) const {
    row.Numbers.resize(NumberItemCount(), 0);
    row.Strings.resize(StringItemCount());
}

Database::Database() {
    DatabaseFormatVersion = kDatabaseDefaultFormatVersion;
    DatabaseSaveMode = 0;
}

std::string Database::KindName() const {
    switch (Kind) {
        case kUserDb: return TranslateText(u"ユーザDB");
        case kVariableDb: return TranslateText(u"可変DB");
        case kSystemDb: return TranslateText(u"システムDB");
        default: return "Error DB";
    }
}

void Database::ReportMissingType(int32_t type) const {
    ReportError(true, FormatText(TranslateText(u"【%s】エラー：存在しないタイプ番号 %d を読みに行っています"), KindName(), type),
                EventLocationText(), "");
    SetErrorCount();
}

void Database::ReportMissingData(int32_t type, int32_t data) const {
    ReportError(true,
                FormatText(TranslateText(u"【%s】エラー：タイプ %d に存在しないデータ番号 %d を読みに行っています"), KindName(),
                           type, data),
                EventLocationText(), "");
    SetErrorCount();
}

void Database::ReportNoTypes() const {
    ReportError(true, TranslateText(u"【DBアクセスエラー】 対象のセーブデータ内に可変DBが存在しません！"),
                TranslateText(u"※Tips:「セーブデータへの書き込み」機能で無から作成したセーブデータには可変DBが保存されません"),
                EventLocationText());
    SetErrorCount();
}

int32_t Database::GetNumber(int32_t type, int32_t data, int32_t item) const {
    // A variable database with no types at all gets its own message.
    if (Kind == kVariableDb && Types.empty()) {
        ReportNoTypes();
        return 0;
    }
    if (!HasType(type)) {
        ReportMissingType(type);
        return 0;
    }
    const DatabaseTypeData& typeData = Types[static_cast<size_t>(type)];
    if (!InRange(data, typeData.Rows)) {
        // A missing row of the variable database is no error: the read gives the item's default
        // without a report.
        if (Kind != kVariableDb) {
            ReportMissingData(type, data);
        }
        return ItemDefault(*this, type, item);
    }
    if (!InRange(item, typeData.ItemCodes)) {
        ReportError(true, TranslateText(u"エラー：存在しない内容番号を読みに行っています"),
                    FormatText(TranslateText(u"【%s】タイプ %d データ番号%d 項目%d(Max%d種)"), KindName(), type, data, item,
                               typeData.ItemCodes.size()),
                    EventLocationText());
        SetErrorCount();
        return 0;
    }
    const int32_t code = typeData.ItemCodes[static_cast<size_t>(item)];
    // A string item read as a number gives 0 without a report.
    if (!IsNumberCode(code)) return 0;
    const int32_t* slot = NumberSlot(typeData.Rows[static_cast<size_t>(data)], code);
    return slot != nullptr ? *slot : 0;
}

void Database::GetString(std::string& out, int32_t type, int32_t data, int32_t item, std::u16string* outWide) const {
    // The error text stays in out on every failing branch except a missing variable-database row
    // of a string item, which reads as empty.
    out = kErrorText;
    if (Kind == kVariableDb && Types.empty()) {
        ReportNoTypes();
    } else if (!HasType(type)) {
        ReportMissingType(type);
    } else {
        const DatabaseTypeData& typeData = Types[static_cast<size_t>(type)];
        if (!InRange(data, typeData.Rows)) {
            if (Kind != kVariableDb) {
                ReportMissingData(type, data);
            } else if (InRange(item, typeData.ItemCodes) && IsStringCode(typeData.ItemCodes[static_cast<size_t>(item)])) {
                out.clear();
            }
        } else if (!InRange(item, typeData.ItemCodes)) {
            ReportError(true, TranslateText(u"エラー：存在しない内容番号を読みに行っています"),
                        FormatText(TranslateText(u"【%s】タイプ %d データ番号%d 項目%d(Max%d種)"), KindName(), type, data,
                                   item, typeData.ItemCodes.size()),
                        EventLocationText());
            SetErrorCount();
        } else {
            const int32_t code = typeData.ItemCodes[static_cast<size_t>(item)];
            if (IsStringCode(code)) {
                const std::string* slot = StringSlot(typeData.Rows[static_cast<size_t>(data)], code);
                if (slot != nullptr) out = *slot;
            }
        }
    }
    // The wide copy mirrors whatever out ended as, error text included.
    if (outWide != nullptr) *outWide = kit::Utf8ToUtf16(out);
}

bool Database::SetNumber(int32_t type, int32_t data, int32_t item, int32_t value) {
    int32_t* slot = GetNumberPtr(type, data, item);
    if (slot == nullptr) {
        // With no types in the variable database the write is reported and returns true; any other
        // bad address returns false without a report.
        if (Kind == kVariableDb && Types.empty()) {
            ReportNoTypes();
            return true;
        }
        return false;
    }
    *slot = value;
    return true;
}

bool Database::SetString(int32_t type, int32_t data, int32_t item, const std::string& text) {
    if (Kind == kVariableDb && Types.empty()) {
        ReportNoTypes();
        return true;
    }
    if (!HasType(type)) return false;
    DatabaseTypeData& typeData = Types[static_cast<size_t>(type)];
    if (!InRange(data, typeData.Rows) || !InRange(item, typeData.ItemCodes)) return false;
    const int32_t code = typeData.ItemCodes[static_cast<size_t>(item)];
    if (!IsStringCode(code)) return false;
    DatabaseRow& row = typeData.Rows[static_cast<size_t>(data)];
    const size_t slot = static_cast<size_t>(code - 2000);
    if (slot >= row.Strings.size()) return false;
    row.Strings[slot] = text;
    return true;
}

int32_t Database::GetDataCount(int32_t type) const {
    // A missing type gives -1, whereas GetItemCount gives 0.
    return HasType(type) ? static_cast<int32_t>(Types[static_cast<size_t>(type)].Rows.size()) : -1;
}

int32_t Database::GetItemCount(int32_t type) const {
    return HasType(type) ? static_cast<int32_t>(Types[static_cast<size_t>(type)].ItemCodes.size()) : 0;
}

int32_t Database::GetItemKind(int32_t type, int32_t item) const {
    if (!HasType(type)) return -1;
    const std::vector<int32_t>& codes = Types[static_cast<size_t>(type)].ItemCodes;
    return InRange(item, codes) ? codes[static_cast<size_t>(item)] / 1000 : -1;
}

int32_t* Database::GetNumberPtr(int32_t type, int32_t data, int32_t item) {
    if (!HasType(type)) return nullptr;
    DatabaseTypeData& typeData = Types[static_cast<size_t>(type)];
    if (!InRange(data, typeData.Rows) || !InRange(item, typeData.ItemCodes)) return nullptr;
    const int32_t code = typeData.ItemCodes[static_cast<size_t>(item)];
    if (!IsNumberCode(code)) return nullptr;
    return const_cast<int32_t*>(NumberSlot(typeData.Rows[static_cast<size_t>(data)], code));
}

void Database::SetDataCount(int32_t type, int32_t count) {
    if (!HasType(type)) {
        const std::string text =
            Types.empty()
                ? FormatText(TranslateText(u"このDBにタイプ%dは存在しません。そもそもDB情報そのものが見つかりません！\r\n ※「セーブデータへの書き込み」機能で新規作成されたデータにはDB情報は書き込まれません"),
                             type)
                : FormatText(TranslateText(u"このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい"), type);
        ReportError(true, text, EventLocationText(), "");
        return;
    }
    // A negative count is ignored without a report.
    if (count < 0) return;
    DatabaseTypeData& typeData = Types[static_cast<size_t>(type)];
    DatabaseTypeDef* def = HasDefinitions != 0 && InRange(type, Definitions) ? &Definitions[static_cast<size_t>(type)] : nullptr;
    const size_t oldCount = typeData.Rows.size();
    const size_t newCount = static_cast<size_t>(count);
    if (newCount > oldCount) {
        typeData.Rows.resize(newCount);
        // DataNames grows by the same number of entries as rows are added, counted from its own
        // length.
        if (def != nullptr) def->DataNames.resize(def->DataNames.size() + (newCount - oldCount));
    } else {
        typeData.Rows.resize(newCount);
        if (def != nullptr && def->DataNames.size() > newCount) def->DataNames.resize(newCount);
    }
    // All rows, old and new, are refitted to the current item counts; only the added rows then get
    // defaults.
    for (DatabaseRow& row : typeData.Rows) typeData.FitRow(row);
    for (size_t row = oldCount; row < newCount; ++row) ApplyItemDefaults(*this, type, typeData.Rows[row]);
}

void Database::GetTypeName(std::string& out, int32_t type) const {
    out = InRange(type, Definitions) ? Definitions[static_cast<size_t>(type)].Name : TranslateText(u"×NoData");
}

void Database::GetItemName(std::string& out, int32_t type, int32_t item) const {
    if (InRange(type, Definitions)) {
        const std::vector<std::string>& names = Definitions[static_cast<size_t>(type)].ItemNames;
        if (InRange(item, names)) {
            out = names[static_cast<size_t>(item)];
            return;
        }
    }
    out = TranslateText(u"×NoData");
}

void Database::GetDataName(std::string& out, int32_t type, int32_t data, int32_t depth) const {
    // depth bounds a chain of references between types and databases; past kMaxDataNameDepth the
    // name is ×LoopError.
    if (depth > kMaxDataNameDepth) {
        out = TranslateText(u"×LoopError");
        return;
    }
    if (!InRange(type, Definitions) || !InRange(data, Definitions[static_cast<size_t>(type)].DataNames)) {
        out = TranslateText(u"×NoData");
        return;
    }
    // A type that the values file lacks has no mode of its own; its definition names its rows.
    const int32_t mode = HasType(type) ? Types[static_cast<size_t>(type)].DataNameMode : 0;
    // Mode 0 uses the definition's own name list, mode 1 the row's first string (empty when
    // absent), mode 2 the type before the run, and 10000-39999 type mode % 10000 of another
    // database.
    if (mode == 0) {
        out = Definitions[static_cast<size_t>(type)].DataNames[static_cast<size_t>(data)];
        return;
    }
    if (mode == 1) {
        out.clear();
        const std::vector<DatabaseRow>& rows = Types[static_cast<size_t>(type)].Rows;
        if (InRange(data, rows) && !rows[static_cast<size_t>(data)].Strings.empty()) {
            out = rows[static_cast<size_t>(data)].Strings[0];
        }
        return;
    }
    if (mode == 2) {
        // The names of the nearest type before this run of mode-2 types.
        int32_t k = 1;
        while (type - k >= 0 && HasType(type - k) && Types[static_cast<size_t>(type - k)].DataNameMode == 2) ++k;
        const int32_t source = type - k;
        if (source < 0 || !InRange(data, Definitions[static_cast<size_t>(source)].DataNames)) {
            out = TranslateText(u"×NoData");
            return;
        }
        GetDataName(out, source, data, depth + 1);
        return;
    }
    const Database* target = nullptr;
    if (mode >= 10000 && mode <= 19999) {
        target = SystemDb;
    } else if (mode >= 20000 && mode <= 29999) {
        target = UserDb;
    } else if (mode >= 30000 && mode <= 39999) {
        target = VariableDb;
    } else {
        out.clear();
        return;
    }
    if (target == nullptr) {
        out.clear();
        return;
    }
    const int32_t t = mode % 10000;
    // A target type whose own mode equals this same code would refer back to itself, so it yields
    // ×NoData.
    if (!InRange(t, target->Definitions) || !InRange(data, target->Definitions[static_cast<size_t>(t)].DataNames) ||
        (target->HasType(t) && target->Types[static_cast<size_t>(t)].DataNameMode == mode)) {
        out = TranslateText(u"×NoData");
        return;
    }
    target->GetDataName(out, t, data, depth + 1);
}

void InitVariableDbData(int32_t type, int32_t data) {
    Database& db = VariableDatabase;
    if (type < 0 || static_cast<size_t>(type) >= db.Types.size()) {
        ReportError(true, FormatText(TranslateText(u"DB初期化:初期化しようとしたタイプ番号%dがありません"), type),
                    EventLocationText(), "");
        return;
    }
    if (data < 0) {
        ReportError(true, FormatText(TranslateText(u"DB初期化:初期化しようとしたデータ番号 %d はマイナスです"), data),
                    EventLocationText(), "");
        return;
    }
    std::vector<DatabaseRow>& rows = db.Types[static_cast<size_t>(type)].Rows;
    // A row beyond the end is left alone without a report.
    if (static_cast<size_t>(data) >= rows.size()) return;
    DatabaseRow& row = rows[static_cast<size_t>(data)];
    // Every number and string is cleared, then number items that have a definition default are
    // rewritten.
    std::fill(row.Numbers.begin(), row.Numbers.end(), 0);
    for (std::string& text : row.Strings) text.clear();
    ApplyItemDefaults(db, type, row);
}

bool InsertVariableDbRows(int32_t type, int32_t data, int32_t count) {
    Database& db = VariableDatabase;
    if (type < 0 || data < 0 || count < 0 || static_cast<size_t>(type) >= db.Types.size()) return false;
    DatabaseTypeData& typeData = db.Types[static_cast<size_t>(type)];
    // The limit counts the rows the type ends with, including those that growing to data adds.
    const int64_t rowsAfter = std::max<int64_t>(static_cast<int64_t>(typeData.Rows.size()), data) + count;
    if (rowsAfter > kMaxVariableDbRows) return false;
    // Grows to exactly data rows, so the insert position is then the end.
    if (static_cast<size_t>(data) >= typeData.Rows.size()) db.SetDataCount(type, data);
    DatabaseRow fresh;
    typeData.FitRow(fresh);
    ApplyItemDefaults(db, type, fresh);
    // Each inserted row is a copy of one fitted row that already holds the defaults.
    typeData.Rows.insert(typeData.Rows.begin() + data, static_cast<size_t>(count), fresh);
    return true;
}

bool RemoveVariableDbRows(int32_t type, int32_t data, int32_t count) {
    Database& db = VariableDatabase;
    if (type < 0 || data < 0 || count < 0 || static_cast<size_t>(type) >= db.Types.size()) return false;
    std::vector<DatabaseRow>& rows = db.Types[static_cast<size_t>(type)].Rows;
    if (static_cast<size_t>(data) >= rows.size()) return false;
    // A count reaching past the last row removes the rows up to the end.
    const size_t end = std::min(rows.size(), static_cast<size_t>(data) + static_cast<size_t>(count));
    rows.erase(rows.begin() + data, rows.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
}

// init_priority fixes when the three databases are constructed relative to the other globals that
// use the construction-order constants.
[[gnu::init_priority(kConstructSystemDatabase)]] Database SystemDatabase;
[[gnu::init_priority(kConstructUserDatabase)]] Database UserDatabase;
[[gnu::init_priority(kConstructVariableDatabase)]] Database VariableDatabase;
