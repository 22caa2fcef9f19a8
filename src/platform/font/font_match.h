#pragma once
// The installed fonts, found through the system's font configuration (font_match_fc.cpp).
// Answers are remembered: the installed fonts do not change while the player runs.
//
// Main thread only, like every font function of the kit.
#include <optional>
#include <string_view>

#include "platform/font/font_face.h"

namespace kit {

// The installed face whose family name, in any of the languages the font names itself in, is
// `family` (compared without regard to case); its regular style when it has several. nullopt
// when no installed font has that name.
std::optional<FaceSource> FindInstalledFace(std::string_view family);

// The installed face the font configuration finds nearest to `family`, with a preference for
// faces that write Japanese when `japanese` is set. nullopt only when no font is installed.
std::optional<FaceSource> MatchInstalledFace(std::string_view family, bool japanese);

// An installed face that has a glyph for the character, preferring the installed Japanese
// faces (IPAGothic, IPAPGothic, IPAMincho, IPAPMincho, in that order); nullopt when no
// installed face has one.
std::optional<FaceSource> FindFaceWithCharacter(char32_t codePoint);

}  // namespace kit
