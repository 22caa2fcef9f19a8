/*
 * Turns the rows of one database type into CSV text and back. BuildDatabaseCsv writes the header
 * of item names and then each row, taking values straight from rows that hold them and through the
 * checked reads otherwise; ExportCsv writes that text to the resolved path. ImportCsv loads the
 * file, and ParseDatabaseCsv cuts it at the first NUL, strips the byte order mark and sets
 * DataStringsUtf8. CsvParser then walks the bytes with a per-field state and counts columns and
 * rows. Each finished field goes to the cell at (current row, column) through SetNumber or
 * SetString.
 */
#include "gamedata/database_csv.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <span>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/paths.h"
#include "common/report_error.h"
#include "common/text.h"
#include "common/text_limit.h"
#include "gamedata/data_read_buffer.h"
#include "platform/files/fs.h"
#include "platform/files/path_resolver.h"

namespace gamedata {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// The bytes that the parser acts on; the others only join the field.
constexpr bool IsSpecialByte(char c) { return c == '\x01' || c == '\r' || c == '"' || c == ',' || c == '\n'; }

void AppendQuoted(std::string& out, std::string_view value) {
    out += '"';
    // Each pass copies up to and including one quote and then adds a second one, so a"b becomes
    // "a""b",.
    for (size_t quote = value.find('"'); quote != std::string_view::npos; quote = value.find('"')) {
        out.append(value.substr(0, quote + 1));
        out += '"';  // doubled, so that the parser reads the value back
        value.remove_prefix(quote + 1);
    }
    out.append(value);
    out += "\",";
}

void AppendNumber(std::string& out, int32_t value) {
    // 16 bytes hold the longest int32 text, "-2147483648", which is 11 characters.
    char digits[16];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end.ptr);
    out += ',';
}

// kStart is before a field's first byte, kQuoted is inside quotes, kUnquoted is a bare field, and
// kClosed is after a closing quote, where bytes are dropped until the next comma or line break.
enum class FieldState { kStart, kQuoted, kUnquoted, kClosed };

class CsvParser {
public:
    CsvParser(Database& db, int32_t type, int32_t firstData, bool store)
        : db_(db), type_(type), row_(firstData), store_(store) {
        // For a type that does not exist, kinds_ stays empty, so StoreField drops every field
        // while Parse still counts the rows.
        if (type >= 0 && type < static_cast<int32_t>(db.Types.size())) {
            for (int32_t code : db.Types[static_cast<size_t>(type)].ItemCodes) kinds_.push_back(code / 1000);
        }
    }

    int32_t Parse(std::string_view text, int32_t rowCount) {
        const size_t lineEnd = text.find('\n');
        // Skips the header line; text with no line break leaves nothing to parse, and the result
        // is 0.
        size_t pos = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
        while (pos < text.size()) {
            const char c = text[pos];
            if (c == '\x01') {
                // An internal text marker: L + 1 bytes from the 0x01 on, as far as the text goes.
                const size_t length = pos + 1 < text.size() ? static_cast<uint8_t>(text[pos + 1]) + size_t{1} : 1;
                const std::string_view marker = text.substr(pos, length);
                if (state_ != FieldState::kClosed) {
                    if (state_ == FieldState::kStart) state_ = FieldState::kUnquoted;
                    field_ += marker;
                }
                pos += marker.size();
                continue;
            }
            ++pos;
            switch (c) {
                case '\r':
                    break;
                case '"':
                    // A quote inside an unquoted or closed field is dropped.
                    if (state_ == FieldState::kStart) {
                        state_ = FieldState::kQuoted;
                    } else if (state_ == FieldState::kQuoted) {
                        if (pos < text.size() && text[pos] == '"') {
                            field_ += '"';
                            ++pos;
                        } else {
                            StoreField();
                            state_ = FieldState::kClosed;
                        }
                    }
                    break;
                case ',':
                    if (state_ == FieldState::kQuoted) {
                        field_ += ',';
                        break;
                    }
                    // After a closing quote the field is already stored, so the comma only
                    // advances the column. An empty field between two commas is still stored.
                    if (state_ != FieldState::kClosed) StoreField();
                    ++column_;
                    state_ = FieldState::kStart;
                    break;
                case '\n':
                    if (state_ == FieldState::kQuoted) {
                        field_ += "\r\n";
                        break;
                    }
                    // A line that ends right after a comma stores nothing more, so the writer's
                    // trailing comma does not count as a field.
                    if (state_ == FieldState::kUnquoted) StoreField();
                    ++rowsEnded_;
                    ++row_;
                    column_ = 0;
                    state_ = FieldState::kStart;
                    // Ending here, after rowCount rows, leaves rowsEnded_ below rowCount on every
                    // other exit, so the +1 on the last line never goes past rowCount.
                    if (rowsEnded_ >= rowCount) return rowsEnded_;
                    break;
                default: {
                    if (state_ == FieldState::kStart) state_ = FieldState::kUnquoted;
                    // The plain bytes up to the next one that means something, taken at once.
                    size_t run = pos;
                    while (run < text.size() && !IsSpecialByte(text[run])) ++run;
                    // Without store_ the bytes are skipped, because only the row count matters.
                    if (state_ != FieldState::kClosed && store_) {
                        field_ += c;
                        field_.append(text.substr(pos, run - pos));
                    }
                    pos = run;
                    break;
                }
            }
        }
        // A last row without a final line break still counts. For "h\n1,2" and rowCount 5, no row
        // has ended yet, column_ is 1, and the result is 1.
        const bool begun = column_ != 0 || state_ != FieldState::kStart;
        if (state_ == FieldState::kUnquoted) StoreField();
        return rowsEnded_ + (begun ? 1 : 0);
    }

private:
    void StoreField() {
        // Columns beyond the type's items are dropped. SetNumber and SetString check the row and
        // return false for one that does not exist.
        if (store_ && column_ >= 0 && static_cast<size_t>(column_) < kinds_.size()) {
            const int32_t kind = kinds_[static_cast<size_t>(column_)];
            if (kind == 1) {
                db_.SetNumber(type_, row_, column_, LeadingInt32(field_));
            } else if (kind == 2 && !FitsScriptText(field_.size())) {
                // A cell longer than a script's text may be keeps what it held.
                ReportTextTooLong(field_.size());
            } else if (kind == 2) {
                db_.SetString(type_, row_, column_, ConvertDataString(field_));
            }
        }
        // Clearing after every field, even a dropped one, keeps the text of one field out of the
        // next.
        field_.clear();
    }

    Database& db_;
    int32_t type_;
    int32_t row_;
    bool store_;
    std::vector<int32_t> kinds_;
    std::string field_;
    FieldState state_ = FieldState::kStart;
    int32_t column_ = 0;
    int32_t rowsEnded_ = 0;
};

}  // namespace

std::string BuildDatabaseCsv(const Database& db, int32_t type, int32_t firstData, int32_t rowCount) {
    std::string out(kUtf8Bom);
    const int32_t itemCount = db.GetItemCount(type);
    const std::vector<int32_t> noCodes;
    // itemCount is above 0 only for a type that exists, so indexing Types is in range here and at
    // the rows below.
    const std::vector<int32_t>& codes = itemCount > 0 ? db.Types[static_cast<size_t>(type)].ItemCodes : noCodes;
    for (int32_t item = 0; item < itemCount; ++item) {
        std::string name;
        // A definition that lacks the item's name gives an empty one.
        if (type < static_cast<int32_t>(db.Definitions.size()) &&
            item < static_cast<int32_t>(db.Definitions[static_cast<size_t>(type)].ItemNames.size())) {
            name = db.Definitions[static_cast<size_t>(type)].ItemNames[static_cast<size_t>(item)];
        }
        AppendQuoted(out, name);
    }
    out += "\r\n";
    const std::vector<DatabaseRow>* rows = itemCount > 0 ? &db.Types[static_cast<size_t>(type)].Rows : nullptr;
    // The 64-bit counter keeps firstData + rowCount from overflowing; a rowCount of 0 or less
    // writes only the header.
    for (int64_t data = firstData; data < static_cast<int64_t>(firstData) + rowCount; ++data) {
        // A row that exists with all its values is read directly; others through the checked reads.
        const DatabaseRow* row = rows != nullptr && data >= 0 && data < static_cast<int64_t>(rows->size())
                                     ? &(*rows)[static_cast<size_t>(data)]
                                     : nullptr;
        for (int32_t item = 0; item < itemCount; ++item) {
            const int32_t code = codes[static_cast<size_t>(item)];
            const int32_t kind = code / 1000;
            // For a number item, code 1003 gives slot 3, that is Numbers[3]. For a string item,
            // code 2001 gives Strings[1].
            const size_t slot = static_cast<size_t>(code % 1000);
            if (kind == 1 && row != nullptr && slot < row->Numbers.size()) {
                AppendNumber(out, row->Numbers[slot]);
            } else if (kind == 2 && row != nullptr && slot < row->Strings.size()) {
                AppendQuoted(out, row->Strings[slot]);
            } else if (kind == 1) {
                // The checked read reports the missing cell and writes the value it returns, such
                // as an item default for a missing row.
                AppendNumber(out, db.GetNumber(type, static_cast<int32_t>(data), item));
            } else if (kind == 2) {
                std::string value;
                db.GetString(value, type, static_cast<int32_t>(data), item);
                AppendQuoted(out, value);
            }
        }
        out += "\r\n";
    }
    return out;
}

int32_t ParseDatabaseCsv(Database& db, std::string_view text, int32_t type, int32_t firstData, int32_t rowCount,
                         bool store) {
    text = text.substr(0, text.find('\0'));
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        text.remove_prefix(kUtf8Bom.size());
        // The encoding flag is set before the rowCount check, so even a call that parses nothing
        // updates it.
        DataStringsUtf8 = 1;
    } else {
        DataStringsUtf8 = IsValidUtf8(std::string(text).c_str()) ? 1 : 0;
    }
    if (rowCount < 1) return 0;
    return CsvParser(db, type, firstData, store).Parse(text, rowCount);
}

}  // namespace gamedata

void Database::ExportCsv(const std::string& path, int32_t type, int32_t firstData, int32_t rowCount) const {
    const std::string text = gamedata::BuildDatabaseCsv(*this, type, firstData, rowCount);
    // No host path means the path could not be resolved, and nothing is written.
    const std::optional<std::string> hostPath = kit::ResolveDataPath(path);
    // A file that cannot be made is left alone without a message.
    if (hostPath) kit::WriteWholeFile(*hostPath, text);
}

int32_t Database::ImportCsv(const std::string& path, int32_t type, int32_t firstData, int32_t rowCount, bool store) {
    // An overlong path is only reported; the import still goes on.
    ReportPathTooLong(path.c_str());
    DataBuffer file;
    // The file is read up to gamedata::kMaxCsvBytes. A missing or damaged file is reported against
    // the running event and gives 0 rows.
    switch (file.Load(path, gamedata::kMaxCsvBytes)) {
        case DataLoad::kLoaded: break;
        case DataLoad::kMissing:
            ReportError(true, TranslateText(u"読み込みエラー"),
                        FormatText(TranslateText(u"データファイル %s がありません"), path), EventLocationText());
            return 0;
        case DataLoad::kDamaged:
            ReportError(true, TranslateText(u"読み込みエラー"), file.DamageText(), EventLocationText());
            return 0;
    }
    const std::span<const uint8_t> bytes = file.Bytes();
    return gamedata::ParseDatabaseCsv(
        *this, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), type, firstData,
        rowCount, store);
}
