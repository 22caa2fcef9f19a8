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

// Windows faces by the names games use, in Japanese and in English. Fixed-pitch faces map to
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
};

constexpr std::array<std::string_view, 4> kFallbacks = {kIpaGothic, kIpaPGothic, kIpaMincho,
                                                       kIpaPMincho};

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
