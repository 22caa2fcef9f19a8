// Database commands: 250 reads and writes single cells of the three databases and answers
// names and counts; 251 moves rows between a database type and a CSV file; 252 inserts, removes
// and copies rows of the variable database, keeping its data-name index in step. The prepared
// cell codes of the speed-up pass run here too (RunFastDatabaseCell).
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/paths.h"
#include "common/report_error.h"
#include "common/text_limit.h"
#include "common/text_markers.h"
#include "display/text_expand.h"
#include "gamedata/database.h"
#include "gamedata/database_file.h"
#include "interpreter/event_arithmetic.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/prepared_operand.h"
#include "interpreter/script_paths.h"
#include "state/variable_access.h"
#include "state/variable_store.h"

namespace {

// These are the option bits asking for a type, data or item number to be looked up by the name in
// string argument 1, 2 or 3.
constexpr int32_t kByTypeName = 0x10000;
constexpr int32_t kByDataName = 0x20000;
constexpr int32_t kByItemName = 0x40000;

// The database of the option word's bits 8-11: 0 variable, 1 system, 2 user; null for others.
Database* SelectedDatabase(int32_t selection) {
    switch (selection) {
        case 0: return &VariableDatabase;
        case 1: return &SystemDatabase;
        case 2: return &UserDatabase;
        default: return nullptr;
    }
}

// The first cell number of a selected database.
int32_t CellBase(int32_t selection) {
    // Any selection other than 0 and 1 gets the user database's base.
    return selection == 0 ? 1100000000 : selection == 1 ? 1300000000 : 1000000000;
}

// base + type x 1,000,000 + data x 100 + item, wrapping in 32 bits as the event's numbers do.
int32_t CellNumber(int32_t base, int32_t type, int32_t data, int32_t item) {
    using namespace event_math;
    // For example, base 1100000000 with type 2, data 3 and item 4 gives 1102000304.
    return WrapAdd(WrapAdd(WrapAdd(base, WrapMul(type, 1000000)), WrapMul(data, 100)), item);
}

// calc(a, b) of the database commands: set, add, subtract, multiply, divide, remainder, larger,
// smaller; a divisor of 0 counts as 1. Other calculations give nothing.
std::optional<int32_t> Calculate(int32_t calc, int32_t a, int32_t b) {
    using namespace event_math;
    switch (calc) {
        case 0: return b;
        case 1: return WrapAdd(a, b);
        case 2: return WrapSub(a, b);
        case 3: return WrapMul(a, b);
        // A divisor of 0 makes division return a, and remainder Mod(a, 1).
        case 4: return Div(a, b == 0 ? 1 : b);
        case 5: return Mod(a, b == 0 ? 1 : b);
        case 6: return std::max(a, b);
        case 7: return std::min(a, b);
        default: return std::nullopt;
    }
}

void Report(const std::string& line1, const std::string& line2, const std::string& line3) {
    ReportError(true, line1, line2, line3);
}

// The name lookups of bits 16, 17 and (withItem) 18 in the name index of the selected database.
// False after the report of a name that is not found; a database without an index finds none.
bool LookUpNames(const EventInterpreter& interpreter, int32_t option, int32_t selection, bool withItem, int32_t& type,
                 int32_t& data, int32_t* item) {
    // A selection outside DatabaseNameIndex gives no index, so every lookup fails and is reported.
    const DatabaseNames* index =
        selection >= 0 && static_cast<size_t>(selection) < DatabaseNameIndex.size() ? &DatabaseNameIndex[static_cast<size_t>(selection)] : nullptr;
    // The type is resolved first, because data and item names are only searched within that type,
    // whether it came from a name or from a number.
    if ((option & kByTypeName) != 0) {
        const std::string& name = interpreter.StringArg(1);
        const auto found = index != nullptr ? index->types.find(name) : std::map<std::string, int32_t>::const_iterator{};
        if (index == nullptr || found == index->types.end()) {
            Report(TranslateText(u"【DB操作】 以下のタイプ名は存在しません"), name, EventLocationText());
            return false;
        }
        type = found->second;
    }
    using NameMaps = std::vector<std::map<std::string, int32_t>>;
    // The member pointer chooses dataNames or itemNames. A type outside the index's list finds
    // nothing.
    const auto inType = [&](const NameMaps DatabaseNames::*maps, const std::string& name, int32_t& out) {
        if (index == nullptr || type < 0 || static_cast<size_t>(type) >= (index->*maps).size()) return false;
        const std::map<std::string, int32_t>& names = (index->*maps)[static_cast<size_t>(type)];
        const auto found = names.find(name);
        if (found == names.end()) return false;
        out = found->second;
        return true;
    };
    if ((option & kByDataName) != 0) {
        const std::string& name = interpreter.StringArg(2);
        if (!inType(&DatabaseNames::dataNames, name, data)) {
            Report(FormatText(TranslateText(u"【DB操作】 タイプ%d  には以下のデータ名は存在しません"), type), name,
                   EventLocationText());
            return false;
        }
    }
    // The CSV and row commands pass withItem false, so they never look up an item name.
    if (withItem && item != nullptr && (option & kByItemName) != 0) {
        const std::string& name = interpreter.StringArg(3);
        if (!inType(&DatabaseNames::itemNames, name, *item)) {
            Report(FormatText(TranslateText(u"【DB操作】 タイプ%d データ%d には以下の項目名は存在しません"), type, data),
                   name, EventLocationText());
            return false;
        }
    }
    return true;
}

// A decimal number as the C library's atoi reads it (leading blanks, a sign, the digits up to
// the first other character), wrapping in 32 bits.
// Stores head followed by text; the target keeps what it held (reported) when that would pass
// the size limit of texts.
void StoreAppended(EventInterpreter& self, int32_t target, const std::string& head, const std::string& text) {
    // When the joined text would pass the limit, the length is reported in 64 bits and the target
    // is left unchanged.
    if (!FitsScriptText(head.size(), text.size())) {
        ReportTextTooLong(uint64_t{head.size()} + text.size());
        return;
    }
    self.StoreString(target, head + text);
}

// This skips spaces and tab to carriage return, takes one sign, and reads digits into an unsigned
// value so that overflow wraps. For example, " -12x" gives -12 and an empty text gives 0.
int32_t ParseDecimal(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

// Every "\d[n]" of an item name replaced by the decimal text of base + n; a "\d[" without its
// "]" loses the "\d".
std::string ReplaceItemNumbers(const std::string& name, int32_t base) {
    std::string out;
    size_t pos = 0;
    while (true) {
        // For example, "Slot\d[2]" with base 10 becomes "Slot12". "A\d[5" with no "]" becomes
        // "A[5".
        const size_t code = name.find("\\d[", pos);
        if (code == std::string::npos) break;
        out.append(name, pos, code - pos);
        const size_t close = name.find(']', code + 3);
        if (close == std::string::npos) {
            pos = code + 2;  // the "[" and what follows stay
            continue;
        }
        out += IntToText(event_math::WrapAdd(base, ParseDecimal(name.substr(code + 3, close - code - 3))));
        pos = close + 1;
    }
    out.append(name, pos, std::string::npos);
    return out;
}

}  // namespace

bool EventInterpreter::CmdDatabase() {
    // A command that the speed-up pass prepared runs as the fast codes do.
    if (currentCommand->jumpBlock.size() >= 7 && currentCommand->operandRefs.size() >= 3) {
        const int32_t mode = currentCommand->jumpBlock[3];
        if (mode == 0 || mode == 1) RunFastDatabaseCell(mode == 0);
        return true;
    }
    // The option word holds form in bits 0-3, calculation in 4-7, database in 8-11 and mode in
    // 12-15; the name-lookup bits sit above these.
    const int32_t option = Arg(4);
    const int32_t form = option & 0xF;
    const int32_t calc = (option >> 4) & 0xF;
    const int32_t selection = (option >> 8) & 0xF;
    const int32_t mode = (option >> 12) & 0xF;
    const int32_t rawData = Arg(2);
    const int32_t rawItem = Arg(3);
    int32_t type = GetNumber(Arg(1));
    int32_t data = GetNumber(rawData);
    int32_t item = GetNumber(rawItem);
    // Names are looked up only when the command carries at least four string arguments. A failed
    // lookup has already been reported.
    if ((option & (kByTypeName | kByDataName | kByItemName)) != 0 && currentCommand->stringArgs.size() >= 4 &&
        !LookUpNames(*this, option, selection, true, type, data, &item)) {
        return true;
    }
    const auto expand = [this](const std::string& text) { return ExpandTextCodes(text, eventId, commonId, mapId); };

    // Mode 0 writes only to the variable database (base 1100000000), whatever the selection bits
    // say.
    if (mode == 0) {
        // A -2 in the raw data or item argument means reset to the loaded values. A data number of
        // -2 restores the type's loaded row count and re-initialises every row, while an item
        // number of -2 re-initialises the one row. Otherwise nothing is done.
        if (rawData == -2 || rawItem == -2) {
            if (data == -2) {
                // A type that did not exist when the databases were loaded has no count to go back to.
                if (type < 0 || static_cast<size_t>(type) >= VariableDbRowCounts.size()) {
                    Report(FormatText(TranslateText(u"DB初期化:初期化しようとしたタイプ番号%dがありません"), type),
                           EventLocationText(), "");
                    return true;
                }
                VariableDatabase.SetDataCount(type, VariableDbRowCounts[static_cast<size_t>(type)]);
                const int32_t count = VariableDatabase.GetDataCount(type);
                for (int32_t row = 0; row < count; ++row) InitVariableDbData(type, row);
            } else if (item == -2) {
                InitVariableDbData(type, data);
            }
            return true;
        }
        // Negative type and data are both reported; the item is checked only when neither was.
        bool refused = false;
        if (type < 0) {
            Report(TranslateText(u"DB操作：タイプ番号がマイナスです！"), IntToText(type), EventLocationText());
            refused = true;
        }
        if (data < 0) {
            Report(FormatText(TranslateText(u"DB操作：データ番号がマイナスです！ => データ %d"), data), EventLocationText(), "");
            refused = true;
        }
        if (!refused && item < 0) {
            Report(TranslateText(u"DB操作：内容番号がマイナスです！"), IntToText(item), EventLocationText());
            refused = true;
        }
        if (refused) return true;

        const int32_t cell = CellNumber(1100000000, type, data, item);
        // The cell's kind decides the branch. Its present value is read once, before any store.
        const bool numberCell = IsIntegerVariable(cell);
        const int32_t current = numberCell ? GetNumber(cell) : 0;
        const std::string currentText = numberCell ? std::string() : GetString(cell);
        // Text cells take only calculation 0 (set) and 1 (append); other calculations store
        // nothing. Number cells skip the store when Calculate gives nothing.
        const auto storeText = [&](const std::string& text) {
            if (calc == 0) StoreString(cell, text);
            if (calc == 1) StoreAppended(*this, cell, currentText, text);
        };
        const auto storeNumber = [&](int32_t value) {
            if (const std::optional<int32_t> result = Calculate(calc, current, value)) StoreNumber(cell, *result);
        };
        const int32_t operand = Arg(5);
        // In form 0, Arg(5) is the variable to read. In form 1, the value of Arg(5) is itself a
        // variable number: for example, a variable holding 1100000005 reads that cell. In form 2,
        // the command's own string argument 0 is used.
        if (form == 0) {
            if (numberCell) {
                if (!IsIntegerVariable(operand)) {
                    Report(TranslateText(u"DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました"),
                           EventLocationText(), "");
                    return true;
                }
                storeNumber(GetNumber(operand));
            } else {
                if (IsIntegerVariable(operand)) {
                    Report(TranslateText(u"DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました"),
                           EventLocationText(), IntToText(cell));
                    return true;
                }
                storeText(GetString(operand));
            }
        } else if (form == 1) {
            const int32_t source = GetNumber(operand);
            if (numberCell) {
                if (!IsIntegerVariable(source)) {
                    Report(TranslateText(u"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"),
                           FormatText(TranslateText(u"代入先 %d"), cell), EventLocationText());
                    return true;
                }
                storeNumber(GetNumber(source));
            } else {
                if (IsIntegerVariable(source)) {
                    Report(TranslateText(u"DB書込 ERROR4：文字列を格納すべき場所に変数を代入しようとしました"),
                           EventLocationText(), "");
                    return true;
                }
                storeText(GetString(source));
            }
        } else if (form == 2) {
            if (numberCell) {
                Report(TranslateText(u"DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました"),
                       EventLocationText(), "");
                return true;
            }
            storeText(expand(StringArg(0)));
        }
        return true;
    }
    // Modes other than 0 and 1 do nothing.
    if (mode != 1) return true;

    // Mode 1: read from the selected database into the target.
    Database* db = SelectedDatabase(selection);
    if (db == nullptr) {
        Report(TranslateText(u"DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "), "", EventLocationText());
        return true;
    }
    // Form 1 names the target indirectly, through the value of Arg(5).
    const int32_t target = form == 1 ? GetNumber(Arg(5)) : Arg(5);
    // The target's present value is read only where a calculation needs it.
    const auto storeNumber = [&](int32_t value) {
        const int32_t current = GetNumber(target);
        if (const std::optional<int32_t> result = Calculate(calc, current, value)) StoreNumber(target, *result);
    };
    const auto storeText = [&](const std::string& text) {
        if (calc == 0) StoreString(target, text);
        if (calc == 1) StoreAppended(*this, target, GetString(target), text);
    };
    // The name queries (-3): a number found by name, or the name of a number.
    const auto nameQuery = [&](int32_t nameBit, int32_t found, const char16_t* error, const auto& name) {
        if ((option & nameBit) != 0) {
            if (!IsIntegerVariable(target)) {
                Report(TranslateText(u"DB書込 ERROR3.5：変数を格納すべき場所に文字列を代入しようとしました"),
                       EventLocationText(), "");
                return;
            }
            storeNumber(found);
            return;
        }
        if (IsIntegerVariable(target)) {
            Report(FormatText(TranslateText(error), target), EventLocationText(), "");
            return;
        }
        storeText(expand(name()));
    };
    // A -3 in both arguments asks for the type name, a -3 only in the item argument for the data
    // name, and a -3 only in the data argument for the item name.
    if (rawData == -3 && rawItem == -3) {
        nameQuery(kByTypeName, type, u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)", [&] {
            std::string name;
            db->GetTypeName(name, GetNumber(Arg(1)));
            return name;
        });
        return true;
    }
    if (rawItem == -3) {
        nameQuery(kByDataName, data, u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (データ名を%dに)", [&] {
            std::string name;
            db->GetDataName(name, type, data, 0);
            return name;
        });
        return true;
    }
    if (rawData == -3) {
        nameQuery(kByItemName, item, u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (項目名を%dに)", [&] {
            std::string name;
            db->GetItemName(name, type, item);
            // The item name's "\d[n]" codes count from the value of the item argument, read again
            // here.
            return ReplaceItemNumbers(name, GetNumber(rawItem));
        });
        return true;
    }
    // A -1 asks for a count: the rows of the type for the data argument, and the items for the
    // item argument. When both are -1, the item count is the one kept.
    if (rawData == -1 || rawItem == -1) {
        int32_t count = -1;
        if (rawData == -1) {
            count = db->GetDataCount(type);
            // The ten spare rows of the sound lists, added at load, are not counted.
            if (db == &SystemDatabase && type >= 1 && type <= 3 && count != -1) count -= 10;
        }
        if (rawItem == -1) count = db->GetItemCount(type);
        // A count of -1 means the type does not exist in the selected database.
        if (count == -1) {
            const char16_t* name = selection == 0 ? u"可変DB タイプ%d" : selection == 1 ? u"ｼｽﾃﾑDB タイプ%d" : u"ユーザDB タイプ%d";
            Report(TranslateText(u"DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "),
                   FormatText(TranslateText(name), type), EventLocationText());
            return true;
        }
        storeNumber(count);
        return true;
    }
    bool refused = false;
    if (type < 0) {
        Report(TranslateText(u"DB操作：タイプ番号がマイナスです！"), EventLocationText(), "");
        refused = true;
    }
    if (data < 0) {
        Report(FormatText(TranslateText(u"DB操作：データ番号がマイナスです！ => データ %d"), data), EventLocationText(), "");
        refused = true;
    }
    if (!refused && item < 0) {
        Report(TranslateText(u"DB操作：内容番号がマイナスです！"), EventLocationText(), "");
        refused = true;
    }
    if (refused) return true;
    // The cell is in the selected database. Text cells have their codes expanded when they are
    // read.
    const int32_t cell = CellNumber(CellBase(selection), type, data, item);
    if (!IsIntegerVariable(cell)) {
        if (IsIntegerVariable(target)) {
            Report(FormatText(TranslateText(u"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (%dを%dに)"), cell,
                              target),
                   EventLocationText(), "");
            return true;
        }
        storeText(expand(GetString(cell)));
        return true;
    }
    if (!IsIntegerVariable(target)) {
        Report(TranslateText(u"DB読込 ERROR6：文字列を格納すべき場所に変数を代入しようとしました"),
               FormatText(TranslateText(u"代入先 %d 代入元 %d"), target, cell), EventLocationText());
        return true;
    }
    storeNumber(GetNumber(cell));
    return true;
}

// Arg(1) is the type, Arg(2) the first row and Arg(5) the row count. String argument 0 is the
// path. Mode 1 exports and mode 0 imports.
bool EventInterpreter::CmdDatabaseCsv() {
    int32_t type = GetNumber(Arg(1));
    int32_t first = GetNumber(Arg(2));
    const int32_t option = Arg(4);
    const int32_t selection = (option >> 8) & 0xF;
    Database* db = SelectedDatabase(selection);
    if (db == nullptr) {
        Report(TranslateText(u"DB操作：CSV読み書き　データベース指定がおかしいです"), EventLocationText(), "");
        return true;
    }
    if ((option & (kByTypeName | kByDataName)) != 0 && currentCommand->stringArgs.size() >= 4 &&
        !LookUpNames(*this, option, selection, false, type, first, nullptr)) {
        return true;
    }
    if (type < 0) Report(TranslateText(u"DB操作：タイプ番号がマイナスです！"), EventLocationText(), "");
    if (first < 0) {
        Report(FormatText(TranslateText(u"DB操作：データ番号がマイナスです！ => データ %d"), first), EventLocationText(), "");
    }
    if (type < 0 || first < 0) return true;
    const int32_t count = GetNumber(Arg(5));
    if (count <= 0) return true;
    // Text codes are expanded and markers turned back into escape text before the path check. A
    // path that fails IsSafePath or does not resolve is refused.
    const std::string path = MarkersToEscapeText(ExpandTextCodes(StringArg(0), eventId, commonId, mapId));
    const std::optional<ScriptFilePath> file = IsSafePath(path, 1) ? ResolveScriptFilePath(path) : std::nullopt;
    const auto refusePath = [&] {
        Report(TranslateText(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), path,
               EventLocationText());
    };
    if (!file) {
        refusePath();
        return true;
    }
    const int32_t mode = (option >> 12) & 0xF;
    const int64_t rows = db->GetDataCount(type);
    if (mode == 1) {
        if (rows < 0) {
            // Without the type there are no item names for the header line.
            const char16_t* name = selection == 0 ? u"可変DB タイプ%d" : selection == 1 ? u"ｼｽﾃﾑDB タイプ%d" : u"ユーザDB タイプ%d";
            Report(TranslateText(u"DB読込 ERROR：読み込もうとしたタイプ番号が存在しません "),
                   FormatText(TranslateText(name), type), EventLocationText());
            return true;
        }
        // For example, with 10 rows, first row 8 and count 5, 2 rows are exported. With first row
        // 12, none are.
        const int64_t exported = std::max<int64_t>(0, std::min<int64_t>(count, rows - first));
        // Folders are made for the file. Failing that, the path is refused with the same report.
        const std::optional<std::string> written = MakeScriptFileFolders(*file);
        if (!written) {
            refusePath();
            return true;
        }
        db->ExportCsv(*written, type, first, static_cast<int32_t>(exported));
    } else if (mode == 0) {
        // Game files are opened by their name in the game folder, so that archives serve them too.
        const std::string source = file->myGames ? file->resolved : file->relative;
        // When the requested rows reach past the type's end, a first ImportCsv call with false
        // gives a row count, which grows the type. For example, with 10 rows, first 8 and a count
        // of 4 found, the type grows to 12. The call with true then runs in every case.
        if (int64_t{first} + count >= rows) {
            const int64_t found = db->ImportCsv(source, type, first, count, false);
            // Rows are never made past the most a type may hold: a row number beyond it names no
            // cell that a script could reach, and so many rows would exhaust the memory.
            const int64_t limit = std::max<int64_t>(rows, kMaxVariableDbRows);
            if (first + found >= rows && first < limit) {
                db->SetDataCount(type, static_cast<int32_t>(std::min<int64_t>(first + found, limit)));
            }
        }
        db->ImportCsv(source, type, first, count, true);
    }
    return true;
}

bool EventInterpreter::CmdDatabaseRows() {
    int32_t type = GetNumber(Arg(1));
    int32_t row = GetNumber(Arg(2));
    const int32_t option = Arg(4);
    const int32_t selection = (option >> 8) & 0xF;
    if (selection != 0) {
        Report(TranslateText(u"DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません"), EventLocationText(), "");
        return true;
    }
    if ((option & (kByTypeName | kByDataName)) != 0 && currentCommand->stringArgs.size() >= 4 &&
        !LookUpNames(*this, option, selection, false, type, row, nullptr)) {
        return true;
    }
    if (type < 0) Report(TranslateText(u"DB操作：タイプ番号がマイナスです！"), EventLocationText(), "");
    if (row < 0) Report(FormatText(TranslateText(u"DB操作：データ番号がマイナスです！ => データ %d"), row), EventLocationText(), "");
    const int32_t count = GetNumber(Arg(5));
    const int64_t rows = VariableDatabase.GetDataCount(type);
    const int32_t operation = (option >> 12) & 0xF;
    // Insert and remove refuse negative numbers themselves; a type that does not exist is named.
    const auto missingType = [&] {
        if (type < 0 || rows >= 0) return false;
        Report(FormatText(TranslateText(u"このDBにタイプ%dは存在しません、対象DBを間違えていないかご確認下さい"), type),
               EventLocationText(), "");
        return true;
    };
    if (operation == 0) {
        if (count <= 0 || missingType()) return true;
        // Insertion is clipped so the type never passes kMaxVariableDbRows; for example, 3 rows
        // below the limit with a count of 10 inserts 3. The name index shifts only when the insert
        // succeeds.
        const int64_t inserted = std::min<int64_t>(count, kMaxVariableDbRows - rows);
        if (InsertVariableDbRows(type, row, static_cast<int32_t>(inserted))) {
            ShiftDatabaseNameIndex(0, type, row, static_cast<int32_t>(inserted));
        }
    } else if (operation == 1) {
        if (count <= 0 || missingType()) return true;
        // Removal is clipped to the rows from row on; for example, 10 rows, row 7 and a count of 5
        // remove 3.
        const int64_t removed = std::min<int64_t>(count, rows - row);
        if (RemoveVariableDbRows(type, row, static_cast<int32_t>(removed))) {
            ShiftDatabaseNameIndex(0, type, row, static_cast<int32_t>(-removed));
        }
    } else if (operation == 2) {
        // Operation 2 copies row Arg(5) (negative becomes 0) onto row Arg(2). The source must
        // exist, and a target past the end grows the type to target + 1.
        const int32_t source = count < 0 ? 0 : count;
        if (rows < 0 || row < 0 || row >= kMaxVariableDbRows || source >= rows) {
            Report(FormatText(TranslateText(u"DB操作：データのコピー　タイプ%d データ%d コピー元%d は範囲外です"), type, row,
                              source),
                   EventLocationText(), "");
            return true;
        }
        if (rows <= row) VariableDatabase.SetDataCount(type, row + 1);
        std::vector<DatabaseRow>& list = VariableDatabase.Types[static_cast<size_t>(type)].Rows;
        list[static_cast<size_t>(row)] = DatabaseRow(list[static_cast<size_t>(source)]);
    }
    return true;
}

namespace {

// value op= operand for the fast database codes; a remainder by 0 gives 1.
int32_t ApplyCellOperation(int32_t op, int32_t value, int32_t operand) {
    using namespace event_math;
    // A division by 0 keeps the value, a remainder by 0 gives 1, and an unknown op keeps the
    // value.
    switch (op) {
        case 0: return operand;
        case 1: return WrapAdd(value, operand);
        case 2: return WrapSub(value, operand);
        case 3: return WrapMul(value, operand);
        case 4: return operand == 0 ? value : Div(value, operand);
        case 5: return operand == 0 ? 1 : Mod(value, operand);
        case 6: return value > operand ? value : operand;
        case 7: return value < operand ? value : operand;
        default: return value;
    }
}

}  // namespace

// refs[0].first chooses the database (0 variable, 1 system, otherwise user). refs[1] is the data
// number and refs[2] the variable side. The block holds [2], the op; [4], 1 when the row needs no
// growing; [5], the type; and [6], the item. A write does cell op= variable, and a read does
// variable op= cell.
void EventInterpreter::RunFastDatabaseCell(bool write) {
    const JumpBlock& block = currentCommand->jumpBlock;
    const OperandRefs& refs = currentCommand->operandRefs;
    if (block.size() < 7 || refs.size() < 3) return;
    const int32_t data = ReadPrepared(refs[1]);
    if (data < 0) {
        ReportError(true, FormatText(TranslateText(u"DB操作：データ番号がマイナスです！ => データ %d"), data),
                    EventLocationText(), "");
        return;
    }
    const int32_t database = refs[0].first;
    Database& db = database == 0 ? VariableDatabase : database == 1 ? SystemDatabase : UserDatabase;
    const int32_t type = block[5];
    const int32_t item = block[6];
    const bool rowKnown = block[4] == 1;
    if (write) {
        // A write beyond the rows grows the type, at most to the rows a type of the variable
        // database may hold.
        if (!rowKnown && data >= db.GetDataCount(type) && data < kMaxVariableDbRows) db.SetDataCount(type, data + 1);
        // A cell that GetNumberPtr does not find is not written.
        if (int32_t* cell = db.GetNumberPtr(type, data, item)) *cell = ApplyCellOperation(block[2], *cell, ReadPrepared(refs[2]));
        return;
    }
    int32_t source = 0;
    // A cell that is not found reads as its type's item default, and as 0 when there is none.
    if (const int32_t* cell = db.GetNumberPtr(type, data, item)) {
        source = *cell;
    } else if (type >= 0 && static_cast<size_t>(type) < db.Definitions.size()) {
        const std::vector<int32_t>& defaults = db.Definitions[static_cast<size_t>(type)].ItemDefaults;
        if (item >= 0 && static_cast<size_t>(item) < defaults.size()) source = defaults[static_cast<size_t>(item)];
    }
    WritePrepared(refs[2], ApplyCellOperation(block[2], ReadPrepared(refs[2]), source));
}
