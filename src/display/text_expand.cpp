#include "display/text_expand.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/format_text.h"
#include "common/globals.h"
#include "common/report_error.h"
#include "common/text_limit.h"
#include "common/text_markers.h"
#include "state/variable_access.h"
#include "display/text_seams.h"
#include "gamedata/database.h"
#include "state/variable_access.h"
#include "state/variable_store.h"

namespace {

constexpr std::string_view kNoTextValue = "<<ERROR>>";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A leading decimal integer from pos of a text read through `at` (size bytes long): blanks, a
// sign, then digits up to the first other character; 0 without digits. Saturates at the ends
// of the 32-bit range.
template <class CharAt>
int ReadLeadingIntWith(const CharAt& at, size_t size, size_t pos) {
    while (pos < size && IsBlank(at(pos))) ++pos;
    bool negative = false;
    if (pos < size && (at(pos) == '+' || at(pos) == '-')) {
        negative = at(pos) == '-';
        ++pos;
    }
    int64_t value = 0;
    for (; pos < size && at(pos) >= '0' && at(pos) <= '9'; ++pos) {
        value = std::min<int64_t>(value * 10 + (at(pos) - '0'), int64_t{INT_MAX} + 1);
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

int ReadLeadingInt(std::string_view text, size_t pos) {
    return ReadLeadingIntWith([text](size_t i) { return text[i]; }, text.size(), pos);
}

// Variable numbers are formed in 32 bits, as the scripts' own numbers are: a sum beyond the
// range wraps.
int VariableNumber(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

int Clamp64(int64_t value, int low, int high) { return static_cast<int>(std::clamp<int64_t>(value, low, high)); }

void ReportMissingBracket(std::u16string_view message) {
    ReportError(true, TranslateText(message), EventLocationText(), "");
}

// The "]" is missing message of a bracket code.
std::u16string_view MissingBracketMessage(int id) {
    if (id >= kCodeSpareVariable && id < kCodeSpareVariable + 9) return u"エラー：\\v?の「]」が見つかりません";
    switch (id) {
    case kCodeVariable: return u"エラー：\\v[の「]」が見つかりません";
    case kCodeString: return u"エラー：\\sの「]」が見つかりません";
    case kCodeSelf: return u"エラー：\\selfの「]」が見つかりません";
    case kCodeCommonSelf: return u"エラー：\\cselfの「]」が見つかりません";
    case kCodeSystemValue: return u"エラー：\\sysの「]」が見つかりません";
    case kCodeSystemString: return u"エラー：\\sysSの「]」が見つかりません";
    case kCodeUserDb: case kCodeVariableDb: case kCodeSystemDb: return u"エラー：\\?dbの「]」が見つかりません";
    case kCodeColor: return u"エラー：\\cの「]」が見つかりません";
    case kCodeFontSlot: return u"エラー：\\fontの「]」が見つかりません";
    case kCodeFontSize: return u"エラー：\\fの「]」が見つかりません";
    case kCodeLineHeight: return u"エラー：\\mの「]」が見つかりません";
    case kCodeLetterSpacing: return u"エラー：\\-の「]」が見つかりません";
    case kCodeSpeed: return u"エラー：\\spの「]」が見つかりません";
    case kCodeLineSpacing: return u"エラー：\\spaceの「]」が見つかりません";
    case kCodeIcon: case kCodeIconNearest: return u"エラー：\\iの「]」が見つかりません";
    case kCodeMoveX: return u"エラー：\\mxの「]」が見つかりません";
    case kCodeMoveY: return u"エラー：\\myの「]」が見つかりません";
    case kCodePlaceX: return u"エラー：\\axの「]」が見つかりません";
    case kCodePlaceY: return u"エラー：\\ayの「]」が見つかりません";
    case kCodeOutlineWidth: return u"エラー：\\wE[の「]」が見つかりません";
    case kCodeOutlineColor: return u"エラー：\\cE[の「]」が見つかりません";
    case kCodeShadowColor: return u"エラー：\\cS[の「]」が見つかりません";
    case kCodeIconSize: return u"エラー：\\isize[の「]」が見つかりません";
    case kCodeBreakX: return u"エラー：\\bx[の「]」が見つかりません";
    case kCodeFontSizeStep: return u"エラー：\\f+[の「]」が見つかりません";
    case kCodePicture: return u"エラー：\\pic[の「]」が見つかりません";
    default: return {};
    }
}

// The marker a fixed-span code becomes, with the bytes it replaces.
struct FixedCode {
    uint8_t marker;
    size_t span;
};

bool FixedCodeOf(int id, FixedCode& out) {
    switch (id) {
    case kCodeBackslash: out = {kMarkerBackslash, 2}; return true;
    case kCodeLoneBackslash: out = {kMarkerBackslash, 1}; return true;
    case kCodeOutlineOn: out = {kMarkerOutlineOn, 2}; return true;
    case kCodeOutlineOff: out = {kMarkerOutlineOff, 2}; return true;
    case kCodeRuby: out = {kMarkerRuby, 3}; return true;
    case kCodeInstantOn: out = {kMarkerInstantOn, 2}; return true;
    case kCodeInstantOff: out = {kMarkerInstantOff, 2}; return true;
    case kCodePause: out = {kMarkerPause, 2}; return true;
    case kCodeWaitKey: out = {kMarkerWaitKey, 2}; return true;
    case kCodeClose: out = {kMarkerClose, 2}; return true;
    case kCodeAlignLeft: out = {kMarkerAlignLeft, 3}; return true;
    case kCodeAlignCenter: out = {kMarkerAlignCenter, 3}; return true;
    case kCodeAlignRight: out = {kMarkerAlignRight, 3}; return true;
    case kCodeImage: out = {kMarkerImage, 5}; return true;
    case kCodeImageNearest: out = {kMarkerImageNearest, 6}; return true;
    case kCodeAntialiasOn: out = {kMarkerAntialiasOn, 3}; return true;
    case kCodeAntialiasOff: out = {kMarkerAntialiasOff, 3}; return true;
    case kCodeShadowOn: out = {kMarkerShadowOn, 4}; return true;
    case kCodeShadowOff: out = {kMarkerShadowOff, 4}; return true;
    default: return false;
    }
}

// Handles the codes of one pass from the last to the first. The text from the code being
// handled to the end is held reversed in tail_, so that replacing a code costs the bytes it
// replaces and inserts, never a move of the rest of the text (a long text read from a file has
// a carriage return on every line).
class Expander {
public:
    Expander(int eventId, int commonId, int mapId) : eventId_(eventId), commonId_(commonId), mapId_(mapId) {}

    // A pass over text; the text is whole again after Finish.
    void Begin(std::string& text) {
        head_ = &text;
        tail_.clear();
    }
    void Finish() {
        head_->append(tail_.rbegin(), tail_.rend());
        tail_.clear();
    }

    // Handles the code found at pos (no code after it is still to be handled); true when it
    // inserted a database string or data name.
    bool Handle(int id, size_t pos) {
        inserted_ = false;
        MoveTo(pos);
        if (id == kCodeCarriageReturn) {
            Replace(1, {});
            return false;
        }
        FixedCode fixed{};
        if (FixedCodeOf(id, fixed)) {
            // "\<" directly before "<L>" had its "<" made into a marker already: only the
            // backslash is left of it.
            if (id == kCodeInstantOff && At(1) != '<') fixed.span = 1;
            Replace(fixed.span, MakeTextMarker(fixed.marker));
            return false;
        }
        if (id == kCodeUserDb || id == kCodeVariableDb || id == kCodeSystemDb) {
            HandleDatabase(id);
            return inserted_;
        }
        HandleBracketCode(id);
        return false;
    }

private:
    // The current position: every byte from pos on goes over to the tail.
    void MoveTo(size_t pos) {
        if (pos >= head_->size()) return;
        tail_.append(head_->rbegin(), head_->rbegin() + static_cast<std::ptrdiff_t>(head_->size() - pos));
        head_->resize(pos);
    }
    // The byte k bytes after the current position; 0 past the end.
    char At(size_t k) const { return k < tail_.size() ? tail_[tail_.size() - 1 - k] : '\0'; }
    // The offset from the current position of the first c at offset `from` or later, or npos.
    size_t Find(char c, size_t from) const {
        if (from >= tail_.size()) return std::string::npos;
        const size_t index = tail_.rfind(c, tail_.size() - 1 - from);
        return index == std::string::npos ? index : tail_.size() - 1 - index;
    }
    int ReadInt(size_t from) const {
        return ReadLeadingIntWith([this](size_t k) { return At(k); }, tail_.size(), from);
    }
    // The `length` bytes at the current position become `with`; nothing is inserted when the
    // text would pass the size limit.
    void Replace(size_t length, std::string_view with) {
        tail_.erase(tail_.size() - std::min(length, tail_.size()));
        if (!FitsScriptText(head_->size() + tail_.size(), with.size())) {
            if (tooLongBytes_ == 0) tooLongBytes_ = uint64_t{head_->size()} + tail_.size() + with.size();
            return;
        }
        tail_.append(with.rbegin(), with.rend());
    }

public:
    // The length of the first text that would have passed the size limit; 0 when none did.
    uint64_t TooLongBytes() const { return tooLongBytes_; }

private:

    // A code of the form \name[n]: the span to the first "]" at or after the code, or, with no
    // "]" (reported), the backslash and the next character.
    void HandleBracketCode(int id) {
        const size_t open = Find('[', 0);
        const int n = open == std::string::npos ? 0 : ReadInt(open + 1);
        const size_t close = Find(']', 0);
        size_t span = 2;
        if (close == std::string::npos) {
            ReportMissingBracket(MissingBracketMessage(id));
        } else {
            span = close + 1;
        }
        Replace(span, Replacement(id, n));
    }

    std::string Replacement(int id, int n) {
        const int64_t n64 = n;
        if (id == kCodeVariable) return std::to_string(GetVariable(VariableNumber(2000000 + n64)));
        if (id >= kCodeSpareVariable && id < kCodeSpareVariable + 9) {
            const int64_t set = id - kCodeSpareVariable + 1;
            return std::to_string(GetVariable(VariableNumber(2000000 + set * 100000 + n64)));
        }
        switch (id) {
        case kCodeString: return GetStringVariable(VariableNumber(3000000 + n64));
        case kCodeSelf:
            GameVariables.MapOverride = mapId_;
            return std::to_string(GetVariable(VariableNumber(1000000 + int64_t{eventId_} * 10 + n64)));
        case kCodeCommonSelf: {
            const int number = VariableNumber(15000000 + int64_t{commonId_} * 100 + n64);
            return n >= 5 && n <= 9 ? GetStringVariable(number) : std::to_string(GetVariable(number));
        }
        case kCodeSystemValue: return std::to_string(GetVariable(VariableNumber(9000000 + n64)));
        case kCodeSystemString: return GetStringVariable(VariableNumber(9900000 + n64));
        case kCodePicture: return PictureFileName(n);
        case kCodeColor:
            if (n > 9999) {
                ReportError(true, TranslateText(u"エラー：\\cの[]内は9999以下までしか受け付けません"),
                            FormatText(TranslateText(u"指定色 > %d"), n), EventLocationText());
            }
            return MakeTextMarker(kMarkerColor, std::clamp(n, 0, 9999));
        case kCodeFontSlot:
            if (n < 0 || n > 3) {
                ReportError(true, TranslateText(u"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"), "", "");
            }
            return MakeTextMarker(kMarkerFontSlot, static_cast<int>(static_cast<uint8_t>(n64 + 14)));
        case kCodeFontSize: return MakeTextMarker(kMarkerFontSize, std::clamp(n, 2, 999));
        case kCodeLineHeight: return MakeTextMarker(kMarkerLineHeight, std::clamp(n, 1, std::max(1, ScreenWidth)));
        case kCodeLetterSpacing:
            if (TestPlay != 0 && (n < -100 || n > 100)) {
                ReportError(true, TranslateText(u"エラー：\\-の数値が-100～100の範囲を超えています"), std::to_string(n),
                            EventLocationText());
            }
            return MakeTextMarker(kMarkerLetterSpacing, std::clamp(n, -100, 100) + 120);
        case kCodeSpeed: return MakeTextMarker(kMarkerSpeed, n <= 0 ? 65535 : std::min(n, 60000));
        case kCodeLineSpacing: return MakeTextMarker(kMarkerLineSpacing, Clamp64(n64 + 1000, 0, 2000));
        case kCodeIcon: return MakeTextMarker(kMarkerIcon, std::clamp(n, 0, 9999));
        case kCodeIconNearest: return MakeTextMarker(kMarkerIconNearest, std::clamp(n, 0, 9999));
        case kCodeMoveX: return MakeTextMarker(kMarkerMoveX, Clamp64(n64 + 5000, 0, 10000));
        case kCodeMoveY: return MakeTextMarker(kMarkerMoveY, Clamp64(n64 + 5000, 0, 10000));
        case kCodePlaceX: return MakeTextMarker(kMarkerPlaceX, Clamp64(n64 + 5000, 0, 10000));
        case kCodePlaceY: return MakeTextMarker(kMarkerPlaceY, Clamp64(n64 + 5000, 0, 10000));
        case kCodeBreakX: return MakeTextMarker(kMarkerBreakX, Clamp64(n64 + 5000, 0, 10000));
        case kCodeFontSizeStep: return MakeTextMarker(kMarkerFontSizeStep, Clamp64(n64 + 5000, 0, 10000));
        case kCodeOutlineColor: return MakeTextMarker(kMarkerOutlineColor, std::clamp(n, -1, 9999) + 1);
        case kCodeShadowColor: return MakeTextMarker(kMarkerShadowColor, std::clamp(n, -1, 9999) + 1);
        case kCodeOutlineWidth: return MakeTextMarker(kMarkerOutlineWidth, std::clamp(n, 1, 5));
        case kCodeIconSize: return MakeTextMarker(kMarkerIconSize, std::clamp(n, 0, 999));
        default: return {};
        }
    }

    // \udb[t], \udb[t:d], \udb[t:d:i] and the same of \cdb and \sdb. The colons are searched
    // only up to the code's own "]", so a colon in the text after a code never joins it.
    void HandleDatabase(int id) {
        const size_t start = Find('[', 0) + 1;
        const size_t close = Find(']', start);
        if (close == std::string::npos) {
            ReportMissingBracket(MissingBracketMessage(id));
            return;
        }
        const auto colonBefore = [&](size_t from) {
            const size_t at = Find(':', from);
            return at < close ? at : std::string::npos;
        };
        const size_t c1 = colonBefore(0);
        const size_t c2 = c1 == std::string::npos ? c1 : colonBefore(c1 + 1);
        const Database& db = id == kCodeUserDb ? UserDatabase : id == kCodeVariableDb ? VariableDatabase : SystemDatabase;
        const int64_t base = id == kCodeUserDb ? 1000000000 : id == kCodeVariableDb ? 1100000000 : 1300000000;
        const int type = ReadInt(start);
        std::string value;
        if (c2 != std::string::npos) {
            const int data = ReadInt(c1 + 1);
            const int item = ReadInt(c2 + 1);
            const int number = VariableNumber(base + int64_t{type} * 1000000 + int64_t{data} * 100 + item);
            value = GetStringVariable(number);
            if (value == kNoTextValue) {
                value = std::to_string(GetVariable(number));
            } else {
                inserted_ = true;
            }
        } else if (c1 != std::string::npos) {
            db.GetDataName(value, type, ReadInt(c1 + 1), 0);
            inserted_ = true;
        } else {
            db.GetTypeName(value, type);
        }
        Replace(close + 1, value);
    }

    int eventId_;
    int commonId_;
    int mapId_;
    std::string* head_ = nullptr;  // the text before the current position
    std::string tail_;             // the text from the current position on, reversed
    bool inserted_ = false;
    uint64_t tooLongBytes_ = 0;
};

size_t Utf8CharCount(std::string_view text) {
    size_t count = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

// A first line of an at-sign and digits sets system value 0 and goes.
void TakeAtLine(std::string& text) {
    if (text.empty() || text[0] != '@') return;
    const size_t lineFeed = text.find('\n');
    if (lineFeed == std::string::npos) {
        text.clear();
        return;
    }
    const std::string_view digits = std::string_view(text).substr(1, lineFeed - 1);
    int value = 0;
    if (Utf8CharCount(digits) <= 9) {
        value = ReadLeadingInt(digits, 0);
    } else {
        ReportError(true, TranslateText(u"＠後に数字だけでなく、文字が入っている可能性があります"), "", "");
    }
    SetVariable(9000000, value);
    text.erase(0, lineFeed + 1);
}

}  // namespace

std::string ExpandTextCodes(int eventId, int commonId, int mapId, const TextExpandOptions& options, std::string text) {
    if (options.atLine) TakeAtLine(text);
    if (options.addFrame) {
        if (options.prefix != nullptr) text.insert(0, *options.prefix);
        if (options.suffix != nullptr) text += *options.suffix;
    }
    Expander expander(eventId, commonId, mapId);
    std::vector<int> ids;
    std::vector<size_t> positions;
    int passLimit = 1;
    for (int pass = 0; pass < passLimit; ++pass) {
        ids.clear();
        positions.clear();
        ScanTextCodes(text, options.valueOnly, ids, positions);
        bool inserted = false;
        expander.Begin(text);
        for (size_t k = ids.size(); k-- > 0;) inserted = expander.Handle(ids[k], positions[k]) || inserted;
        expander.Finish();
        if (inserted) passLimit = 2;
    }
    if (expander.TooLongBytes() != 0) {
        ReportTextTooLong(expander.TooLongBytes());
        if (options.tooLong != nullptr) *options.tooLong = true;
    }
    return text;
}
