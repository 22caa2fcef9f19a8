#include "platform/font/font_names.h"

#include <array>

#include "platform/files/name_fold.h"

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

}  // namespace

bool SameFaceName(std::string_view a, std::string_view b) {
    return a == b || FoldName(a) == FoldName(b);
}

std::optional<std::string_view> StandInFace(std::string_view windowsName) {
    for (const StandIn& s : kStandIns) {
        if (SameFaceName(s.windowsName, windowsName)) return s.family;
    }
    return std::nullopt;
}

std::span<const std::string_view> FallbackFamilies() { return kFallbacks; }

}  // namespace kit
