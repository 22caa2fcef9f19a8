#pragma once
// Placeholder: `SoundManager` is filled in by its own module later.
//
// The type lives in namespace sound because the one global object carries the same name,
// `SoundManager`, in the global namespace: code says `SoundManager.Member()` for the object
// and `sound::SoundManager` for the type.
#include <array>
#include <map>
#include <string>

namespace sound {

class SoundManager {};

}  // namespace sound

// Path -> kit sound handle; map 0 serves BGM and BGS, map 1 sound effects.
extern std::array<std::map<std::string, int>, 2> SoundFileNameMaps;

extern sound::SoundManager SoundManager;
