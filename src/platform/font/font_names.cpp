#include "platform/font/font_names.h"

#include <array>

#include "platform/files/name_fold.h"
#include "platform/text/unicode.h"

namespace kit {
namespace {

struct StandIn {
    std::string_view windowsName;
    std::string_view family;
};

// Windows faces by the names games use, in Japanese and in English (and the Korean and Chinese
// faces by their own names). Fixed-pitch faces map to
// the fixed-pitch IPA faces, proportional and UI faces (Meiryo, Yu Gothic and their UI forms
// among them) to the proportional ones, so that layouts made on Windows keep their widths.
constexpr StandIn kStandIns[] = {
    {"ＭＳ ゴシック", kIpaGothic},
    {"MS Gothic", kIpaGothic},
    {"ＭＳ Ｐゴシック", kIpaPGothic},
    {"MS PGothic", kIpaPGothic},
    {"MS UI Gothic", kIpaPGothic},
    {"ＭＳ 明朝", kIpaMincho},
    {"MS Mincho", kIpaMincho},
    {"ＭＳ Ｐ明朝", kIpaPMincho},
    {"MS PMincho", kIpaPMincho},
    {"メイリオ", kIpaPGothic},
    {"Meiryo", kIpaPGothic},
    {"Meiryo UI", kIpaPGothic},
    {"游ゴシック", kIpaPGothic},
    {"Yu Gothic", kIpaPGothic},
    {"Yu Gothic UI", kIpaPGothic},
    {"游ゴシック Medium", kIpaPGothic},
    {"Yu Gothic Medium", kIpaPGothic},
    {"游明朝", kIpaPMincho},
    {"Yu Mincho", kIpaPMincho},
    {"BIZ UDゴシック", kIpaGothic},
    {"BIZ UDGothic", kIpaGothic},
    {"BIZ UDPゴシック", kIpaPGothic},
    {"BIZ UDPGothic", kIpaPGothic},
    {"BIZ UD明朝", kIpaMincho},
    {"BIZ UDMincho", kIpaMincho},
    {"BIZ UDP明朝", kIpaPMincho},
    {"BIZ UDPMincho", kIpaPMincho},
    // Korean faces, by their English and Korean names.
    {"Malgun Gothic", kNotoSansCjkKr},
    {"맑은 고딕", kNotoSansCjkKr},
    {"Batang", kNotoSansCjkKr},
    {"바탕", kNotoSansCjkKr},
    {"Gulim", kNotoSansCjkKr},
    {"굴림", kNotoSansCjkKr},
    // Traditional Chinese faces.
    {"Microsoft JhengHei", kNotoSansCjkTc},
    {"微軟正黑體", kNotoSansCjkTc},
    {"PMingLiU", kNotoSansCjkTc},
    {"新細明體", kNotoSansCjkTc},
    // Simplified Chinese faces.
    {"Microsoft YaHei", kNotoSansCjkSc},
    {"微软雅黑", kNotoSansCjkSc},
    {"SimHei", kNotoSansCjkSc},
    {"黑体", kNotoSansCjkSc},
    {"KaiTi", kNotoSansCjkSc},
    {"楷体", kNotoSansCjkSc},
    {"SimSun", kNotoSansCjkSc},
    {"宋体", kNotoSansCjkSc},
    {"SimSun-ExtB", kNotoSansCjkSc},
    {"中易宋体", kNotoSansCjkSc},
    // Western faces: the Liberation faces have the same metrics, so layouts keep their widths.
    {"Arial", kLiberationSans},
    {"Tahoma", kLiberationSans},
    {"Segoe UI", kLiberationSans},
    {"System", kLiberationSans},
    {"Times New Roman", kLiberationSerif},
    {"MS Serif", kLiberationSerif},
};

constexpr std::array<std::string_view, 8> kFallbacks = {kIpaGothic,     kIpaPGothic,    kIpaMincho,
                                                       kIpaPMincho,    kNotoSansCjkJp, kNotoSansCjkKr,
                                                       kNotoSansCjkSc, kNotoSansCjkTc};

// The form in which face names are compared. Windows users write the same face with a
// half-width or a full-width "MS" and with an ASCII or an ideographic space ("MS ゴシック",
// "ＭＳ　ゴシック"), and Windows finds the face either way: full-width ASCII (U+FF01-U+FF5E)
// and U+3000 count as their ASCII forms, and letter case is folded. Bytes that are not UTF-8
// stay as they are.
std::string FaceNameKey(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (size_t pos = 0; pos < name.size();) {
        const size_t start = pos;
        const std::optional<char32_t> c = DecodeUtf8At(name, pos);
        if (!c) {
            key.append(name.substr(start, pos - start));
            continue;
        }
        char32_t folded = *c;
        if (folded >= 0xFF01 && folded <= 0xFF5E) folded -= 0xFF01 - 0x21;
        if (folded == 0x3000) folded = U' ';
        AppendUtf8(key, FoldCodePoint(folded));
    }
    return key;
}

}  // namespace

bool SameFaceName(std::string_view a, std::string_view b) {
    return a == b || FaceNameKey(a) == FaceNameKey(b);
}

std::optional<std::string_view> StandInFace(std::string_view windowsName) {
    for (const StandIn& s : kStandIns) {
        if (SameFaceName(s.windowsName, windowsName)) return s.family;
    }
    return std::nullopt;
}

std::span<const std::string_view> FallbackFamilies() { return kFallbacks; }

}  // namespace kit
