#pragma once
// Face names: the Windows faces that games ask for and the installed Japanese faces that stand
// in for them on this system.
#include <optional>
#include <span>
#include <string_view>

namespace kit {

inline constexpr std::string_view kIpaGothic = "IPAGothic";      // fixed-pitch gothic
inline constexpr std::string_view kIpaPGothic = "IPAPGothic";    // proportional gothic
inline constexpr std::string_view kIpaMincho = "IPAMincho";      // fixed-pitch mincho
inline constexpr std::string_view kIpaPMincho = "IPAPMincho";    // proportional mincho
// The faces that stand in for the Korean, Chinese and Western Windows faces.
inline constexpr std::string_view kNotoSansCjkJp = "Noto Sans CJK JP";
inline constexpr std::string_view kNotoSansCjkKr = "Noto Sans CJK KR";
inline constexpr std::string_view kNotoSansCjkSc = "Noto Sans CJK SC";  // simplified Chinese
inline constexpr std::string_view kNotoSansCjkTc = "Noto Sans CJK TC";  // traditional Chinese
inline constexpr std::string_view kLiberationSans = "Liberation Sans";
inline constexpr std::string_view kLiberationSerif = "Liberation Serif";

// Whether two face names name the same face, as Windows compares face names: equal without
// regard to letter case, with full-width ASCII and the ideographic space taken as their ASCII
// forms ("ＭＳ　ゴシック", "MS ゴシック" and "ＭＳ ゴシック" are one face).
bool SameFaceName(std::string_view a, std::string_view b);

// The installed family that stands in for a Windows face name ("ＭＳ ゴシック" -> IPAGothic,
// "MS PGothic" -> IPAPGothic, "Meiryo" -> IPAPGothic, "ＭＳ 明朝" -> IPAMincho, "Malgun Gothic"
// -> Noto Sans CJK KR, "SimSun" -> Noto Sans CJK SC, "Arial" -> Liberation Sans, ...); nullopt
// for names that are not in the table.
std::optional<std::string_view> StandInFace(std::string_view windowsName);

// The families tried, in this order, for a character that the chosen face has no glyph for:
// the IPA faces, then the Noto CJK faces (Korean and Chinese characters).
std::span<const std::string_view> FallbackFamilies();

}  // namespace kit
